// The search on several cores: the helper threads that search the same root
// beside the main thread (lazy SMP), each with its own position, line,
// killers, history and pawn table, all sharing the hash tables.
#pragma once

#include <array>

#include "alfabeta.h"
#include "defs.h"

// Starts threads - 1 helpers on the root the main thread is about to
// search (its root moves and depth limit). The helpers search deeper and
// deeper, every other one a ply ahead of the main thread's depths, and fill
// the tables; they print nothing. A helper that finishes the search's last
// depth ends the search (the main thread stops at its next clock check), and
// a helper's iteration deeper than the main thread's last is the search's
// result (deeper_helper_iteration). A helper
// that cannot be started is left out, and the first search short of the
// threads asked for says so through the reporter's notice (an "info
// string" in UCI, a comment in xboard).
void start_helper_searches(const board& root, const root_move* moves, int count, int max_depth, int threads);

// Stops the helpers of the running search (each within a clock check's nodes
// of the stop), waits for all of them and adds their counters (nodes, probes,
// cut-offs...) to the main thread's, so that the search's counts are those
// of every thread. Nothing happens when no helper runs.
void end_helper_searches();

// The depth the main thread is searching, counted with the helpers' so that
// the helpers spread over the depths: a helper skips a depth that half the
// threads are searching already.
void main_thread_searches_depth(int depth);

// An iteration a helper finished: its depth, value, best move and line.
struct helper_iteration {
  int depth;  // 0: none
  int value;
  move best;
  int line_length;
  std::array<move, MAX_LINE_PLY> line;
};

// After end_helper_searches: whether a helper finished an iteration deeper
// than `depth`, and the deepest one (the first to finish it) if so.
bool deeper_helper_iteration(int depth, helper_iteration& found);
