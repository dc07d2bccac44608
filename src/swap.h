// Attacks on a square, x-ray attacks, checking moves and the static
// exchange evaluation of captures.
#pragma once

#include <bit>

#include "defs.h"

u64 get_attacks(const board& b, int sq);
// Every square that a piece of colour c attacks (or defends) in b.
u64 attacked_squares(const board& b, int c);
u64 attacks_behind(const board& b, int sq, u64 removed, int dir);
int checking_move(const board& b, const move& m);
int swap(const board& b, int sq, int value, int& from_square, int& piece);
int swap_avoid(const board& b, int sq, int value, int& from_square, int& piece, u64 avoid);

// Whether a rook, bishop or queen of colour `attacker` attacks square sq.
bool slider_attacks_square(const board& b, int sq, int attacker);

// Does a piece of colour `attacker` attack square sq? The king test asks at
// every node, and most answers need no slider lookup: the leapers and the
// lines are tested here, the lookups out of line.
inline bool square_attacked_by(const board& b, int sq, int attacker) {
  const auto& enemy = b.pieces[attacker];
  if ((attack.knight[sq] & enemy[KNIGHT]) | (attack.pawn[1 - attacker][sq] & enemy[PAWN]) |
      (attack.king[sq] & enemy[KING]))
    return true;
  if ((((enemy[ROOK] | enemy[QUEEN]) & horiz_vert_cross[sq]) | ((enemy[BISHOP] | enemy[QUEEN]) & nw_ne_cross[sq])) == 0)
    return false;
  return slider_attacks_square(b, sq, attacker);
}

// Is the king of colour c attacked by a piece of the other colour?
inline bool king_attacked(const board& b, int c) {
  const u64 king = b.pieces[c][KING];
  if (king == 0) return false;
  return square_attacked_by(b, std::countr_zero(king), 1 - c);
}
