// The variant played, orthodox chess or Chess960 (Fischer Random), and
// castling as each protocol writes it (UCI: king takes own rook in
// Chess960; xboard and the console: O-O and O-O-O), read in every form an
// interface or a person may use.
#pragma once

#include <string>

#include "defs.h"

// Whether the game is one of Chess960: castling is written as Chess960
// writes it and the opening book (orthodox games only) is not used. The
// position rules are the same either way (an orthodox array is one of
// the 960).
bool chess960_game();
void set_chess960_game(bool on);

// The move in UCI's long algebraic form: castling as king takes own rook
// ("e1h1", "b1a1") in a Chess960 game; otherwise as the king's two squares
// ("e1g1") where king and rook stand as in orthodox chess, and as the king
// taking its rook where they do not (no other text can say which castling).
std::string uci_move_text(const board& b, const move& m);
// The move in xboard's and the console's notation: in a Chess960 game
// castling is "O-O" or "O-O-O", every other move coordinates as in UCI.
std::string xboard_move_text(const move& m);

// The legal castling that the text names in b: "O-O" or "O-O-O" (a
// check sign after it allowed), the king taking its own rook,
// or the king's own two squares where it moves two files or more (where
// it moves one, the text is an ordinary king move). False, with m
// untouched, for any other text.
bool read_castling_text(const std::string& text, const board& b, move& m);
// Whether the text is "O-O" or "O-O-O" (or the like), legal here or not.
bool is_castling_sign(const std::string& text);
