// The static evaluation: material and the trade-down bonus, king placement
// and castling, the endgame rules with the mating drive, the pawn structure
// with its own hash table, and the knight, bishop, queen and rook terms.
#include "eval.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "bitboards.h"
#include "defs.h"

int endgame = 0;
int presearch_pieceval[2];
int presearch_pawnval[2];
thread_local constinit pawn_entry pawn_struct{};

namespace {

using square_table = std::array<int, 64>;
using colour_square_table = std::array<square_table, 2>;
using row_table = std::array<std::array<int, 8>, 2>;

// ---------------------------------------------------------------- table helpers

// The same table seen from the other side of the board (rank 8 <-> rank 1).
constexpr square_table mirror_ranks(const square_table& t) {
  square_table m{};
  for (int s = 0; s < 64; s++) m[s] = t[s ^ 56];
  return m;
}

// The same table with the a-file and h-file exchanged.
constexpr square_table mirror_files(const square_table& t) {
  square_table m{};
  for (int s = 0; s < 64; s++) m[s] = t[s ^ 7];
  return m;
}

// Row counted from the side's own first rank, so rules can be written once
// for White and read for Black: 0 is the side's eighth rank, 7 its first.
constexpr int relative_row(int colour, int row) { return colour == WHITE ? row : 7 - row; }

// ---------------------------------------------------------------- king tables

constexpr square_table king_reach_early = {
    5,   6,   -2,  -6,  -6,  -2,  6,   5,    //
    -8,  -10, -14, -16, -16, -14, -10, -8,   //
    -10, -15, -18, -20, -20, -18, -15, -10,  //
    -14, -20, -25, -30, -30, -25, -20, -14,  //
    -14, -20, -25, -30, -30, -25, -20, -14,  //
    -10, -15, -18, -20, -20, -18, -15, -10,  //
    -8,  -10, -14, -16, -16, -14, -10, -8,   //
    5,   6,   -2,  -6,  -6,  -2,  6,   5,
};

constexpr square_table make_king_reach_late() {
  square_table t{};
  for (int s = 0; s < 64; s++) {
    const bool row_edge = row_of(s) == 0 || row_of(s) == 7;
    const bool col_edge = col_of(s) == 0 || col_of(s) == 7;
    t[s] = row_edge && col_edge ? 3 : (row_edge || col_edge ? 5 : 8);
  }
  return t;
}
constexpr square_table king_reach_late = make_king_reach_late();

constexpr square_table w_king_reach_endgame_normal = {
    -40, -20, -20, -20, -20, -20, -20, -40,  //
    -20, 30,  40,  40,  40,  40,  30,  -20,  //
    -20, 30,  60,  60,  60,  60,  30,  -20,  //
    -20, 30,  60,  60,  60,  60,  30,  -20,  //
    -20, 20,  40,  40,  40,  40,  20,  -20,  //
    -20, 20,  20,  20,  20,  20,  20,  -20,  //
    -20, 0,   0,   0,   0,   0,   0,   -20,  //
    -40, -20, -20, -20, -20, -20, -20, -40,
};
constexpr square_table b_king_reach_endgame_normal = mirror_ranks(w_king_reach_endgame_normal);

constexpr square_table w_king_reach_endgame_qside = {
    -20, -20, -20, -20, -20, -20, -40, -60,  //
    40,  40,  40,  40,  20,  -20, -40, -60,  //
    40,  60,  60,  60,  20,  -20, -40, -60,  //
    40,  60,  60,  60,  20,  -20, -40, -60,  //
    40,  40,  40,  40,  20,  -20, -40, -60,  //
    20,  20,  20,  20,  20,  -20, -40, -60,  //
    0,   0,   0,   0,   0,   -20, -40, -60,  //
    -20, -20, -20, -20, -20, -20, -40, -60,
};
constexpr square_table b_king_reach_endgame_qside = mirror_ranks(w_king_reach_endgame_qside);
constexpr square_table w_king_reach_endgame_kside = mirror_files(w_king_reach_endgame_qside);
constexpr square_table b_king_reach_endgame_kside = mirror_files(b_king_reach_endgame_qside);

// ---------------------------------------------------------------- pawn tables

constexpr row_table passed_pawn_val = {{{0, 150, 120, 72, 48, 20, 12, 0}, {0, 12, 20, 48, 72, 120, 150, 0}}};
constexpr row_table connected_passed_pawn_val = {{{0, 200, 100, 40, 20, 10, 0, 0}, {0, 0, 10, 20, 40, 100, 200, 0}}};
constexpr row_table hidden_passed_pawn_val = {{{0, 0, 40, 20, 0, 0, 0, 0}, {0, 0, 0, 0, 20, 40, 0, 0}}};
constexpr row_table blocking_passed_pawn_val = {{{0, 75, 60, 36, 24, 10, 6, 0}, {0, 6, 10, 24, 36, 60, 75, 0}}};

// Indexed by the number of isolated pawns; eight is charged like seven.
constexpr std::array<int, 8> isolated_pawn_val = {8, 20, 40, 60, 70, 80, 80, 80};
constexpr std::array<int, 8> isolated_pawn_val2 = {4, 10, 16, 24, 24, 24, 24, 24};

constexpr square_table white_pawn_posval = {
    0,  0,  0,  0,   0,   0,  0,  0,   //
    40, 40, 40, 40,  40,  40, 40, 40,  //
    10, 10, 10, 30,  30,  10, 10, 10,  //
    6,  6,  6,  16,  16,  6,  6,  6,   //
    3,  3,  3,  13,  13,  3,  3,  3,   //
    1,  1,  1,  10,  10,  1,  1,  1,   //
    0,  0,  0,  -10, -10, 0,  0,  0,   //
    0,  0,  0,  0,   0,   0,  0,  0,
};
constexpr colour_square_table pawn_posval = {white_pawn_posval, mirror_ranks(white_pawn_posval)};

// ---------------------------------------------------------------- piece tables

constexpr square_table knight_posval = {
    -60, -30, -30, -30, -30, -30, -30, -60,  //
    -30, -24, -10, -10, -10, -10, -24, -30,  //
    -30, -6,  -6,  -6,  -6,  -6,  -6,  -30,  //
    -30, -6,  -2,  0,   0,   -2,  -6,  -30,  //
    -30, -6,  -2,  0,   0,   -2,  -6,  -30,  //
    -30, -6,  -6,  -6,  -6,  -6,  -6,  -30,  //
    -30, -24, -10, -10, -10, -10, -24, -30,  //
    -60, -30, -30, -30, -30, -30, -30, -60,
};

constexpr square_table white_outpost = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 10, 24, 24, 10, 0, 0,  //
    0, 5, 10, 24, 24, 10, 5, 0,  //
    0, 5, 10, 20, 20, 10, 5, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,
};
constexpr square_table black_outpost = mirror_ranks(white_outpost);
constexpr colour_square_table outpost = {white_outpost, black_outpost};

