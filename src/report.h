// The search's reports: its progress (thinking lines) and its own account
// of itself (statistics, times, failed windows), handed to the reporter the
// protocol loop installed. The search and the clock never ask which
// protocol is running; each protocol formats its own lines.
#pragma once

#include <cstdint>

#include "defs.h"

// One report of the search's progress, made after each finished iteration
// and whenever the best root move changes within one.
struct search_progress {
  int depth;
  int score;
  move best;  // the move the engine would play
  bool iteration_done;
  const root_move* moves;  // the scored root list, for the console's line
  int move_count;
  // The line the search found from the root, best first (none: the
  // reporter reads it from the tables).
  const move* line = nullptr;
  int line_length = 0;
  // 0 when one line is searched; else this line's rank among the several
  // best the search reports (MultiPV), 1 the best.
  int multipv = 0;
};

// What a protocol does with the reports; a null function prints nothing.
struct search_reporter {
  void (*progress)(const board& b, const search_progress& p);  // a thinking line
  void (*account)(const char* text);  // whole lines of the search's own account
  // The root move the main thread begins to search, its number in the
  // order of the pass (from 1), once the search has run a while.
  void (*root_move)(const board& b, const move& m, int number) = nullptr;
  // A search of several lines stopped by a line of input shows its last
  // whole set again (UCI: the interface keeps the lines it read last). Off
  // where that line may have changed the position the lines belong to
  // (an xboard analysis sent a move).
  bool set_again_after_input = false;
  // The engine's own word about the search that the user should see,
  // whole lines (fewer threads than asked for, a fault of the search): each
  // protocol writes it in its own form (as it is at the console, comment
  // lines to xboard, "info string" lines in UCI).
  void (*notice)(const char* text) = nullptr;
  // The thinking lines are shown (xboard's post). Off, the search still
  // makes its lines whole for a reporter with a progress function, since
  // the interface may ask for them again during the search.
  bool post = true;
};

// A search this old (in ms) or older says which root move it searches.
inline constexpr int ROOT_MOVE_REPORT_AFTER_MS = 1000;

// Prints nothing at all: bench, and any search whose lines nobody reads.
inline constexpr search_reporter SILENT_REPORTER{nullptr, nullptr};

// The reporter every report goes to from now on (the silent one until a
// protocol loop installs its own), and the one installed.
void install_search_reporter(const search_reporter& r);
const search_reporter& installed_search_reporter();

void report_search_progress(const board& b, const search_progress& p);
void report_root_move(const board& b, const move& m, int number);
// How many progress reports have been made since start-up: a count that has
// not moved means no line was shown in between.
std::uint64_t search_progress_reports();
// Formats the lines only when the reporter prints an account.
[[gnu::format(printf, 1, 2)]] void report_search_account(const char* format, ...);
// Formats the lines only when the reporter prints notices.
[[gnu::format(printf, 1, 2)]] void report_search_notice(const char* format, ...);
