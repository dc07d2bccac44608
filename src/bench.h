// The bench: a fixed set of positions, each searched to one fixed depth from
// empty tables. Its total node count is the engine's signature (it changes
// only when what the search does changes) and its nodes per second measure
// the engine's speed. Reached as "tulvaren bench [depth] [file|-] [threads]"
// and as the console command "bench", which the command loop hands over to main.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int BENCH_DEFAULT_DEPTH = 10;

struct bench_totals {
  int positions;
  std::int64_t nodes;
  std::int64_t milliseconds;
};

// The words after "bench": an optional depth (1 to 40) and then an optional
// file of FEN positions, one a line (blank lines and lines beginning with
// '#' are skipped; a line longer than any position is skipped with a word,
// and one without an end within MAX_FILE_LINE characters ends the reading of
// the file; "-" for the fixed positions), then an optional number of search
// threads (1 to MAX_SEARCH_THREADS, default 1; the setting for other searches
// is kept). Prints a line per position and the totals; on a bad
// argument it says why and searches nothing (returns false).
bool run_bench(const std::string& arguments, bench_totals& totals);
