// Bit queries and set_bitboards, the one start-up routine that fills every
// precomputed table: square and file masks, rotation maps, distances and
// directions, rays, pawn masks, leaper attacks and the slider attack tables.
#include "bitboards.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "defs.h"

u64 square[64];
int bits_in_16bits[65536];
int first_bit_in_16bits[65536];
int last_bit_in_16bits[65536];
int square2col[64];
int square2row[64];
u64 col_bitboard[8];
int rotate0to90[64], rotate90to0[64];
int rotate0toNE[64], rotateNEto0[64];
int rotate0toNW[64], rotateNWto0[64];
u64 square90[64], squareNE[64], squareNW[64];
int dist_to_side[64];
int dist_to_corn[64];
int dist_to_square[64][64];
int direction[64][64];
u64 ray[64][19];
u64 horiz_vert_cross[64];
u64 nw_ne_cross[64];
u64 rook_starting_square[2];
castling_squares_table castling_paths;
u64 adj_cols_not_self[8];
int ones[9];
int pieceval[8];
u64 pawn_start[2], pawn_2nd_row[2], pawn_lastrow[2], pawn_passantrow[2];
int diagNE_length[64], diagNE_start[64], diagNW_length[64], diagNW_start[64];
int diagNE_shift[64], diagNE_mask[64], diagNW_shift[64], diagNW_mask[64];
attack_tables attack;
inner_line_tables inner_attack;
std::uint8_t diagNE_inner_shift[64], diagNW_inner_shift[64];
u64 possible_pawn_attack[2][64];
u64 passed_pawn[2][64];
u64 white_squares, black_squares;
int pawn_forward[2][64];
u64 ab_col, abc_col, abcd_col, efgh_col, fgh_col, gh_col;
u64 pawn_duo[64];
u64 d3d4d5d6, e3e4e5e6;
int promotion_piece[256];

// ---------------------------------------------------------------- helpers of the builders

