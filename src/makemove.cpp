#include "makemove.h"

#include "defs.h"

void add_piece(board& b, int colour, int kind, int sq) {}  // not yet built
void remove_piece(board& b, int colour, int kind, int sq) {}  // not yet built
void makemove_new(board& b, move& m, int depth) {}  // not yet built
void unmakemove_new(board& b, move& m, int depth) {}  // not yet built
void make_nullmove_new(board& b) {}  // not yet built
void unmake_nullmove_new(board& b, int old_passant) {}  // not yet built
