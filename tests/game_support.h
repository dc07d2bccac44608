// Set-up for tests that drive the game layer in-process: a working
// directory of the test's own (so the logs written are its own), a fresh
// game history, and moves recorded the way the command loop records them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "defs.h"
#include "engine_process.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "test_support.h"

// Moves into a fresh scratch directory named prefix + the running test's
// name and returns the directory left, for the fixture's TearDown.
inline std::filesystem::path enter_test_scratch_dir(const std::string& prefix) {
  const std::filesystem::path old_dir = std::filesystem::current_path();
  std::filesystem::current_path(
      scratch_dir(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name()));
  return old_dir;
}

// The game history as the command loop starts it: 100 empty entries.
inline void fresh_game_history() {
  free_history();
  hlistsize = 100;
  init_history();
}

// Stores the position and the move in the game history, then plays the move.
inline void record_and_make(board& b, move m) {
  save_undo_state(b, m);
  move2history(b, m, 0);
  makemove_new(b, m, 0);
}

// Plays a legal move given in coordinates as a game move is played, without
// any game-end test or claim; the test fails if the move is not legal.
inline void play_recorded(board& b, const char* text) {
  move m{};
  ASSERT_EQ(str2move(text, b, m), 1) << text;
  ASSERT_EQ(legal_move(m, b), 1) << text;
  record_and_make(b, m);
}

// A game of the command loop on pos, out of the book and searching to depth 2,
// the engine's moves announced as at the console.
inline game_state game_on(board& pos, int started) {
  game_state g{};
  g.pos = &pos;
  g.game_started = started;
  g.in_book = 0;
  g.max_depth = 2;
  g.from_initial_position = 0;
  g.announcer = &CONSOLE_ANNOUNCER;
  return g;
}

// A test of the game layer: a working directory of its own (so the logs it
// writes are its own), the mode and players of a fresh console game and an
// empty game history; mode, players and directory are put back afterwards.
class game_layer_test : public ::testing::Test {
 protected:
  explicit game_layer_test(const char* dir_prefix) : dir_prefix_(dir_prefix) {}
  void SetUp() override {
    init_engine_once();
    old_dir_ = enter_test_scratch_dir(dir_prefix_);
    console_players();
    fresh_game_history();
  }
  void TearDown() override {
    console_players();
    std::filesystem::current_path(old_dir_);
  }

 private:
  static void console_players() {
    mode = 0;
    white = HUMAN;
    black = ENGINE;
  }
  const char* dir_prefix_;
  std::filesystem::path old_dir_;
};
