// Speed of the staged search picker: walks the move trees of a fixed list of
// positions through get_next_move, make and unmake (no hash tables, no
// evaluation) and prints the leaf count and nodes per second of each. The
// counts double as a signature: they change only if generation does.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitboards.h"
#include "defs.h"
#include "genmoves.h"
#include "hash.h"
#include "makemove.h"
#include "parse.h"
#include "swap.h"

#include "../tests/move_walk.h"
#include "../tests/positions.h"

namespace {

struct bench_position {
  const char* name;
  const char* fen;
  int depth;
};

constexpr bench_position POSITIONS[] = {
    {"initial", INITIAL_FEN, 5},
    {"castling and pins", KIWIPETE, 4},
    {"rook endgame", POSITION_3, 5},
    {"promotions", POSITION_4, 4},
};

std::int64_t nodes = 0;
killer_entry no_killer{};
const move no_move{};

// Leaves below the position, under-promotions included; every node visited
// is counted in `nodes`.
std::int64_t walk(board& b, int depth) {
  ++nodes;
  if (depth == 0) return 1;
  const int in_check = king_attacked(b, b.color_at_move) ? 1 : 0;
  picker_state ps;
  clear_picker(ps);
  std::int64_t leaves = 0;
  move m{};
  while (get_next_move(b, ps, 0, no_move, no_move, no_killer, m, in_check)) {
    std::array<std::uint8_t, 4> kinds;
    const int kind_count = promotion_kinds(m.type, kinds);
    for (int kind = 0; kind < kind_count; ++kind) {
      m.type = kinds[static_cast<std::size_t>(kind)];
      save_undo_state(b, m);
      const int mover = b.color_at_move;
      makemove_new(b, m, depth);
      if (!king_attacked(b, mover)) leaves += walk(b, depth - 1);
      unmakemove_new(b, m, depth);
    }
  }
  return leaves;
}

}  // namespace

int main() {
  set_bitboards();
  init_hashtables();
  std::memset(historymovestable, 0, sizeof historymovestable);
  std::int64_t total_nodes = 0;
  double total_seconds = 0;
  std::printf("%-18s %5s %12s %12s %10s\n", "position", "depth", "leaves", "nodes", "nodes/s");
  for (const bench_position& p : POSITIONS) {
    board b{};
    set_fen_board(b, p.fen);
    nodes = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t leaves = walk(b, p.depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-18s %5d %12lld %12lld %10.0f\n", p.name, p.depth, static_cast<long long>(leaves),
                static_cast<long long>(nodes), nodes / seconds);
    total_nodes += nodes;
    total_seconds += seconds;
  }
  std::printf("%-18s %5s %12s %12lld %10.0f\n", "total", "", "", static_cast<long long>(total_nodes),
              total_nodes / total_seconds);
  return 0;
}
