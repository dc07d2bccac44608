// The move tree counted per root move ("divide"): what UCI's "go perft"
// prints, and the first thing to compare when a perft count differs from
// another engine's.
#pragma once

#include <cstdint>
#include <vector>

#include "defs.h"

struct root_move_count {
  move root;  // squares, piece and type, as the move generator gives it
  std::int64_t leaves;
};

// The leaves below each legal root move at depth (1 or more), counted as
// run_perft counts them (a position whose fifty-move count is spent is not
// expanded), in the generator's order; their sum is the perft count, which
// run_perft prints. Empty where there is no tree: no legal move, a spent
// fifty-move count, a side to move that could take the king, or a depth
// below 1. Prints nothing (but for a root list that runs dry before its
// count, a fault that ends the program); the position is as it was.
std::vector<root_move_count> perft_by_root_move(board& b, int depth, int max_depth);
