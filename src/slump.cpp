#include "slump.h"

#include "defs.h"

void init_random_seed() {}  // not yet built
u64 rand64() { return 0; }  // not yet built
int get_random_number(int n) { return 0; }  // not yet built
