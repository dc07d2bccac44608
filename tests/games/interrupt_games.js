#!/usr/bin/env node
// Fast games of tulvaren against fairymax, driven as an interface drives an
// engine, with the interruptions interfaces send mixed in at random: take-back
// (undo, remove, force and undo), move now while a long search runs, force and
// new while the engine thinks, pondering switched on and off. chess.js referees:
// every move tulvaren sends must be legal in the game as the driver keeps it.
//   node interrupt_games.js <tulvaren> <fairymax> [games] [seed]
// Prints a summary line; exits 1 on any illegal move, stuck game or protocol
// error.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Chess } = require('chess.js');

const [tulvaren, fairymax] = process.argv.slice(2, 4);
const GAMES = Number(process.argv[4] || 20);
let seed = Number(process.argv[5] || 20261222);
const MAX_PLIES = 70;       // adjudicated as a draw after this
const MOVE_TIMEOUT = 15000; // a move that takes longer: the game is stuck
const MOVE_NOW_LIMIT = 1000; // '?' must be answered within this (a loaded machine)

function random() {
  // xorshift32: the same seed gives the same games' interruptions
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 4294967296;
}
const chance = (p) => random() < p;
const pick = (list) => list[Math.floor(random() * list.length)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One engine process: lines in, lines out, bounded waits.
class Engine {
  constructor(name, program, dir) {
    this.name = name;
    this.lines = [];
    this.seen = 0;
    this.waiters = [];
    this.exited = false;
    this.proc = spawn(program, [], { cwd: dir, stdio: ['pipe', 'pipe', 'ignore'] });
    let pending = '';
    this.proc.stdout.on('data', (chunk) => {
      pending += chunk.toString();
      let at;
      while ((at = pending.indexOf('\n')) >= 0) {
        this.lines.push(pending.slice(0, at).replace(/\r$/, ''));
        pending = pending.slice(at + 1);
      }
      this.wake();
    });
    this.proc.on('exit', () => { this.exited = true; this.wake(); });
    this.proc.stdin.on('error', () => {});
  }
  send(line) { if (!this.exited) this.proc.stdin.write(line + '\n'); }
  wake() { const w = this.waiters; this.waiters = []; w.forEach((f) => f()); }
  // The first unseen line that satisfies want (null on timeout or exit).
  async waitFor(want, timeout) {
    const deadline = Date.now() + timeout;
    for (;;) {
      while (this.seen < this.lines.length) {
        const l = this.lines[this.seen++];
        if (want(l)) return l;
      }
      const left = deadline - Date.now();
      if (left <= 0 || this.exited) return null;
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(t); resolve(); });
      });
    }
  }
  // Lines not yet looked at, taken as seen.
  drain() { const l = this.lines.slice(this.seen); this.seen = this.lines.length; return l; }
  async sync(n, timeout = MOVE_TIMEOUT) {
    this.send('ping ' + n);
    return (await this.waitFor((l) => l === 'pong ' + n, timeout)) !== null;
  }
  kill() { if (!this.exited) this.proc.kill('SIGKILL'); }
}

const stats = { games: 0, checked: 0, illegal: 0, stuck: 0, errors: 0, moveNow: 0, slowMoveNow: 0,
                undo: 0, remove: 0, forceUndo: 0, abandoned: 0, ponderGames: 0, plies: 0 };
const problems = [];
let pingNumber = 1000;

function moveText(m) { return m.from + m.to + (m.promotion || ''); }

// Plays text on the referee's board; false if it is not a legal move there.
function playOn(chess, text) {
  try {
    chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
    return true;
  } catch (e) {
    return false;
  }
}

// fairymax is kept in force mode and told the whole game before each of its
// moves, so take-backs never need its own undo.
async function fairymaxMove(fm, chess) {
  fm.send('new');
  fm.send('force');
  for (const m of chess.history({ verbose: true })) fm.send(moveText(m));
  fm.send('sd 2');
  fm.drain();
  fm.send('go');
  const line = await fm.waitFor((l) => l.startsWith('move ') || /^(1-0|0-1|1\/2-1\/2|resign)/.test(l),
                                MOVE_TIMEOUT);
  fm.send('force');
  return line && line.startsWith('move ') ? line.slice(5).trim() : null;
}

