// Move kinds: how a move found by a generator is classified from the
// position before it is made (quiet, capture, castling, en passant,
// promotion), by get_movetype and its three piece-specific twins.
#include <gtest/gtest.h>

#include "case_names.h"
#include "genmoves.h"
#include "test_support.h"

namespace {

// One row gives a position and a move in it, with the type bits both classifiers must return. The
// move need not be legal, because classification does not test legality.
struct movetype_case {
  const char* label;
  const char* fen;
  const char* from;
  const char* to;
  // Stated by the row, not looked up on the board, so it has to match the piece standing on the
  // from-square in fen. It also selects which piece-specific function is checked.
  int piece;
  // The whole type value, compared for equality, so a stray extra bit fails too. Bits add up: b7
  // takes a8 with promotion is 0x02 for the capture plus 0x10 for the promotion, 0x12.
  int expected;
};

// Rows come in near pairs that differ in one condition. A king going e1 to g1 gives 0x04 when g1
// is empty but 0x02 when an enemy knight stands there, so a capture takes precedence over
// castling.
const movetype_case MOVETYPE_CASES[] = {
    {"pawn push", INITIAL_FEN, "e2", "e3", PAWN, 0x01},
    {"pawn double push", INITIAL_FEN, "e2", "e4", PAWN, 0x01},
    {"pawn capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", PAWN, 0x02},
    {"diagonal onto empty square without en-passant square", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", "d3", PAWN,
     0x0a},
    {"en passant with en-passant square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", PAWN, 0x0a},
    {"black en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4", "e3", PAWN, 0x0a},
    {"quiet promotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "b8", PAWN, 0x11},
    {"capturing promotion", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "a8", PAWN, 0x12},
    // Only the enemy piece on the target square decides: a straight push
    // onto it (no generator makes one) is typed a capture, so a typed
    // promotion letter replaces the bit of 0x12, not of 0x11.
    {"pawn straight onto an enemy piece", "3qk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", PAWN, 0x12},
    {"black quiet promotion", "4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2", "b1", PAWN, 0x11},
    {"black capturing promotion", "4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", "b2", "a1", PAWN, 0x12},
    {"black pawn reaching White's last row does not promote", "4k3/8/8/8/8/1p6/8/4K3 b - - 0 1", "b3", "b2", PAWN,
     0x01},
    {"king e1-g1 without rights is castling", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "g1", KING, 0x04},
    {"king e1-c1 without rights is castling", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "c1", KING, 0x04},
    {"black king e8-g8", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "e8", "g8", KING, 0x04},
    {"black king e8-c8", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "e8", "c8", KING, 0x04},
    {"king not on e1 moving to g1", "4k3/8/8/8/8/8/8/5K2 w - - 0 1", "f1", "g1", KING, 0x01},
    {"white king on e8 moving to g8", "4K3/8/8/8/8/8/8/k7 w - - 0 1", "e8", "g8", KING, 0x01},
    {"black king on e1 moving to c1", "K7/8/8/8/8/8/8/4k3 b - - 0 1", "e1", "c1", KING, 0x01},
    {"king capture onto g1 from e1", "4k3/8/8/8/8/8/8/4K1n1 w - - 0 1", "e1", "g1", KING, 0x02},
    {"king capture onto c1 from e1", "4k3/8/8/8/8/8/8/2b1K3 w - - 0 1", "e1", "c1", KING, 0x02},
    {"king step", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "e2", KING, 0x01},
    {"knight quiet", INITIAL_FEN, "g1", "f3", KNIGHT, 0x01},
    {"bishop capture", "4k3/8/8/8/2p5/8/8/4KB2 w - - 0 1", "f1", "c4", BISHOP, 0x02},
    {"bishop quiet", "4k3/8/8/8/2p5/8/8/4KB2 w - - 0 1", "f1", "d3", BISHOP, 0x01},
    {"rook capture", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", "a8", ROOK, 0x02},
    {"queen capture", "4k3/8/8/8/8/8/5p2/4KQ2 w - - 0 1", "f1", "f2", QUEEN, 0x02},
    {"move onto an own piece", INITIAL_FEN, "d1", "e1", QUEEN, 0x01},
};

class movetype_test : public ::testing::TestWithParam<movetype_case> {};

// Picks the twin by the piece in the move. The king's version gets no from-square, so telling
// e1-g1 from f1-g1 depends on the board, and the king must really stand where the row says.
int piece_specific_movetype(const board& b, const move& m) {
  if (m.piece == PAWN) return get_pawnmove_movetype(b, m.from_square, m.to_square);
  if (m.piece == KING) return get_kingmove_movetype(b, m.to_square);
  return get_othermove_movetype(b, m.to_square);
}

TEST_P(movetype_test, kind_is_classified_exactly) {
  const movetype_case& c = GetParam();
  const board b = board_from_fen(c.fen);
  move m{};
  m.from_square = static_cast<std::int8_t>(sq(c.from));
  m.to_square = static_cast<std::int8_t>(sq(c.to));
  m.piece = static_cast<std::int8_t>(c.piece);
  // Both checks are EXPECT, so the second still runs when the first fails, and the output shows
  // whether one classifier or both disagree with the row.
  EXPECT_EQ(get_movetype(b, m), c.expected) << c.label;
  EXPECT_EQ(piece_specific_movetype(b, m), c.expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(cases, movetype_test, ::testing::ValuesIn(MOVETYPE_CASES), case_label{});

}  // namespace
