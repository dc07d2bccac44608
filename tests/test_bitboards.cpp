// Tests of the bit queries and of every table that set_bitboards builds:
// rotation maps, masks, leaper attacks, distances, directions, rays, and the
// slider lookups checked against a square-by-square walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <random>

#include "bitboards.h"
#include "test_support.h"

namespace {

// Names become bits by way of sq: a8 is bit 0, h8 bit 7, a1 bit 56 and h1 bit 63. An empty list
// gives 0, and a name given twice still sets one bit.
u64 bb(std::initializer_list<const char*> names) {
  u64 set = 0;
  // The shifted one must be a u64, since shifting a plain int by up to 63 would be undefined.
  for (const char* n : names) set |= u64{1} << sq(n);
  return set;
}

// The squares of cols on rows first..last (row 0 = 8th rank).
u64 rows_of(u64 cols, int first, int last) {
  // The wanted rows are gathered as whole bytes and then cut down to cols. Rows 0 to 5, for
  // instance, give bits 0 to 47, which is the 8th rank down to the 3rd; first > last gives 0.
  u64 rows = 0;
  for (int r = first; r <= last; r++) rows |= u64{0xff} << (8 * r);
  return cols & rows;
}

// The tables are globals, so they are built before the first test of the suite runs. A test picked
// out by a filter therefore still finds them filled.
class Tables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_engine_once(); }
};

// ---------------------------------------------------------------- bit queries

TEST_F(Tables, BitQueries) {
  // Here first is the lowest set bit and last the highest; both are -1 for the empty set, so a
  // caller must test for that before using the result as a square.
  struct bit_case {
    u64 b;
    int count, first, last;
  };
  // The pairs sit on the edges of the 16-bit chunks: 15 ends the first chunk, 16 begins the
  // second, 47 ends the third and 48 begins the fourth, while 31 and 32 meet at the middle of the
  // word.
  const bit_case cases[] = {
      {0, 0, -1, -1},
      {~u64{0}, 64, 0, 63},
      {square[0] | square[63], 2, 0, 63},
      {square[63], 1, 63, 63},
      {square[0], 1, 0, 0},
      {square[16] | square[47], 2, 16, 47},
      {square[15] | square[48], 2, 15, 48},
      {square[31] | square[32], 2, 31, 32},
  };
  for (const bit_case& c : cases) {
    EXPECT_EQ(bitcount(c.b), c.count) << c.b;
    EXPECT_EQ(get_first_bitpos(c.b), c.first) << c.b;
    EXPECT_EQ(get_last_bitpos(c.b), c.last) << c.b;
  }
}

// The chunk tables must agree with the queries for code that reads them directly.
TEST_F(Tables, SixteenBitTables) {
  EXPECT_EQ(first_bit_in_16bits[0], -1);
  EXPECT_EQ(last_bit_in_16bits[0], -1);
  EXPECT_EQ(bits_in_16bits[0xffff], 16);
  EXPECT_EQ(first_bit_in_16bits[0x8000], 15);
  EXPECT_EQ(last_bit_in_16bits[0x0001], 0);
  // 0x0140 is 0x0100 + 0x0040, so bits 8 and 6 are set: lowest 6, highest 8, two in all.
  EXPECT_EQ(first_bit_in_16bits[0x0140], 6);
  EXPECT_EQ(last_bit_in_16bits[0x0140], 8);
  EXPECT_EQ(bits_in_16bits[0x0140], 2);
}

TEST_F(Tables, SquaresRowsColumns) {
  EXPECT_EQ(square[5], u64{1} << 5);
  EXPECT_EQ(square2col[63], 7);
  EXPECT_EQ(square2row[63], 7);
  // c6 is square 18 = 2 * 8 + 2, hence row 2 and column 2; rows count downward from the 8th rank.
  EXPECT_EQ(square2col[sq("c6")], 2);
  EXPECT_EQ(square2row[sq("c6")], 2);
  EXPECT_EQ(col_bitboard[0], bb({"a8", "a7", "a6", "a5", "a4", "a3", "a2", "a1"}));
  EXPECT_EQ(col_bitboard[7], col_bitboard[0] << 7);
}