constexpr square_table bishop_posval = {
    -20, -20, -20, -20, -20, -20, -20, -20,  //
    -20, 6,   6,   3,   3,   6,   6,   -20,  //
    -20, 6,   8,   6,   6,   8,   6,   -20,  //
    -20, 3,   6,   10,  10,  6,   3,   -20,  //
    -20, 3,   6,   10,  10,  6,   3,   -20,  //
    -20, 6,   8,   6,   6,   8,   6,   -20,  //
    -20, 6,   6,   3,   3,   6,   6,   -20,  //
    -20, -20, -20, -20, -20, -20, -20, -20,
};

constexpr square_table queen_posval = {
    -20, -20, 0,  0,  0,  0,  -20, -20,  //
    -20, 0,   8,  8,  8,  8,  0,   -20,  //
    0,   8,   8,  12, 12, 8,  8,   0,    //
    0,   8,   12, 16, 16, 12, 8,   0,    //
    0,   8,   12, 16, 16, 12, 8,   0,    //
    0,   8,   8,  12, 12, 8,  8,   0,    //
    -20, 0,   8,  8,  8,  8,  0,   -20,  //
    -20, -20, 0,  0,  0,  0,  -20, -20,
};

constexpr std::array<int, 8> rook_file_val = {-10, -6, -2, 2, 2, -2, -6, -10};
constexpr square_table make_rook_posval() {
  square_table t{};
  for (int s = 0; s < 64; s++) t[s] = rook_file_val[col_of(s)];
  return t;
}
constexpr square_table rook_posval = make_rook_posval();

// By the number of rooks on the seventh row: one earns 24, two or more 34 each.
constexpr std::array<int, 9> make_rooks_on_seventh_value() {
  std::array<int, 9> t{};
  for (int n = 1; n <= 8; n++) t[n] = n == 1 ? 24 : 34 * n;
  return t;
}
constexpr std::array<int, 9> rooks_on_seventh_value = make_rooks_on_seventh_value();

// The square values the position record keeps summed, by kind.
constexpr square_table no_square_values{};
constexpr std::array<square_table, 6> piece_square_tables = {no_square_values, knight_posval, bishop_posval,
                                                            rook_posval,      queen_posval,  no_square_values};

constexpr piece_square_table narrow_tables(const std::array<square_table, 6>& tables) {
  piece_square_table narrow{};
  for (int kind = 0; kind < 6; kind++)
    for (int s = 0; s < 64; s++) narrow[kind][s] = static_cast<std::int8_t>(tables[kind][s]);
  return narrow;
}

constexpr bool tables_fit_in_bytes(const std::array<square_table, 6>& tables) {
  for (const square_table& t : tables)
    for (int v : t)
      if (v < -128 || v > 127) return false;
  return true;
}
static_assert(tables_fit_in_bytes(piece_square_tables));

// [number of open files][file of the rook]
constexpr std::array<std::array<int, 8>, 9> rook_open_file = {{
    {0, 0, 0, 0, 0, 0, 0, 0},
    {20, 27, 35, 40, 40, 35, 27, 20},
    {13, 18, 23, 26, 26, 23, 18, 13},
    {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10},
}};

constexpr u64 rank_mask(int row) { return u64{0xff} << (8 * row); }

// ---------------------------------------------------------------- small queries

// The square of a colour's king, or -1 if the record has none (only a
// malformed record can lack one; every term then leaves the king out).
int king_square_or_none(const board& b, int colour) {
  const u64 k = b.pieces[colour][KING];
  return k ? std::countr_zero(k) : -1;
}

// Pawns of `colour` standing where they attack (or defend) square t.
int pawns_hitting(const board& b, int colour, int t) {
  return std::popcount(attack.pawn[1 - colour][t] & b.pieces[colour][PAWN]);
}

// The squares in front of s on its own file, as a pawn of `colour` sees it.
u64 squares_in_front(int colour, int s) { return get_ray(s, colour == WHITE ? -8 : 8); }

// True when s is on the board and holds a pawn of either colour. Pawn
// structure is judged by pawns alone, so "empty" below means "no pawn": the
// cached record must not depend on where the pieces happen to stand.
bool pawn_on(const board& b, int s) {
  return s >= 0 && s < 64 && ((b.pieces[WHITE][PAWN] | b.pieces[BLACK][PAWN]) & bit(s)) != 0;
}
bool own_pawn_on(const board& b, int colour, int s) {
  return s >= 0 && s < 64 && (b.pieces[colour][PAWN] & bit(s)) != 0;
}

