#!/usr/bin/env node
// Lines that reach the late middlegame, in the book's format (one line of
// four-character moves a text line), for match.js --book ... --plies N:
// each of the book's openings (its first 8 plies) is played on by the
// engine against itself at a small depth until ply N, and kept when no
// promotion came and the game is still on with at most `men` men left.
//   node tools/late_middlegames.js <engine> <book> <lines wanted> <plies N> <men> <depth> > late.bok
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { readLines, send, waitFor } = require('./line_process.js');
const { Chess } = require('./load_chess.js');

const [engine, book, wanted, plies, men, depth] = process.argv.slice(2);

(async () => {
  const p = readLines(spawn(path.resolve(engine), [], { stdio: ['pipe', 'pipe', 'ignore'] }));
  send(p, 'uci');
  await waitFor(p, (l) => l === 'uciok', 10000);
  const seen = new Set();
  let kept = 0;
  for (const text of fs.readFileSync(book, 'utf8').split('\n')) {
    if (kept >= Number(wanted)) break;
    const opening = text.trim().slice(0, 32);
    if (opening.length < 32 || seen.has(opening)) continue;
    seen.add(opening);
    const game = new Chess();
    const moves = [];
    for (let i = 0; i < 8; i++) {
      const m = opening.slice(4 * i, 4 * i + 4);
      game.move({ from: m.slice(0, 2), to: m.slice(2, 4) });
      moves.push(m);
    }
    let ok = true;
    send(p, 'ucinewgame');
    while (moves.length < Number(plies) && !game.isGameOver()) {
      send(p, 'position startpos moves ' + moves.join(' '));
      send(p, 'go depth ' + depth);
      const answer = await waitFor(p, (l) => l.startsWith('bestmove'), 60000);
      const m = answer && answer.split(' ')[1];
      if (!m || m.length !== 4) {
        ok = false;
        break;
      }
      game.move({ from: m.slice(0, 2), to: m.slice(2, 4) });
      moves.push(m);
    }
    const left = game.board().flat().filter((s) => s).length;
    if (!ok || game.isGameOver() || moves.length < Number(plies) || left > Number(men)) continue;
    console.log(moves.join(''));
    kept++;
  }
  send(p, 'quit');
})();
