// The full-width alpha-beta search, the quiescence search and perft.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "defs.h"

inline int maxval(int a, int b) { return a > b ? a : b; }
inline int minval(int a, int b) { return a < b ? a : b; }

int alphabeta(board& b, int alpha, int beta, int depth, int null_ok, int ply, int extend,
              int white_checks, int black_checks, int pv_node);
int quiescence(board& b, int alpha, int beta, int ply, int depth);
int material_gain(const board& b, const move& m);
int perft(board& b, int alpha, int beta, int depth, int ply);
int compare_boards(const board& copy, const board& b);

// Whether the clock or the node limit ends the search now. The nodes ask it
// at their clock checks, where they also hear the input; the tie-break after
// the search asks it before each of its searches.
bool search_limit_reached();

// The line the search found from each ply of the current path: the usual
// triangular record, written only at principal-variation nodes when a move
// raises alpha (that move, then the child's line). searched_line(ply)
// holds the moves from ply onwards; a line ends at the horizon (the
// quiescence search records none), at a mate, at a draw by the rules, or
// where a stored value ended the node. Lines past MAX_LINE_PLY are cut there.
inline constexpr int MAX_LINE_PLY = 128;
struct searched_line {
  int length;
  std::array<move, MAX_LINE_PLY> moves;
};
// Each search thread has its own.
extern thread_local constinit std::array<searched_line, MAX_LINE_PLY + 1> searched_lines;
// The line of a root move just searched: the move, then the line the search
// recorded below it, at most max_length moves in all. Returns its length.
int line_below_root(const move& root, move* line, int max_length);

// Set by the main thread as it ends a search: every helper search thread
// stops at its next clock check (within NODES_TO_SEARCH_BETWEEN_TIME_CHECKS nodes).
extern std::atomic<bool> helper_searches_end;
// Set by the main thread while it works outside the search (completing a
// line on the node clock): every helper waits at its next look at the stop.
extern std::atomic<bool> helpers_paused;
// On the node clock the helpers keep pace with the main thread: helper_pace
// is the number of helpers (0: not paced), main_thread_nodes the main
// thread's nodes at its last clock check (waited on by a helper ahead).
extern std::atomic<int> helper_pace;
extern std::atomic<std::int64_t> main_thread_nodes;
// The nodes the helper threads have searched in this search, added as
// they pass their clock checks.
extern std::atomic<std::int64_t> helper_nodes;
// The deepest iteration a helper has finished in this search (0: none),
// and the depth the search ends at: once a helper has finished that depth,
// the main thread ends its own search at its next clock check, and the
// helper's iteration is the search's result.
extern std::atomic<int> helper_finished_depth;
extern int search_depth_limit;
// A helper thread begins a search: its counters (which outlive a search in
// a thread of the pool) start from 0, and it is not stopped.
void begin_helper_counts();

// Allocates (or frees) the killer entries for remaining depths 0..max_depth, zero-filled.
void allocate_killers(int max_depth);
void free_killers();