// ---------------------------------------------------------------- rotation maps

TEST_F(Tables, RotationMapsAreInverses) {
  for (int s = 0; s < 64; s++) {
    // Going there and back in both orders shows that each map is a permutation, so no two squares
    // share a bit in a rotated board.
    EXPECT_EQ(rotate90to0[rotate0to90[s]], s);
    EXPECT_EQ(rotateNEto0[rotate0toNE[s]], s);
    EXPECT_EQ(rotateNWto0[rotate0toNW[s]], s);
    EXPECT_EQ(rotate0to90[rotate90to0[s]], s);
    EXPECT_EQ(rotate0toNE[rotateNEto0[s]], s);
    EXPECT_EQ(rotate0toNW[rotateNWto0[s]], s);
  }
}

TEST_F(Tables, RotationMapValues) {
  // The values fit column * 8 + 7 - row: a1 (row 7, column 0) gives 0 and b1 gives 8. Each file
  // thus becomes eight neighbouring bits, counted from the 1st rank up.
  EXPECT_EQ(rotate0to90[sq("a1")], 0);
  EXPECT_EQ(rotate0to90[sq("a8")], 7);
  EXPECT_EQ(rotate0to90[sq("b1")], 8);
  EXPECT_EQ(rotate0to90[sq("h8")], 63);
  EXPECT_EQ(rotate0toNE[sq("a1")], 28);
  EXPECT_EQ(rotate0toNW[sq("h1")], 28);
  EXPECT_EQ(rotate0toNW[sq("a1")], 63);
  EXPECT_EQ(rotate0toNW[sq("h8")], 0);
  EXPECT_EQ(rotate0toNW[sq("a8")], 35);
}

TEST_F(Tables, NortheastLayoutRowByRow) {
  // Laid out like the board with a8 first. Bits are dealt out diagonal by diagonal, each from its
  // lower left end to its upper right: a8 gets 0, a7 and b8 get 1 and 2, and the long one from a1
  // to h8 gets 28 to 35.
  const int expected[64] = {
      0,  2,  5,  9,  14, 20, 27, 35,  //
      1,  4,  8,  13, 19, 26, 34, 42,  //
      3,  7,  12, 18, 25, 33, 41, 48,  //
      6,  11, 17, 24, 32, 40, 47, 53,  //
      10, 16, 23, 31, 39, 46, 52, 57,  //
      15, 22, 30, 38, 45, 51, 56, 60,  //
      21, 29, 37, 44, 50, 55, 59, 62,  //
      28, 36, 43, 49, 54, 58, 61, 63,
  };
  for (int s = 0; s < 64; s++) {
    EXPECT_EQ(rotate0toNE[s], expected[s]) << s;
    // The northwest layout is the same table with the columns mirrored: h1 (63) reads entry 56,
    // which is 28.
    EXPECT_EQ(rotate0toNW[s], expected[(s / 8) * 8 + 7 - s % 8]) << s;
  }
}

TEST_F(Tables, DiagonalTables) {
  // The start is the lower end of the diagonal. The northeast one through e4 runs from b1 (57) to
  // h7, seven squares; the northwest one runs from h1 (63) to a8, eight squares.
  EXPECT_EQ(diagNE_start[sq("e4")], 57);
  EXPECT_EQ(diagNE_length[sq("e4")], 7);
  EXPECT_EQ(diagNW_start[sq("e4")], 63);
  EXPECT_EQ(diagNW_length[sq("e4")], 8);
  EXPECT_EQ(diagNE_length[sq("a8")], 1);
  EXPECT_EQ(diagNE_start[sq("h1")], sq("h1"));
  EXPECT_EQ(diagNW_start[sq("b8")], sq("h2"));
  EXPECT_EQ(diagNW_length[sq("b8")], 7);
  for (int n = 0; n <= 8; n++) EXPECT_EQ(ones[n], (1 << n) - 1);
  // Every diagonal occupies consecutive bits in its layout, from its start square.
  for (int s = 0; s < 64; s++) {
    // The offset is the square's place on its diagonal: e4 has bit 39 and its start b1 has bit 36,
    // so e4 is number 3 of 0 to 6.
    int ne_bit = rotate0toNE[s] - rotate0toNE[diagNE_start[s]];
    int nw_bit = rotate0toNW[s] - rotate0toNW[diagNW_start[s]];
    EXPECT_GE(ne_bit, 0);
    EXPECT_LT(ne_bit, diagNE_length[s]);
    EXPECT_GE(nw_bit, 0);
    EXPECT_LT(nw_bit, diagNW_length[s]);
  }
}

