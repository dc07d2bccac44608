// Opening books in Polyglot's ".bin" format, the one books interfaces and
// engines share: the position's key, the book file a user names and its
// check, the position's moves found by binary search over the file (never
// read whole), and the engine's choice of book move, which also decides
// between such a book and the shipped "openings.bok".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "defs.h"

inline constexpr int POLYGLOT_RANDOM_COUNT = 781;
inline constexpr int POLYGLOT_CASTLE_OFFSET = 768;
inline constexpr int POLYGLOT_PASSANT_OFFSET = 772;
inline constexpr int POLYGLOT_TURN_OFFSET = 780;
extern const std::array<u64, POLYGLOT_RANDOM_COUNT> POLYGLOT_RANDOMS;

// The size of one book entry: key (8 bytes), move (2), weight (2), learn
// (4), each stored highest byte first; the entries are sorted by key.
inline constexpr int POLYGLOT_ENTRY_SIZE = 16;

// What the named book file turned out to be when it was set.
enum polyglot_book_state : int {
  POLYGLOT_NO_FILE_NAMED,  // BookFile empty: the shipped book
  POLYGLOT_BOOK_READY,
  POLYGLOT_BOOK_MISSING,  // cannot be opened
  POLYGLOT_BOOK_EMPTY,
  POLYGLOT_BOOK_BAD_SIZE,  // not a whole number of entries
  POLYGLOT_BOOK_NOISE,  // entries out of order or moves no board has
};

// A move of the book for a position, legal there, with its weight.
struct polyglot_book_move {
  move m;
  int weight;
};

// The book key of the position: pieces, castling rights, an en-passant
// file only where a pawn of the side to move stands beside the pawn that
// just went two squares, and White to move.
u64 polyglot_key(const board& b);

// Names the book file (empty or "<empty>": none, the shipped book is used)
// and checks it; the answer is the word said about it (empty for none),
// already written to "log.info" and, under UCI, as an info string.
std::string set_polyglot_book_file(const std::string& path);
const std::string& polyglot_book_file();
polyglot_book_state polyglot_book_status();

// Whether a Polyglot book can be asked for this position at all. Keys
// cannot tell apart castling rights of rooks that are not the outermost on
// their wing (Chess960), so such positions get no book move; every other
// position, orthodox or Chess960, is served.
bool polyglot_serves_position(const board& b);

// The legal book moves of b in the book's order, each with its weight; empty
// when the book has none, cannot be read, or does not serve the position.
std::vector<polyglot_book_move> polyglot_moves(const board& b);

// A book move for b: chosen at random with each move's chance its weight,
// or the heaviest (the first of equals) when heaviest is set. Moves of
// weight 0 are never played. False when the book has none for b.
bool choose_polyglot_move(const board& b, bool heaviest, move& m);

// The engine's book move for its turn (the caller has seen OwnBook on):
// from the named Polyglot book when one is set (any position, also one set
// up by FEN, the heaviest move when asked; a named book that cannot be used
// gives no move, the search plays), else from the shipped book for games
// from the initial position while in_book holds (cleared once it has no
// move). in_book 0 means no book at all.
bool engine_book_move(const board& b, bool from_initial_position, bool heaviest, int& in_book, move& m);

// The reply the engine expects after a book move of its own, from the same
// book: a Polyglot book's heaviest move for the position after it, or the
// one most lines of the shipped book give. False when the book has none.
bool expected_book_reply(const board& after, bool from_initial_position, move& reply);
