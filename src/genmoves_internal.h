// What the move generator and the move pickers share: small square and
// side helpers, the writers that fill in a move with its kind, and the
// choice of the best entry of a target list. All inline: they sit on the
// search's hot path.
#pragma once

#include <bit>
#include <cstdint>

#include "bitboards.h"
#include "defs.h"

// The kind of a move in b, from genmoves.cpp (and genmoves.h, which this
// header does not include, so that the module and its internals include
// each other in no circle).
int get_movetype(const board& b, const move& m);

namespace movegen {

// Bit of a square that may come from a stale record; 0 when off the board.
inline u64 bit_of(int s) { return (s >= 0 && s < 64) ? square[s] : 0; }
inline int lowest_square(u64 b) { return std::countr_zero(b); }  // b not empty
inline int first_square(u64 b) { return b ? std::countr_zero(b) : -1; }

inline int opponent(const board& b) { return 1 - b.color_at_move; }
inline u64 own_pieces(const board& b) { return b.all_pieces[b.color_at_move]; }
inline u64 enemy_pieces(const board& b) { return b.all_pieces[opponent(b)]; }
inline bool enemy_on(const board& b, int s) { return (enemy_pieces(b) & square[s]) != 0; }

inline void write_move(const board& b, move& m, int from, int to, int piece) {
  m.from_square = static_cast<std::int8_t>(from);
  m.to_square = static_cast<std::int8_t>(to);
  m.piece = static_cast<std::int8_t>(piece);
  m.type = static_cast<std::uint8_t>(get_movetype(b, m));
}

// The kinds of pawn and king moves onto a square without an enemy piece.
inline int quiet_pawnmove_movetype(const board& b, int from_square, int to_square) {
  const int promotion = (pawn_lastrow[b.color_at_move] & square[to_square]) ? QUEEN_PROMOTION_MOVE : 0;
  // A diagonal step onto an empty square can only be en passant; the
  // en-passant square is not consulted.
  if (attack.pawn[b.color_at_move][from_square] & square[to_square])
    return promotion | CAPTURE_MOVE | PASSANT_MOVE;
  return promotion | NORMAL_MOVE;
}

inline int quiet_kingmove_movetype(const board& b, int to_square) {
  // A king "taking" its own rook is castling (the Chess960 encoding), and
  // so, by definition and whatever the rights say, is a king on its
  // orthodox home square that moves two files.
  if (b.all_pieces[b.color_at_move] & square[to_square]) return CASTLING_MOVE;
  if (b.color_at_move == WHITE && (b.pieces[WHITE][KING] & square[E1]) && (to_square == G1 || to_square == C1))
    return CASTLING_MOVE;
  if (b.color_at_move == BLACK && (b.pieces[BLACK][KING] & square[E8]) && (to_square == G8 || to_square == C8))
    return CASTLING_MOVE;
  return NORMAL_MOVE;
}

// The kind of a move onto a square without an enemy piece: only a pawn or a
// king can make anything but a normal move there.
inline void write_quiet_move(const board& b, move& m, int from, int to, int piece) {
  m.from_square = static_cast<std::int8_t>(from);
  m.to_square = static_cast<std::int8_t>(to);
  m.piece = static_cast<std::int8_t>(piece);
  int type = NORMAL_MOVE;
  if (piece == PAWN) type = quiet_pawnmove_movetype(b, from, to);
  else if (piece == KING) type = quiet_kingmove_movetype(b, to);
  m.type = static_cast<std::uint8_t>(type);
}

// Among entries with a mover, the highest value; scanning from the last
// entry, only a strictly higher value replaces. -1 when none is left.
inline int best_target(const target_entry* targets, int target_count) {
  int best = -1;
  for (int i = target_count - 1; i >= 0; --i)
    if (targets[i].from && (best < 0 || targets[i].value > targets[best].value)) best = i;
  return best;
}

inline void write_target_move(const board& b, const target_entry& t, move& m) {
  write_move(b, m, lowest_square(t.from), lowest_square(t.to), t.piece);
}

}  // namespace movegen
