// A child process read line by line, shared by the match runner and the
// test games: readLines follows a spawned engine's output, send writes a
// line to it, and waitFor resolves with the first new line that passes a
// test, or null when the time runs out or the process ends. Every line is
// kept for the process's life (a game's worth), so that a caller can look
// back over the lines since a point it marked.
'use strict';

function readLines(child) {
  const p = { child, lines: [], pending: '', waiter: null, ended: false, seen: 0 };
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    p.pending += chunk;
    let end;
    while ((end = p.pending.indexOf('\n')) >= 0) {
      p.lines.push(p.pending.slice(0, end).replace(/\r$/, ''));
      p.pending = p.pending.slice(end + 1);
    }
    if (p.waiter) p.waiter();
  });
  child.on('exit', () => {
    p.ended = true;
    if (p.waiter) p.waiter();
  });
  child.stdin.on('error', () => {});
  return p;
}

function send(p, line) {
  if (!p.ended) p.child.stdin.write(line + '\n');
}

function waitFor(p, test, timeoutMs) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => finish(null), timeoutMs);
    function finish(value) {
      clearTimeout(timer);
      p.waiter = null;
      resolve(value);
    }
    function look() {
      while (p.seen < p.lines.length) {
        const line = p.lines[p.seen++];
        if (test(line)) return finish(line);
      }
      if (p.ended) finish(null);
    }
    p.waiter = look;
    look();
  });
}

module.exports = { readLines, send, waitFor };