namespace {

constexpr bool on_board(int row, int col) { return row >= 0 && row < 8 && col >= 0 && col < 8; }
constexpr int square_at(int row, int col) { return row * 8 + col; }

// The square reached from s by a row and column offset, or no square (an empty set).
u64 offset_square(int s, int drow, int dcol) {
  int r = row_of(s) + drow;
  int c = col_of(s) + dcol;
  return on_board(r, c) ? square[square_at(r, c)] : 0;
}

u64 row_bitboard(int row) { return u64{0xff} << (8 * row); }

// Rows first..last (inclusive) of the columns in cols; empty when first > last.
u64 rows_of_columns(u64 cols, int first, int last) {
  u64 rows = 0;
  for (int r = first; r <= last; r++) rows |= row_bitboard(r);
  return cols & rows;
}

u64 column_and_neighbours(int col) { return col_bitboard[col] | adj_cols_not_self[col]; }

// ---------------------------------------------------------------- square tables and rotation maps

void set_square() {
  for (int s = 0; s < 64; s++) square[s] = u64{1} << s;
}

void set_16bit_tables() {
  for (int v = 0; v < 65536; v++) {
    auto x = static_cast<std::uint16_t>(v);
    bits_in_16bits[v] = std::popcount(x);
    first_bit_in_16bits[v] = v == 0 ? -1 : std::countr_zero(x);
    last_bit_in_16bits[v] = v == 0 ? -1 : 15 - std::countl_zero(x);
  }
}

void set_col_bitboard() {
  for (int c = 0; c < 8; c++) {
    col_bitboard[c] = 0;
    for (int r = 0; r < 8; r++) col_bitboard[c] |= square[square_at(r, c)];
  }
}

// Numbers the squares of the diagonals row + column = 0..14 consecutively,
// each diagonal from its lower-left end upwards to the right.
void set_rotateNE() {
  int bit = 0;
  for (int d = 0; d <= 14; d++) {
    int r = d <= 7 ? d : 7;
    int c = d - r;
    for (; on_board(r, c); r--, c++) rotate0toNE[square_at(r, c)] = bit++;
  }
  for (int s = 0; s < 64; s++) rotateNEto0[rotate0toNE[s]] = s;
}

// The mirror image of the NE layout across the middle of the board.
void set_rotateNW() {
  for (int s = 0; s < 64; s++) rotate0toNW[s] = rotate0toNE[square_at(row_of(s), 7 - col_of(s))];
  for (int s = 0; s < 64; s++) rotateNWto0[rotate0toNW[s]] = s;
}

void set_rotation_maps() {
  for (int s = 0; s < 64; s++) rotate0to90[s] = 8 * col_of(s) + (7 - row_of(s));
  for (int s = 0; s < 64; s++) rotate90to0[rotate0to90[s]] = s;
  set_rotateNE();
  set_rotateNW();
  for (int s = 0; s < 64; s++) {
    square90[s] = u64{1} << rotate0to90[s];
    squareNE[s] = u64{1} << rotate0toNE[s];
    squareNW[s] = u64{1} << rotate0toNW[s];
  }
}

void set_square2col_row() {
  for (int s = 0; s < 64; s++) {
    square2col[s] = col_of(s);
    square2row[s] = row_of(s);
  }
}

// ---------------------------------------------------------------- distances and directions

int direction_between(int from, int to) {
  if (from == to) return 0;
  int dr = row_of(to) - row_of(from);
  int dc = col_of(to) - col_of(from);
  if (dr == 0) return dc > 0 ? 1 : -1;
  if (dc == 0) return dr > 0 ? 8 : -8;
  if (dr == dc) return dr > 0 ? 9 : -9;
  if (dr == -dc) return dr > 0 ? 7 : -7;
  return 0;
}

void set_distances_and_directions() {
  for (int s = 0; s < 64; s++) {
    int r = row_of(s);
    int c = col_of(s);
    int col_edge = std::min(c, 7 - c);
    int row_edge = std::min(r, 7 - r);
    dist_to_side[s] = std::min(col_edge, row_edge);
    dist_to_corn[s] = col_edge + row_edge;
    for (int t = 0; t < 64; t++) {
      dist_to_square[s][t] = std::max(std::abs(r - row_of(t)), std::abs(c - col_of(t)));
      direction[s][t] = direction_between(s, t);
    }
  }
}

// ---------------------------------------------------------------- rays and crosses

struct step {
  int d, drow, dcol;
};
constexpr std::array<step, 8> steps = {{
    {-9, -1, -1}, {-8, -1, 0}, {-7, -1, 1}, {-1, 0, -1},
    {1, 0, 1},    {7, 1, -1},  {8, 1, 0},   {9, 1, 1},
}};

void set_rays() {
  for (int s = 0; s < 64; s++) {
    for (auto& entry : ray[s]) entry = 0;
    for (const step& st : steps) {
      int r = row_of(s) + st.drow;
      int c = col_of(s) + st.dcol;
      for (; on_board(r, c); r += st.drow, c += st.dcol) ray[s][st.d + 9] |= square[square_at(r, c)];
    }
  }
}

void set_crosses() {
  for (int s = 0; s < 64; s++) {
    horiz_vert_cross[s] = square[s] | get_ray(s, -8) | get_ray(s, -1) | get_ray(s, 1) | get_ray(s, 8);
    nw_ne_cross[s] = square[s] | get_ray(s, -9) | get_ray(s, -7) | get_ray(s, 7) | get_ray(s, 9);
  }
}

// ---------------------------------------------------------------- masks

void set_rook_starting_square() {
  rook_starting_square[WHITE] = square[56] | square[63];
  rook_starting_square[BLACK] = square[0] | square[7];
}

// For every king and rook file of a castling: the squares the king passes
// (its destination included) and the squares that must be empty.
void set_castling_paths() {
  for (int c = WHITE; c <= BLACK; c++)
    for (int wing : {SHORT_WING, LONG_WING})
      for (int king_file = 0; king_file < 8; king_file++)
        for (int rook_file = 0; rook_file < 8; rook_file++) {
          const int king_sq = back_rank_square(c, king_file);
          const int rook_sq = back_rank_square(c, rook_file);
          const u64 passed = rank_span(king_sq, castling_king_destination(c, wing)) & ~bit(king_sq);
          const u64 empty = (passed | rank_span(rook_sq, castling_rook_destination(c, wing))) & ~bit(king_sq) & ~bit(rook_sq);
          castling_paths.king_passes[c][wing][king_file] = passed;
          castling_paths.must_be_empty[c][wing][king_file][rook_file] = empty;
        }
}

void set_adj_cols_not_self() {
  for (int c = 0; c < 8; c++) {
    adj_cols_not_self[c] = 0;
    if (c > 0) adj_cols_not_self[c] |= col_bitboard[c - 1];
    if (c < 7) adj_cols_not_self[c] |= col_bitboard[c + 1];
  }
}

void set_ones() {
  for (int n = 0; n <= 8; n++) ones[n] = (1 << n) - 1;
}

void set_pieceval() {
  constexpr std::array<int, 8> values = {100, 300, 300, 500, 900, 10000, 0, 0};
  for (int k = 0; k < 8; k++) pieceval[k] = values[k];
}

void set_pawn_rows() {
  pawn_start[WHITE] = row_bitboard(6);
  pawn_start[BLACK] = row_bitboard(1);
  pawn_2nd_row[WHITE] = row_bitboard(5);
  pawn_2nd_row[BLACK] = row_bitboard(2);
  pawn_lastrow[WHITE] = row_bitboard(0);
  pawn_lastrow[BLACK] = row_bitboard(7);
  pawn_passantrow[WHITE] = row_bitboard(4);
  pawn_passantrow[BLACK] = row_bitboard(3);
}

void set_diagonal_tables() {
  for (int s = 0; s < 64; s++) {
    int r = row_of(s);
    int c = col_of(s);
    int sum = r + c;
    diagNE_length[s] = sum <= 7 ? sum + 1 : 15 - sum;
    diagNE_start[s] = sum <= 7 ? 8 * sum : 56 + (sum - 7);
    diagNW_length[s] = 8 - std::abs(r - c);
    diagNW_start[s] = r >= c ? 63 - (r - c) : 8 * (7 + r - c) + 7;
  }
  for (int s = 0; s < 64; s++) {
    diagNE_shift[s] = rotate0toNE[diagNE_start[s]];
    diagNE_mask[s] = ones[diagNE_length[s]];
    diagNW_shift[s] = rotate0toNW[diagNW_start[s]];
    diagNW_mask[s] = ones[diagNW_length[s]];
  }
}

// ---------------------------------------------------------------- leaper attacks

void set_attack_knight() {
  constexpr std::array<std::array<int, 2>, 8> jumps = {
      {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}}};
  for (int s = 0; s < 64; s++) {
    attack.knight[s] = 0;
    for (auto [dr, dc] : jumps) attack.knight[s] |= offset_square(s, dr, dc);
  }
}