int manhattan(int a, int d) { return std::abs(row_of(a) - row_of(d)) + std::abs(col_of(a) - col_of(d)); }

// ---------------------------------------------------------------- whole-set helpers

constexpr u64 files_mask(int first, int last) {
  u64 m = 0;
  for (int col = first; col <= last; col++) m |= u64{0x0101010101010101} << col;
  return m;
}
constexpr u64 FILE_A = files_mask(0, 0), FILE_H = files_mask(7, 7);
constexpr u64 file_mask(int col) { return FILE_A << col; }
constexpr u64 FILES_AB = files_mask(0, 1), FILES_ABC = files_mask(0, 2);
constexpr u64 FILES_FGH = files_mask(5, 7), FILES_GH = files_mask(6, 7);

// The pawns of colour C moved one step forward.
template <int C>
constexpr u64 step_forward(u64 pawns) {
  if constexpr (C == WHITE) return pawns >> 8;
  else return pawns << 8;
}

// The files holding a piece of the set, one bit per file (bit 0 = a-file).
constexpr unsigned files_of(u64 set) {
  set |= set >> 32;
  set |= set >> 16;
  set |= set >> 8;
  return static_cast<unsigned>(set & 0xff);
}

// The whole files given one bit per file.
constexpr u64 files_from_bits(unsigned files) { return u64{files & 0xff} * u64{0x0101010101010101}; }

// Every square behind each piece of the set on its file, as colour C sees
// it: a pawn of C standing there has the piece somewhere in front.
template <int C>
constexpr u64 squares_behind(u64 set) {
  if constexpr (C == WHITE) {
    set |= set << 8;
    set |= set << 16;
    set |= set << 32;
    return set << 8;
  } else {
    set |= set >> 8;
    set |= set >> 16;
    set |= set >> 32;
    return set >> 8;
  }
}

// ---------------------------------------------------------------- pawn structure

int centre_type_of(const board& b) {
  const u64 wp = b.pieces[WHITE][PAWN], bp = b.pieces[BLACK][PAWN];
  const u64 de_files = col_bitboard[3] | col_bitboard[4];
  if (std::popcount((wp | bp) & de_files) < 2) return 2;
  const u64 wd = wp & d3d4d5d6, we = wp & e3e4e5e6;
  const u64 bd = bp & d3d4d5d6, be = bp & e3e4e5e6;
  const bool d_blocked = ((wd >> 8) & bp) != 0;
  const bool e_blocked = ((we >> 8) & bp) != 0;
  const bool black_in_centre = (bd | be) != 0;
  const bool white_level = wd && we && row_of(std::countr_zero(wd)) == row_of(std::countr_zero(we));
  const bool black_level = bd && be && row_of(std::countr_zero(bd)) == row_of(std::countr_zero(be));
  return d_blocked && e_blocked && black_in_centre && !white_level && !black_level ? 0 : 1;
}

// A centre pawn still on its start square with an enemy pawn right in front.
int blocked_centre_pawn_penalty(const board& b, int colour) {
  const u64 own = b.pieces[colour][PAWN], enemy = b.pieces[1 - colour][PAWN];
  const u64 start = colour == WHITE ? bit(D2) | bit(E2) : bit(D7) | bit(E7);
  const u64 fronts = colour == WHITE ? (own & start) >> 8 : (own & start) << 8;
  return (fronts & enemy) ? 12 : 0;
}

// Whether a neighbour pawn on the file beside s, standing on T (behind-left or
// behind-right of s) or further back, can come up to defend s.
bool support_from_side(const board& b, int colour, int s, int side, int att, int def) {
  const int enemy = 1 - colour;
  const int back = colour == WHITE ? 8 : -8;
  const int rr = relative_row(colour, row_of(s));
  const int t = s + back + side;
  bool can_come = false;
  if (rr < 5 && !pawn_on(b, t) && own_pawn_on(b, colour, t + back)) can_come = true;
  if (rr == 3 && !pawn_on(b, t) && !pawn_on(b, t + back) && own_pawn_on(b, colour, t + 2 * back)) can_come = true;
  if (!can_come) return false;
  const int t_att = pawns_hitting(b, enemy, t), t_def = pawns_hitting(b, colour, t);
  return t_def >= t_att && t_att + att <= t_def + def;
}

// The pawn on s cannot safely advance: the square in front is controlled by
// enemy pawns and no double step or neighbour can relieve it.
bool held_back(const board& b, int colour, int s, int att, int def) {
  const int enemy = 1 - colour;
  const int ahead = colour == WHITE ? -8 : 8;
  const int front = s + ahead;
  if (front < 0 || front > 63) return false;
  if (pawns_hitting(b, enemy, front) <= pawns_hitting(b, colour, front)) return false;
  const int col = col_of(s);
  if (relative_row(colour, row_of(s)) == 6) {
    const int two = s + 2 * ahead;
    if (!pawn_on(b, two) && pawns_hitting(b, enemy, two) <= pawns_hitting(b, colour, two)) return false;
  }
  if (col >= 1 && support_from_side(b, colour, s, -1, att, def)) return false;
  if (col <= 6 && support_from_side(b, colour, s, +1, att, def)) return false;
  return true;
}

int weak_pawn_penalty(const board& b, int colour, int col) {
  return (b.pieces[1 - colour][PAWN] & col_bitboard[col]) ? 3 : 6;
}

// A neighbour on the file beside s (offset side) that is free to advance and
// could force the pawn through the enemy pawn in front of it.
bool hidden_support(const board& b, int colour, int s, int side) {
  const int back = colour == WHITE ? 8 : -8;
  const u64 enemy = b.pieces[1 - colour][PAWN];
  const int helper = s + back + side;
  if (!own_pawn_on(b, colour, helper)) return false;
  if (squares_in_front(colour, helper) & enemy) return false;
  const int next_col = col_of(s) + 2 * side;
  if (next_col >= 0 && next_col <= 7 && (squares_in_front(colour, helper + side) & enemy)) return false;
  return true;
}