// ---------------------------------------------------------------- slider lookups

// Board with the given occupancy placed as white pawns (the colour does not
// matter to the lookups) and its rotated copies made from the maps.
board board_with_occupancy(u64 occ) {
  // The rotated sets are built up with |=, so the board must start out zeroed.
  board b{};
  b.all_pieces[WHITE] = occ;
  for (int s = 0; s < 64; s++) {
    if (!(occ & square[s])) continue;
    b.rot90_pieces[WHITE] |= square[rotate0to90[s]];
    b.rotNE_pieces[WHITE] |= square[rotate0toNE[s]];
    b.rotNW_pieces[WHITE] |= square[rotate0toNW[s]];
  }
  return b;
}

// The reference for the lookups: steps from s until the edge or the first occupied square, which
// is still included; s itself is not. From a1 to the right with a piece on d1 it gives b1, c1 and
// d1. At least one of drow and dcol must be nonzero, or the loop would stay on s.
u64 walk(int s, u64 occ, int drow, int dcol) {
  u64 reach = 0;
  // Row and column are bounded separately; stepping a plain square number would run on from the
  // h-file to the a-file of the next row.
  for (int r = s / 8 + drow, c = s % 8 + dcol; r >= 0 && r < 8 && c >= 0 && c < 8; r += drow, c += dcol) {
    reach |= square[r * 8 + c];
    if (occ & square[r * 8 + c]) break;
  }
  return reach;
}

TEST_F(Tables, SliderLookupsMatchAWalkOnRandomBoards) {
  // The fixed seed gives the same boards on each run, so a failure can be repeated.
  std::mt19937_64 rng(12345);
  for (int trial = 0; trial < 300; trial++) {
    u64 occ = rng() & rng();  // about a quarter of the squares
    board b = board_with_occupancy(occ);
    for (int s = 0; s < 64; s++) {
      // The square s may itself be occupied in occ. The walk begins one step away, so the lookups
      // must not let that bit change their result either.
      ASSERT_EQ(rank_attacks(b, s), walk(s, occ, 0, 1) | walk(s, occ, 0, -1)) << s;
      ASSERT_EQ(file_attacks(b, s), walk(s, occ, 1, 0) | walk(s, occ, -1, 0)) << s;
      ASSERT_EQ(diagNE_attacks(b, s), walk(s, occ, -1, 1) | walk(s, occ, 1, -1)) << s;
      ASSERT_EQ(diagNW_attacks(b, s), walk(s, occ, -1, -1) | walk(s, occ, 1, 1)) << s;
    }
  }
}

TEST_F(Tables, SliderExamples) {
  board empty = board_with_occupancy(0);
  EXPECT_EQ(rook_attacks(empty, sq("a1")), (col_bitboard[0] | (u64{0xff} << 56)) & ~square[sq("a1")]);
  EXPECT_EQ(bishop_attacks(empty, sq("d4")),
            bb({"a1", "b2", "c3", "e5", "f6", "g7", "h8", "a7", "b6", "c5", "e3", "f2", "g1"}));
  EXPECT_EQ(bishop_attacks(empty, sq("a8")), bb({"b7", "c6", "d5", "e4", "f3", "g2", "h1"}));
  EXPECT_EQ(bishop_attacks(empty, sq("h8")), bb({"g7", "f6", "e5", "d4", "c3", "b2", "a1"}));
  // The index is the occupancy of the row, one bit per column: b4 and h4 are occupied here. Both
  // blockers are in the result, while a4, behind b4, is not.
  EXPECT_EQ(attack.hslider[sq("e4")][(1 << 1) | (1 << 7)], bb({"b4", "c4", "d4", "f4", "g4", "h4"}));
  // Diagonal indices beyond the diagonal's length stay empty.
  EXPECT_EQ(attack.sliderNE[sq("a8")][1], 0u);
  EXPECT_EQ(attack.sliderNE[sq("a8")][2], 0u);
  // The northeast diagonal of b8 has two squares, so indices 0 to 3 are real occupancies and 4 is
  // the first beyond them.
  EXPECT_EQ(attack.sliderNE[sq("b8")][4], 0u);
}

