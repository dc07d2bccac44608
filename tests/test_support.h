// Common set-up for the unit tests: the tables are built once per test
// program, and positions are made from FEN strings.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "hash.h"
#include "misc.h"
#include "parse.h"
#include "positions.h"
#include "search.h"
#include "timectrl.h"

// A test program starts as the engine does, in the console's loop, whose
// reporter prints the search's thinking lines and account.
inline const bool console_reporter_installed = (install_search_reporter(CONSOLE_REPORTER), true);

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

// The coordinate text of a move, as the engine writes it ("e2e4", "a7a8q").
inline std::string coordinates(const move& m) {
  char text[8] = {};
  move2str(m, text);
  return text;
}

inline std::string coordinates(const root_move& r) {
  move m{};
  m.from_square = static_cast<std::int8_t>(std::countr_zero(r.from));
  m.to_square = static_cast<std::int8_t>(std::countr_zero(r.to));
  m.piece = static_cast<std::int8_t>(r.piece);
  m.type = static_cast<std::uint8_t>(r.type);
  return coordinates(m);
}

// The position of fen made ready for a search as the engine's turn makes it:
// a fresh game history, and the counters, pre-search material and endgame
// class that preanalysis sets (its printed lines are swallowed).
inline board search_position(const char* fen) {
  board b = board_from_fen(fen);
  reset_history_for(b);
  std::vector<root_move> list;
  int count = 0;
  testing::internal::CaptureStdout();
  preanalysis(b, list, count);
  testing::internal::GetCapturedStdout();
  return b;
}

// The clocks as the program starts them: 40 moves in 5 minutes for both.
inline void reset_clocks() {
  own_time = opp_time = 300000;
  own_checkpoint_time = opp_checkpoint_time = -1;
  timectrl = 1;
  moves_per_timecontrol = 40;
  base = 300000;
  increment = 0;
  time_per_move = 1000;
  fixed_thinking_time = 1000;
  clock_mode = 0;
  total_nbr_moves = 0;
  new_level_checkpoint = 0;
  vain_thinking = 0;
  at_move = 0;
  nbr_researches_at_curr_level = 0;
  set_move_overhead(DEFAULT_MOVE_OVERHEAD_MS);
  set_time_usage(DEFAULT_TIME_USAGE);
}
