// Positions as FEN: the reader that sets up a board and the writer, for
// every module that needs a position as text (the command loop, sample
// positions of the endgame tables, start positions). Defined with the rest
// of the position set-up in parse_position.cpp.
#pragma once

#include <string>

#include "defs.h"

// False, with the record as it was, for a FEN that cannot be used.
// Castling rights are read as X-FEN (KQkq: the outermost rook on that wing;
// a file letter for another one) and as Shredder-FEN (HAha: the rooks'
// files), whatever the game; a right whose king or rook is not there is
// dropped, with a line in "log.info".
bool set_fen_board(board& b, const char* fen);
// The position as FEN. Castling as X-FEN: KQkq where the right's rook is the
// outermost one on its wing (all orthodox rights), its file letter where it
// is not (an inner rook of Chess960), so that set_fen_board reads it back
// into the same position.
std::string fen_of_board(const board& b);
