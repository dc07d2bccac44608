// Pseudo-legal move generation: the order of the move-set list, the pawn
// rules, the castling conditions and the refusal of a position in which the
// side to move could take the enemy king.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "case_names.h"
#include "genmoves.h"
#include "makemove.h"
#include "test_support.h"

namespace {

std::string square_name(int s) { return {static_cast<char>('a' + s % 8), static_cast<char>('8' - s / 8)}; }

// "e2 e4" style list of the squares of a bitboard, lowest square first.
std::string squares_of(u64 b) {
  std::string out;
  while (b) {
    const int s = pop_first(b);
    if (!out.empty()) out += ' ';
    out += square_name(s);
  }
  return out;
}

// Bitboard of a list of square names such as "e3 e4".
u64 bits(const std::string& names) {
  u64 out = 0;
  for (std::size_t i = 0; i + 1 < names.size(); i += 3) out |= u64{1} << sq(names.substr(i, 2).c_str());
  return out;
}

// An expected line "B d3: c4 b5 ..." with its targets put lowest square first.
std::string canonical(const std::string& line) {
  const std::size_t colon = line.find(':');
  return line.substr(0, colon + 2) + squares_of(bits(line.substr(colon + 2)));
}

// One line per element: piece letter, from-square and its targets.
std::vector<std::string> describe(const move_set* list, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string line(1, "PNBRQK"[list[i].piece]);
    line += ' ' + squares_of(list[i].from) + ": " + squares_of(list[i].to);
    out.push_back(line);
  }
  return out;
}

// ---------------------------------------------------------------- list order

struct order_case {
  const char* label;
  const char* what;
  const char* fen;
  std::vector<std::string> expected;
};

const order_case ORDER_CASES[] = {
    {"kinds then squares", "pieces by kind, pawns first, king last; a blocked pawn gives no element",
     "7k/1P6/2P5/8/2p3r1/p2p4/P7/1N1QK3 w - - 0 1",
     {"P b7: b8", "P c6: c7", "N b1: a3 c3 d2", "Q d1: a4 g4 b3 d3 f3 c2 d2 e2 c1", "K e1: d2 e2 f2 f1"}},
    {"black rooks and castling",
     "pieces of one kind from the lowest square up, black to move, castling targets with the king",
     "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
     {"R a8: b8 c8 d8 a7 a6 a5 a4 a3 a2 a1", "R h8: f8 g8 h7 h6 h5 h4 h3 h2 h1", "K e8: c8 d8 f8 g8 d7 e7 f7"}},
    {"initial position", "initial position",
     INITIAL_FEN,
     {"P a2: a4 a3", "P b2: b4 b3", "P c2: c4 c3", "P d2: d4 d3", "P e2: e4 e3", "P f2: f4 f3", "P g2: g4 g3",
      "P h2: h4 h3", "N b1: a3 c3", "N g1: f3 h3"}},
    {"sliders stop on the first enemy", "bishops and queens slide up to and onto the first enemy piece",
     "4k3/8/8/1p6/8/3B4/8/Q3K3 w - - 0 1",
     {"B d3: b5 h7 c4 g6 e4 f5 c2 e2 b1 f1", "Q a1: a8 a7 a6 a5 a4 a3 a2 b2 c3 d4 e5 f6 g7 h8 b1 c1 d1",
      "K e1: d2 e2 f2 d1 f1"}},
};

class order_test : public ::testing::TestWithParam<order_case> {};

