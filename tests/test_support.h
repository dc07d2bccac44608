// Common set-up for the unit tests: the tables are built once per test
// program, and positions are made from FEN strings.
#pragma once

#include <gtest/gtest.h>

#include "bitboards.h"
#include "defs.h"
#include "hash.h"
#include "parse.h"
#include "positions.h"

inline void init_engine_once() {
  static bool done = false;
  if (!done) {
    set_bitboards();
    init_hashtables();
    done = true;
  }
}

// The position of a FEN string that set_fen_board accepts (the test fails otherwise).
inline board board_from_fen(const char* fen) {
  init_engine_once();
  board b{};
  board before = b;
  set_fen_board(b, fen);
  EXPECT_FALSE(b == before) << "FEN rejected: " << fen;
  return b;
}

// Square number from a name such as "e4" (a8 = 0, h1 = 63).
inline int sq(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }
