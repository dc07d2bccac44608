// UCI's "info currmove M currmovenumber N": the root move a search that has
// run past a second is busy with, through the real program; a short search
// never says it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "genmoves.h"
#include "test_support.h"
#include "uci_talk.h"

namespace {

const std::string OPEN_GAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
const std::string OPEN_GAME_POSITION = "position fen " + OPEN_GAME;

TEST(UciCurrmove, ALongSearchNamesItsRootMovesAShortOneNever) {
  uci_talk t;
  start_talk(t, scratch_dir("uci_currmove"));
  const std::vector<std::string> short_search = {OPEN_GAME_POSITION, "go depth 4"};
  const std::vector<std::string> long_search = {OPEN_GAME_POSITION, "go movetime 2500"};
  EXPECT_EQ(count_prefix(talk(t, short_search, "bestmove"), "info currmove"), 0);
  const std::vector<std::string> lines = talk(t, long_search, "bestmove");
  board b = board_from_fen(OPEN_GAME.c_str());
  move_set sets[MAX_MOVE_SETS];
  int set_count = 0;
  ASSERT_EQ(generate_moves(b, sets, set_count), 0);
  listed_moves all;
  const int n = expand_move_sets(b, sets, set_count, all);
  std::vector<std::string> legal;
  for (int i = 0; i < n; ++i)
    if (leaves_king_safe(b, all[static_cast<std::size_t>(i)])) legal.push_back(coordinates(all[static_cast<std::size_t>(i)]));
  int named = 0;
  for (const std::string& l : lines) {
    if (l.rfind("info currmove ", 0) != 0) continue;
    ++named;
    std::istringstream in(l);
    std::string info, currmove, m, number_word;
    int number = 0;
    in >> info >> currmove >> m >> number_word >> number;
    EXPECT_EQ(number_word, "currmovenumber") << l;
    EXPECT_NE(std::find(legal.begin(), legal.end(), m), legal.end()) << l;
    EXPECT_GE(number, 1) << l;
    EXPECT_LE(number, static_cast<int>(legal.size())) << l;
    std::string rest;
    EXPECT_FALSE(in >> rest) << l;
  }
  EXPECT_GT(named, 0);
  end_talk(t);
}

}  // namespace
