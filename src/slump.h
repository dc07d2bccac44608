// Random numbers: the seed, uniform small choices, and a fixed 64-bit
// sequence for what must be the same on every run.
#pragma once

#include "defs.h"

// Seeds the generator from the calendar time and returns the seed, for the
// caller to log; -1 (and the generator left as it was) without a clock.
int init_random_seed();
int get_random_number(int n);  // 0..n inclusive

// The next number of a fixed sequence that depends on nothing but state
// (SplitMix64): the same start gives the same numbers on every run.
u64 next_fixed_number(u64& state);
