// Random numbers: seeding the standard generator from the calendar time,
// small uniform choices for what is meant to vary (the book move, the
// tie-break between equal root moves), and a fixed 64-bit sequence for the
// Zobrist keys.
#include "slump.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "defs.h"

int init_random_seed() {
  std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) {
    std::perror("Could not get system time.");
    return -1;
  }
  std::srand(static_cast<unsigned>(now));
  return static_cast<int>(now);
}

// r / 2^31 lies in [0, 1), so the product truncates to 0..n.
int get_random_number(int n) {
  double r = static_cast<double>(std::rand());
  return static_cast<int>(r * (1.0 / 2147483648.0) * (static_cast<double>(n) + 1.0));
}

u64 next_fixed_number(u64& state) {
  state += 0x9e3779b97f4a7c15;
  u64 z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}
