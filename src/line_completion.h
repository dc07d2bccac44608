// Lines made whole to the horizon. Where the search ended a node of its
// principal variation by a stored value, it searched no line below that
// node; a small search of its own finds the best line for the plies left.
#pragma once

#include <algorithm>
#include <cstdint>

#include "defs.h"

// Most plies a completion adds; more would never finish within its nodes.
inline constexpr int MAX_COMPLETED_PLIES = 24;

// The nodes a completion may search: a thirty-second of those the search
// has searched (so that completing its lines costs it little), within fixed
// bounds (so that a short search's lines are still completed, and a long
// search's report still comes at once).
inline constexpr std::int64_t MIN_COMPLETION_NODES = 8000;
inline constexpr std::int64_t MAX_COMPLETION_NODES = 500000;
inline std::int64_t completion_budget(std::int64_t search_nodes) {
  return std::clamp(search_nodes / 32, MIN_COMPLETION_NODES, MAX_COMPLETION_NODES);
}

// line[0, length) is a line of legal moves from root that the search
// reached `depth` plies deep (a check on it extending it a ply, as in the
// search). When it ends short of that and not in a mate, a stalemate, a
// draw by the fifty-move rule or by material, or a repetition as the search
// counts it (a third occurrence, or a return to a position the game went
// through before root), the best line of a search of the
// plies left is appended. That search deepens a ply at a time; when it runs
// out of nodes it keeps its deepest finished line, and the next one goes on
// from that line's end with half the nodes left, all of them together
// within node_budget nodes. They read the tables for their move order only
// and write nothing that any other search reads (the pawn table is a cache
// of exact values); the repetitions are counted in the calling thread's
// line record (misc.h), which a completion begins afresh. Returns the
// line's new length, at most max_length.
int complete_line(const board& root, move* line, int length, int depth, int max_length, std::int64_t node_budget);