bool hidden_passed(const board& b, int colour, int s) {
  const int ahead = colour == WHITE ? -8 : 8;
  const int rr = relative_row(colour, row_of(s));
  if (rr > 2 || !own_pawn_on(b, 1 - colour, s + ahead)) return false;
  const int col = col_of(s);
  if (col >= 1 && hidden_support(b, colour, s, -1)) return true;
  return col <= 6 && hidden_support(b, colour, s, +1);
}

// A pawn with neighbours and no enemy pawn ahead on its file, judged by the
// enemy pawns attacking it against the own pawns defending it: a backward
// pawn (held back and outnumbered) also marks its file and the weak square
// in front of it.
int weakness_penalty(const board& b, int colour, int s, pawn_entry& rec) {
  const int enemy = 1 - colour;
  const int col = col_of(s);
  const int def = pawns_hitting(b, colour, s);
  const int att = pawns_hitting(b, enemy, s);
  if (att < def) return 0;
  if (att == 0 && def == 0) return weak_pawn_penalty(b, colour, col);
  const bool stuck = held_back(b, colour, s, att, def);
  if (stuck && att > def) {
    rec.backward_files[colour] |= col_bitboard[col];
    rec.weak_squares[colour] |= bit(s + (colour == WHITE ? -8 : 8));
    return (b.pieces[enemy][PAWN] & col_bitboard[col]) ? 12 : 20;
  }
  return stuck || att > def ? weak_pawn_penalty(b, colour, col) : 0;
}

// The rearmost pawn of `colour` on a file: the one nearest its own first rank.
int rearmost_pawn(const board& b, int colour, int col) {
  const u64 p = b.pieces[colour][PAWN] & col_bitboard[col];
  if (!p) return -1;
  return colour == WHITE ? 63 - std::countl_zero(p) : std::countr_zero(p);
}

// A side's pawns with an own pawn beside them on the same rank.
constexpr u64 pawns_in_a_duo(u64 own) { return own & (((own >> 1) & ~FILE_H) | ((own << 1) & ~FILE_A)); }

// What a pawn gets for the other own pawns on its file: [isolated][pawns on the file].
constexpr std::array<std::array<int, 9>, 2> doubled_pawn_val = {{
    {0, 0, -4, -7, -10, -10, -10, -10, -10},
    {0, 0, 10, 15, 15, 15, 15, 15, 15},
}};

// Scores every pawn of one side into rec.score[C] and fills its files and
// weak squares; returns the files holding a passed pawn (bit = file).
template <int C>
unsigned score_pawns_of(const board& b, pawn_entry& rec) {
  constexpr int E = 1 - C;
  constexpr int ahead = C == WHITE ? -8 : 8;
  const u64 own = b.pieces[C][PAWN], opp = b.pieces[E][PAWN];
  const unsigned own_files = files_of(own);
  const u64 isolated = own & ~files_from_bits((own_files << 1) | (own_files >> 1));
  const u64 enemy_in_front = own & step_forward<E>(opp);
  int score = 2 * std::popcount(pawns_in_a_duo(own));
  unsigned passed_set = 0;
  u64 passed_pawns = 0;
  // Only pawns sharing their file with another own pawn have a doubled-pawn value.
  static_assert(doubled_pawn_val[0][1] == 0 && doubled_pawn_val[1][1] == 0);
  u64 doubled = own & (squares_behind<WHITE>(own) | squares_behind<BLACK>(own));
  while (doubled) {
    const int s = pop_first(doubled);
    score += doubled_pawn_val[(isolated >> s) & 1][std::popcount(own & file_mask(col_of(s)))];
  }
  u64 walk = own;
  while (walk) {
    const int s = pop_first(walk);
    const int col = col_of(s);
    score += pawn_posval[C][s];
    if ((passed_pawn[C][s] & opp) == 0) {
      if (s == rearmost_pawn(b, C, col)) score += passed_pawn_val[C][row_of(s)];
      passed_set |= 1u << col;
      passed_pawns |= bit(s);
    }
  }
  rec.passed_files[C] |= files_from_bits(passed_set);

  // Pawns with neighbours and no enemy pawn ahead on the file.
  u64 free_file = own & ~isolated & ~squares_behind<C>(opp);
  while (free_file) score -= weakness_penalty(b, C, pop_first(free_file), rec);

  // Pawns on the enemy's half stopped by an enemy pawn, which neighbours may still force through.
  constexpr u64 advanced = C == WHITE ? rank_mask(0) | rank_mask(1) | rank_mask(2)
                                      : rank_mask(5) | rank_mask(6) | rank_mask(7);
  u64 stopped = enemy_in_front & advanced & ~passed_pawns;
  while (stopped) {
    const int s = pop_first(stopped);
    if ((passed_pawn[C][s + ahead] & opp) == 0 && hidden_passed(b, C, s))
      score += hidden_passed_pawn_val[C][row_of(s)];
  }

  const int isolated_count = std::popcount(isolated);
  const int open_isolated = std::popcount(isolated & ~enemy_in_front);
  if (isolated_count > 0) score -= isolated_pawn_val[std::min(isolated_count, 7)];
  if (open_isolated > 0) score -= isolated_pawn_val2[std::min(open_isolated, 7)];
  rec.score[C] += score;
  return passed_set;
}

