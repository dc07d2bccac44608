#!/usr/bin/env node
// Chess960 games of tulvaren against another UCI engine that plays Chess960
// (Stockfish at a low Skill Level, say), both told UCI_Chess960, from start
// positions by their standard number, each played with either colour.
// chessops referees: every move of both sides must be legal, castling
// written king-takes-rook as UCI asks in Chess960; the clocks are kept here.
// For both sides it counts crashes (the process ended), illegal moves, time
// losses (a move after the flag fell) and stalls (no move long after it);
// of tulvaren's lines it also checks that each info pv and ponder move is
// legal where it stands. Exits 1 when tulvaren had any of these.
//
//   node chess960_games.mjs --tulvaren PATH --opponent "COMMAND" [--options "Skill Level=3,Hash=16"]
//        [--tulvaren-options "Hash=16"] [--games 100] [--tc 10+0.1] [--seed 1] [--concurrency 1]
//        [--cpus 13,12] [--pgn games.pgn] [--max-plies 400]
//
// --cpus gives each concurrent game a set of processors (taskset), in turn.
'use strict';

import { spawn } from 'child_process';
import fs from 'fs';
import path from 'path';
import { createRequire } from 'module';
import { fileURLToPath } from 'url';
import { Chess } from 'chessops/chess';
import { parseFen, makeFen } from 'chessops/fen';
import { parseUci, makeSquare } from 'chessops/util';
import { makeSan } from 'chessops/san';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));
const { readLines, send, waitFor } = require(path.join(here, '..', '..', 'tools', 'line_process.js'));

const SLACK_MS = 5000; // an answer this long after the flag fell is a stall
const START_UP_MS = 10000;
const UCI_MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

// ---------------------------------------------------------------- arguments

