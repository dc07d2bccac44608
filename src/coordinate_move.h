// Reading a move in coordinate notation ("e2e4", "e7e8q", the king onto
// its own rook for a Chess960 castling), for every module that reads moves
// as text (the command loop, the opening books). Defined with the other
// move readers in parse_moves.cpp.
#pragma once

#include "defs.h"

// The move the text names in b: 1 with m filled, 0 when the text is no
// coordinate move (a pawn onto the last rank without a promotion letter
// it knows is refused with an error line). Legality is not checked: a
// from-square without a piece of the side to move gives piece EMPTY.
int str2move(const char* text, const board& b, move& m);