TEST_F(Tables, SliderLookupsInTheStartPosition) {
  board b = board_from_fen(INITIAL_FEN);
  // Squares held by the side's own pieces are in the result, as a2 and b1 are here; a move
  // generator has to mask them out itself.
  EXPECT_EQ(rook_attacks(b, sq("a1")), bb({"a2", "b1"}));
  EXPECT_EQ(bishop_attacks(b, sq("c1")), bb({"b2", "d2"}));
  EXPECT_EQ(queen_attacks(b, sq("d8")), bb({"c8", "e8", "c7", "d7", "e7"}));
}

// ---------------------------------------------------------------- rays and crosses

TEST_F(Tables, RaysAndCrosses) {
  // The second argument is the step in square numbers: d5 is 27, so -9 leads to 18, 9 and 0.
  // Negative steps go toward the 8th rank.
  EXPECT_EQ(get_ray(sq("d5"), -9), bb({"c6", "b7", "a8"}));
  EXPECT_EQ(get_ray(sq("d5"), 9), bb({"e4", "f3", "g2", "h1"}));
  // 32 - 1 would be 31, which is h5; the ray must stop at the edge and not wrap round.
  EXPECT_EQ(get_ray(sq("a4"), -1), 0u);
  EXPECT_EQ(get_ray(sq("h4"), 7), bb({"g3", "f2", "e1"}));
  EXPECT_EQ(get_ray(sq("e4"), 8), bb({"e3", "e2", "e1"}));
  for (int s = 0; s < 64; s++) {
    for (int d : {-6, -5, -4, -3, -2, 0, 2, 3, 4, 5, 6}) EXPECT_EQ(get_ray(s, d), 0u);
    // A full row and a full column share the square itself: 8 + 8 - 1 = 15. The diagonal cross
    // below loses one for the same reason, so e4 has 7 + 8 - 1 = 14.
    EXPECT_EQ(bitcount(horiz_vert_cross[s]), 15);
    EXPECT_TRUE(horiz_vert_cross[s] & square[s]);
    EXPECT_EQ(bitcount(nw_ne_cross[s]), diagNE_length[s] + diagNW_length[s] - 1);
  }
}

// ---------------------------------------------------------------- leapers

TEST_F(Tables, LeaperAttacks) {
  EXPECT_EQ(attack.knight[sq("a8")], bb({"b6", "c7"}));
  EXPECT_EQ(bitcount(attack.knight[sq("d4")]), 8);
  EXPECT_EQ(attack.knight[sq("h1")], bb({"f2", "g3"}));
  EXPECT_EQ(attack.king[sq("h1")], bb({"g1", "g2", "h2"}));
  EXPECT_EQ(bitcount(attack.king[sq("e4")]), 8);
  EXPECT_EQ(attack.pawn[WHITE][sq("e4")], bb({"d5", "f5"}));
  EXPECT_EQ(attack.pawn[WHITE][sq("a2")], bb({"b3"}));
  // The table is also filled for rows where a pawn of that colour cannot stand; only on its last
  // row is there nothing left to attack.
  EXPECT_EQ(attack.pawn[WHITE][sq("a1")], bb({"b2"}));
  EXPECT_EQ(attack.pawn[WHITE][sq("e8")], 0u);
  EXPECT_EQ(attack.pawn[BLACK][sq("e1")], 0u);
  EXPECT_EQ(attack.pawn[BLACK][sq("e8")], bb({"d7", "f7"}));
  EXPECT_EQ(attack.pawn[BLACK][sq("h5")], bb({"g4"}));
}

// ---------------------------------------------------------------- pawn masks

