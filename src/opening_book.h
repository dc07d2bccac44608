// The engine's own opening book (the book lines it ships with), read by
// the command loop and, where no Polyglot book is named, by the Polyglot
// book's chooser. Defined in parse_book.cpp.
#pragma once

#include <vector>

#include "defs.h"

// A book move of the game that led to b, drawn by the weight of the book
// lines that give it: 1 with m filled; 0, with in_book cleared, when the
// book has none there or cannot be read.
int bookmove(int& in_book, const board& b, move& m);
// Every book move of the game that led to b, once for each book line that
// gives it (so the count is its weight); false when the book cannot be read.
bool book_candidates(const board& b, std::vector<move>& candidates);
// The book move of the game that led to b that most book lines give (the
// first of them on a tie): the reply the engine expects after a book move of
// its own. False when the book has none there.
bool most_played_book_move(const board& b, move& m);
