// Perft speed: the perft driver (hash, killer and history ordering, make,
// unmake and the board check after every move) on the initial position to
// depth 5 and on Kiwipete to depth 4. Prints leaves and leaves per second;
// the leaf counts double as a check that nothing changed the move tree.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "bitboards.h"
#include "defs.h"
#include "hash.h"
#include "parse.h"

#include "../tests/positions.h"

namespace {

struct perft_run {
  const char* name;
  const char* fen;
  int depth;
  std::int64_t expected;
};

constexpr perft_run RUNS[] = {
    {"initial", INITIAL_FEN, 5, 4865609},
    {"kiwipete", KIWIPETE, 4, 4085603},
};

}  // namespace

int main() {
  set_bitboards();
  init_hashtables();
  int failures = 0;
  for (const perft_run& r : RUNS) {
    board b{};
    set_fen_board(b, r.fen);
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t leaves = run_perft(b, r.depth, MAX_DEPTH_DEFAULT);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bench_perft %-8s depth %d: %" PRId64 " leaves in %.3f s, %.0f leaves/s%s\n", r.name, r.depth, leaves,
                seconds, seconds > 0 ? static_cast<double>(leaves) / seconds : 0.0,
                leaves == r.expected ? "" : "  WRONG COUNT");
    if (leaves != r.expected) failures++;
  }
  free_hashtables();
  return failures == 0 ? 0 : 1;
}
