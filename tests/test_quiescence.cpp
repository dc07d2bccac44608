// The quiescence search at the leaves (stand pat, captures, check evasions,
// mate in check, the illegal-position return) and material_gain, the
// material value of a move used by futility pruning.
#include <algorithm>
#include <cstring>
#include <vector>

#include "alfabeta.h"
#include "eval.h"
#include "genmoves.h"
#include "makemove.h"
#include "misc.h"
#include "test_support.h"

namespace {

// A position ready for searching (pre-search material and endgame class
// set, counters zeroed) with empty hash tables.
board quiescence_position(const char* fen) {
  std::fill(transp_table.begin(), transp_table.end(), transp_entry{});
  std::fill(ref_table.begin(), ref_table.end(), ref_entry{});
  return search_position(fen);
}

TEST(Quiescence, CapturableKingReturnsKingTakenAndCountsNothing) {
  // White to move with the black king on its rook's file: Black's last move was illegal.
  // No pre-search set-up: the engine refuses to start a search from such a
  // position, and this node must return before anything reads it.
  board b = board_from_fen("4k3/8/8/8/8/8/8/4RK2 w - - 0 1");
  visited_nodes = 0;
  quiescence_nodes = 0;
  const board before = b;
  EXPECT_EQ(quiescence(b, -INFINITY_VALUE, INFINITY_VALUE, 1, 0), KING_TAKEN_VALUE);
  EXPECT_EQ(visited_nodes, 0);
  EXPECT_EQ(quiescence_nodes, 0);
  EXPECT_TRUE(b == before);
}

TEST(Quiescence, StandPatAtOrAboveBetaReturnsItWithoutSearching) {
  // Winning captures are on the board; none may be tried.
  board b = quiescence_position("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  const int stand_pat = eval(b);
  EXPECT_EQ(quiescence(b, -INFINITY_VALUE, stand_pat, 1, 0), stand_pat);
  EXPECT_EQ(visited_nodes, 1);
  EXPECT_EQ(quiescence_nodes, 1);
}

TEST(Quiescence, NoCaptureReturnsStandPatNotAlpha) {
  board b = quiescence_position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  const int stand_pat = eval(b);
  EXPECT_EQ(quiescence(b, stand_pat + 100, stand_pat + 200, 1, 0), stand_pat);
  EXPECT_EQ(visited_nodes, 1);
}

TEST(Quiescence, WinningCaptureRaisesTheScore) {
  board b = quiescence_position("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  const int stand_pat = eval(b);
  const int v = quiescence(b, -INFINITY_VALUE, INFINITY_VALUE, 1, 0);
  EXPECT_GT(v, stand_pat + 700);  // e4xd5 wins the queen
  EXPECT_EQ(visited_nodes, quiescence_nodes);
  EXPECT_GE(visited_nodes, 2);
}

TEST(Quiescence, MatedInCheckScoresByDistanceFromRoot) {
  board b = quiescence_position("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(quiescence(b, -INFINITY_VALUE, INFINITY_VALUE, 3, 0), 3 - INFINITY_VALUE);
  EXPECT_EQ(quiescence_nodes, 1);
}

TEST(Quiescence, FirstLegalEvasionDecidesEvenBelowAlpha) {
  // The white king on e1 is checked along the e-file and has four ways out.
  board b = quiescence_position("4r2k/8/8/8/8/8/8/4K3 w - - 0 1");
  const int alpha = 5000;
  const int beta = 6000;

  // The value of the first legal evasion that the picker hands out.
  move m{};
  save_undo_state(b, m);
  quiet_picker_state qs;
  clear_quiet_picker(qs);
  int expected = 0;
  int evasions = 0;
  bool found = false;
  while (get_next_quiet_move(b, m, qs, 1, eval(b), alpha)) {
    makemove_new(b, m, 0);
    const int v = -quiescence(b, -beta, -alpha, 2, -1);
    unmakemove_new(b, m, 0);
    if (v == -KING_TAKEN_VALUE) continue;
    ++evasions;
    if (!found) expected = v;
    found = true;
  }
  ASSERT_TRUE(found);
  ASSERT_GE(evasions, 2);
  ASSERT_LT(expected, alpha);

  visited_nodes = 0;
  quiescence_nodes = 0;
  EXPECT_EQ(quiescence(b, alpha, beta, 1, 0), expected);
  // One node here and one for the first legal evasion: the others are never entered.
  EXPECT_EQ(quiescence_nodes, 2);
}

TEST(Quiescence, AnEvasionThatWalksIntoMateDoesNotSpeakForTheOthers) {
  // Ra7+ on the black king on d7: the first evasions (Kc8, Kd8, Ke8) are
  // mated by Rxh8, while Kc6, Kd6 and Ke6 walk out.
  board b = quiescence_position("7r/R2k4/8/8/8/8/8/4K2R b - - 2 2");
  const int v = quiescence(b, -INFINITY_VALUE, INFINITY_VALUE, 3, 0);
  EXPECT_GE(v, -MATE_BOUND);
  EXPECT_LE(v, MATE_BOUND);
}

TEST(Quiescence, MatedWhenTheEvasionsAreMated) {
  // Rd8+: the one evasion, Bf8, is met by Rxf8 mate two plies on.
  board b = quiescence_position("3R3k/6pp/8/8/1b6/8/8/6K1 b - - 0 1");
  EXPECT_EQ(quiescence(b, -INFINITY_VALUE, INFINITY_VALUE, 3, 0), 5 - INFINITY_VALUE);
}

TEST(Quiescence, EndlessLineStopsOnTheStandPat) {
  // Far beyond any real line (only checks answered by checks get there):
  // the winning capture is not tried.
  board b = quiescence_position("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(quiescence(b, -INFINITY_VALUE, INFINITY_VALUE, 400, -300), eval(b));
  EXPECT_EQ(quiescence_nodes, 1);
}

TEST(MaterialGain, ValuesEveryKindOfMove) {
  // White: pawns e5 (beside a black pawn on d5 that just double-stepped),
  // b7 and g7, a knight c3; Black: rooks a8 and h8, a queen e4, a knight f8.
  board b = board_from_fen("r4n1r/1P4P1/8/3pP3/4q3/2N5/8/K6k w - d6 0 1");
  struct row {
    const char* from;
    const char* to;
    int piece;
    int type;
    int gain;
  };
  const row rows[] = {
      {"c3", "e4", KNIGHT, CAPTURE_MOVE, 900},
      {"c3", "b5", KNIGHT, NORMAL_MOVE, 0},
      {"e5", "d6", PAWN, CAPTURE_MOVE | PASSANT_MOVE, 100},
      {"g7", "g8", PAWN, NORMAL_MOVE | QUEEN_PROMOTION_MOVE, 800},
      {"g7", "g8", PAWN, NORMAL_MOVE | ROOK_PROMOTION_MOVE, 400},
      {"g7", "g8", PAWN, NORMAL_MOVE | BISHOP_PROMOTION_MOVE, 200},
      {"g7", "g8", PAWN, NORMAL_MOVE | KNIGHT_PROMOTION_MOVE, 200},
      {"g7", "h8", PAWN, CAPTURE_MOVE | QUEEN_PROMOTION_MOVE, 1300},
      {"g7", "f8", PAWN, CAPTURE_MOVE | KNIGHT_PROMOTION_MOVE, 500},
      {"b7", "a8", PAWN, CAPTURE_MOVE | ROOK_PROMOTION_MOVE, 900},
  };
  for (const row& r : rows) {
    move m{};
    m.from_square = static_cast<std::int8_t>(sq(r.from));
    m.to_square = static_cast<std::int8_t>(sq(r.to));
    m.piece = static_cast<std::int8_t>(r.piece);
    m.type = static_cast<std::uint8_t>(r.type);
    EXPECT_EQ(material_gain(b, m), r.gain) << r.from << r.to << " type " << r.type;
  }
}

}  // namespace
