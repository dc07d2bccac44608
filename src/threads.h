// The search on several cores: the helper threads that search the same root
// beside the main thread (lazy SMP), each with its own position, line,
// killers, history and pawn table, all sharing the hash tables. The helpers
// are a pool: created when the thread count is set, they wait between
// searches.
#pragma once

#include <array>
#include <vector>

#include "alfabeta.h"
#include "defs.h"

// Makes the pool hold the helpers of a search on `threads` threads (the
// main one included, 1 to MAX_SEARCH_THREADS): helpers are started or ended
// only when the count changes. A helper the system cannot start is left out;
// returns the threads a search will have.
int prepare_search_threads(int threads);

// What a helper runs in its search: the iterative deepening over its own
// copy of the root and its moves, to max_depth. index counts the helpers
// from 1; threads is the search's thread count, the main one included.
using helper_search = void (*)(board& root, std::vector<root_move>& moves, int max_depth, int index, int threads);

// Lets the pool's helpers (threads - 1 of them, fewer if not all could be
// started) search the root the main thread is about to search (its root
// moves and depth limit) with `body`. They print nothing and never stop the
// clock; the search ends when the main thread ends it, or when a helper has
// finished the search's last iteration. The first search short of the
// threads asked for says so through the reporter's notice (an "info
// string" in UCI, a comment in xboard).
void start_helper_searches(const board& root, const root_move* moves, int count, int max_depth, int threads,
                           helper_search body);

// Stops the helpers of the running search (each within a few nodes of the
// stop), waits until all of them wait again and adds their counters (nodes,
// probes, cut-offs...) to the main thread's, so that the search's counts are
// those of every thread. Nothing happens when no helper runs.
void end_helper_searches();

// The depth the main thread is searching, counted with the helpers' so that
// the helpers spread over the depths.
void main_thread_searches_depth(int depth);
// A helper about to search `depth`: false when half the search's threads
// are searching it already (the last depth excepted: a helper may be the
// first to finish it), and the helper goes a ply deeper. True counts it
// there until helper_leaves_depth.
bool helper_takes_depth(int depth, int max_depth, int threads);
void helper_leaves_depth(int depth);

// An iteration a helper finished: its depth, value, best move and line.
struct helper_iteration {
  int depth;  // 0: none
  int value;
  move best;
  int line_length;
  std::array<move, MAX_LINE_PLY> line;
};

// A helper finished an iteration: when none deeper is known, it is the
// search's deepest, and the main thread hears of its depth.
void publish_helper_iteration(int depth, int value, const move& best, const move* line, int line_length);

// After end_helper_searches: whether a helper finished an iteration deeper
// than `depth`, and the deepest one (the first to finish it) if so.
bool deeper_helper_iteration(int depth, helper_iteration& found);
