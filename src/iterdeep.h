// The root of the search: iterative deepening with aspiration windows.
#pragma once

#include "defs.h"

int iterative_deepening_aspiration_search(board& b, root_move* list, int count, int max_depth);
int next_state(int value, int& alpha, int& beta, int& alpha0, int& beta0, int& state, int& n);
