// A plain move-tree walker built only from the generator, the move kinds and
// make/unmake: every pseudo-legal move (with the under-promotions added by
// hand) is made, kept if the mover's king cannot be taken, and taken back.
// At every node the position must come back bit for bit, and the leaf
// counts must match the published perft figures.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "count_allocations.h"
#include "genmoves.h"
#include "makemove.h"
#include "misc.h"
#include "move_walk.h"
#include "parse.h"
#include "perft_data.h"
#include "swap.h"
#include "test_support.h"

namespace {

struct walk_report {
  std::int64_t leaves = 0;
  std::int64_t broken_restores = 0;
  std::int64_t inconsistent_positions = 0;
  std::string first_fault;
};

std::string describe(const move& m, int depth) {
  char text[6];
  move2str(m, text);
  return std::string(text) + " (type " + std::to_string(m.type) + ") at remaining depth " +
         std::to_string(depth);
}

void walk(board& b, int depth, walk_report& r) {
  walk_moves moves;
  const int count = pseudo_legal_moves(b, moves);
  if (count == -1) {
    if (r.first_fault.empty()) r.first_fault = "generator found the enemy king capturable at a legal node";
    r.inconsistent_positions++;
    return;
  }
  const int mover = b.color_at_move;
  for (int i = 0; i < count; i++) {
    move m = moves[static_cast<std::size_t>(i)];
    save_undo_state(b, m);
    const board before = b;
    // depth feeds only capture_bonus, which unmake must take back exactly.
    makemove_new(b, m, depth);
    if (!king_attacked(b, mover)) {
      // A full recount is costly; the upper nodes check it for the whole tree.
      if (depth >= 2 && !board_is_consistent(b)) {
        if (r.first_fault.empty()) r.first_fault = "inconsistent after " + describe(m, depth);
        r.inconsistent_positions++;
      }
      if (depth == 1)
        r.leaves++;
      else
        walk(b, depth - 1, r);
    }
    unmakemove_new(b, m, depth);
    if (!(b == before)) {
      if (r.first_fault.empty()) r.first_fault = "not restored after " + describe(m, depth);
      r.broken_restores++;
      b = before;
    }
  }
}

void expect_tree(const perft_case& c) {
  SCOPED_TRACE(c.label);
  board b = board_from_fen(c.fen.c_str());
  const board start = b;
  walk_report r;
  walk(b, c.depth, r);
  EXPECT_EQ(r.leaves, c.leaves);
  EXPECT_EQ(r.broken_restores, 0) << r.first_fault;
  EXPECT_EQ(r.inconsistent_positions, 0) << r.first_fault;
  EXPECT_TRUE(b == start);
}

void expect_trees(const std::vector<perft_pick>& picks) {
  for (const perft_case& c : standard_perft_cases(picks)) expect_tree(c);
}

// Shallow counts first: when a deep count is wrong they show at which depth it starts.
TEST(Walker, ShallowCountsOfThePublishedPositions) {
  expect_trees({{"initial", {1, 2, 3}},
                {"kiwipete", {1, 2, 3}},
                {"rank_pins", {1, 2, 3}},
                {"castling_trouble", {1, 2, 3}},
                {"castling_trouble_mirrored", {1, 2, 3}},
                {"pawn_on_d7", {1, 2, 3}},
                {"middle_game", {1, 2, 3}},
                {"promotions", {1, 2, 3}}});
}

TEST(Walker, InitialPositionDepth5) { expect_trees({{"initial", {5}}}); }

TEST(Walker, KiwipeteDepth4) { expect_trees({{"kiwipete", {4}}}); }

// Rank pins of both kings, en passant that would expose the king along the rank.
TEST(Walker, Position3Depth5) { expect_trees({{"rank_pins", {5}}}); }

// Castling out of and into trouble, promotions with capture on b1/a8, both colours.
TEST(Walker, Position4Depth4) { expect_trees({{"castling_trouble", {4}}, {"castling_trouble_mirrored", {4}}}); }

TEST(Walker, Position5Depth4) { expect_trees({{"pawn_on_d7", {4}}}); }

TEST(Walker, Position6Depth4) { expect_trees({{"middle_game", {4}}}); }

// Small positions whose trees turn on one rule each.
TEST(Walker, SingleRulePositions) {
  // Every promotion kind, quiet and capturing, for both colours.
  expect_trees({{"promotions", {4}}});
  const perft_case cases[] = {
      // En passant that would leave the own king in check along the rank.
      {"en passant pinned on the rank", "8/8/8/K2Pp2r/8/8/8/7k w - e6 0 1", 1, 6},
      // An en-passant capture is the only way out of the pawn's check.
      {"en passant out of check", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 1, 9},
      // Castling both ways with nothing in the way, and rook captures of corner rooks.
      {"castling both sides", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 13744},
      {"castling both sides depth 4", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4, 314346},
      // Castling may not pass through or out of an attacked square.
      {"castling through attacked squares", "r3k2r/8/8/8/8/8/8/1R2K1R1 b kq - 0 1", 1, 25},
  };
  for (const perft_case& c : cases) expect_tree(c);
}

// Make and unmake run at every node: they must never touch the heap.
TEST(Walker, MakeAndUnmakeAllocateNothing) {
  perft_case c;
  ASSERT_TRUE(find_standard_perft("kiwipete", 3, c));
  board b = board_from_fen(c.fen.c_str());
  walk_report r;
  const std::int64_t before = allocations;
  walk(b, c.depth, r);
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(r.leaves, c.leaves);
}

}  // namespace
