#include "iterdeep.h"

#include "defs.h"

int total_moves = 0;
int at_move = 0;
int nbr_researches_at_curr_level = 0;

int iterative_deepening_aspiration_search(board& b, root_move* list, int count, int max_depth) { return 0; }  // not yet built
int next_state(int value, int& alpha, int& beta, int& alpha0, int& beta0, int& state, int& n) { return 0; }  // not yet built
