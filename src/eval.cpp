#include "eval.h"

#include "defs.h"

int endgame = 0;
int presearch_pieceval[2];
int presearch_pawnval[2];
pawn_entry pawn_struct;

int eval(const board& b) { return 0; }  // not yet built
void eval_kings(const board& b, int& white_total, int& black_total) {}  // not yet built
void eval_pawns(const board& b, int& white_total, int& black_total) {}  // not yet built
void eval_knights(const board& b, int& white_total, int& black_total) {}  // not yet built
void eval_bishops(const board& b, int& white_total, int& black_total) {}  // not yet built
void eval_queens(const board& b, int& white_total, int& black_total) {}  // not yet built
void eval_rooks(const board& b, int& white_total, int& black_total) {}  // not yet built
int probe_pawn_hash(const board& b, pawn_entry& dest) { return 0; }  // not yet built
void record_pawn_hash(const board& b, pawn_entry& rec) {}  // not yet built
