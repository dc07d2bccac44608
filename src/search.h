// Searching a position from the root: the root list made before the
// search (preanalysis) and the move chosen from it after (postanalysis).
#pragma once

#include <vector>

#include "defs.h"

void preanalysis(board& b, std::vector<root_move>& list, int& count);
void postanalysis(board& b, std::vector<root_move>& list, int count, move& chosen, int depth);
double nroot(int n, int a);
// The move of a root list entry.
move move_of(const root_move& r);
