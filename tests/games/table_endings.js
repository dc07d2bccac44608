#!/usr/bin/env node
// Won endings played out between tulvaren (over UCI, with the options
// given) and Stockfish without tables, refereed by chess.js: every move is
// checked for legality, and a game ends by mate, stalemate, the fifty-move
// rule, threefold repetition or insufficient material. tulvaren has the
// winning side in every position. The exit status is 0 when tulvaren mated
// (or, with --measure, always; the counts are printed either way).
//   node table_endings.js <tulvaren> <stockfish> <tulvaren ms a move> <stockfish ms a move>
//        [--option Name=Value]... [--measure] FEN...
'use strict';

const { spawn } = require('child_process');
const path = require('path');
const { readLines, send, waitFor } = require(path.join(__dirname, '..', '..', 'tools', 'line_process.js'));
const { Chess } = require('chess.js');

const args = process.argv.slice(2);
const [tulvarenPath, stockfishPath] = args.slice(0, 2).map((p) => (p.includes('/') ? path.resolve(p) : p));
const [tulvarenMs, stockfishMs] = args.slice(2, 4);
const options = [];
const fens = [];
let measure = false;
for (let i = 4; i < args.length; i++) {
  if (args[i] === '--option') options.push(args[++i].split('='));
  else if (args[i] === '--measure') measure = true;
  else fens.push(args[i]);
}
const BESTMOVE = /^bestmove ([a-h][1-8][a-h][1-8][qrbn]?)/;
const MAX_PLIES = 300;

function start(command) {
  return readLines(spawn(command, [], { cwd: require('os').tmpdir(), stdio: ['pipe', 'pipe', 'ignore'] }));
}

async function ready(p, setOptions) {
  send(p, 'uci');
  if (!(await waitFor(p, (l) => l === 'uciok', 10000))) throw new Error('no uciok');
  for (const [name, value] of setOptions) send(p, 'setoption name ' + name + ' value ' + value);
  send(p, 'isready');
  if (!(await waitFor(p, (l) => l === 'readyok', 120000))) throw new Error('no readyok');
}

async function bestMove(p, fen, moves, ms) {
  send(p, 'position fen ' + fen + (moves.length ? ' moves ' + moves.join(' ') : ''));
  send(p, 'go movetime ' + ms);
  const answer = await waitFor(p, (l) => l.startsWith('bestmove'), Number(ms) + 20000);
  const m = answer && BESTMOVE.exec(answer);
  if (!m) throw new Error('no move: ' + answer);
  return m[1];
}

// One game from fen; the winner's result: 'mate' or how it ended otherwise.
async function play(fen) {
  const tulvaren = start(tulvarenPath);
  const stockfish = start(stockfishPath);
  try {
    await ready(tulvaren, options);
    await ready(stockfish, []);
    const game = new Chess(fen);
    const winner = game.turn();
    const moves = [];
    while (!game.isGameOver() && moves.length < MAX_PLIES) {
      const ours = game.turn() === winner;
      const text = await bestMove(ours ? tulvaren : stockfish, fen, moves, ours ? tulvarenMs : stockfishMs);
      try {
        game.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
      } catch (e) {
        return { end: 'illegal move ' + text + ' by ' + (ours ? 'tulvaren' : 'stockfish'), plies: moves.length };
      }
      moves.push(text);
    }
    let end = 'ply limit';
    if (game.isCheckmate()) end = game.turn() === winner ? 'mated' : 'mate';
    else if (game.isStalemate()) end = 'stalemate';
    else if (game.isThreefoldRepetition()) end = 'repetition';
    else if (game.isInsufficientMaterial()) end = 'insufficient material';
    else if (game.isDraw()) end = 'fifty-move rule';
    return { end, plies: moves.length, line: moves.join(' ') };
  } finally {
    send(tulvaren, 'quit');
    send(stockfish, 'quit');
  }
}

(async () => {
  let mates = 0;
  for (const fen of fens) {
    const r = await play(fen);
    if (r.end === 'mate') mates++;
    console.log(fen + ': ' + r.end + ' after ' + r.plies + ' plies' + (r.end === 'mate' ? '' : ' (' + r.line + ')'));
  }
  console.log('tulvaren mated in ' + mates + ' of ' + fens.length + ' games');
  process.exit(measure || mates === fens.length ? 0 : 1);
})().catch((e) => {
  console.log('FAULT: ' + e.message);
  process.exit(1);
});