void set_attack_king() {
  for (int s = 0; s < 64; s++) {
    attack.king[s] = 0;
    for (const step& st : steps) attack.king[s] |= offset_square(s, st.drow, st.dcol);
  }
}

void set_attack_pawn() {
  for (int s = 0; s < 64; s++) {
    attack.pawn[WHITE][s] = offset_square(s, -1, -1) | offset_square(s, -1, 1);
    attack.pawn[BLACK][s] = offset_square(s, 1, -1) | offset_square(s, 1, 1);
  }
}

// ---------------------------------------------------------------- slider attacks

// One slider table. line_of(s, squares) lists s's line in the order of the
// index bits and returns its length and s's place in it.
template <typename LineOf>
void set_slider_table(u64 (&table)[64][256], LineOf line_of) {
  for (int s = 0; s < 64; s++) {
    for (auto& entry : table[s]) entry = 0;
    std::array<int, 8> line{};
    int place = 0;
    int length = line_of(s, line, place);
    for (int k = 0; k < (1 << length); k++) {
      u64 reach = 0;
      for (int i = place + 1; i < length; i++) {
        reach |= square[line[i]];
        if (k & (1 << i)) break;
      }
      for (int i = place - 1; i >= 0; i--) {
        reach |= square[line[i]];
        if (k & (1 << i)) break;
      }
      table[s][k] = reach;
    }
  }
}

// A line walked from its first square by a step of drow, dcol.
int walk_line(int first, int drow, int dcol, int s, std::array<int, 8>& line, int& place) {
  int length = 0;
  for (int r = row_of(first), c = col_of(first); on_board(r, c); r += drow, c += dcol) {
    if (square_at(r, c) == s) place = length;
    line[length++] = square_at(r, c);
  }
  return length;
}

void set_attack_hslider() {
  set_slider_table(attack.hslider, [](int s, std::array<int, 8>& line, int& place) {
    return walk_line(square_at(row_of(s), 0), 0, 1, s, line, place);
  });
}

void set_attack_vslider() {
  set_slider_table(attack.vslider, [](int s, std::array<int, 8>& line, int& place) {
    return walk_line(square_at(7, col_of(s)), -1, 0, s, line, place);
  });
}

void set_attack_sliderNE() {
  set_slider_table(attack.sliderNE, [](int s, std::array<int, 8>& line, int& place) {
    return walk_line(diagNE_start[s], -1, 1, s, line, place);
  });
}

void set_attack_sliderNW() {
  set_slider_table(attack.sliderNW, [](int s, std::array<int, 8>& line, int& place) {
    return walk_line(diagNW_start[s], -1, -1, s, line, place);
  });
}

// The entry of full index (k's bits on the inner squares, the end squares
// empty) for every six-bit k; bits past a short line's inner squares are ignored.
void copy_inner_table(u64 (&inner)[64][64], const u64 (&full)[64][256], const int* length) {
  for (int s = 0; s < 64; s++) {
    const int inner_bits = length == nullptr ? 6 : std::max(length[s] - 2, 0);
    for (int k = 0; k < 64; k++) inner[s][k] = full[s][(k & ones[inner_bits]) << 1];
  }
}

