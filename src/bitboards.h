// Bit queries, square names, the start-up routine that fills every
// precomputed table, and the sliding-piece lookups on the rotated occupancies.
#pragma once

#include <bit>
#include <cstdint>

#include "defs.h"

// The processor's population count and bit scans (see TULVAREN_ARCH); they
// give the same answers as the 16-bit chunk tables, which are still filled
// for code that reads them directly.
inline int bitcount(u64 b) { return std::popcount(b); }
inline int get_first_bitpos(u64 b) { return b == 0 ? -1 : std::countr_zero(b); }  // -1 for an empty set
inline int get_last_bitpos(u64 b) { return b == 0 ? -1 : 63 - std::countl_zero(b); }  // -1 for an empty set
void set_bitboards();

inline u64 get_ray(int s, int d) { return ray[s][d + 9]; }

// Lowest square of a non-empty set, removed from it: while (b) { int s = pop_first(b); ... }
inline int pop_first(u64& b) {
  int s = std::countr_zero(b);
  b &= b - 1;
  return s;
}
inline bool more_than_one(u64 b) { return (b & (b - 1)) != 0; }

// A square's bit, its row (0 on the eighth rank) and its column (0 on the
// a-file), for squares 0 to 63.
constexpr u64 bit(int s) { return u64{1} << s; }
constexpr int row_of(int s) { return s >> 3; }
constexpr int col_of(int s) { return s & 7; }

// Square names as moves write them: a file letter and a rank digit, a8 being
// square 0 and h1 square 63.
constexpr bool is_file_letter(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool is_rank_digit(char c) { return c >= '1' && c <= '8'; }
constexpr int square_of(char file, char rank) { return (8 - (rank - '0')) * 8 + (file - 'a'); }

// Squares by name in the same numbering, for rules about particular squares.
inline constexpr int A8 = 0, B8 = 1, C8 = 2, D8 = 3, E8 = 4, F8 = 5, G8 = 6, H8 = 7,
                     A7 = 8, B7 = 9, C7 = 10, D7 = 11, E7 = 12, F7 = 13, G7 = 14, H7 = 15,
                     A6 = 16, B6 = 17, C6 = 18, D6 = 19, E6 = 20, F6 = 21, G6 = 22, H6 = 23,
                     A5 = 24, B5 = 25, C5 = 26, D5 = 27, E5 = 28, F5 = 29, G5 = 30, H5 = 31,
                     A4 = 32, B4 = 33, C4 = 34, D4 = 35, E4 = 36, F4 = 37, G4 = 38, H4 = 39,
                     A3 = 40, B3 = 41, C3 = 42, D3 = 43, E3 = 44, F3 = 45, G3 = 46, H3 = 47,
                     A2 = 48, B2 = 49, C2 = 50, D2 = 51, E2 = 52, F2 = 53, G2 = 54, H2 = 55,
                     A1 = 56, B1 = 57, C1 = 58, D1 = 59, E1 = 60, F1 = 61, G1 = 62, H1 = 63;

// Castling, for the king and rook of the right on either wing wherever they
// started: the king ends on the g-file (short) or the c-file (long) of its
// back rank and the rook beside it, on the f- or d-file.
constexpr int back_rank_square(int colour, int file) { return (colour == WHITE ? A1 : A8) + file; }
constexpr int castling_king_destination(int colour, int wing) {
  return back_rank_square(colour, wing == SHORT_WING ? 6 : 2);
}
constexpr int castling_rook_destination(int colour, int wing) {
  return back_rank_square(colour, wing == SHORT_WING ? 5 : 3);
}
constexpr int castling_right_of_wing(int wing) { return wing == SHORT_WING ? SHORT_CASTLING_OK : LONG_CASTLING_OK; }
// A castling move's to-square: where orthodox chess castles (the king on the
// e-file, the rook in the corner) the king's destination, as in e1g1;
// otherwise the rook's own square, the king taking its own rook, which no
// other move can mean (a king stepping to c1 from b1 or d1 can be an
// ordinary move, and a king already on g1 would move to its own square).
constexpr int castling_move_target(int king_sq, int rook_sq, int colour, int wing) {
  const bool orthodox = col_of(king_sq) == 4 && col_of(rook_sq) == (wing == SHORT_WING ? 7 : 0);
  return orthodox ? castling_king_destination(colour, wing) : rook_sq;
}
// The wing of a castling move of the king from king_sq to move_to (either
// encoding): the short rook stands on the h-file's side of the king.
constexpr int castling_wing_of(int king_sq, int move_to) {
  return col_of(move_to) > col_of(king_sq) ? SHORT_WING : LONG_WING;
}
// The squares of a castling by the king's and the rook's files, filled at
// start-up: those the king passes (its destination included), which no
// enemy may attack, and those that must be empty but for king and rook.
struct castling_squares_table {
  u64 king_passes[2][2][8];       // [colour][wing][king file]
  u64 must_be_empty[2][2][8][8];  // [colour][wing][king file][rook file]
};
extern castling_squares_table castling_paths;

// Whether every castling right held is an orthodox one: the king on the
// e-file and that rook in its corner (also true without rights).
inline bool castling_is_orthodox(const board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    if (!(b.castling[c] & (SHORT_CASTLING_OK | LONG_CASTLING_OK))) continue;
    if (b.pieces[c][KING] != bit(back_rank_square(c, 4))) return false;
    if ((b.castling[c] & SHORT_CASTLING_OK) && b.castling_rooks.square[c][SHORT_WING] != back_rank_square(c, 7))
      return false;
    if ((b.castling[c] & LONG_CASTLING_OK) && b.castling_rooks.square[c][LONG_WING] != back_rank_square(c, 0))
      return false;
  }
  return true;
}
// The squares from a to b, both included, of one rank.
constexpr u64 rank_span(int a, int b) {
  const int low = a < b ? a : b;
  const int high = a < b ? b : a;
  return (bit(high) << 1) - bit(low);  // wraps to the top bits for h1
}