TEST_F(Tables, PawnRows) {
  EXPECT_EQ(pawn_start[WHITE], u64{0xff} << 48);
  EXPECT_EQ(pawn_start[BLACK], u64{0xff} << 8);
  EXPECT_EQ(pawn_2nd_row[WHITE], u64{0xff} << 40);
  EXPECT_EQ(pawn_2nd_row[BLACK], u64{0xff} << 16);
  // This is the row where a double step lands: the 4th rank for White, the 5th for Black.
  EXPECT_EQ(pawn_passantrow[WHITE], u64{0xff} << 32);
  EXPECT_EQ(pawn_passantrow[BLACK], u64{0xff} << 24);
  EXPECT_EQ(pawn_lastrow[WHITE], u64{0xff});
  EXPECT_EQ(pawn_lastrow[BLACK], u64{0xff} << 56);
}

TEST_F(Tables, PawnForward) {
  EXPECT_EQ(pawn_forward[WHITE][sq("e2")], 44);
  EXPECT_EQ(pawn_forward[BLACK][sq("e7")], 20);
  // Both end rows hold -1 for both colours, so the value must be checked before it serves as an
  // index.
  for (const char* s : {"e8", "e1", "a1", "h8"}) {
    EXPECT_EQ(pawn_forward[WHITE][sq(s)], -1) << s;
    EXPECT_EQ(pawn_forward[BLACK][sq(s)], -1) << s;
  }
}

TEST_F(Tables, PassedPawnAndPossibleAttackMasks) {
  u64 e4_up = 0;
  for (const char* s : {"d5", "e5", "f5", "d6", "e6", "f6", "d7", "e7", "f7", "d8", "e8", "f8"})
    e4_up |= bb({s});
  EXPECT_EQ(passed_pawn[WHITE][sq("e4")], e4_up);
  EXPECT_EQ(passed_pawn[WHITE][sq("a2")], rows_of(col_bitboard[0] | col_bitboard[1], 0, 5));
  // On the row before the last the mask is empty, although the mask of e4 does reach up to d8, e8
  // and f8.
  EXPECT_EQ(passed_pawn[WHITE][sq("a7")], 0u);
  EXPECT_EQ(passed_pawn[BLACK][sq("a2")], 0u);
  EXPECT_EQ(passed_pawn[BLACK][sq("h1")], 0u);
  EXPECT_EQ(passed_pawn[BLACK][sq("e5")], rows_of(col_bitboard[3] | col_bitboard[4] | col_bitboard[5], 4, 7));
  // The neighbouring files behind the square, seen from the pawn's own side: a white pawn on d3
  // attacks e4 at once, one on d2 after advancing. For h2 the set is empty, so g1 is not counted.
  EXPECT_EQ(possible_pawn_attack[WHITE][sq("e4")], bb({"d3", "f3", "d2", "f2", "d1", "f1"}));
  EXPECT_EQ(possible_pawn_attack[WHITE][sq("a4")], bb({"b3", "b2", "b1"}));
  EXPECT_EQ(possible_pawn_attack[BLACK][sq("e4")],
            bb({"d5", "d6", "d7", "d8", "f5", "f6", "f7", "f8"}));
  EXPECT_EQ(possible_pawn_attack[WHITE][sq("h2")], 0u);
  EXPECT_EQ(possible_pawn_attack[BLACK][sq("a7")], 0u);
}

TEST_F(Tables, PawnDuo) {
  EXPECT_EQ(pawn_duo[sq("a4")], bb({"b4"}));
  EXPECT_EQ(pawn_duo[sq("h1")], bb({"g1"}));
  EXPECT_EQ(pawn_duo[sq("e4")], bb({"d4", "f4"}));
}

// ---------------------------------------------------------------- file, colour and square masks