// Tulvaren's answer to what was just sent: its move, checked, or a problem.
async function tulvarenMove(tv, chess, game, timeout = MOVE_TIMEOUT) {
  const line = await tv.waitFor((l) => l.startsWith('move ') || l.startsWith('Illegal move') ||
                                       l.startsWith('Error'), timeout);
  if (line === null) return { stuck: true };
  if (!line.startsWith('move ')) {
    stats.errors++;
    problems.push(`game ${game}: ${line}`);
    return { error: true };
  }
  const text = line.slice(5).trim();
  stats.checked++;
  if (!playOn(chess, text)) {
    stats.illegal++;
    problems.push(`game ${game}: illegal move ${text} in ${chess.fen()}`);
    return { illegal: true };
  }
  return { move: text };
}

// Lines tulvaren printed since the last look that an interface would take
// as errors.
function checkQuiet(tv, game, allowed = []) {
  for (const l of tv.drain()) {
    if ((l.startsWith('Error') || l.startsWith('Illegal move') || l.startsWith('tellusererror')) &&
        !allowed.includes(l)) {
      stats.errors++;
      problems.push(`game ${game}: ${l}`);
    }
  }
}

// The engine's next turn: a normal search (st 1, sd 3), a thirty-second one
// that the driver cuts short with "?", or one it abandons with force or new.
// Its settings go out before the move that starts the search.
// A search that ends by itself at once (a single legal move, a mate in one)
// could finish before an interruption arrives: such turns stay normal.
function searchEndsAtOnce(chess) {
  const moves = chess.moves({ verbose: true });
  return moves.length <= 1 || moves.some((m) => m.san.endsWith('#'));
}

function planTurn(tv, state, chess) {
  const roll = random();
  let kind = roll < 0.12 ? 'moveNow' : roll < 0.20 ? 'abandon' : 'normal';
  if (searchEndsAtOnce(chess)) kind = 'normal';
  const settings = kind === 'normal' ? 'short' : 'long';
  if (settings !== state.settings) {
    if (settings === 'long') {
      tv.send('sd 40');
      tv.send('st 30');
    } else {
      tv.send('st 1');
      tv.send('sd 3');
    }
    state.settings = settings;
  }
  return kind;
}

async function engineTurn(tv, chess, game, kind, state) {
  let result;
  if (kind === 'moveNow') {
    await sleep(50 + Math.floor(random() * 250));
    const sent = Date.now();
    tv.send('?');
    result = await tulvarenMove(tv, chess, game);
    stats.moveNow++;
    if (!result.stuck && Date.now() - sent > MOVE_NOW_LIMIT) {
      stats.slowMoveNow++;
      problems.push(`game ${game}: move now took ${Date.now() - sent} ms`);
    }
    return result;
  }
  if (kind === 'abandon') {
    await sleep(50 + Math.floor(random() * 250));
    // A search that ended before the interruption was sent is a normal turn.
    if (tv.lines.slice(tv.seen).some((l) => l.startsWith('move '))) return tulvarenMove(tv, chess, game);
    const abandon = chance(0.3) ? 'new' : 'force';
    tv.send(abandon);
    const n = ++pingNumber;
    tv.send('ping ' + n);
    const answer = await tv.waitFor((l) => l === 'pong ' + n || l.startsWith('move '), 3000);
    if (answer === null) return { stuck: true };
    if (answer.startsWith('move ')) {
      stats.errors++;
      problems.push(`game ${game}: a move came after ${abandon}: ${answer}`);
      return { error: true };
    }
    stats.abandoned++;
    if (abandon === 'new') return { abandoned: true };
    // The same position, searched again in a normal turn.
    tv.send('st 1');
    tv.send('sd 3');
    state.settings = 'short';
    tv.send('go');
    state.playing = true;
  }
  return tulvarenMove(tv, chess, game);
}