int connected_passed_bonus(const board& b, int colour, unsigned passed_set) {
  if (std::popcount(passed_set) < 2) return 0;
  int bonus = 0;
  for (int col = 0; col < 7; col++) {
    if ((passed_set & (3u << col)) != (3u << col)) continue;
    const int r1 = row_of(rearmost_pawn(b, colour, col)), r2 = row_of(rearmost_pawn(b, colour, col + 1));
    const int row = colour == WHITE ? std::max(r1, r2) : std::min(r1, r2);
    bonus += connected_passed_pawn_val[colour][row];
  }
  return bonus;
}

void classify_files(const board& b, pawn_entry& rec) {
  const unsigned white_files = files_of(b.pieces[WHITE][PAWN]), black_files = files_of(b.pieces[BLACK][PAWN]);
  rec.open_files |= files_from_bits(~white_files & ~black_files);
  rec.half_open_files[WHITE] |= files_from_bits(~white_files & black_files);
  rec.half_open_files[BLACK] |= files_from_bits(white_files & ~black_files);
}

bool pawn_on_every_file(u64 pawns) { return files_of(pawns) == 0xff; }

// Everything of the pawn record that depends on the pawns alone.
[[gnu::noinline]] void compute_pawn_structure(const board& b, pawn_entry& rec) {
  rec = pawn_entry{};
  rec.centre_type = static_cast<std::uint8_t>(centre_type_of(b));
  rec.score[WHITE] -= blocked_centre_pawn_penalty(b, WHITE);
  rec.score[BLACK] -= blocked_centre_pawn_penalty(b, BLACK);
  const unsigned white_passed = score_pawns_of<WHITE>(b, rec);
  const unsigned black_passed = score_pawns_of<BLACK>(b, rec);
  classify_files(b, rec);
  for (int c = WHITE; c <= BLACK; c++)
    if (pawn_on_every_file(b.pieces[c][PAWN])) rec.score[c] -= 20;
  rec.score[WHITE] += connected_passed_bonus(b, WHITE, white_passed);
  rec.score[BLACK] += connected_passed_bonus(b, BLACK, black_passed);
}

// A passed pawn with an enemy piece (not a pawn) right in front of it. This
// depends on the pieces, so it is added after the cached record is read and
// never stored with it: a hit then gives what a fresh computation would.
int blockaded_passed_penalty(const board& b, int colour) {
  const int enemy = 1 - colour;
  const u64 opp_pawns = b.pieces[enemy][PAWN];
  const u64 blockers = b.all_pieces[enemy] & ~opp_pawns;
  u64 candidates = b.pieces[colour][PAWN] & pawn_struct.passed_files[colour];
  int penalty = 0;
  while (candidates) {
    const int s = pop_first(candidates);
    if (passed_pawn[colour][s] & opp_pawns) continue;
    const int front = pawn_forward[colour][s];
    if (front >= 0 && (blockers & bit(front))) penalty += blocking_passed_pawn_val[colour][row_of(s)];
  }
  return penalty;
}

// ---------------------------------------------------------------- piece terms
// Written once per colour as templates: the side's directions and home
// squares are then constants, and each rule is a test on whole sets.

constexpr u64 squares_where(const square_table& t) {
  u64 m = 0;
  for (int s = 0; s < 64; s++)
    if (t[s] != 0) m |= bit(s);
  return m;
}
constexpr std::array<u64, 2> outpost_squares = {squares_where(white_outpost), squares_where(black_outpost)};
static_assert(((outpost_squares[WHITE] | outpost_squares[BLACK]) & (FILE_A | FILE_H)) == 0);

int posval_sum(const square_table& t, u64 pieces) {
  int total = 0;
  while (pieces) total += t[pop_first(pieces)];
  return total;
}

// The square values of a side's pieces of one kind.
template <int C>
int square_values(const board& b, int kind) {
  return posval_sum(piece_square_tables[kind], b.pieces[C][kind]);
}

// A knight or bishop on the square in front of an enemy centre pawn that
// has not moved yet.
template <int C>
int centre_blockade(const board& b, u64 pieces) {
  constexpr u64 blockade = C == WHITE ? bit(D6) | bit(E6) : bit(D3) | bit(E3);
  constexpr u64 unmoved = C == WHITE ? bit(D7) | bit(E7) : bit(D2) | bit(E2);
  return 12 * std::popcount(pieces & blockade & step_forward<1 - C>(b.pieces[1 - C][PAWN] & unmoved));
}

// What knights and bishops both earn, summed over the side's minor pieces at
// once: a weak enemy square and the centre blockade.
template <int C>
int minor_piece_terms(const board& b, u64 minors) {
  return 8 * std::popcount(minors & pawn_struct.weak_squares[1 - C]) + centre_blockade<C>(b, minors);
}

// An outpost counts when an own pawn defends it and no enemy pawn can ever attack it.
template <int C>
int knight_outposts(const board& b) {
  constexpr int E = 1 - C;
  int total = 0;
  // The outpost squares are off the edge files, so the pawns' diagonal steps
  // need no file masks: what wraps round the board falls outside them.
  const u64 pawns = b.pieces[C][PAWN];
  // The diagonal steps of 7 and 9 squares, taken as (p | p >> 2) >> 7: one shift fewer.
  const u64 defended = C == WHITE ? (pawns | (pawns >> 2)) >> 7 : (pawns | (pawns << 2)) << 7;
  u64 posts = b.pieces[C][KNIGHT] & outpost_squares[C] & defended;
  while (posts) {
    const int s = pop_first(posts);
    if ((possible_pawn_attack[E][s] & b.pieces[E][PAWN]) == 0) total += outpost[C][s];
  }
  return total;
}

template <int C>
int knight_terms(const board& b) {
  return minor_piece_terms<C>(b, b.pieces[C][KNIGHT]) + knight_outposts<C>(b);
}