function readArguments(argv) {
  const a = {
    tulvaren: '', opponent: '', options: '', tulvarenOptions: '', games: 100, tc: '10+0.1', seed: 1,
    concurrency: 1, cpus: '', pgn: '', maxPlies: 400,
  };
  const keys = {
    '--tulvaren': 'tulvaren', '--opponent': 'opponent', '--options': 'options', '--tulvaren-options': 'tulvarenOptions',
    '--games': 'games', '--tc': 'tc', '--seed': 'seed', '--concurrency': 'concurrency', '--cpus': 'cpus', '--pgn': 'pgn',
    '--max-plies': 'maxPlies',
  };
  for (let i = 0; i < argv.length; i += 2) {
    const key = keys[argv[i]];
    if (!key) throw new Error('unknown argument ' + argv[i]);
    if (argv[i + 1] === undefined) throw new Error(argv[i] + ' needs a value');
    a[key] = typeof a[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!a.tulvaren || !a.opponent) throw new Error('--tulvaren and --opponent are needed');
  const [base, inc] = a.tc.split('+');
  a.control = { base: Math.round(parseFloat(base) * 1000), inc: Math.round(parseFloat(inc || '0') * 1000) };
  a.cpuSets = a.cpus ? a.cpus.split(',') : [];
  return a;
}

function optionList(text) {
  return text.split(',').filter((o) => o).map((o) => o.split('='));
}

// ---------------------------------------------------------------- start positions

// Start position number n (0-959): the light-squared bishop, the dark-squared
// one, the queen on one of the six squares left, the knights on one of ten
// pairs of the five left, then rook, king and rook.
const KNIGHT_PAIRS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

function backRank(number) {
  const rank = Array(8).fill('');
  const empty = () => rank.map((p, f) => (p ? -1 : f)).filter((f) => f >= 0);
  let n = number;
  rank[2 * (n % 4) + 1] = 'B';
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'B';
  n = Math.floor(n / 4);
  rank[empty()[n % 6]] = 'Q';
  n = Math.floor(n / 6);
  const free = empty();
  for (const k of KNIGHT_PAIRS[n]) rank[free[k]] = 'N';
  const last = empty();
  ['R', 'K', 'R'].forEach((p, i) => (rank[last[i]] = p));
  return rank.join('');
}

// The FEN in X-FEN (KQkq) or in Shredder-FEN (the rooks' files), in turn,
// so that both notations are read by both engines.
function startFen(number, shredder) {
  const white = backRank(number);
  let rights = 'KQkq';
  if (shredder) {
    const files = [white.lastIndexOf('R'), white.indexOf('R')].map((f) => 'abcdefgh'[f]);
    rights = files.map((f) => f.toUpperCase()).join('') + files.join('');
  }
  return white.toLowerCase() + '/pppppppp/8/8/8/8/PPPPPPPP/' + white + ' w ' + rights + ' - 0 1';
}

// Numbers drawn from a fixed sequence (the seed), so a run can be repeated.
function startNumbers(count, seed) {
  let state = seed >>> 0 || 1;
  const numbers = [];
  for (let i = 0; i < count; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    numbers.push((state >>> 8) % 960);
  }
  return numbers;
}

// ---------------------------------------------------------------- the referee

// The move a UCI text stands for when it is legal here, else null. In
// Chess960 castling is the king taking its own rook: a king move of two or
// more files onto a square that holds no rook of its own is refused, even
// though chessops would read it as castling.
function legalMove(pos, text) {
  if (!UCI_MOVE.test(text)) return null;
  const m = parseUci(text);
  if (!m || !pos.isLegal(m)) return null;
  const piece = pos.board.get(m.from);
  if (piece && piece.role === 'king' && Math.abs((m.from & 7) - (m.to & 7)) > 1) {
    const target = pos.board.get(m.to);
    if (!target || target.role !== 'rook' || target.color !== piece.color) return null;
  }
  return m;
}

// Whether every move of a line is legal in turn from pos.
function legalLine(pos, moves) {
  const p = pos.clone();
  for (const text of moves) {
    const m = legalMove(p, text);
    if (!m) return false;
    p.play(m);
  }
  return true;
}

// The part of a FEN that decides a repetition: board, side, castling, en passant.
function repetitionKey(pos) {
  return makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');
}

// ---------------------------------------------------------------- engines

function startEngine(command, cpuSet) {
  const words = command.split(' ').filter((w) => w);
  const child = cpuSet
    ? spawn('taskset', ['-c', cpuSet, ...words], { stdio: ['pipe', 'pipe', 'ignore'] })
    : spawn(words[0], words.slice(1), { stdio: ['pipe', 'pipe', 'ignore'] });
  return readLines(child);
}

async function openEngine(command, options, cpuSet) {
  const p = startEngine(command, cpuSet);
  send(p, 'uci');
  if (!(await waitFor(p, (l) => l === 'uciok', START_UP_MS))) return { p, failed: 'no uciok' };
  send(p, 'setoption name UCI_Chess960 value true');
  for (const [name, value] of options) send(p, 'setoption name ' + name + ' value ' + value);
  send(p, 'ucinewgame');
  send(p, 'isready');
  if (!(await waitFor(p, (l) => l === 'readyok', START_UP_MS))) return { p, failed: 'no readyok' };
  return { p, failed: '' };
}

function closeEngine(p) {
  send(p, 'quit');
  setTimeout(() => {
    if (!p.ended) p.child.kill();
  }, 1000);
}

// ---------------------------------------------------------------- one game

// Plays one game; side 0 is White. names[side] is 'tulvaren' or 'opponent'.
// The answer: result, reason, the fault and who made it (if any), the
// moves in SAN and their count.
async function playGame(a, number, tulvarenWhite, shredder, cpuSet) {
  const fen = startFen(number, shredder);
  const names = tulvarenWhite ? ['tulvaren', 'opponent'] : ['opponent', 'tulvaren'];
  const commands = { tulvaren: a.tulvaren, opponent: a.opponent };
  const options = { tulvaren: optionList(a.tulvarenOptions), opponent: optionList(a.options) };
  const sides = [];
  for (const name of names) sides.push(await openEngine(commands[name], options[name], cpuSet));
  const game = { result: '*', reason: '', fault: '', faulty: '', san: [], plies: 0, pvFaults: [] };
  const end = (result, reason, fault, faulty) => Object.assign(game, { result, reason, fault, faulty });
  for (let s = 0; s < 2; s++)
    if (sides[s].failed) end(s === 0 ? '0-1' : '1-0', names[s] + ' did not start', sides[s].p.ended ? 'crash' : 'stall', names[s]);

  const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  const played = [];
  const seen = new Map([[repetitionKey(pos), 1]]);
  const clock = [a.control.base, a.control.base];
  while (!game.fault && game.result === '*') {
    const side = pos.turn === 'white' ? 0 : 1;
    const loser = side === 0 ? '0-1' : '1-0';
    const { p } = sides[side];
    const mark = p.lines.length;
    send(p, 'position fen ' + fen + (played.length ? ' moves ' + played.join(' ') : ''));
    const start = process.hrtime.bigint();
    send(p, 'go wtime ' + clock[0] + ' btime ' + clock[1] + ' winc ' + a.control.inc + ' binc ' + a.control.inc);
    p.seen = Math.max(p.seen, mark);
    const answer = await waitFor(p, (l) => l.startsWith('bestmove'), clock[side] + SLACK_MS);
    const elapsed = Number((process.hrtime.bigint() - start) / 1000000n);
    if (!answer) {
      end(loser, names[side] + (p.ended ? ' ended' : ' gave no move'), p.ended ? 'crash' : 'stall', names[side]);
      break;
    }
    const words = answer.split(/\s+/);
    const m = legalMove(pos, words[1] || '');
    if (names[side] === 'tulvaren') checkTulvarenLines(pos, p.lines.slice(mark), words, m, game);
    clock[side] -= elapsed;
    if (clock[side] < 0) {
      end(loser, names[side] + ' lost on time (' + elapsed + ' ms)', 'time loss', names[side]);
      break;
    }
    clock[side] += a.control.inc;
    if (!m) {
      end(loser, names[side] + ' played ' + answer + ' in ' + makeFen(pos.toSetup()), 'illegal move', names[side]);
      break;
    }
    game.san.push(makeSan(pos, m));
    pos.play(m);
    played.push(words[1]);
    game.plies++;
    const key = repetitionKey(pos);
    seen.set(key, (seen.get(key) || 0) + 1);
    const outcome = pos.outcome();
    if (outcome) end(outcome.winner ? (outcome.winner === 'white' ? '1-0' : '0-1') : '1/2-1/2', pos.isCheckmate() ? 'mate' : pos.isStalemate() ? 'stalemate' : 'insufficient material');
    else if (seen.get(key) >= 3) end('1/2-1/2', 'threefold repetition');
    else if (pos.halfmoves >= 100) end('1/2-1/2', 'fifty-move rule');
    else if (game.plies >= a.maxPlies) end('1/2-1/2', 'adjudicated after ' + a.maxPlies + ' plies');
  }
  for (const s of sides) closeEngine(s.p);
  game.fen = fen;
  game.names = names;
  return game;
}

// tulvaren's lines during one search: each info pv and the ponder move must
// be legal where they stand.
function checkTulvarenLines(pos, lines, bestmoveWords, best, game) {
  for (const line of lines) {
    const at = line.indexOf(' pv ');
    if (!line.startsWith('info ') || at < 0) continue;
    const moves = line.slice(at + 4).trim().split(/\s+/);
    if (!legalLine(pos, moves)) game.pvFaults.push('pv not legal: ' + line);
  }
  if (best && bestmoveWords[2] === 'ponder') {
    const after = pos.clone();
    after.play(best);
    if (!legalMove(after, bestmoveWords[3] || '')) game.pvFaults.push('ponder move not legal: ' + bestmoveWords.join(' '));
  }
}

// ---------------------------------------------------------------- the match

const FAULTS = ['crash', 'illegal move', 'time loss', 'stall'];
const FAULT_NAMES = { crash: 'crashes', 'illegal move': 'illegal moves', 'time loss': 'time losses', stall: 'stalls' };

function pgnOf(g, round) {
  const players = g.names.map((n) => (n === 'tulvaren' ? 'tulvaren' : 'opponent'));
  const moves = g.san.map((s, i) => (i % 2 === 0 ? i / 2 + 1 + '. ' : '') + s).join(' ');
  return (
    '[Event "Chess960 refereed games"]\n[Round "' + round + '"]\n[White "' + players[0] + '"]\n[Black "' +
    players[1] + '"]\n[Result "' + g.result + '"]\n[Variant "Chess960"]\n[SetUp "1"]\n[FEN "' + g.fen +
    '"]\n[Termination "' + g.reason + '"]\n\n' + moves + ' ' + g.result + '\n'
  );
}

async function main() {
  const a = readArguments(process.argv.slice(2));
  const numbers = startNumbers(Math.ceil(a.games / 2), a.seed);
  const schedule = [];
  numbers.forEach((n, i) => {
    schedule.push({ number: n, tulvarenWhite: true, shredder: i % 2 === 1 });
    schedule.push({ number: n, tulvarenWhite: false, shredder: i % 2 === 1 });
  });
  schedule.length = a.games;
  const counts = { tulvaren: {}, opponent: {} };
  for (const who of Object.keys(counts)) for (const f of FAULTS) counts[who][f] = 0;
  const score = { tulvaren: 0, opponent: 0, draws: 0 };
  let pvFaults = 0;
  let plies = 0;
  const pgn = [];
  let next = 0;
  async function worker(slot) {
    const cpuSet = a.cpuSets.length ? a.cpuSets[slot % a.cpuSets.length] : '';
    while (next < schedule.length) {
      const round = next++;
      const s = schedule[round];
      const g = await playGame(a, s.number, s.tulvarenWhite, s.shredder, cpuSet);
      if (g.fault) counts[g.faulty][g.fault]++;
      if (g.result === '1/2-1/2') score.draws++;
      else if (g.result !== '*') score[g.names[g.result === '1-0' ? 0 : 1]]++;
      pvFaults += g.pvFaults.length;
      plies += g.plies;
      for (const f of g.pvFaults.slice(0, 3)) console.log('  FAULT (line): ' + f);
      if (g.fault) console.log('  FAULT (' + g.fault + '): ' + g.reason);
      console.log(
        'game ' + (round + 1) + ' (start position ' + s.number + (s.shredder ? ', Shredder-FEN' : ', X-FEN') +
          ', tulvaren ' + (s.tulvarenWhite ? 'White' : 'Black') + '): ' + g.result + ' ' + g.reason + ', ' + g.plies + ' plies'
      );
      pgn.push(pgnOf(g, round + 1));
      if (a.pgn) fs.writeFileSync(a.pgn, pgn.join('\n'));
    }
  }
  await Promise.all(Array.from({ length: a.concurrency }, (_, i) => worker(i)));
  const faults = (who) => FAULTS.map((f) => FAULT_NAMES[f] + ' ' + counts[who][f]).join(', ');
  console.log('games ' + schedule.length + ', plies ' + plies + '; tulvaren ' + score.tulvaren + ' wins, opponent ' +
    score.opponent + ' wins, ' + score.draws + ' draws');
  console.log('tulvaren: ' + faults('tulvaren') + ', bad pv or ponder lines ' + pvFaults);
  console.log('opponent: ' + faults('opponent'));
  const bad = FAULTS.some((f) => counts.tulvaren[f] > 0) || pvFaults > 0;
  process.exit(bad ? 1 : 0);
}

main().catch((e) => {
  console.error(e.message);
  process.exit(2);
});
