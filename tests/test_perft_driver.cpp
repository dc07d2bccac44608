// The perft driver: leaf counts of well-known positions through the whole
// move-ordering machinery, the fifty-move countdown cutting lines short,
// and the position left as it was.
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct perft_case {
  const char* name;
  const char* fen;
  int depth;
  std::int64_t leaves;
};

std::int64_t quiet_perft(board& b, int depth) {
  testing::internal::CaptureStdout();
  const std::int64_t n = run_perft(b, depth, MAX_DEPTH_DEFAULT);
  testing::internal::GetCapturedStdout();
  return n;
}

TEST(PerftDriver, CountsKnownTrees) {
  const std::vector<perft_case> cases = {
      {"initial 1", INITIAL_FEN, 1, 20},
      {"initial 2", INITIAL_FEN, 2, 400},
      {"initial 4", INITIAL_FEN, 4, 197281},
      {"kiwipete 1", KIWIPETE, 1, 48},
      {"kiwipete 2", KIWIPETE, 2, 2039},
      {"kiwipete 3", KIWIPETE, 3, 97862},
      {"rank pins and en passant 3", POSITION_3, 3, 2812},
      {"rank pins and en passant 4", POSITION_3, 4, 43238},
      {"position 4", POSITION_4, 3, 9467},
      {"position 5", POSITION_5, 3, 62379},
      // Promotions on both sides, with and without captures, at the root and below.
      {"promotions 1", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 1, 24},
      {"promotions 3", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3, 9483},
      {"promotions 4", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
      // Four promotions and the three king moves that keep clear of a1.
      {"one promotion 1", "8/P7/8/8/8/8/8/k1K5 w - - 0 1", 1, 7},
      // In check at the root: the children reject the moves that leave it.
      {"root in check 1", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", 1, 2},
      {"root in check 2", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", 2, 33},
  };
  for (const perft_case& c : cases) {
    SCOPED_TRACE(c.name);
    board b = board_from_fen(c.fen);
    EXPECT_EQ(quiet_perft(b, c.depth), c.leaves);
  }
}

TEST(PerftDriver, PrintsTheExactCount) {
  board b = board_from_fen(KIWIPETE);
  testing::internal::CaptureStdout();
  run_perft(b, 2, MAX_DEPTH_DEFAULT);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Perft to depth 2: 2039 nodes.\n"), std::string::npos) << out;
}

// With the half-move clock at 99 only a pawn move or a capture keeps the
// line alive; every other move reaches the fifty-move limit and its
// subtree counts nothing.
TEST(PerftDriver, LinesThatReachTheFiftyMoveLimitCountNothing) {
  const char* fen = "k7/8/8/8/8/8/P7/K6R w - - 99 80";
  board b = board_from_fen(fen);
  ASSERT_EQ(b.fifty_count, 1);
  EXPECT_EQ(quiet_perft(b, 1), 2);  // a2a3 and a2a4 only, of 17 legal moves
  EXPECT_EQ(quiet_perft(b, 2), 6);  // then three king moves each
  board fresh = board_from_fen("k7/8/8/8/8/8/P7/K6R w - - 0 80");
  EXPECT_EQ(quiet_perft(fresh, 1), 17);
}

// A position whose countdown has run out is drawn; it is not expanded at
// the root any more than below it, whatever the depth.
TEST(PerftDriver, SpentFiftyMoveCountCountsNothing) {
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    board b = board_from_fen(KIWIPETE);
    b.fifty_count = 0;
    const board before = b;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_perft(b, depth, MAX_DEPTH_DEFAULT), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Perft to depth " + std::to_string(depth) + ": 0 nodes.\n"), std::string::npos) << out;
    EXPECT_TRUE(b == before);
  }
}

// The side to move could take the king: no such position can arise, and
// perft says so instead of ending the program.
TEST(PerftDriver, RefusesAPositionWhereTheKingCanBeTaken) {
  board b = board_from_fen("4k3/8/8/8/8/8/4R3/4K3 w - - 0 1");
  const board before = b;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_perft(b, 2, MAX_DEPTH_DEFAULT), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal position: the side to move can capture the king.\n");
  EXPECT_TRUE(b == before);
}

TEST(PerftDriver, RepeatsItselfAndRestoresThePosition) {
  board b = board_from_fen(KIWIPETE);
  board before = b;
  const std::int64_t first = quiet_perft(b, 3);
  const std::int64_t second = quiet_perft(b, 3);  // the hash tables now hold this tree
  EXPECT_EQ(first, second);
  before.capture_bonus = {0, 0};
  EXPECT_TRUE(b == before);
}

}  // namespace