async function playGame(game, tv, fm) {
  const chess = new Chess();
  const ponder = chance(0.3);
  if (ponder) stats.ponderGames++;
  const state = { settings: null, playing: false };
  tv.send('new');
  tv.send(ponder ? 'hard' : 'easy');
  tv.send('post');
  // A few random opening moves, played in force mode, vary the games.
  tv.send('force');
  const opening = 1 + Math.floor(random() * 4);
  for (let i = 0; i < opening; i++) {
    const m = pick(chess.moves({ verbose: true }));
    chess.move(m);
    tv.send('usermove ' + moveText(m));
  }
  const tulvarenColour = chance(0.5) ? 'w' : 'b';
  if (!(await tv.sync(++pingNumber))) return 'stuck';
  checkQuiet(tv, game);

  let kind = null;  // the planned turn, when the engine is on move
  if (chess.turn() === tulvarenColour) {
    kind = planTurn(tv, state, chess);
    tv.send('go');
    state.playing = true;
  }
  while (!chess.isGameOver() && chess.history().length < MAX_PLIES) {
    if (kind !== null) {
      const result = await engineTurn(tv, chess, game, kind, state);
      kind = null;
      if (result.stuck) return 'stuck';
      if (result.abandoned) return 'abandoned';
      if (result.illegal || result.error) return 'error';
      continue;
    }

    // The opponent's turn, or a take-back first.
    const roll = random();
    if (roll < 0.10 && chess.history().length >= 2 && state.playing) {
      // remove: the interface's "retract my move" with the user on move.
      tv.send('remove');
      chess.undo();
      chess.undo();
      stats.remove++;
      if (!(await tv.sync(++pingNumber))) return 'stuck';
      checkQuiet(tv, game);
      continue;
    }
    if (roll < 0.18) {
      // force, then undo one to three plies, then play on from there.
      tv.send('force');
      state.playing = false;
      const plies = 1 + Math.floor(random() * 3);
      const allowed = [];
      for (let i = 0; i < plies; i++) {
        tv.send('undo');
        if (chess.undo() === null) allowed.push('Error (nothing to undo): undo');
      }
      stats.forceUndo++;
      stats.undo += plies;
      if (!(await tv.sync(++pingNumber))) return 'stuck';
      checkQuiet(tv, game, allowed);
      if (chess.turn() === tulvarenColour) {
        kind = planTurn(tv, state, chess);
        tv.send('go');
        state.playing = true;
      }
      continue;
    }
    const reply = await fairymaxMove(fm, chess);
    if (reply === null) break;  // fairymax resigned or claimed a result
    if (!playOn(chess, reply)) return 'opponent';
    if (chess.isGameOver()) {
      tv.send('usermove ' + reply);
      if (!(await tv.sync(++pingNumber))) return 'stuck';
      break;
    }
    kind = planTurn(tv, state, chess);  // chess already has the reply: the engine's position
    tv.send('time 6000');
    tv.send('otim 6000');
    tv.send('usermove ' + reply);
    if (!state.playing) {
      tv.send('go');
      state.playing = true;
    }
  }
  stats.plies += chess.history().length;
  tv.send('force');
  tv.send('result *');
  if (!(await tv.sync(++pingNumber))) return 'stuck';
  checkQuiet(tv, game);
  return 'played';
}

async function main() {
  if (!tulvaren || !fairymax) {
    console.error('usage: interrupt_games.js <tulvaren> <fairymax> [games] [seed]');
    process.exit(2);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulvaren-interrupts-'));
  const start = Date.now();
  let tv = null;
  let fm = null;
  const startEngines = async () => {
    tv = new Engine('tulvaren', tulvaren, dir);
    fm = new Engine('fairymax', fairymax, dir);
    tv.send('xboard');
    tv.send('protover 2');
    fm.send('xboard');
    fm.send('protover 2');
    await tv.waitFor((l) => l.startsWith('feature '), MOVE_TIMEOUT);
    await fm.waitFor((l) => l.includes('done=1'), MOVE_TIMEOUT);
    tv.send('memory 16');
  };
  await startEngines();
  for (let game = 1; game <= GAMES; game++) {
    const outcome = await playGame(game, tv, fm);
    stats.games++;
    if (outcome === 'stuck') {
      stats.stuck++;
      problems.push(`game ${game}: stuck`);
    }
    if (outcome === 'stuck' || outcome === 'opponent' || tv.exited) {
      if (tv.exited && outcome !== 'stuck') problems.push(`game ${game}: tulvaren ended`);
      tv.kill();
      fm.kill();
      await startEngines();
    }
  }
  tv.send('quit');
  fm.send('quit');
  await sleep(200);
  tv.kill();
  fm.kill();
  fs.rmSync(dir, { recursive: true, force: true });
  const seconds = ((Date.now() - start) / 1000).toFixed(1);
  console.log(`games ${stats.games}, tulvaren moves checked ${stats.checked}, illegal ${stats.illegal}, ` +
              `stuck ${stats.stuck}, errors ${stats.errors}; move-now ${stats.moveNow} ` +
              `(over ${MOVE_NOW_LIMIT} ms: ${stats.slowMoveNow}), removes ${stats.remove}, ` +
              `force+undo ${stats.forceUndo} (${stats.undo} plies), abandoned searches ${stats.abandoned}, ` +
              `games with pondering ${stats.ponderGames}, plies ${stats.plies}, ${seconds} s`);
  for (const p of problems) console.log('  ' + p);
  const bad = stats.illegal + stats.stuck + stats.errors + stats.slowMoveNow;
  process.exit(bad === 0 ? 0 : 1);
}

main().catch((e) => { console.error(e); process.exit(1); });
