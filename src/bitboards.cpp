#include "bitboards.h"

#include "defs.h"

u64 square[64];
int bits_in_16bits[65536];
int first_bit_in_16bits[65536];
int last_bit_in_16bits[65536];
int square2col[64];
int square2row[64];
u64 col_bitboard[8];
int rotate0to90[64], rotate90to0[64];
int rotate0toNE[64], rotateNEto0[64];
int rotate0toNW[64], rotateNWto0[64];
int dist_to_side[64];
int dist_to_corn[64];
int dist_to_square[64][64];
int direction[64][64];
u64 ray[64][19];
u64 horiz_vert_cross[64];
u64 nw_ne_cross[64];
u64 rook_starting_square[2];
u64 adj_cols_not_self[8];
int ones[9];
int pieceval[8];
u64 pawn_start[2], pawn_2nd_row[2], pawn_lastrow[2], pawn_passantrow[2];
int diagNE_length[64], diagNE_start[64], diagNW_length[64], diagNW_start[64];
attack_tables attack;
u64 possible_pawn_attack[2][64];
u64 passed_pawn[2][64];
u64 white_squares, black_squares;
int pawn_forward[2][64];
u64 ab_col, abc_col, abcd_col, efgh_col, fgh_col, gh_col;
u64 pawn_duo[64];
u64 d3d4d5d6, e3e4e5e6;
int promotion_piece[256];

int bitcount(u64 b) { return 0; }  // not yet built
int get_first_bitpos(u64 b) { return 0; }  // not yet built
int get_last_bitpos(u64 b) { return 0; }  // not yet built
void set_bitboards() {}  // not yet built