// Bishops on a7/b8/h7/g8 (a2/b1/h2/g1 for Black) shut in by an enemy pawn
// on b6/c7/g6/f7 (b3/c2/g3/f2).
template <int C>
int trapped_bishops(const board& b, u64 bishops) {
  const u64 enemy = b.pieces[1 - C][PAWN];
  u64 shut;
  if constexpr (C == WHITE)
    shut = ((bishops & (bit(A7) | bit(B8))) << 9) | ((bishops & (bit(H7) | bit(G8))) << 7);
  else
    shut = ((bishops & (bit(A2) | bit(B1))) >> 7) | ((bishops & (bit(H2) | bit(G1))) >> 9);
  return 174 * std::popcount(shut & enemy);
}

// Bishops in their own three-by-three corner (a1-c3 and f1-h3 for White)
// whose diagonal towards the centre is shut by an own pawn one or two steps
// along it.
template <int C>
int hemmed_in_bishops(const board& b, u64 bishops) {
  const u64 own = b.pieces[C][PAWN];
  constexpr u64 home_rows = C == WHITE ? rank_mask(5) | rank_mask(6) | rank_mask(7)
                                       : rank_mask(0) | rank_mask(1) | rank_mask(2);
  constexpr u64 queen_corner = home_rows & FILES_ABC, king_corner = home_rows & FILES_FGH;
  u64 hemmed;
  if constexpr (C == WHITE)
    hemmed = (bishops & queen_corner & ((own | (own << 7)) << 7)) |
             (bishops & king_corner & ((own | (own << 9)) << 9));
  else
    hemmed = (bishops & queen_corner & ((own | (own >> 9)) >> 9)) |
             (bishops & king_corner & ((own | (own >> 7)) >> 7));
  return 10 * std::popcount(hemmed);
}

// The bishop pair by the centre's type: locked (0), other (1), open (2).
constexpr std::array<int, 4> bishop_pair_value = {0, 30, 60, 0};

// The bishops' own terms, without those they share with the knights.
template <int C>
int bishop_only_terms(const board& b) {
  constexpr int E = 1 - C;
  const u64 bishops = b.pieces[C][BISHOP];
  if (!bishops) return 0;
  int total = 0;
  if (endgame != NO_ENDGAME) {
    const u64 pawns = b.pieces[WHITE][PAWN] | b.pieces[BLACK][PAWN];
    if ((pawns & FILES_ABC) && (pawns & FILES_FGH) && !b.pieces[E][BISHOP]) total += 36;
  }
  total -= trapped_bishops<C>(b, bishops);
  total -= hemmed_in_bishops<C>(b, bishops);
  if (more_than_one(bishops)) total += bishop_pair_value[pawn_struct.centre_type & 3];
  return total;
}

template <int C>
int bishop_terms(const board& b) {
  return minor_piece_terms<C>(b, b.pieces[C][BISHOP]) + bishop_only_terms<C>(b);
}

// The knight and bishop terms of a side.
template <int C>
int minor_terms(const board& b) {
  return minor_piece_terms<C>(b, b.pieces[C][KNIGHT] | b.pieces[C][BISHOP]) + knight_outposts<C>(b) +
         bishop_only_terms<C>(b);
}

template <int C>
int queen_terms(const board& b) {
  constexpr int E = 1 - C;
  const u64 queens = b.pieces[C][QUEEN];
  if (!queens) return 0;
  constexpr u64 seventh = rank_mask(C == WHITE ? 1 : 6);
  int total = 0;
  if ((queens & seventh) && (b.pieces[C][ROOK] & seventh)) total += 50;
  if (std::popcount(b.pieces[C][PAWN]) > 4) {
    const u64 enemy_king = b.pieces[E][KING];
    if (enemy_king & FILES_GH) total -= 30 * std::popcount(queens & FILES_AB);
    if (enemy_king & FILES_AB) total -= 30 * std::popcount(queens & FILES_GH);
  }
  return total;
}

template <int C>
int rook_terms(const board& b) {
  constexpr int E = 1 - C;
  const u64 rooks = b.pieces[C][ROOK];
  if (!rooks) return 0;
  const u64 open = pawn_struct.open_files;
  const int open_count = std::popcount(open) / 8;
  constexpr u64 seventh = rank_mask(C == WHITE ? 1 : 6);
  constexpr u64 enemy_eighth = rank_mask(C == WHITE ? 0 : 7);
  const u64 own_pawns = b.pieces[C][PAWN], opp_pawns = b.pieces[E][PAWN];
  int total = 0;

  u64 on_open = rooks & open;
  while (on_open) total += rook_open_file[open_count][col_of(pop_first(on_open))];
  // Half-open files are never open ones.
  total += 10 * std::popcount(rooks & pawn_struct.half_open_files[C]);
  if (open_count > 0) {
    // The reach along its rank for its own side, whoever is to move.
    u64 closed = rooks & ~open;
    while (closed)
      if (!(rank_attacks(b, pop_first(closed)) & ~b.all_pieces[C] & open)) total -= 16;
  }

  // Only with the enemy king on its last row or enemy pawns still on their second.
  const u64 seventh_matters = (b.pieces[E][KING] & enemy_eighth) | (opp_pawns & seventh);
  total += rooks_on_seventh_value[std::popcount(seventh_matters ? rooks & seventh : 0)];

  // Behind a lone passed pawn: "behind" is towards the pawn owner's own rank.
  u64 by_passed = rooks & (pawn_struct.passed_files[C] | pawn_struct.passed_files[E]);
  while (by_passed) {
    const int s = pop_first(by_passed);
    const int r = row_of(s);
    const u64 file = file_mask(col_of(s));
    const u64 own_on_file = own_pawns & file, opp_on_file = opp_pawns & file;
    if ((pawn_struct.passed_files[C] & file) && std::has_single_bit(own_on_file)) {
      const int pawn_row = row_of(std::countr_zero(own_on_file));
      if (C == WHITE ? pawn_row < r : r < pawn_row) total += 24;
    }
    if ((pawn_struct.passed_files[E] & file) && std::has_single_bit(opp_on_file)) {
      const int pawn_row = row_of(std::countr_zero(opp_on_file));
      if (C == WHITE ? r < pawn_row : pawn_row < r) total += 5;
    }
  }

  u64 by_backward = rooks & pawn_struct.backward_files[E] & pawn_struct.half_open_files[C];
  while (by_backward) {
    // The enemy's most advanced pawn of the file, and the rook in front of it.
    const int s = pop_first(by_backward);
    const u64 opp_on_file = opp_pawns & file_mask(col_of(s));
    const int lead = C == WHITE ? 63 - std::countl_zero(opp_on_file) : std::countr_zero(opp_on_file);
    if (C == WHITE ? row_of(lead) < row_of(s) : row_of(lead) > row_of(s)) total += 15;
  }
  return total;
}

