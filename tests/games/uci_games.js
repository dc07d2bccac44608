#!/usr/bin/env node
// Fast games of tulvaren over UCI against fairymax over xboard, refereed by
// chess.js: every move of both sides is checked for legality, the clocks
// are kept here (a move after the flag fell loses on time), and every line
// tulvaren writes after uciok must be a protocol line (info ..., the
// "info string book move" of a book move, or bestmove ...), with a legal
// ponder move when it names one.
//   node uci_games.js <tulvaren> <fairymax> <book directory> <games at 1 s + 0.01 s> <games at 10 moves in 1 s>
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { readLines, send, waitFor } = require(path.join(__dirname, '..', '..', 'tools', 'line_process.js'));
const { Chess } = require('chess.js');

const [tulvarenPath, fairymaxPath, bookDir, incrementGames, periodGames] = process.argv.slice(2);
const MAX_PLIES = 200; // longer games are scored as drawn
const SLACK_MS = 5000; // an answer this long after the flag fell counts as none

const INFO_LINE =
  /^info depth \d+ seldepth \d+ score (cp -?\d+|mate -?\d+) nodes \d+ nps \d+ time \d+ hashfull \d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+$/;
const BOOK_LINE = /^info string book move$/;
const BESTMOVE_LINE = /^bestmove ([a-h][1-8][a-h][1-8][qrbn]?)( ponder ([a-h][1-8][a-h][1-8][qrbn]?))?$/;

// A child process, read line by line (tools/line_process.js).
function startProcess(command, cwd) {
  const child = spawn(command, [], { cwd, stdio: ['pipe', 'pipe', 'ignore'] });
  return readLines(child);
}

function moveOf(text) {
  return { from: text.slice(0, 2), to: text.slice(2, 4), promotion: text.length > 4 ? text[4] : undefined };
}

function isLegal(fen, text) {
  try {
    new Chess(fen).move(moveOf(text));
    return true;
  } catch (e) {
    return false;
  }
}

const totals = { games: 0, moves: 0, plies: 0, illegal: 0, timeLosses: 0, opponentTimeLosses: 0, protocolFaults: 0 };
const results = { tulvaren: 0, fairymax: 0, draws: 0 };

function fault(kind, text) {
  totals[kind]++;
  console.log('  FAULT (' + kind + '): ' + text);
}

