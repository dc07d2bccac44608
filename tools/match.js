#!/usr/bin/env node
// A match between two UCI engines (or one engine with two sets of options),
// refereed by chess.js: every move is checked for legality, the clocks are
// kept here (a move after the flag fell loses on time), games end by mate,
// stalemate, the fifty-move rule, threefold repetition or insufficient
// material. The openings are the first plies of the book's lines, each
// played once with either colour; several games run at once.
//
//   node tools/match.js [--games 200] [--concurrency 3] [--tc 10+0.1] [--plies 8]
//        [--book data/openings.bok] [--pgn match.pgn] [--cpus 0-3,4-7,8-11]
//        [--record positions.txt]
//        --engine "NAME:COMMAND:Option=Value,Option=Value" --engine "NAME:COMMAND:..."
//
// --record appends one line for each move of the first engine: the FEN it
// moved from, the score of its last info line (cp N or mate N, for the side
// to move) and the game's result for White (1, 0.5 or 0), the material for
// a win/draw/loss model (tools/fit_wdl.py).
//
// --cpus gives each concurrent game a set of processors (taskset), in
// turn; both engines of a game share it, since only one of them thinks at
// a time. chess.js is looked for in tests/games/node_modules (npm ci there)
// and wherever node finds modules (NODE_PATH).
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { readLines, send, waitFor } = require('./line_process.js');
const { Chess } = require('./load_chess.js');

// ---------------------------------------------------------------- arguments

function readArguments(argv) {
  const a = { games: 200, concurrency: 3, tc: '10+0.1', plies: 8, book: 'data/openings.bok', pgn: '', cpus: '', record: '', engines: [] };
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i];
    const value = argv[++i];
    if (value === undefined) throw new Error(key + ' needs a value');
    if (key === '--engine') {
      const [name, command, options] = value.split(':');
      const opts = (options || '').split(',').filter((o) => o).map((o) => o.split('='));
      a.engines.push({ name, command, options: opts });
    } else if (key === '--games') a.games = parseInt(value, 10);
    else if (key === '--concurrency') a.concurrency = parseInt(value, 10);
    else if (key === '--tc') a.tc = value;
    else if (key === '--plies') a.plies = parseInt(value, 10);
    else if (key === '--book') a.book = value;
    else if (key === '--pgn') a.pgn = value;
    else if (key === '--cpus') a.cpus = value;
    else if (key === '--record') a.record = value;
    else throw new Error('unknown argument ' + key);
  }
  if (a.engines.length !== 2) throw new Error('two --engine arguments are needed');
  const [base, inc] = a.tc.split('+');
  a.control = { base: Math.round(parseFloat(base) * 1000), inc: Math.round(parseFloat(inc || '0') * 1000) };
  a.cpuSets = a.cpus ? a.cpus.split(',') : [];
  return a;
}

// ---------------------------------------------------------------- processes

// An engine started for one game (on its processors, if given), read line by line.
function startEngine(engine, cpuSet) {
  const words = engine.command.split(' ');
  const child = cpuSet
    ? spawn('taskset', ['-c', cpuSet, ...words], { stdio: ['pipe', 'pipe', 'ignore'] })
    : spawn(words[0], words.slice(1), { stdio: ['pipe', 'pipe', 'ignore'] });
  return readLines(child);
}

async function openEngine(engine, cpuSet) {
  const p = startEngine(engine, cpuSet);
  send(p, 'uci');
  if (!(await waitFor(p, (l) => l === 'uciok', 10000))) throw new Error(engine.name + ': no uciok');
  for (const [name, value] of engine.options) send(p, 'setoption name ' + name + ' value ' + value);
  send(p, 'ucinewgame');
  send(p, 'isready');
  if (!(await waitFor(p, (l) => l === 'readyok', 10000))) throw new Error(engine.name + ': no readyok');
  return p;
}

// ---------------------------------------------------------------- openings

