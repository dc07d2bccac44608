// The lines the search shows: a line walked along the transposition and
// refutation tables to its horizon, the legal move a table holds for a
// position, and the line a report shows, made whole and completed once
// before it is reported. Below the search: it reads the tables and never
// searches the game's own tree.
#pragma once

#include <cstdint>

#include "defs.h"

// Longest line a thinking line shows.
inline constexpr int MAX_PV_LENGTH = 128;

// The legal move of b from one square to another (a promotion becomes a
// queen, as the tables store squares only); false when there is none.
bool find_legal_move(board& b, int from, int to, move& found);

// The legal move the transposition or refutation table holds for b, if
// there is one (a promotion becomes a queen: the tables keep squares only).
// The tables are read, not written.
bool table_move(board& b, move& m);

// The plies a line from b reaches `depth` plies deep: one more for each
// check on it above that horizon, as the search extends a check.
// given: the search's own line (kept as far as its moves are legal in turn,
// whatever its length), continued by the moves the tables hold for the
// positions after it up to that horizon, and only as far as they return to
// no position of the line. Returns its length. Reads the tables without
// touching them and leaves b as it was.
int whole_line(const board& b, const move* given, int given_length, int depth, move* line, int max_length);

// whole_line from the single move first (when legal).
int principal_variation(const board& b, const move& first, int depth, move* line, int max_length);

// The line a report shows for a line the search found `depth` plies deep
// with the value score: whole_line, then, where it still ends short of its
// horizon, completed by a small search within node_budget nodes
// (line_completion.h), and never ending in a mate of the side the score
// favours (a line that would is cut back to the search's own moves, and
// then before the mating move). Returns its length.
int shown_line(const board& b, const move* given, int given_length, int depth, int score, move* line,
               int max_length, std::int64_t node_budget);
