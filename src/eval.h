// The static evaluation: material, king placement, endgame rules, pawn
// structure with its hash table, and the piece terms.
#pragma once

#include "defs.h"

int eval(const board& b);
void eval_kings(const board& b, int& white_total, int& black_total);
void eval_pawns(const board& b, int& white_total, int& black_total);
void eval_knights(const board& b, int& white_total, int& black_total);
void eval_bishops(const board& b, int& white_total, int& black_total);
void eval_queens(const board& b, int& white_total, int& black_total);
void eval_rooks(const board& b, int& white_total, int& black_total);
int probe_pawn_hash(const board& b, pawn_entry& dest);
void record_pawn_hash(const board& b, pawn_entry& rec);
