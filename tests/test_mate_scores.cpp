// Mate scores through the real binary: every "score mate N" a search
// reports is a mate the position has. The positions hold checks at the
// horizon, where a capture search that let one evasion speak for all
// would call a king mated that has other ways out.
#include <cstdlib>
#include <string>
#include <vector>

#include "case_names.h"
#include "engine_session.h"

namespace {

struct mate_case {
  const char* label;
  const char* fen;
  std::vector<int> depths;
  // The fewest moves in which a mate can be forced here, as Stockfish's
  // mate search finds it: positive when the side to move mates, negative
  // when it is mated; a bound (no mate in fewer) where the real mate is
  // far beyond these depths.
  int fewest_moves;
  // The mate the last line reports, in moves; 0 for a line without one.
  int final_mate;
};

const std::vector<mate_case> MATE_CASES = {
    // Rxa8+ Kd7 Ra7+: the king walks out to c6, d6 or e6 (Stockfish: no
    // mate in 4; +9 pawns).
    {"rooks_against_rooks_check_at_the_horizon", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", {1, 2, 4}, 5, 0},
    // a1=Q Ke2 Qd1+: the white king has more than the first way out.
    {"new_queen_checks_at_the_horizon", "8/p5kp/8/2p5/8/1bP2P2/p2P3P/4K2n b - - 0 13", {1, 3}, 5, 0},
    // Real mates stay as they were.
    {"back_rank_mate_by_a_capture", "3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {1, 3}, 1, 1},
    {"mate_in_two_after_a_quiet_rook_move", "8/5kp1/pp1p2Np/n7/4Q3/5N2/R2P2PP/2R3K1 w - - 0 13", {3}, 2, 2},
    {"mated_in_one_whatever_the_king_does", "2R5/5kp1/pp1p2Np/n7/4Q3/5N2/R2P2PP/6K1 b - - 1 13", {1, 2}, -1,
     -1},
};

// The mate of an info line in moves (0: none), and whether it has one.
bool mate_of(const std::string& line, int& moves) {
  const std::size_t at = line.find(" score mate ");
  if (at == std::string::npos) return false;
  moves = std::atoi(line.c_str() + at + 12);
  return true;
}

class MateScores : public testing::TestWithParam<mate_case> {};

TEST_P(MateScores, EveryReportedMateIsOneThePositionHas) {
  const mate_case& c = GetParam();
  for (const int depth : c.depths) {
    SCOPED_TRACE("go depth " + std::to_string(depth));
    const std::vector<std::string> lines = uci_session_lines(
        std::string("mate_scores_") + c.label, {"position fen " + std::string(c.fen), "go depth " + std::to_string(depth)});
    std::string last;
    for (const std::string& l : lines) {
      if (l.rfind("info depth", 0) != 0) continue;
      last = l;
      int moves = 0;
      if (!mate_of(l, moves)) continue;
      // A mate in N is real when the side it favours can force one in N or fewer.
      EXPECT_TRUE((moves > 0) == (c.fewest_moves > 0) && std::abs(moves) >= std::abs(c.fewest_moves)) << l;
    }
    ASSERT_FALSE(last.empty());
    int moves = 0;
    const bool mate = mate_of(last, moves);
    EXPECT_EQ(mate ? moves : 0, c.final_mate) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(ChecksAtTheHorizon, MateScores, testing::ValuesIn(MATE_CASES), case_label{});

}  // namespace
