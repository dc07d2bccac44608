// The full-width alpha-beta search, the quiescence search and perft.
#pragma once

#include "defs.h"

inline int maxval(int a, int b) { return a > b ? a : b; }
inline int minval(int a, int b) { return a < b ? a : b; }

int alphabeta(board& b, int alpha, int beta, int depth, int null_ok, int ply, int extend,
              int white_checks, int black_checks, int pv_node);
int quiescence(board& b, int alpha, int beta, int ply, int depth);
int material_gain(const board& b, const move& m);
int perft(board& b, int alpha, int beta, int depth, int ply);
int compare_boards(const board& copy, const board& b);

// Allocates (or frees) the killer entries for remaining depths 0..max_depth, zero-filled.
void allocate_killers(int max_depth);
void free_killers();