// ---------------------------------------------------------------- endgame terms

// A bare king (no pieces, no pawns) that cannot catch one of the enemy's
// passed pawns before it promotes.
bool pawn_runs_away(const board& b, int defender) {
  const int runner = 1 - defender;
  if (b.material_pieces[defender] != 10000 || b.pieces[defender][PAWN]) return false;
  const int k = king_square_or_none(b, defender);
  if (k < 0) return false;
  u64 walk = b.pieces[runner][PAWN] & pawn_struct.passed_files[runner];
  while (walk) {
    const int s = pop_first(walk);
    const int queening = runner == WHITE ? col_of(s) : 56 + col_of(s);
    if (dist_to_square[k][queening] > dist_to_square[s][queening]) return true;
  }
  return false;
}

// A side with at most a king and one minor piece, two pawns at most and no
// passed pawn cannot win; the other side drives its king to the edge.
bool can_be_driven(const board& b, int colour) {
  return b.material_pieces[colour] <= 10300 && b.material_pawns[colour] <= 200 &&
         pawn_struct.passed_files[colour] == 0;
}

// Against a single enemy bishop, pawns on the squares that bishop can never
// reach are safe from it.
int pawns_off_bishop_colour(const board& b, int colour) {
  const u64 bishops = b.pieces[1 - colour][BISHOP];
  if (std::popcount(bishops) != 1) return 0;
  const u64 other_colour = (bishops & white_squares) ? black_squares : white_squares;
  return 2 * std::popcount(b.pieces[colour][PAWN] & other_colour);
}

// Castled, still able to castle, or neither; by the castling state's three bits.
constexpr std::array<int, 8> make_castling_values() {
  std::array<int, 8> t{};
  for (int state = 0; state < 8; state++)
    t[state] = (state & CASTLED) ? 50 : (state & (SHORT_CASTLING_OK | LONG_CASTLING_OK)) ? 10 : -50;
  return t;
}
constexpr std::array<int, 8> castling_values = make_castling_values();

int castling_term(int castling) { return castling_values[castling & 7]; }

// Trade-down: the side ahead in pieces likes exchanging pieces, not pawns.
void trade_down(const board& b, int& w, int& bl) {
  const int wp = b.material_pieces[WHITE], bp = b.material_pieces[BLACK];
  if (wp > bp) {
    if (bp < presearch_pieceval[BLACK]) w += (presearch_pieceval[BLACK] - bp) / 10;
    if (b.material_pawns[WHITE] < presearch_pawnval[WHITE]) bl += 1;
  } else if (bp > wp) {
    if (wp < presearch_pieceval[WHITE]) bl += (presearch_pieceval[WHITE] - wp) / 10;
    if (b.material_pawns[BLACK] < presearch_pawnval[BLACK]) w += 1;
  }
}

}  // namespace

constexpr piece_square_table piece_square_value = narrow_tables(piece_square_tables);

int piece_square_total(const board& b, int colour) {
  int total = 0;
  for (int kind = KNIGHT; kind <= QUEEN; kind++)
    total += posval_sum(piece_square_tables[kind], b.pieces[colour][kind]);
  return total;
}

// Drives the defending king to the edge and into a corner, brings the
// attacking king close and keeps it off the edge.
int mating_drive(int defender, int attacker) {
  if (defender < 0 || attacker < 0 || defender > 63 || attacker > 63) return 0;
  return -10 * dist_to_side[defender] - dist_to_corn[defender] - 2 * manhattan(attacker, defender) +
         dist_to_side[attacker];
}

void eval_endgame(const board& b, int& w, int& bl) {
  const int wk = king_square_or_none(b, WHITE), bk = king_square_or_none(b, BLACK);
  if (endgame == KRK_ENDGAME || endgame == KQK_ENDGAME) {
    // The side with the rook or queen drives; the lone king may still have
    // pawns, and once the pieces are even (the rook taken) nobody drives.
    if (b.material_pieces[WHITE] > b.material_pieces[BLACK]) w += mating_drive(bk, wk);
    else if (b.material_pieces[BLACK] > b.material_pieces[WHITE]) bl += mating_drive(wk, bk);
    return;
  }
  if (endgame != OTHER_ENDGAME) return;
  if (pawn_runs_away(b, WHITE)) w -= 600;
  if (pawn_runs_away(b, BLACK)) bl -= 600;
  if (can_be_driven(b, BLACK)) w += mating_drive(bk, wk);
  if (can_be_driven(b, WHITE)) bl += mating_drive(wk, bk);
  w += pawns_off_bishop_colour(b, WHITE);
  bl += pawns_off_bishop_colour(b, BLACK);
}

// ---------------------------------------------------------------- pawn hash

