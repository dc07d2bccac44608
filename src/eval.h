// The static evaluation: material, king placement, endgame rules, pawn
// structure with its hash table, and the piece terms.
#pragma once

#include <array>
#include <cstdint>

#include "defs.h"

// The square value of a knight, bishop, rook or queen on a square, kept
// summed per side in the position record; 0 for pawns and kings, whose
// square values depend on more than the square.
using piece_square_table = std::array<std::array<std::int8_t, 64>, 6>;
extern const piece_square_table piece_square_value;
// The sum of piece_square_value over the side's pieces, as a set-up needs it.
int piece_square_total(const board& b, int colour);

int eval(const board& b);
void eval_kings(const board& b, int& white_total, int& black_total);
void eval_pawns(const board& b, int& white_total, int& black_total);
void eval_knights(const board& b, int& white_total, int& black_total);
void eval_bishops(const board& b, int& white_total, int& black_total);
void eval_queens(const board& b, int& white_total, int& black_total);
void eval_rooks(const board& b, int& white_total, int& black_total);
int probe_pawn_hash(const board& b, pawn_entry& dest);
void record_pawn_hash(const board& b, pawn_entry& rec);

// The endgame terms selected by `endgame` (step after the piece terms of
// eval); they read pawn_struct, so eval_pawns must have run first.
void eval_endgame(const board& b, int& white_total, int& black_total);
// What the attacking side gains for driving the defending king (on square
// defender) to a corner with its own king (on square attacker).
int mating_drive(int defender, int attacker);
