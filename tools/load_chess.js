// chess.js for the tools, which run from the source tree rather than from a
// package of their own: looked for in tests/games/node_modules (npm ci there)
// and then wherever node finds modules (NODE_PATH).
'use strict';

const path = require('path');

function loadChess() {
  const places = [path.join(__dirname, '..', 'tests', 'games', 'node_modules'), ...(process.env.NODE_PATH || '').split(':')];
  for (const place of places.filter((p) => p)) {
    try {
      return require(require.resolve('chess.js', { paths: [place] })).Chess;
    } catch (e) {
      // not here
    }
  }
  return require('chess.js').Chess;
}

module.exports = { Chess: loadChess() };
