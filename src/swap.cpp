#include "swap.h"

#include "defs.h"

u64 get_attacks(const board& b, int sq) { return 0; }  // not yet built
u64 attacks_behind(const board& b, int sq, u64 removed, int dir) { return 0; }  // not yet built
int checking_move(const board& b, const move& m) { return 0; }  // not yet built
int swap(const board& b, int sq, int value, int& from_square, int& piece) { return 0; }  // not yet built
int swap_avoid(const board& b, int sq, int value, int& from_square, int& piece, u64 avoid) { return 0; }  // not yet built
bool king_attacked(const board& b, int c) { return false; }  // not yet built