// The squares that the pawns of colour c attack, all at once (a8 is square
// 0, so White's pawns attack towards the lower squares).
inline u64 pawn_attacks(u64 pawns, int c) {
  constexpr u64 FILE_A = 0x0101010101010101, FILE_H = FILE_A << 7;
  return c == WHITE ? ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7)
                    : ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
}

inline u64 occupancy(const board& b) { return b.all_pieces[WHITE] | b.all_pieces[BLACK]; }

// The slider tables indexed by the six inner squares of a line only (the
// end squares never stop a slider short of them): a quarter of the size of
// the full tables, so that they stay in the caches beside the hash tables,
// and one shift gives the index. A diagonal's bits beyond its end fall into
// the index too; its table repeats its entries over them.
struct inner_line_tables {
  u64 rank[64][64];
  u64 file[64][64];
  u64 diagNE[64][64];
  u64 diagNW[64][64];
};
extern inner_line_tables inner_attack;
extern std::uint8_t diagNE_inner_shift[64], diagNW_inner_shift[64];

inline int rank_inner_shift(int s) { return (s & ~7) + 1; }
inline int file_inner_shift(int s) { return ((s & 7) << 3) + 1; }  // the file's row in the 90-degree layout

// Slider lookups on an occupancy in the layout each line is kept in
// (normal, 90-degree, NE and NW rotated).
inline u64 rank_attacks_in(int s, u64 occ) { return inner_attack.rank[s][(occ >> rank_inner_shift(s)) & 63]; }
inline u64 file_attacks_in(int s, u64 occ90) { return inner_attack.file[s][(occ90 >> file_inner_shift(s)) & 63]; }
inline u64 diagNE_attacks_in(int s, u64 occNE) { return inner_attack.diagNE[s][(occNE >> diagNE_inner_shift[s]) & 63]; }
inline u64 diagNW_attacks_in(int s, u64 occNW) { return inner_attack.diagNW[s][(occNW >> diagNW_inner_shift[s]) & 63]; }

// Slider attack sets of square s in the current occupancy; they include the
// first occupied square of every direction, whatever its colour.
inline u64 rank_attacks(const board& b, int s) { return rank_attacks_in(s, occupancy(b)); }
inline u64 file_attacks(const board& b, int s) { return file_attacks_in(s, b.rot90_pieces[WHITE] | b.rot90_pieces[BLACK]); }
inline u64 diagNE_attacks(const board& b, int s) { return diagNE_attacks_in(s, b.rotNE_pieces[WHITE] | b.rotNE_pieces[BLACK]); }
inline u64 diagNW_attacks(const board& b, int s) { return diagNW_attacks_in(s, b.rotNW_pieces[WHITE] | b.rotNW_pieces[BLACK]); }
inline u64 rook_attacks(const board& b, int s) { return rank_attacks(b, s) | file_attacks(b, s); }
inline u64 bishop_attacks(const board& b, int s) { return diagNE_attacks(b, s) | diagNW_attacks(b, s); }
inline u64 queen_attacks(const board& b, int s) { return rook_attacks(b, s) | bishop_attacks(b, s); }
