// Attacks on a square, sliders behind removed pieces, checks given by a move
// before it is made, and the exchange evaluation of captures: each a table of
// small positions with the answer worked out by hand.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "swap.h"
#include "test_support.h"

namespace {

// Bitboard of space-separated square names, e.g. "d2 f3"; "" is empty.
u64 squares(const std::string& names) {
  std::istringstream in(names);
  std::string name;
  u64 set = 0;
  while (in >> name) set |= u64{1} << sq(name.c_str());
  return set;
}

std::string square_names(u64 set) {
  std::string out;
  for (int s = 0; s < 64; ++s) {
    if (!(set >> s & 1)) continue;
    if (!out.empty()) out += ' ';
    out += static_cast<char>('a' + s % 8);
    out += static_cast<char>('8' - s / 8);
  }
  return out.empty() ? "-" : out;
}

move make_test_move(const board& b, const char* from, const char* to, int type) {
  move m{};
  m.from_square = static_cast<std::int8_t>(sq(from));
  m.to_square = static_cast<std::int8_t>(sq(to));
  m.piece = b.piece_at[sq(from)];
  m.type = static_cast<std::uint8_t>(type);
  return m;
}

// Every kind of piece of both colours bears on e4 from its own line.
constexpr const char* ALL_ATTACKERS_OF_E4 = "4q3/7b/8/3p2n1/3K1k2/2N2P2/8/1B2R3 w - - 0 1";

TEST(GetAttacks, FindsEveryKindOfAttackerOfBothColours) {
  board b = board_from_fen(ALL_ATTACKERS_OF_E4);
  EXPECT_EQ(square_names(get_attacks(b, sq("e4"))), square_names(squares("d4 f3 c3 b1 e1 f4 d5 g5 h7 e8")));
}

TEST(GetAttacks, ShowsPiecesDefendingTheirOwnSquare) {
  board b = board_from_fen(INITIAL_FEN);
  EXPECT_EQ(square_names(get_attacks(b, sq("e2"))), square_names(squares("d1 e1 f1 g1")));
  EXPECT_EQ(square_names(get_attacks(b, sq("f6"))), square_names(squares("e7 g7 g8")));
  EXPECT_EQ(get_attacks(b, sq("e4")), 0u);
}

TEST(GetAttacks, BlockedSlidersDoNotAttack) {
  // The rook on e1 is screened by the pawn on e2; the bishop on a1 by b2.
  board b = board_from_fen("4k3/8/8/8/4p3/8/1P2P3/B3R1K1 w - - 0 1");
  EXPECT_EQ(square_names(get_attacks(b, sq("e4"))), "-");
  EXPECT_EQ(square_names(get_attacks(b, sq("e3"))), "-");
  EXPECT_EQ(square_names(get_attacks(b, sq("c3"))), square_names(squares("b2")));
  EXPECT_EQ(square_names(get_attacks(b, sq("d3"))), square_names(squares("e2 e4")));
}

struct behind_case {
  const char* fen;
  const char* target;
  const char* removed;
  int dir;
  const char* expected;
};

TEST(AttacksBehind, RevealsSlidersOfTheMatchingKindOnly) {
  const behind_case cases[] = {
      // Rooks doubled on the d-file behind each other.
      {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "", 8, "d2"},
      {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "d2", 8, "d1"},
      {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "d2 d1", 8, ""},
      {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "", -8, "d8"},
      // Along a rank there is no early test, and both colours count.
      {"4k3/8/8/1R1pQ2r/8/8/8/4K3 w - - 0 1", "d5", "", 1, "e5"},
      {"4k3/8/8/1R1pQ2r/8/8/8/4K3 w - - 0 1", "d5", "e5", 1, "h5"},
      {"4k3/8/8/1R1pQ2r/8/8/8/4K3 w - - 0 1", "d5", "", -1, "b5"},
      // Diagonals whose squares differ by 7 and by 9.
      {"4k3/8/5p2/4n3/8/8/1B6/Q3K3 w - - 0 1", "e5", "", 7, "b2"},
      {"4k3/8/5p2/4n3/8/8/1B6/Q3K3 w - - 0 1", "e5", "b2", 7, "a1"},
      {"4k3/8/2n5/3B4/8/5Q2/8/4K3 w - - 0 1", "c6", "", 9, "d5"},
      {"4k3/8/2n5/3B4/8/5Q2/8/4K3 w - - 0 1", "c6", "d5", 9, "f3"},
      {"4k3/8/2n5/3B4/8/5Q2/8/4K3 w - - 0 1", "c6", "d5", -9, ""},
      // A rook on a diagonal, or a bishop on a file, is no x-ray attacker.
      {"4k3/8/2n5/3B4/8/5R2/8/4K3 w - - 0 1", "c6", "d5", 9, ""},
      {"3bk3/8/8/3r4/8/8/3R4/3BK3 w - - 0 1", "d5", "d2", 8, ""},
      // Pieces already attacking from other directions are not returned.
      {ALL_ATTACKERS_OF_E4, "e4", "", -8, "e8"},
      {ALL_ATTACKERS_OF_E4, "e4", "", 8, "e1"},
      {ALL_ATTACKERS_OF_E4, "e4", "", -7, "h7"},
      {ALL_ATTACKERS_OF_E4, "e4", "", 7, "b1"},
      {ALL_ATTACKERS_OF_E4, "e4", "", -1, ""},
      // Steps that are no line give nothing.
      {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "", 0, ""},
      {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "", 2, ""},
      {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "", 16, ""},
  };
  for (const behind_case& c : cases) {
    board b = board_from_fen(c.fen);
    u64 found = attacks_behind(b, sq(c.target), squares(c.removed), c.dir);
    EXPECT_EQ(square_names(found), square_names(squares(c.expected)))
        << c.fen << " target " << c.target << " removed {" << c.removed << "} dir " << c.dir;
  }
}

struct swap_case {
  const char* name;
  const char* fen;
  const char* target;
  const char* avoid;
  int expected;
  const char* first_from;  // nullptr: the outputs must stay untouched
  int first_piece;
};

TEST(Swap, ResolvesCaptureSequences) {
  const swap_case cases[] = {
      {"pawn takes an undefended queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "d5", "", 900, "e4", PAWN},
      {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d5", "", -800, "d1", QUEEN},
      {"second rook behind the first wins the exchange", "3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d5", "", 500,
       "d2", ROOK},
      {"bishop capture uncovers its own queen", "4k3/8/5p2/4n3/8/8/1B6/Q3K3 w - - 0 1", "e5", "", 100, "b2",
       BISHOP},
      {"pawn capture uncovers an enemy bishop", "4k3/8/8/3n4/4P3/5b2/8/K7 w - - 0 1", "d5", "", 200, "e4", PAWN},
      {"lowest square among equal attackers", "4k3/8/8/8/4p3/2N5/5N2/4K3 w - - 0 1", "e4", "", 100, "c3", KNIGHT},
      {"black to move", "4k3/8/8/4p3/3Q4/8/8/4K3 b - - 0 1", "d4", "", 900, "e5", PAWN},
      {"king capture ends the sequence", "4k3/8/3n4/8/4p3/4K3/8/8 w - - 0 1", "e4", "", 100, "e3", KING},
      {"en passant onto a defended square", "3qk3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "d6", "", -100, "e5", PAWN},
      {"en passant onto a free square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "d6", "", 0, "e5", PAWN},
      {"no attacker", "4k3/8/8/3q4/8/8/8/4K3 w - - 0 1", "d5", "", NO_ATTACKER, nullptr, 0},
      {"only the other side attacks", "4k3/8/2p5/3p4/8/8/8/4K3 w - - 0 1", "d5", "", NO_ATTACKER, nullptr, 0},
      {"enemy king as target", "4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "e8", "", KING_TAKEN_VALUE, nullptr, 0},
      // Avoided pieces may not start but come back as recapturers.
      {"knight d2 takes queen e4, pawn f3 avoided", "4k3/8/8/3p4/4q3/5P2/3N4/4K3 w - - 0 1", "e4", "f3", 700, "d2",
       KNIGHT},
      {"avoided pawn recaptures", "4k3/8/2p5/3r4/4PN2/8/8/4K3 w - - 0 1", "d5", "e4", 300, "f4", KNIGHT},
      {"same without avoid", "4k3/8/2p5/3r4/4PN2/8/8/4K3 w - - 0 1", "d5", "", 500, "e4", PAWN},
      {"every first capturer avoided", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "d5", "e4", NO_ATTACKER, nullptr, 0},
  };
  for (const swap_case& c : cases) {
    board b = board_from_fen(c.fen);
    const board before = b;
    int t = sq(c.target);
    int value = pieceval[b.piece_at[t]];
    int from = -5;
    int piece = -5;
    u64 avoid = squares(c.avoid);
    int result = avoid ? swap_avoid(b, t, value, from, piece, avoid) : swap(b, t, value, from, piece);
    EXPECT_EQ(result, c.expected) << c.name;
    if (c.first_from) {
      EXPECT_EQ(from, sq(c.first_from)) << c.name;
      EXPECT_EQ(piece, c.first_piece) << c.name;
    } else {
      EXPECT_EQ(from, -5) << c.name;
      EXPECT_EQ(piece, -5) << c.name;
    }
    EXPECT_TRUE(b == before) << c.name;
    if (!avoid) {
      // With nothing avoided both evaluators agree.
      int from2 = -5;
      int piece2 = -5;
      EXPECT_EQ(swap_avoid(b, t, value, from2, piece2, 0), c.expected) << c.name;
      EXPECT_EQ(from2, from) << c.name;
    }
  }
}

struct check_case {
  const char* name;
  const char* fen;
  const char* from;
  const char* to;
  int type;
  int expected;
};

// Each move gives check or not as expected, and the position is left as it was.
template <std::size_t N>
void expect_checking_moves(const check_case (&cases)[N]) {
  for (const check_case& c : cases) {
    board b = board_from_fen(c.fen);
    const board before = b;
    EXPECT_EQ(checking_move(b, make_test_move(b, c.from, c.to, c.type)), c.expected) << c.name;
    EXPECT_TRUE(b == before) << c.name;
  }
}

TEST(CheckingMove, DirectChecksByEveryPiece) {
  const check_case cases[] = {
      {"pawn", "4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6", "d7", 0x01, 1},
      {"pawn, no check", "4k3/8/3P4/8/8/8/4P3/4K3 w - - 0 1", "e2", "e3", 0x01, 0},
      {"black pawn", "4k3/8/8/8/8/3p4/8/4K3 b - - 0 1", "d3", "d2", 0x01, 1},
      {"knight", "4k3/8/8/8/2N5/8/8/4K3 w - - 0 1", "c4", "d6", 0x01, 1},
      {"knight, no check", "4k3/8/8/8/2N5/8/8/4K3 w - - 0 1", "c4", "b6", 0x01, 0},
      {"bishop", "4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1", "b5", 0x01, 1},
      {"bishop, no check", "4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1", "c4", 0x01, 0},
      {"rook along the king's open rank", "R3k3/8/8/8/8/8/8/4K3 w - - 0 1", "a8", "c8", 0x01, 1},
      {"rook along the king's blocked rank", "R2bk3/8/8/8/8/8/8/4K3 w - - 0 1", "a8", "c8", 0x01, 0},
      {"rook onto the king's file", "4k3/8/8/8/8/8/8/R6K w - - 0 1", "a1", "e1", 0x01, 1},
      {"queen on a diagonal", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1", "a4", 0x01, 1},
      {"queen on the other diagonal", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1", "h5", 0x01, 1},
      {"queen, no check", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1", "d2", 0x01, 0},
      {"king next to the enemy king", "8/8/8/3k4/8/4K3/8/8 w - - 0 1", "e3", "e4", 0x01, 1},
      {"king, no check", "8/8/8/3k4/8/4K3/8/8 w - - 0 1", "e3", "e2", 0x01, 0},
  };
  expect_checking_moves(cases);
}

TEST(CheckingMove, CastlingChecksWithTheRook) {
  const check_case cases[] = {
      {"short, rook on the open f-file", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", 0x04, 1},
      {"short, f-file blocked", "5k2/5p2/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", 0x04, 0},
      {"short, king elsewhere", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", 0x04, 0},
      {"long, rook on the open d-file", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1", "c1", 0x04, 1},
      {"long, d-file blocked", "3k4/3p4/8/8/8/8/8/R3K3 w Q - 0 1", "e1", "c1", 0x04, 0},
      {"short, rook along the rank the king left", "8/8/8/8/8/8/8/2k1K2R w K - 0 1", "e1", "g1", 0x04, 1},
      {"long, rook along the rank the king left", "8/8/8/8/8/8/8/R3K1k1 w Q - 0 1", "e1", "c1", 0x04, 1},
      {"black long", "r3k3/8/8/8/8/8/8/3K4 b q - 0 1", "e8", "c8", 0x04, 1},
      {"black short", "4k2r/8/8/8/8/8/8/5K2 b k - 0 1", "e8", "g8", 0x04, 1},
  };
  expect_checking_moves(cases);
}

TEST(CheckingMove, PromotionsCheckAsTheNewPiece) {
  const check_case cases[] = {
      {"queen along the rank", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x11, 1},
      {"rook along the rank", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x21, 1},
      {"bishop, king on the rank", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x41, 0},
      {"knight, king on the rank", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x81, 0},
      {"queen on a diagonal", "8/4P3/8/7k/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x11, 1},
      {"bishop on a diagonal", "8/4P3/8/7k/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x41, 1},
      {"rook, king on a diagonal", "8/4P3/8/7k/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x21, 0},
      {"knight", "8/4P3/5k2/8/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x81, 1},
      {"queen, king a knight's jump away", "8/4P3/5k2/8/8/8/8/4K3 w - - 0 1", "e7", "e8", 0x11, 0},
      {"queen down the file the pawn vacates", "8/4P3/8/8/8/8/4k3/K7 w - - 0 1", "e7", "e8", 0x11, 1},
      {"capturing queen along the diagonal the pawn vacates", "4r3/3P4/8/8/k7/8/8/4K3 w - - 0 1", "d7", "e8",
       0x12, 1},
      {"capturing bishop along the vacated diagonal", "4r3/3P4/8/8/k7/8/8/4K3 w - - 0 1", "d7", "e8", 0x42, 1},
      {"capturing rook, king on a diagonal", "4r3/3P4/8/8/k7/8/8/4K3 w - - 0 1", "d7", "e8", 0x22, 0},
      {"black queen on the first rank", "4k3/8/8/8/8/8/3p4/K7 b - - 0 1", "d2", "d1", 0x11, 1},
  };
  expect_checking_moves(cases);
}

TEST(CheckingMove, DiscoveredChecks) {
  const check_case cases[] = {
      {"pawn capture opens the bishop's diagonal", "8/6k1/8/2n5/3P4/8/1B6/4K3 w - - 0 1", "d4", "c5", 0x02, 1},
      {"pawn push opens the bishop's diagonal", "8/6k1/8/2n5/3P4/8/1B6/4K3 w - - 0 1", "d4", "d5", 0x01, 1},
      {"pawn capture along the diagonal", "8/6k1/8/2n1n3/3P4/8/1B6/4K3 w - - 0 1", "d4", "e5", 0x02, 0},
      {"rook behind on the diagonal does not count", "8/6k1/8/2n5/3P4/8/1R6/4K3 w - - 0 1", "d4", "c5", 0x02, 0},
      {"knight leaves the rook's file", "4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1", "e4", "c3", 0x01, 1},
      {"pawn pushes along the rook's file", "4k3/8/8/8/8/4P3/8/K3R3 w - - 0 1", "e3", "e4", 0x01, 0},
      {"rook moves along the line, still screened", "4k3/4p3/8/8/8/4R3/8/K3Q3 w - - 0 1", "e3", "e5", 0x01, 0},
      {"bishop leaves the queen's file", "4k3/8/8/8/8/4B3/8/K3Q3 w - - 0 1", "e3", "d2", 0x01, 1},
      {"no slider behind", "4k3/8/8/8/4N3/8/8/K7 w - - 0 1", "e4", "c3", 0x01, 0},
      {"second blocker stays", "4k3/4p3/8/8/4N3/8/8/K3R3 w - - 0 1", "e4", "c3", 0x01, 0},
      {"black bishop uncovered", "4k3/8/2b5/3n4/8/8/8/7K b - - 0 1", "d5", "b4", 0x01, 1},
  };
  expect_checking_moves(cases);
}

TEST(CheckingMove, EnPassantUncoversLinesThroughBothPawns) {
  const check_case cases[] = {
      {"both pawns leave the rook's rank", "8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1", "d5", "e6", 0x0a, 1},
      {"black: both pawns leave the rank", "4k3/8/8/8/K2pP2r/8/8/8 b - e3 0 1", "d4", "e3", 0x0a, 1},
      {"captured pawn opens a diagonal", "7k/8/8/3Pp3/8/8/1B6/4K3 w - e6 0 1", "d5", "e6", 0x0a, 1},
      {"capturer lands on the king's file", "4k3/8/8/3Pp3/8/8/8/4RK2 w - e6 0 1", "d5", "e6", 0x0a, 0},
      {"rank with an extra blocker", "8/8/8/R1nPp2k/8/8/8/4K3 w - e6 0 1", "d5", "e6", 0x0a, 0},
  };
  expect_checking_moves(cases);
}

TEST(KingAttacked, AsksAboutTheEnemyOfTheGivenColour) {
  board start = board_from_fen(INITIAL_FEN);
  EXPECT_FALSE(king_attacked(start, WHITE));
  EXPECT_FALSE(king_attacked(start, BLACK));
  board rook_check = board_from_fen("4k3/8/8/8/8/8/8/4RK2 w - - 0 1");
  EXPECT_TRUE(king_attacked(rook_check, BLACK));
  EXPECT_FALSE(king_attacked(rook_check, WHITE));
  // Own pieces next to the king are no attack.
  board knight_check = board_from_fen("4k3/8/8/8/8/5n2/4PP2/4KB2 w - - 0 1");
  EXPECT_TRUE(king_attacked(knight_check, WHITE));
  EXPECT_FALSE(king_attacked(knight_check, BLACK));
}

}  // namespace