namespace {

// The table's entry for the position's pawns, or nullptr on a miss; counted
// as a probe either way.
const pawn_entry* find_pawn_entry(const board& b) {
  pawn_probes++;
  if (pawn_table.size() == static_cast<std::size_t>(PAWN_TABLE_SIZE)) {
    const pawn_entry& e = pawn_table[b.zobrist_pawn_key & (PAWN_TABLE_SIZE - 1)];
    // An entry never written holds key 0, which is also the key of a
    // position without pawns: only a written entry can match.
    if (e.written && e.key == b.zobrist_pawn_key) {
      pawn_hits++;
      return &e;
    }
  }
  pawn_misses++;
  return nullptr;
}

}  // namespace

int probe_pawn_hash(const board& b, pawn_entry& dest) {
  const pawn_entry* e = find_pawn_entry(b);
  if (e == nullptr) return 2000000;
  dest = *e;
  return 0;
}

void record_pawn_hash(const board& b, pawn_entry& rec) {
  rec.key = b.zobrist_pawn_key;
  rec.written = 1;
  if (pawn_table.size() != static_cast<std::size_t>(PAWN_TABLE_SIZE)) return;  // table not allocated
  pawn_table[b.zobrist_pawn_key & (PAWN_TABLE_SIZE - 1)] = rec;
}

// pawn_struct keeps the record of the last pawns evaluated, as the table
// holds it. A record depends on the pawns alone, so when the table's entry
// is for the same pawns (most moves leave them where they were) it is
// already in place and is not copied again.
void eval_pawns(const board& b, int& white_total, int& black_total) {
  const pawn_entry* e = find_pawn_entry(b);
  if (e == nullptr) {
    compute_pawn_structure(b, pawn_struct);
    record_pawn_hash(b, pawn_struct);
  } else if (!(pawn_struct.written && pawn_struct.key == e->key)) {
    pawn_struct = *e;
  }
  white_total += pawn_struct.score[WHITE] - blockaded_passed_penalty(b, WHITE);
  black_total += pawn_struct.score[BLACK] - blockaded_passed_penalty(b, BLACK);
}

void eval_knights(const board& b, int& white_total, int& black_total) {
  white_total += knight_terms<WHITE>(b) + square_values<WHITE>(b, KNIGHT);
  black_total += knight_terms<BLACK>(b) + square_values<BLACK>(b, KNIGHT);
}

void eval_bishops(const board& b, int& white_total, int& black_total) {
  white_total += bishop_terms<WHITE>(b) + square_values<WHITE>(b, BISHOP);
  black_total += bishop_terms<BLACK>(b) + square_values<BLACK>(b, BISHOP);
}

void eval_queens(const board& b, int& white_total, int& black_total) {
  white_total += queen_terms<WHITE>(b) + square_values<WHITE>(b, QUEEN);
  black_total += queen_terms<BLACK>(b) + square_values<BLACK>(b, QUEEN);
}

void eval_rooks(const board& b, int& white_total, int& black_total) {
  white_total += rook_terms<WHITE>(b) + square_values<WHITE>(b, ROOK);
  black_total += rook_terms<BLACK>(b) + square_values<BLACK>(b, ROOK);
}

void eval_kings(const board& b, int& white_total, int& black_total) {
  const int wk = king_square_or_none(b, WHITE), bk = king_square_or_none(b, BLACK);
  if (wk < 0 || bk < 0) return;
  if (endgame == NO_ENDGAME) {
    white_total += b.material_pieces[BLACK] > 11899 ? king_reach_early[wk] : king_reach_late[wk];
    black_total += b.material_pieces[WHITE] > 11899 ? king_reach_early[bk] : king_reach_late[bk];
    white_total += castling_term(b.castling[WHITE]);
    black_total += castling_term(b.castling[BLACK]);
    return;
  }
  const u64 pawns = b.pieces[WHITE][PAWN] | b.pieces[BLACK][PAWN];
  const bool queen_side = (pawns & abcd_col) != 0, king_side = (pawns & efgh_col) != 0;
  if (queen_side && king_side) {
    white_total += w_king_reach_endgame_normal[wk];
    black_total += b_king_reach_endgame_normal[bk];
  } else if (queen_side) {
    white_total += w_king_reach_endgame_qside[wk];
    black_total += b_king_reach_endgame_qside[bk];
  } else if (king_side) {
    white_total += w_king_reach_endgame_kside[wk];
    black_total += b_king_reach_endgame_kside[bk];
  }
}

// The knight, bishop, queen and rook terms of a side; the square values are
// kept summed by make and unmake.
template <int C>
int piece_terms(const board& b) {
  return b.piece_square[C] + minor_terms<C>(b) + queen_terms<C>(b) + rook_terms<C>(b);
}

// Every term is inlined here, in the one evaluation the search calls (the
// term functions above, with the square values, stay for the tests): the
// calls cost more than the terms.
[[gnu::flatten]] int eval(const board& b) {
  int w = b.material_pieces[WHITE] + b.material_pawns[WHITE];
  int bl = b.material_pieces[BLACK] + b.material_pawns[BLACK];
  trade_down(b, w, bl);
  w += b.capture_bonus[WHITE];
  bl += b.capture_bonus[BLACK];
  eval_pawns(b, w, bl);
  eval_kings(b, w, bl);
  if (endgame != NO_ENDGAME) eval_endgame(b, w, bl);
  // The piece terms are summed per side and only their difference is kept.
  w += piece_terms<WHITE>(b) - piece_terms<BLACK>(b);
  const int value = b.color_at_move == WHITE ? w - bl : bl - w;
  // Zero is kept for real draws; an even position counts one for White.
  if (value == draw_score()) return b.color_at_move == WHITE ? 1 : -1;
  return value;
}
