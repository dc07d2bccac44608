// The perft driver: leaf counts of well-known positions through the whole
// move-ordering machinery, the fifty-move countdown cutting lines short,
// and the position left as it was.
#include <string>
#include <vector>

#include "alfabeta.h"
#include "perft_data.h"
#include "test_support.h"

namespace {

std::int64_t quiet_perft(board& b, int depth) {
  testing::internal::CaptureStdout();
  const std::int64_t n = run_perft(b, depth, MAX_DEPTH_DEFAULT);
  testing::internal::GetCapturedStdout();
  return n;
}

TEST(PerftDriver, CountsKnownTrees) {
  // The published trees (promotions of both sides, with and without
  // captures, at the root and below among them), then small ones of its own.
  std::vector<perft_case> cases = standard_perft_cases({{"initial", {1, 2, 4}},
                                                        {"kiwipete", {1, 2, 3}},
                                                        {"rank_pins", {3, 4}},
                                                        {"castling_trouble", {3}},
                                                        {"pawn_on_d7", {3}},
                                                        {"promotions", {1, 3, 4}}});
  const perft_case own_cases[] = {
      // Four promotions and the three king moves that keep clear of a1.
      {"one promotion 1", "8/P7/8/8/8/8/8/k1K5 w - - 0 1", 1, 7},
      // In check at the root: the children reject the moves that leave it.
      {"root in check 1", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", 1, 2},
      {"root in check 2", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", 2, 33},
  };
  cases.insert(cases.end(), std::begin(own_cases), std::end(own_cases));
  for (const perft_case& c : cases) {
    SCOPED_TRACE(c.label);
    board b = board_from_fen(c.fen.c_str());
    EXPECT_EQ(quiet_perft(b, c.depth), c.leaves);
  }
}

// Chess960 through the same machinery: every start position, position from
// a game (X-FEN and Shredder-FEN) and castling-rule position of the table,
// each at the deepest depth whose tree stays within a leaf budget (depth 4
// for the start and rule positions, 3 for the busier game positions), so
// that the whole table costs a few seconds under the sanitizers. Depth 5 of
// every position was counted by hand (the tools' perft) and agrees.
TEST(PerftDriver, CountsChess960Trees) {
  constexpr std::int64_t LEAF_BUDGET = 260000;
  const perft_table& table = chess960_perft_table();
  ASSERT_EQ(table.error, "");
  EXPECT_EQ(table.positions.size(), 48u);  // the whole file was read
  for (const perft_position& p : table.positions) {
    int depth = 0;
    for (const auto& [d, leaves] : p.leaves_at_depth)
      if (leaves <= LEAF_BUDGET) depth = d;
    SCOPED_TRACE(p.name + ": " + p.fen + " depth " + std::to_string(depth));
    ASSERT_GE(depth, 3);
    board b = board_from_fen(p.fen.c_str());
    EXPECT_EQ(quiet_perft(b, depth), p.leaves_at_depth.at(depth));
  }
}

TEST(PerftDriver, PrintsTheExactCount) {
  perft_case c;
  ASSERT_TRUE(find_standard_perft("kiwipete", 2, c));
  board b = board_from_fen(c.fen.c_str());
  testing::internal::CaptureStdout();
  run_perft(b, c.depth, MAX_DEPTH_DEFAULT);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Perft to depth 2: " + std::to_string(c.leaves) + " nodes.\n"), std::string::npos) << out;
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
// the root any more than below it, whatever the depth. A count below zero
// (moves forced past the limit) is spent too: the root's captures and pawn
// moves, which restart the countdown, must not count their subtrees.
TEST(PerftDriver, SpentFiftyMoveCountCountsNothing) {
  for (int spent : {0, -3})
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE("count " + std::to_string(spent) + ", depth " + std::to_string(depth));
    board b = board_from_fen(KIWIPETE);
    b.fifty_count = static_cast<std::int8_t>(spent);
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

// The unmake check names every field that differs, one line each, in the
// record's order, and finds no difference between equal positions.
TEST(CompareBoards, NamesEachDifferingField) {
  struct field_case {
    const char* name;
    void (*change)(board&);
    const char* printed;
  };
  const std::vector<field_case> cases = {
      {"white knights", [](board& b) { b.pieces[WHITE][KNIGHT] ^= 1; }, "a\n"},
      {"black king and queen", [](board& b) { b.pieces[BLACK][KING] ^= 1; b.pieces[BLACK][QUEEN] ^= 1; }, "b\nb\n"},
      {"all pieces", [](board& b) { b.all_pieces[WHITE] ^= 1; b.all_pieces[BLACK] ^= 1; }, "c\nd\n"},
      {"rotated boards",
       [](board& b) {
         b.rot90_pieces[BLACK] ^= 1;
         b.rotNE_pieces[WHITE] ^= 1;
         b.rotNW_pieces[BLACK] ^= 1;
       },
       "f\ng\nj\n"},
      {"white castling", [](board& b) { b.castling[WHITE] = CASTLED; }, "k (3, 4)\n"},
      {"black castling and en passant", [](board& b) { b.castling[BLACK] = 0; b.passant = 44; }, "l\nm\n"},
      {"capture bonus", [](board& b) { b.capture_bonus = {1, 2}; }, "n\no\n"},
      {"counters and side", [](board& b) { b.fifty_count--; b.nbr_plies++; b.color_at_move = BLACK; }, "p\nq\nr\n"},
      {"keys", [](board& b) { b.zobrist_key ^= 1; b.zobrist_pawn_key ^= 1; }, "s\nt\n"},
      {"material", [](board& b) { b.material_pieces[BLACK] -= 300; b.material_pawns[WHITE] -= 100; }, "v\nw\n"},
      {"piece counts", [](board& b) { b.nbr_pieces[WHITE]--; b.nbr_pieces[BLACK]--; }, "y\nz\n"},
      {"square values", [](board& b) { b.piece_square[WHITE] += 6; b.piece_square[BLACK] -= 6; }, "ab\nac\n"},
      {"two squares", [](board& b) { b.piece_at[sq("e4")] = PAWN; b.piece_at[sq("e2")] = EMPTY; }, "aa\naa\n"},
  };
  const board start = board_from_fen(INITIAL_FEN);
  testing::internal::CaptureStdout();
  EXPECT_EQ(compare_boards(start, start), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.name);
    board changed = start;
    c.change(changed);
    testing::internal::CaptureStdout();
    EXPECT_EQ(compare_boards(start, changed), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
}

}  // namespace