// One game; control is { base, inc, moves } in ms (moves: moves per period, 0 none).
async function playGame(number, tulvarenWhite, control, engineDir) {
  const uci = startProcess(tulvarenPath, engineDir);
  const fmax = startProcess(fairymaxPath, path.dirname(fairymaxPath));
  const game = new Chess();
  const played = [];
  const clock = [control.base, control.base]; // white, black
  const movesMade = [0, 0];
  let outcome = null;
  try {
    send(uci, 'uci');
    if (!(await waitFor(uci, (l) => l === 'uciok', 10000))) throw new Error('no uciok');
    send(uci, 'ucinewgame');
    send(uci, 'isready');
    if (!(await waitFor(uci, (l) => l === 'readyok', 10000))) throw new Error('no readyok');
    send(fmax, 'xboard');
    send(fmax, 'protover 2');
    if (!(await waitFor(fmax, (l) => l.includes('done=1'), 10000))) throw new Error('fairymax sent no features');
    send(fmax, 'new');
    send(fmax, 'easy');
    send(fmax, 'nopost');
    send(fmax, control.moves > 0 ? 'level ' + control.moves + ' 0:01 0' : 'level 0 0:01 0');
    send(fmax, 'force');

    while (!outcome) {
      const side = game.turn() === 'w' ? 0 : 1;
      const tulvarenToMove = (side === 0) === tulvarenWhite;
      const fen = game.fen();
      const start = Date.now();
      let text;
      if (tulvarenToMove) {
        const before = uci.lines.length;
        send(uci, 'position startpos' + (played.length ? ' moves ' + played.join(' ') : ''));
        let go = 'go wtime ' + clock[0] + ' btime ' + clock[1];
        if (control.inc > 0) go += ' winc ' + control.inc + ' binc ' + control.inc;
        if (control.moves > 0) go += ' movestogo ' + (control.moves - (movesMade[side] % control.moves));
        send(uci, go);
        const answer = await waitFor(uci, (l) => l.startsWith('bestmove'), clock[side] + SLACK_MS);
        if (!answer) throw new Error('tulvaren gave no bestmove');
        for (const line of uci.lines.slice(before)) {
          if (!INFO_LINE.test(line) && !BOOK_LINE.test(line) && !BESTMOVE_LINE.test(line))
            fault('protocolFaults', 'line "' + line + '"');
        }
        const m = BESTMOVE_LINE.exec(answer);
        if (!m) {
          fault('protocolFaults', answer);
          outcome = 'fairymax';
          break;
        }
        text = m[1];
        if (m[3] && isLegal(fen, text)) {
          const after = new Chess(fen);
          after.move(moveOf(text));
          if (!isLegal(after.fen(), m[3])) fault('protocolFaults', 'ponder move ' + m[3] + ' is illegal after ' + text);
        }
      } else {
        // Kept in force mode between its moves: the reply, its clocks, then go.
        if (played.length) send(fmax, played[played.length - 1]);
        send(fmax, 'time ' + Math.max(1, Math.floor(clock[side] / 10)));
        send(fmax, 'otim ' + Math.max(1, Math.floor(clock[1 - side] / 10)));
        send(fmax, 'go');
        const answer = await waitFor(
          fmax,
          (l) => /^move /.test(l) || /^resign/.test(l) || /^Illegal move/.test(l),
          clock[side] + SLACK_MS
        );
        if (!answer) throw new Error('fairymax gave no move');
        if (answer.startsWith('Illegal move')) {
          fault('illegal', 'fairymax refused tulvaren\'s move: ' + answer);
          outcome = 'fairymax';
          break;
        }
        if (answer.startsWith('resign')) {
          outcome = 'tulvaren';
          break;
        }
        text = answer.slice(5).trim();
      }
      const elapsed = Date.now() - start;
      clock[side] -= elapsed;
      if (clock[side] < 0) {
        if (tulvarenToMove)
          fault('timeLosses', 'tulvaren lost on time at ply ' + played.length + ' (' + elapsed + ' ms) in ' + fen);
        else totals.opponentTimeLosses++;
        outcome = tulvarenToMove ? 'fairymax' : 'tulvaren';
        break;
      }
      clock[side] += control.inc;
      movesMade[side]++;
      if (control.moves > 0 && movesMade[side] % control.moves === 0) clock[side] += control.base;
      if (!isLegal(fen, text)) {
        fault('illegal', (tulvarenToMove ? 'tulvaren' : 'fairymax') + ' played ' + text + ' in ' + fen);
        outcome = tulvarenToMove ? 'fairymax' : 'tulvaren';
        break;
      }
      game.move(moveOf(text));
      totals.plies++;
      if (tulvarenToMove) totals.moves++;
      played.push(text);
      if (game.isCheckmate()) outcome = tulvarenToMove ? 'tulvaren' : 'fairymax';
      else if (game.isDraw() || game.isStalemate() || played.length >= MAX_PLIES) outcome = 'draws';
      if (!tulvarenToMove) send(fmax, 'force');
    }
  } catch (e) {
    fault('protocolFaults', 'game ' + number + ': ' + e.message);
    outcome = outcome || 'draws';
  }
  send(uci, 'quit');
  send(fmax, 'quit');
  await new Promise((r) => setTimeout(r, 50));
  uci.child.kill();
  fmax.child.kill();
  results[outcome]++;
  totals.games++;
  console.log(
    'game ' + number + ' (' + control.name + ', tulvaren ' + (tulvarenWhite ? 'White' : 'Black') + '): ' +
      outcome + ' after ' + played.length + ' plies'
  );
}

async function main() {
  const engineDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulvaren-uci-games-'));
  try {
    fs.copyFileSync(path.join(bookDir, 'openings.bok'), path.join(engineDir, 'openings.bok'));
  } catch (e) {
    // without a book every game is searched from the first move
  }
  const controls = [
    { name: '1 s + 0.01 s', base: 1000, inc: 10, moves: 0, games: Number(incrementGames) },
    { name: '10 moves in 1 s', base: 1000, inc: 0, moves: 10, games: Number(periodGames) },
  ];
  let number = 1;
  for (const control of controls)
    for (let i = 0; i < control.games; i++) await playGame(number++, i % 2 === 0, control, engineDir);
  fs.rmSync(engineDir, { recursive: true, force: true });
  console.log(
    'games ' + totals.games + ', moves checked ' + totals.plies + ' (tulvaren ' + totals.moves + '), illegal ' +
      totals.illegal +
      ', tulvaren time losses ' + totals.timeLosses + ', fairymax time losses ' + totals.opponentTimeLosses +
      ', protocol faults ' + totals.protocolFaults
  );
  console.log('results: tulvaren ' + results.tulvaren + ', fairymax ' + results.fairymax + ', draws ' + results.draws);
  process.exit(totals.illegal || totals.timeLosses || totals.protocolFaults ? 1 : 0);
}

main();
