// The Chess960 start positions by number: numbers whose arrays are known,
// every number a distinct legal array (bishops on opposite colours, the
// king between the rooks), the FEN, and numbers out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "start_positions.h"
#include "positions.h"

namespace {

TEST(StartPositions, KnownNumbers) {
  const struct {
    int number;
    const char* rank;
  } known[] = {
      {0, "BBQNNRKR"}, {1, "BQNBNRKR"}, {4, "QBBNNRKR"}, {518, "RNBQKBNR"},
      {959, "RKRNNQBB"},
  };
  for (const auto& k : known) EXPECT_EQ(start_back_rank(k.number), k.rank) << k.number;
}

TEST(StartPositions, EveryNumberIsADistinctLegalArray) {
  std::set<std::string> seen;
  for (int n = 0; n < START_POSITION_COUNT; ++n) {
    const std::string rank = start_back_rank(n);
    ASSERT_EQ(rank.size(), 8u) << n;
    std::string sorted = rank;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "BBKNNQRR") << n;
    const std::size_t b1 = rank.find('B');
    const std::size_t b2 = rank.rfind('B');
    EXPECT_NE(b1 % 2, b2 % 2) << n << " " << rank;
    const std::size_t k = rank.find('K');
    EXPECT_LT(rank.find('R'), k) << n << " " << rank;
    EXPECT_GT(rank.rfind('R'), k) << n << " " << rank;
    seen.insert(rank);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(START_POSITION_COUNT));
}

TEST(StartPositionsFen, MirroredRanksAndEveryRight) {
  EXPECT_EQ(start_position_fen(0), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
  EXPECT_EQ(start_position_fen(518), INITIAL_FEN);
  for (int bad : {-1, 960, 100000}) {
    EXPECT_EQ(start_back_rank(bad), "") << bad;
    EXPECT_EQ(start_position_fen(bad), "") << bad;
  }
  for (int i = 0; i < 50; ++i) {
    const int n = random_start_number();
    EXPECT_GE(n, 0);
    EXPECT_LT(n, START_POSITION_COUNT);
  }
}

}  // namespace
