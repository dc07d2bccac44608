// Bit queries, the start-up routine that fills every precomputed table,
// and the sliding-piece lookups on the rotated occupancies.
#pragma once

#include <bit>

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

inline u64 occupancy(const board& b) { return b.all_pieces[WHITE] | b.all_pieces[BLACK]; }

// Slider attack sets of square s in the current occupancy; they include the
// first occupied square of every direction, whatever its colour.
inline u64 rank_attacks(const board& b, int s) {
  return attack.hslider[s][(occupancy(b) >> (s & ~7)) & 0xff];
}
inline u64 file_attacks(const board& b, int s) {
  u64 occ = b.rot90_pieces[WHITE] | b.rot90_pieces[BLACK];
  return attack.vslider[s][(occ >> (rotate0to90[s] & ~7)) & 0xff];
}
inline u64 diagNE_attacks(const board& b, int s) {
  u64 occ = b.rotNE_pieces[WHITE] | b.rotNE_pieces[BLACK];
  return attack.sliderNE[s][(occ >> diagNE_shift[s]) & diagNE_mask[s]];
}
inline u64 diagNW_attacks(const board& b, int s) {
  u64 occ = b.rotNW_pieces[WHITE] | b.rotNW_pieces[BLACK];
  return attack.sliderNW[s][(occ >> diagNW_shift[s]) & diagNW_mask[s]];
}
inline u64 rook_attacks(const board& b, int s) { return rank_attacks(b, s) | file_attacks(b, s); }
inline u64 bishop_attacks(const board& b, int s) { return diagNE_attacks(b, s) | diagNW_attacks(b, s); }
inline u64 queen_attacks(const board& b, int s) { return rook_attacks(b, s) | bishop_attacks(b, s); }