// The first plies of each book line, without repeats, in the book's order.
function readOpenings(file, plies) {
  const seen = new Set();
  const openings = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const text = line.trim();
    if (text.length < 4 * plies) continue;
    const moves = [];
    for (let i = 0; i < plies; i++) moves.push(text.slice(4 * i, 4 * i + 4));
    const key = moves.join(' ');
    if (seen.has(key)) continue;
    const game = new Chess();
    try {
      for (const m of moves) game.move({ from: m.slice(0, 2), to: m.slice(2, 4) });
    } catch (e) {
      continue;
    }
    seen.add(key);
    openings.push(moves);
  }
  return openings;
}

// ---------------------------------------------------------------- one game

const BESTMOVE = /^bestmove ([a-h][1-8][a-h][1-8][qrbn]?)/;
const SLACK_MS = 5000; // an answer this long after the flag fell counts as none

function moveOf(text) {
  return { from: text.slice(0, 2), to: text.slice(2, 4), promotion: text.length > 4 ? text[4] : undefined };
}

// The score of the last info line that has one, as 'cp N' or 'mate N'; '' when none.
function lastScore(lines) {
  for (let i = lines.length - 1; i >= 0; i--) {
    const m = / score (cp|mate) (-?\d+)/.exec(lines[i]);
    if (m && lines[i].startsWith('info')) return m[1] + ' ' + m[2];
  }
  return '';
}

// Plays one game; white and black are indexes into engines. The result is
// '1-0', '0-1' or '1/2-1/2' with the reason.
async function playGame(a, opening, white, cpuSet) {
  const sides = [await openEngine(a.engines[white], cpuSet), await openEngine(a.engines[1 - white], cpuSet)];
  const game = new Chess();
  const played = [];
  for (const m of opening) {
    game.move(moveOf(m));
    played.push(m);
  }
  const clock = [a.control.base, a.control.base];
  let result = null;
  let reason = '';
  let timeLoss = null;
  const scores = [];
  while (!result) {
    const side = game.turn() === 'w' ? 0 : 1;
    const p = sides[side];
    send(p, 'position startpos moves ' + played.join(' '));
    const go = 'go wtime ' + clock[0] + ' btime ' + clock[1] + ' winc ' + a.control.inc + ' binc ' + a.control.inc;
    const start = process.hrtime.bigint();
    const firstLine = p.lines.length;
    send(p, go);
    const answer = await waitFor(p, (l) => l.startsWith('bestmove'), clock[side] + SLACK_MS);
    if ((side === 0) === (white === 0)) scores.push({ fen: game.fen(), score: lastScore(p.lines.slice(firstLine)) });
    const elapsed = Number((process.hrtime.bigint() - start) / 1000000n);
    const loser = side === 0 ? '0-1' : '1-0';
    if (!answer) {
      [result, reason] = [loser, 'no move in time'];
      timeLoss = side;
      break;
    }
    clock[side] -= elapsed;
    if (clock[side] < 0) {
      [result, reason] = [loser, 'lost on time (' + elapsed + ' ms)'];
      timeLoss = side;
      break;
    }
    clock[side] += a.control.inc;
    const m = BESTMOVE.exec(answer);
    try {
      if (!m) throw new Error('no move');
      game.move(moveOf(m[1]));
    } catch (e) {
      [result, reason] = [loser, 'illegal move ' + answer];
      break;
    }
    played.push(m[1]);
    if (game.isCheckmate()) [result, reason] = [side === 0 ? '1-0' : '0-1', 'mate'];
    else if (game.isStalemate()) [result, reason] = ['1/2-1/2', 'stalemate'];
    else if (game.isInsufficientMaterial()) [result, reason] = ['1/2-1/2', 'insufficient material'];
    else if (game.isThreefoldRepetition()) [result, reason] = ['1/2-1/2', 'threefold repetition'];
    else if (game.isDraw()) [result, reason] = ['1/2-1/2', 'fifty-move rule'];
  }
  for (const s of sides) send(s, 'quit');
  return { result, reason, timeLoss, played, scores };
}