TEST_F(Tables, FileColourAndSquareMasks) {
  EXPECT_EQ(adj_cols_not_self[0], col_bitboard[1]);
  EXPECT_EQ(adj_cols_not_self[7], col_bitboard[6]);
  EXPECT_EQ(adj_cols_not_self[4], col_bitboard[3] | col_bitboard[5]);
  EXPECT_EQ(ab_col, col_bitboard[0] | col_bitboard[1]);
  EXPECT_EQ(abc_col, ab_col | col_bitboard[2]);
  EXPECT_EQ(abcd_col, abc_col | col_bitboard[3]);
  EXPECT_EQ(efgh_col, ~abcd_col);
  EXPECT_EQ(fgh_col, col_bitboard[5] | col_bitboard[6] | col_bitboard[7]);
  EXPECT_EQ(gh_col, col_bitboard[6] | col_bitboard[7]);
  EXPECT_EQ(bitcount(white_squares), 32);
  EXPECT_EQ(white_squares | black_squares, ~u64{0});
  EXPECT_TRUE(white_squares & bb({"a8"}));
  EXPECT_TRUE(white_squares & bb({"h1"}));
  EXPECT_TRUE(black_squares & bb({"a1"}));
  EXPECT_TRUE(black_squares & bb({"h8"}));
  EXPECT_EQ(d3d4d5d6, bb({"d3", "d4", "d5", "d6"}));
  EXPECT_EQ(e3e4e5e6, bb({"e3", "e4", "e5", "e6"}));
  EXPECT_EQ(rook_starting_square[WHITE], bb({"a1", "h1"}));
  EXPECT_EQ(rook_starting_square[BLACK], bb({"a8", "h8"}));
}

TEST_F(Tables, PieceValuesAndPromotions) {
  const int values[8] = {100, 300, 300, 500, 900, 10000, 0, 0};
  for (int k = 0; k < 8; k++) EXPECT_EQ(pieceval[k], values[k]);
  // The index is a single flag bit, not a running number: each of the four promotion pieces has
  // its own bit from 0x10 to 0x80.
  EXPECT_EQ(promotion_piece[0x10], QUEEN);
  EXPECT_EQ(promotion_piece[0x20], ROOK);
  EXPECT_EQ(promotion_piece[0x40], BISHOP);
  EXPECT_EQ(promotion_piece[0x80], KNIGHT);
}

// ---------------------------------------------------------------- distances and directions

TEST_F(Tables, Distances) {
  EXPECT_EQ(dist_to_square[sq("a1")][sq("h8")], 7);
  // The larger of the row and column differences counts, as for a king's walk: e4 to f6 is one
  // column and two rows, so 2.
  EXPECT_EQ(dist_to_square[sq("e4")][sq("f6")], 2);
  EXPECT_EQ(dist_to_square[sq("e4")][sq("e4")], 0);
  // Corner distance adds rows and columns, unlike the distance between squares: b7 is 1 + 1 = 2
  // from a8, and d4 is 3 + 3 = 6 from a1. Side distance takes the nearest edge alone.
  EXPECT_EQ(dist_to_corn[sq("b7")], 2);
  EXPECT_EQ(dist_to_corn[sq("h1")], 0);
  for (const char* s : {"d4", "e4", "d5", "e5"}) {
    EXPECT_EQ(dist_to_corn[sq(s)], 6) << s;
    EXPECT_EQ(dist_to_side[sq(s)], 3) << s;
  }
  EXPECT_EQ(dist_to_side[sq("b7")], 1);
  EXPECT_EQ(dist_to_side[sq("a5")], 0);
}

TEST_F(Tables, Directions) {
  struct dir_case {
    const char *from, *to;
    int d;
  };
  // The value is the step in square numbers that leads from one square to the other, and 0 if they
  // share no line or are the same; swapping the squares flips the sign.
  const dir_case cases[] = {
      {"a8", "h1", 9},  {"h1", "a8", -9}, {"a1", "h8", -7}, {"h8", "a1", 7}, {"b1", "c3", 0},
      {"e4", "e4", 0},  {"e4", "e8", -8}, {"e4", "e1", 8},  {"e4", "a4", -1}, {"e4", "h4", 1},
      {"a8", "h7", 0},
  };
  for (const dir_case& c : cases) EXPECT_EQ(direction[sq(c.from)][sq(c.to)], c.d) << c.from << c.to;
  // Following the direction from one square always reaches the other along a ray.
  for (int from = 0; from < 64; from++)
    for (int to = 0; to < 64; to++)
      if (direction[from][to] != 0) {
        EXPECT_TRUE(get_ray(from, direction[from][to]) & square[to]);
      }
}

}  // namespace
