// Pieces for walking move trees from the generator alone, shared by the
// tests and the benchmarks: the four promotions a generated queen promotion
// stands for, every pseudo-legal move of a position in a fixed-size array,
// and the "is the mover's king safe after the move" test.
#pragma once

#include <array>
#include <cstdint>

#include "defs.h"
#include "genmoves.h"
#include "makemove.h"
#include "swap.h"

// Each of at most eight pawns promotes onto three squares at most, and each
// such promotion adds three under-promotions to the generated moves.
inline constexpr int MAX_WALK_MOVES = MAX_LISTED_MOVES + 8 * 3 * 3;
using walk_moves = std::array<move, MAX_WALK_MOVES>;

// The kinds a generated move is made with, queen first: the generator gives
// only queen promotions, and each of them stands for all four.
inline int promotion_kinds(std::uint8_t type, std::array<std::uint8_t, 4>& kinds) {
  if (!(type & QUEEN_PROMOTION_MOVE)) {
    kinds[0] = type;
    return 1;
  }
  const int base = type & ~PROMOTION_MASK;
  kinds[0] = static_cast<std::uint8_t>(base | QUEEN_PROMOTION_MOVE);
  kinds[1] = static_cast<std::uint8_t>(base | ROOK_PROMOTION_MOVE);
  kinds[2] = static_cast<std::uint8_t>(base | BISHOP_PROMOTION_MOVE);
  kinds[3] = static_cast<std::uint8_t>(base | KNIGHT_PROMOTION_MOVE);
  return 4;
}

// Every pseudo-legal move of the position in generation order, each queen
// promotion followed by its under-promotions; -1 when the side to move could
// take the enemy king (the last move was illegal).
inline int pseudo_legal_moves(const board& b, walk_moves& moves) {
  move_set sets[MAX_MOVE_SETS];
  int set_count = 0;
  if (generate_moves(b, sets, set_count) == -1) return -1;
  listed_moves generated;
  const int generated_count = expand_move_sets(b, sets, set_count, generated);
  int n = 0;
  for (int i = 0; i < generated_count; i++) {
    move m = generated[static_cast<std::size_t>(i)];
    std::array<std::uint8_t, 4> kinds;
    const int kind_count = promotion_kinds(m.type, kinds);
    for (int k = 0; k < kind_count && n < MAX_WALK_MOVES; k++) {
      m.type = kinds[static_cast<std::size_t>(k)];
      moves[static_cast<std::size_t>(n++)] = m;
    }
  }
  return n;
}

// Makes m, tells whether the mover's king is safe afterwards, and takes the
// move back (depth only feeds the capture bonus, which unmake restores).
inline bool leaves_mover_safe(board& b, move m, int depth) {
  save_undo_state(b, m);
  const int mover = b.color_at_move;
  makemove_new(b, m, depth);
  const bool safe = !king_attacked(b, mover);
  unmakemove_new(b, m, depth);
  return safe;
}