TEST_P(order_test, list_is_ordered_by_kind_then_square) {
  const order_case& c = GetParam();
  const board b = board_from_fen(c.fen);
  move_set list[MAX_MOVE_SETS];
  int count = -1;
  ASSERT_EQ(generate_moves(b, list, count), 0) << c.what;
  std::vector<std::string> expected;
  for (const std::string& line : c.expected) expected.push_back(canonical(line));
  EXPECT_EQ(describe(list, count), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, order_test, ::testing::ValuesIn(ORDER_CASES), case_label{});

// ---------------------------------------------------------------- pawn rules

struct pawn_case {
  const char* label;
  const char* fen;
  const char* pawn;
  const char* expected;
};

const pawn_case PAWN_CASES[] = {
    {"single and double push", INITIAL_FEN, "e2", "e4 e3"},
    {"blocked single push forbids the double push", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2", ""},
    {"blocked by an own piece as well", "4k3/8/8/8/8/4N3/4P3/4K3 w - - 0 1", "e2", ""},
    {"double push onto an occupied square", "4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", "e2", "e3"},
    {"no double push off the starting row", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e3", "e4"},
    {"captures only enemy pieces", "4k3/8/8/8/8/3n1N2/4P3/4K3 w - - 0 1", "e2", "e4 d3 e3"},
    {"no en-passant square: no empty diagonal target", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5", "e6"},
    {"en-passant square from the right", "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", "e5", "d6 e6"},
    {"en-passant square from the left", "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", "c5", "c6 d6"},
    {"a pawn that does not attack the en-passant square", "4k3/8/8/P2pP3/8/8/8/4K3 w - d6 0 1", "a5", "a6"},
    {"push to the last row is one target", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "b8"},
    {"capture onto the last row", "rn2k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "a8"},
    {"black single and double push", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "d7",
     "d6 d5"},
    {"black en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4", "d3 e3"},
    {"black captures towards the first row", "4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1", "b2", "a1 b1 c1"},
};

class pawn_test : public ::testing::TestWithParam<pawn_case> {};

TEST_P(pawn_test, pawn_targets) {
  const pawn_case& c = GetParam();
  const board b = board_from_fen(c.fen);
  EXPECT_EQ(squares_of(generate_pawnmoves(b, sq(c.pawn))), squares_of(bits(c.expected))) << c.label;
  EXPECT_EQ(squares_of(generate_move(b, sq(c.pawn))), squares_of(bits(c.expected))) << c.label;
}

INSTANTIATE_TEST_SUITE_P(cases, pawn_test, ::testing::ValuesIn(PAWN_CASES), case_label{});

// ---------------------------------------------------------------- castling

struct castling_case {
  const char* label;
  const char* fen;
  const char* expected;  // castling targets of the king
};

const castling_case CASTLING_CASES[] = {
    {"both ways", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "c1 g1"},
    {"king side right only", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "g1"},
    {"queen side right only", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "c1"},
    {"no rights", "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", ""},
    {"castled state bit alone is no right", "4k3/8/8/8/8/8/8/R3K2R w - - 0 1", ""},
    {"king in check", "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", ""},
    {"king in check by a knight", "4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", ""},
    {"f1 attacked", "4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "c1"},
    {"g1 attacked", "4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "c1"},
    {"d1 attacked", "3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "g1"},
    {"c1 attacked", "2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "g1"},
    {"b1 attacked does not matter", "1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "c1 g1"},
    {"rook squares attacked do not matter", "4k3/8/8/8/8/8/r6r/R3K2R w KQ - 0 1", "c1 g1"},
    {"b1 occupied", "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "g1"},
    {"b1 occupied by an enemy piece", "4k3/8/8/8/8/8/8/Rn2K2R w KQ - 0 1", "g1"},
    {"c1 occupied", "4k3/8/8/8/8/8/8/R1B1K2R w KQ - 0 1", "g1"},
    {"d1 occupied", "4k3/8/8/8/8/8/8/R2QK2R w KQ - 0 1", "g1"},
    {"f1 occupied", "4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", "c1"},
    {"g1 occupied", "4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", "c1"},
    {"pawn attacks f1 and h1", "4k3/8/8/8/8/8/6p1/R3K2R w KQ - 0 1", "c1"},
    {"pawn attacks d1 and f1", "4k3/8/8/8/8/8/4p3/R3K2R w KQ - 0 1", ""},
    {"bishop attacks g1 from afar", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "c1 g1"},
    {"black both ways", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "c8 g8"},
    {"black without rights", "r3k2r/8/8/8/8/8/8/R3K2R b KQ - 0 1", ""},
    {"black in check", "r3k2r/8/8/8/8/8/8/4R1K1 b kq - 0 1", ""},
    {"black f8 attacked", "r3k2r/8/8/8/8/8/8/5RK1 b kq - 0 1", "c8"},
    {"black g8 attacked by a bishop", "r3k2r/8/8/8/8/8/B7/6K1 b kq - 0 1", "c8"},
    {"black d8 attacked", "r3k2r/8/8/8/8/8/8/3R2K1 b kq - 0 1", "g8"},
    {"black c8 attacked", "r3k2r/8/8/8/8/8/8/2R3K1 b kq - 0 1", "g8"},
    {"black b8 attacked does not matter", "r3k2r/8/8/8/8/8/8/1R4K1 b kq - 0 1", "c8 g8"},
    {"black b8 occupied", "rn2k2r/8/8/8/8/8/8/6K1 b kq - 0 1", "g8"},
};

class castling_test : public ::testing::TestWithParam<castling_case> {};

// Every generator that lists king moves must agree on castling.
TEST_P(castling_test, castling_targets) {
  const castling_case& c = GetParam();
  const board b = board_from_fen(c.fen);
  const int king = std::countr_zero(b.pieces[b.color_at_move][KING]);
  const u64 castling_squares = b.color_at_move == WHITE ? bits("c1 g1") : bits("c8 g8");
  const std::string expected = squares_of(bits(c.expected));
  EXPECT_EQ(squares_of(generate_kingmoves(b, king) & castling_squares), expected) << c.label;
  EXPECT_EQ(squares_of(generate_move(b, king) & castling_squares), expected) << c.label;
  move_set list[MAX_MOVE_SETS];
  int count = 0;
  ASSERT_EQ(generate_moves(b, list, count), 0) << c.label;
  ASSERT_GT(count, 0);
  ASSERT_EQ(list[count - 1].piece, KING);
  EXPECT_EQ(squares_of(list[count - 1].to & castling_squares), expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(cases, castling_test, ::testing::ValuesIn(CASTLING_CASES), case_label{});

// Chess960: a castling is written as the king taking its own rook, except
// where orthodox chess castles (king on e, rook in the corner: e1c1, e1g1).
const castling_case CHESS960_CASTLING_CASES[] = {
    {"rook beside the king, an enemy rook behind it", "4k3/8/8/8/8/8/8/rRK4R w HB - 0 1", "h1"},
    {"king already on g1", "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "a1 h1"},
    {"king would cross an attacked f1", "4k3/8/8/8/8/8/6b1/R2K3R w HA - 0 1", "a1"},
    {"rook's destination occupied", "4k3/8/8/8/8/8/8/1R2KB1R w HB - 0 1", "b1"},
    {"enemy knight between rook and destination", "4k3/8/8/8/8/8/8/Rn1K3R w HA - 0 1", "h1"},
    {"king passes the square its rook leaves, attacked", "4rk2/8/8/8/8/8/8/4RK2 b Ee - 0 1", ""},
    {"short rook on g1, long rook in the corner", "4k3/8/8/8/8/8/8/R3K1R1 w GA - 0 1", "c1 g1"},
    {"king in check", "4k3/8/8/8/8/8/8/RK4rR w HA - 0 1", ""},
};

class chess960_castling_test : public ::testing::TestWithParam<castling_case> {};

TEST_P(chess960_castling_test, castling_moves) {
  const castling_case& c = GetParam();
  const board b = board_from_fen(c.fen);
  move_set sets[MAX_MOVE_SETS];
  int count = 0;
  ASSERT_EQ(generate_moves(b, sets, count), 0) << c.label;
  listed_moves moves;
  const int n = expand_move_sets(b, sets, count, moves);
  u64 targets = 0;
  for (int i = 0; i < n; i++) {
    const move& m = moves[static_cast<std::size_t>(i)];
    if (m.type & CASTLING_MOVE) targets |= u64{1} << m.to_square;
  }
  EXPECT_EQ(squares_of(targets), squares_of(bits(c.expected))) << c.label;
}

INSTANTIATE_TEST_SUITE_P(cases, chess960_castling_test, ::testing::ValuesIn(CHESS960_CASTLING_CASES), case_label{});

TEST(castling, generator_leaves_the_position_unchanged) {
  const board b = board_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const board before = b;
  generate_kingmoves(b, sq("e1"));
  EXPECT_TRUE(b == before);
}

// ---------------------------------------------------------------- the enemy king can be taken

struct king_taken_case {
  const char* label;
  const char* fen;  // the side to move attacks the enemy king
};

const king_taken_case KING_TAKEN_CASES[] = {
    {"by a pawn", "8/8/8/3k4/4P3/8/8/4K3 w - - 0 1"},
    {"by a knight", "8/8/8/3k4/8/4N3/8/4K3 w - - 0 1"},
    {"by a bishop from afar", "8/8/8/3k4/8/8/8/K6B w - - 0 1"},
    {"by a rook", "3k4/8/8/8/8/8/8/K2R4 w - - 0 1"},
    {"by a queen along a diagonal", "3k4/8/8/8/7Q/8/8/K7 w - - 0 1"},
    {"by a black pawn", "8/8/8/3p4/4K3/8/8/k7 b - - 0 1"},
    {"by a black rook after other pieces", "k7/pp6/8/8/8/8/8/r3K3 b - - 0 1"},
};

class king_taken_test : public ::testing::TestWithParam<king_taken_case> {};

TEST_P(king_taken_test, minus_one_for_the_side_that_can_take_zero_for_the_other) {
  const king_taken_case& c = GetParam();
  board b = board_from_fen(c.fen);
  move_set list[MAX_MOVE_SETS];
  int count = 0;
  EXPECT_EQ(generate_moves(b, list, count), -1) << c.label;
  b.color_at_move = static_cast<std::int8_t>(1 - b.color_at_move);
  EXPECT_EQ(generate_moves(b, list, count), 0) << c.label;
}

INSTANTIATE_TEST_SUITE_P(cases, king_taken_test, ::testing::ValuesIn(KING_TAKEN_CASES), case_label{});

TEST(king_taken, kings_side_by_side_can_take_each_other) {
  board b = board_from_fen("8/8/8/8/8/3k4/3K4/8 w - - 0 1");
  move_set list[MAX_MOVE_SETS];
  int count = 0;
  EXPECT_EQ(generate_moves(b, list, count), -1);
  b.color_at_move = BLACK;
  EXPECT_EQ(generate_moves(b, list, count), -1);
}

// ---------------------------------------------------------------- generate_move

TEST(generate_move, nothing_for_squares_without_an_own_piece) {
  const board b = board_from_fen("7k/1P6/2P5/8/2p3r1/p2p4/P7/1N1QK3 w - - 0 1");
  EXPECT_EQ(generate_move(b, sq("e4")), 0u) << "empty square";
  EXPECT_EQ(generate_move(b, sq("g4")), 0u) << "enemy rook";
  EXPECT_EQ(generate_move(b, -1), 0u) << "no square";
  EXPECT_EQ(generate_move(b, 64), 0u) << "off the board";
  EXPECT_EQ(generate_move(b, -128), 0u) << "stale byte";
}

TEST(generate_move, same_targets_as_the_move_list) {
  for (const char* fen : {INITIAL_FEN, "7k/1P6/2P5/8/2p3r1/p2p4/P7/1N1QK3 w - - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1"}) {
    const board b = board_from_fen(fen);
    move_set list[MAX_MOVE_SETS];
    int count = 0;
    ASSERT_EQ(generate_moves(b, list, count), 0) << fen;
    u64 listed = 0;
    for (int i = 0; i < count; ++i) {
      const int from = std::countr_zero(list[i].from);
      EXPECT_EQ(generate_move(b, from), list[i].to) << fen << " " << square_name(from);
      EXPECT_EQ(b.piece_at[from], list[i].piece) << fen;
      listed |= list[i].from;
    }
    // Pieces without targets are not listed.
    for (u64 rest = b.all_pieces[b.color_at_move] & ~listed; rest;) {
      const int from = pop_first(rest);
      EXPECT_EQ(generate_move(b, from), 0u) << fen << " " << square_name(from);
    }
  }
}

TEST(generate_moves, side_without_a_pseudo_legal_move) {
  // Every white piece is walled in by its own pieces or blocked pawns.
  const board b = board_from_fen("7k/8/8/8/p1p5/P1Pp4/PB1P4/KNB5 w - - 0 1");
  move_set list[MAX_MOVE_SETS];
  int count = -1;
  EXPECT_EQ(generate_moves(b, list, count), 0);
  EXPECT_EQ(count, 0);
}

TEST(generate_moves, too_many_pieces_never_overflow_the_list) {
  // Eighteen white men with targets: no game reaches this and a set-up
  // refuses it, but the list must stay within its sixteen elements even so.
  board b = board_from_fen("k7/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
  for (const char* s : {"a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "a3"}) add_piece(b, WHITE, KNIGHT, sq(s));
  struct guarded {
    move_set list[MAX_MOVE_SETS];
    move_set guard;
  } g{};
  int count = 0;
  generate_moves(b, g.list, count);
  EXPECT_LE(count, MAX_MOVE_SETS);
  EXPECT_EQ(g.guard.from, 0u);
  EXPECT_EQ(g.guard.to, 0u);
}

}  // namespace
