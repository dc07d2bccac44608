// Times the plain move-tree walker (generator, move kinds, make, the "can
// the mover's king be taken" test, unmake) on the initial position and on
// Kiwipete, and prints leaf positions per second. It also counts heap
// allocations during the walks, which must stay at zero.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bitboards.h"
#include "genmoves.h"
#include "hash.h"
#include "makemove.h"
#include "parse.h"
#include "swap.h"

#include "../tests/count_allocations.h"
#include "../tests/move_walk.h"
#include "../tests/positions.h"

namespace {

std::int64_t walk(board& b, int depth) {
  walk_moves moves;
  const int count = pseudo_legal_moves(b, moves);
  const int mover = b.color_at_move;
  std::int64_t leaves = 0;
  for (int i = 0; i < count; i++) {
    move m = moves[static_cast<std::size_t>(i)];
    save_undo_state(b, m);
    makemove_new(b, m, depth);
    if (!king_attacked(b, mover)) leaves += depth == 1 ? 1 : walk(b, depth - 1);
    unmakemove_new(b, m, depth);
  }
  return leaves;
}

struct bench_case {
  const char* name;
  const char* fen;
  int depth;
  std::int64_t expected;
};

}  // namespace

int main() {
  set_bitboards();
  init_hashtables();
  const bench_case cases[] = {
      {"initial position", INITIAL_FEN, 5, 4865609},
      {"kiwipete", KIWIPETE, 4, 4085603},
  };
  int status = 0;
  for (const bench_case& c : cases) {
    board b{};
    set_fen_board(b, c.fen);
    const std::int64_t before = allocations;
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t leaves = walk(b, c.depth);
    const auto stop = std::chrono::steady_clock::now();
    const std::int64_t allocated = allocations - before;
    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::printf("%-17s depth %d: %lld leaves in %.3f s, %.1f million leaves/s, %lld allocations\n", c.name,
                c.depth, static_cast<long long>(leaves), seconds, static_cast<double>(leaves) / seconds / 1e6,
                static_cast<long long>(allocated));
    if (leaves != c.expected || allocated != 0) {
      std::printf("  expected %lld leaves and no allocation\n", static_cast<long long>(c.expected));
      status = 1;
    }
  }
  return status;
}