// ---------------------------------------------------------------- the match

function eloOf(score) {
  const s = Math.min(Math.max(score, 1e-6), 1 - 1e-6);
  return -400 * Math.log10(1 / s - 1);
}

function summary(a, t) {
  const n = t.wins + t.draws + t.losses;
  const score = (t.wins + t.draws / 2) / n;
  const variance = (t.wins * (1 - score) ** 2 + t.draws * (0.5 - score) ** 2 + t.losses * score ** 2) / n;
  const error = 1.96 * Math.sqrt(variance / n);
  const elo = eloOf(score);
  const [low, high] = [eloOf(score - error), eloOf(score + error)];
  return (
    a.engines[0].name + ' vs ' + a.engines[1].name + ': ' + n + ' games, +' + t.wins + ' =' + t.draws + ' -' + t.losses +
    ', score ' + (100 * score).toFixed(1) + '%, Elo ' + elo.toFixed(1) + ' +' + (high - elo).toFixed(1) + ' -' +
    (elo - low).toFixed(1) + ' (95%), time losses ' + a.engines[0].name + ' ' + t.timeLosses[0] + ', ' +
    a.engines[1].name + ' ' + t.timeLosses[1]
  );
}

async function main() {
  const a = readArguments(process.argv.slice(2));
  const openings = readOpenings(a.book, a.plies);
  const pairs = Math.ceil(a.games / 2);
  if (openings.length < pairs) console.log('only ' + openings.length + ' openings: some are played more than twice');
  const schedule = [];
  for (let i = 0; i < pairs; i++) {
    schedule.push({ opening: openings[i % openings.length], white: 0 });
    schedule.push({ opening: openings[i % openings.length], white: 1 });
  }
  schedule.length = a.games;
  const t = { wins: 0, draws: 0, losses: 0, timeLosses: [0, 0] };
  const pgn = [];
  let next = 0;
  async function worker(slot) {
    const cpuSet = a.cpuSets.length ? a.cpuSets[slot % a.cpuSets.length] : '';
    while (next < schedule.length) {
      const number = next++;
      const g = schedule[number];
      let r;
      try {
        r = await playGame(a, g.opening, g.white, cpuSet);
      } catch (e) {
        console.log('game ' + (number + 1) + ' not played: ' + e.message);
        continue;
      }
      const firstWon = (r.result === '1-0' && g.white === 0) || (r.result === '0-1' && g.white === 1);
      const firstLost = (r.result === '0-1' && g.white === 0) || (r.result === '1-0' && g.white === 1);
      if (firstWon) t.wins++;
      else if (firstLost) t.losses++;
      else t.draws++;
      if (r.timeLoss !== null) t.timeLosses[r.timeLoss === 0 ? g.white : 1 - g.white]++;
      const names = [a.engines[g.white].name, a.engines[1 - g.white].name];
      console.log(
        'game ' + (number + 1) + ': ' + names[0] + ' - ' + names[1] + ' ' + r.result + ' (' + r.reason + ', ' +
          r.played.length + ' plies)   ' + summary(a, t)
      );
      pgn.push(
        '[White "' + names[0] + '"]\n[Black "' + names[1] + '"]\n[Result "' + r.result + '"]\n[Termination "' +
          r.reason + '"]\n\n' + r.played.join(' ') + ' ' + r.result + '\n'
      );
      if (a.pgn) fs.writeFileSync(a.pgn, pgn.join('\n'));
      if (a.record) {
        const points = r.result === '1-0' ? '1' : r.result === '0-1' ? '0' : '0.5';
        const rows = r.scores.filter((x) => x.score).map((x) => x.fen + ';' + x.score + ';' + points + '\n');
        fs.appendFileSync(a.record, rows.join(''));
      }
    }
  }
  await Promise.all(Array.from({ length: a.concurrency }, (_, i) => worker(i)));
  console.log('final: ' + summary(a, t));
}

main().catch((e) => {
  console.error(e.message);
  process.exit(2);
});
