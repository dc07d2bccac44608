// Random numbers: the seed, 64-bit keys and uniform small choices.
#pragma once

#include "defs.h"

void init_random_seed();
u64 rand64();
int get_random_number(int n);  // 0..n inclusive
