// Attacks on a square, x-ray attacks, checking moves and the static
// exchange evaluation of captures.
#pragma once

#include "defs.h"

u64 get_attacks(const board& b, int sq);
// Every square that a piece of colour c attacks (or defends) in b.
u64 attacked_squares(const board& b, int c);
u64 attacks_behind(const board& b, int sq, u64 removed, int dir);
int checking_move(const board& b, const move& m);
int swap(const board& b, int sq, int value, int& from_square, int& piece);
int swap_avoid(const board& b, int sq, int value, int& from_square, int& piece, u64 avoid);

// Does a piece of colour `attacker` attack square sq?
bool square_attacked_by(const board& b, int sq, int attacker);
// Is the king of colour c attacked by a piece of the other colour?
bool king_attacked(const board& b, int c);
