// The move tree counted per root move: each legal root move is made, the
// tree below it counted by perft, and the move taken back.
#include "perft_divide.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alfabeta.h"
#include "genmoves.h"
#include "makemove.h"
#include "misc.h"
#include "search.h"

namespace {

bool side_to_move_can_take_king(const board& b) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int set_count = 0;
  return generate_moves(b, sets.data(), set_count) != 0;
}

// The leaves below one made root move; an illegal one has none.
std::int64_t leaves_below(board& b, move& m, int depth, bool& legal) {
  const std::int64_t before = visited_nodes;
  makemove_new(b, m, depth);
  const int value = perft(b, -INFINITY_VALUE, INFINITY_VALUE, depth - 1, 1);
  unmakemove_new(b, m, depth);
  legal = value != KING_TAKEN_VALUE && value != -KING_TAKEN_VALUE;
  return visited_nodes - before;
}

}  // namespace

std::vector<root_move_count> perft_by_root_move(board& b, int depth, int max_depth) {
  std::vector<root_move_count> counts;
  if (depth < 1 || b.fifty_count <= 0 || side_to_move_can_take_king(b)) return counts;
  std::vector<root_move> list;
  int count = 0;
  preanalysis(b, list, count);
  // The killers are indexed by remaining depth: they must reach the perft depth.
  allocate_killers(maxval(max_depth, depth));
  std::memset(historymovestable, 0, sizeof historymovestable);
  std::vector<int> searched(static_cast<std::size_t>(count), 0);
  visited_nodes = 0;
  for (int i = 0; i < count; i++) {
    const int a = get_next_root_move(b, list.data(), count, searched.data());
    if (a == -1) {
      infolog("BEST == -1");
      std::printf("BEST == -1\n");
      fatal_exit();
    }
    searched[static_cast<std::size_t>(a)] = 1;
    move m = move_of(list[static_cast<std::size_t>(a)]);
    save_undo_state(b, m);
    // The generator hands out queen promotions only; the other three
    // pieces are counted by swapping the promotion bit.
    const bool promotes = (m.type & QUEEN_PROMOTION_MOVE) != 0;
    const std::uint8_t kind = static_cast<std::uint8_t>(m.type & ~PROMOTION_MASK);
    for (int promo : {QUEEN_PROMOTION_MOVE, ROOK_PROMOTION_MOVE, BISHOP_PROMOTION_MOVE, KNIGHT_PROMOTION_MOVE}) {
      if (promotes) m.type = static_cast<std::uint8_t>(kind | promo);
      bool legal = false;
      const std::int64_t leaves = leaves_below(b, m, depth, legal);
      if (legal) counts.push_back({m, leaves});
      if (!promotes) break;
    }
  }
  b.capture_bonus = {0, 0};
  free_killers();
  return counts;
}