// A line of two squares or fewer has no inner square: any shift will do.
std::uint8_t inner_shift(int start_bit, int length) {
  return static_cast<std::uint8_t>(length > 2 ? start_bit + 1 : 0);
}

void set_inner_attack_tables() {
  copy_inner_table(inner_attack.rank, attack.hslider, nullptr);
  copy_inner_table(inner_attack.file, attack.vslider, nullptr);
  copy_inner_table(inner_attack.diagNE, attack.sliderNE, diagNE_length);
  copy_inner_table(inner_attack.diagNW, attack.sliderNW, diagNW_length);
  for (int s = 0; s < 64; s++) {
    diagNE_inner_shift[s] = inner_shift(diagNE_shift[s], diagNE_length[s]);
    diagNW_inner_shift[s] = inner_shift(diagNW_shift[s], diagNW_length[s]);
  }
}

// ---------------------------------------------------------------- pawn structure masks

void set_possible_pawn_attack_and_passed_pawn() {
  for (int s = 0; s < 64; s++) {
    int r = row_of(s);
    u64 adjacent = adj_cols_not_self[col_of(s)];
    possible_pawn_attack[WHITE][s] = r >= 6 ? 0 : rows_of_columns(adjacent, r + 1, 7);
    possible_pawn_attack[BLACK][s] = r <= 1 ? 0 : rows_of_columns(adjacent, 0, r - 1);
  }
  for (int s = 0; s < 64; s++) {
    int r = row_of(s);
    u64 files = column_and_neighbours(col_of(s));
    passed_pawn[WHITE][s] = r <= 1 ? 0 : rows_of_columns(files, 0, r - 1);
    passed_pawn[BLACK][s] = r >= 6 ? 0 : rows_of_columns(files, r + 1, 7);
  }
}

void set_square_colours() {
  white_squares = 0;
  black_squares = 0;
  for (int s = 0; s < 64; s++) {
    if ((row_of(s) + col_of(s)) % 2 == 0)
      white_squares |= square[s];
    else
      black_squares |= square[s];
  }
}

void set_pawn_forward() {
  for (int s = 0; s < 64; s++) {
    bool edge_rank = row_of(s) == 0 || row_of(s) == 7;
    pawn_forward[WHITE][s] = edge_rank ? -1 : s - 8;
    pawn_forward[BLACK][s] = edge_rank ? -1 : s + 8;
  }
}

void set_column_groups() {
  ab_col = col_bitboard[0] | col_bitboard[1];
  abc_col = ab_col | col_bitboard[2];
  abcd_col = abc_col | col_bitboard[3];
  efgh_col = ~abcd_col;
  gh_col = col_bitboard[6] | col_bitboard[7];
  fgh_col = gh_col | col_bitboard[5];
}

void set_pawn_duo() {
  for (int s = 0; s < 64; s++) pawn_duo[s] = offset_square(s, 0, -1) | offset_square(s, 0, 1);
}

void set_centre_files_and_promotions() {
  d3d4d5d6 = rows_of_columns(col_bitboard[3], 2, 5);
  e3e4e5e6 = rows_of_columns(col_bitboard[4], 2, 5);
  for (int& p : promotion_piece) p = 0;
  promotion_piece[QUEEN_PROMOTION_MOVE] = QUEEN;
  promotion_piece[ROOK_PROMOTION_MOVE] = ROOK;
  promotion_piece[BISHOP_PROMOTION_MOVE] = BISHOP;
  promotion_piece[KNIGHT_PROMOTION_MOVE] = KNIGHT;
}

}  // namespace

// Each table is built after the tables it is derived from.
void set_bitboards() {
  set_square();
  set_16bit_tables();
  set_col_bitboard();
  set_rotation_maps();
  set_square2col_row();
  set_distances_and_directions();
  set_rays();
  set_crosses();
  set_rook_starting_square();
  set_castling_paths();
  set_adj_cols_not_self();
  set_ones();
  set_pieceval();
  set_pawn_rows();
  set_diagonal_tables();
  set_attack_knight();
  set_attack_king();
  set_attack_hslider();
  set_attack_vslider();
  set_attack_sliderNE();
  set_attack_sliderNW();
  set_inner_attack_tables();
  set_attack_pawn();
  set_possible_pawn_attack_and_passed_pawn();
  set_square_colours();
  set_pawn_forward();
  set_column_groups();
  set_pawn_duo();
  set_centre_files_and_promotions();
}
