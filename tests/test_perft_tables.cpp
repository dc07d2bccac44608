// Perft settles the table work of its leaves after their parent has tried
// all its moves. What it leaves behind must be what a walk that settles
// every node at once leaves: the same transposition and refutation tables,
// history counters, killers and hash statistics. The walk below is that
// plain node-by-node perft, written out in full.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "alfabeta.h"
#include "genmoves.h"
#include "makemove.h"
#include "swap.h"
#include "test_support.h"

namespace {

// Stands in for infinity. A mate is scored ply - LEAF_WINDOW, at ply 3 for example -999997, so it
// still lies above -LEAF_WINDOW.
constexpr int LEAF_WINDOW = 1000000;

// Full copies of the global tables and counters, since the second walk clears and refills the same
// globals.
struct table_state {
  std::vector<transp_entry> transp;
  std::vector<ref_entry> ref;
  std::vector<int> history;
  std::vector<killer_entry> killer_list;
  std::int64_t leaves, counted_probes, score_hits, move_hits, bound_hits, probe_misses, cuts, first_cuts;
};


bool same_transp(const transp_entry& x, const transp_entry& y) {
  const transp_fields a = unpack_transp(x), b = unpack_transp(y);
  return a.key == b.key && a.value == b.value && a.depth == b.depth && a.open_count == b.open_count &&
         a.flags == b.flags && a.from_square == b.from_square && a.to_square == b.to_square;
}

// The sequence is compared as well, so both walks must store under the same one.
bool same_ref(const ref_entry& x, const ref_entry& y) {
  const ref_fields a = unpack_ref(x), b = unpack_ref(y);
  return a.key == b.key && a.value == b.value && a.depth == b.depth && a.sequence == b.sequence &&
         a.flags == b.flags && a.from_square == b.from_square && a.to_square == b.to_square;
}

table_state snapshot() {
  table_state s;
  s.transp = transp_table;
  s.ref = ref_table;
  // The three-dimensional table is flattened to 2 * 64 * 64 = 8192 counters, by side, from square
  // and to square.
  s.history.assign(&historymovestable[0][0][0], &historymovestable[0][0][0] + 2 * 64 * 64);
  s.killer_list.assign(killers.begin(), killers.end());
  s.leaves = visited_nodes;
  s.counted_probes = probes;
  s.score_hits = sc_hits;
  s.move_hits = m_hits;
  s.bound_hits = b_hits;
  s.probe_misses = misses;
  s.cuts = cutoffs;
  s.first_cuts = cutoffs_first;
  return s;
}

void expect_same_state(const table_state& a, const table_state& b) {
  EXPECT_EQ(a.leaves, b.leaves);
  EXPECT_EQ(a.counted_probes, b.counted_probes);
  EXPECT_EQ(a.score_hits, b.score_hits);
  EXPECT_EQ(a.move_hits, b.move_hits);
  EXPECT_EQ(a.bound_hits, b.bound_hits);
  EXPECT_EQ(a.probe_misses, b.probe_misses);
  EXPECT_EQ(a.cuts, b.cuts);
  EXPECT_EQ(a.first_cuts, b.first_cuts);
  EXPECT_EQ(a.history, b.history);
  // An assertion, because the loop below indexes both lists by the first one's size.
  ASSERT_EQ(a.killer_list.size(), b.killer_list.size());
  for (std::size_t i = 0; i < a.killer_list.size(); ++i) {
    EXPECT_EQ(a.killer_list[i].from, b.killer_list[i].from) << "killer " << i;
    EXPECT_EQ(a.killer_list[i].to, b.killer_list[i].to) << "killer " << i;
    EXPECT_EQ(a.killer_list[i].value, b.killer_list[i].value) << "killer " << i;
  }
  // Differing slots are only counted, so a mismatch gives one failure per table instead of one per
  // slot.
  std::size_t transp_differences = 0, ref_differences = 0;
  for (std::size_t i = 0; i < a.transp.size(); ++i) transp_differences += !same_transp(a.transp[i], b.transp[i]);
  for (std::size_t i = 0; i < a.ref.size(); ++i) ref_differences += !same_ref(a.ref[i], b.ref[i]);
  EXPECT_EQ(transp_differences, 0u);
  EXPECT_EQ(ref_differences, 0u);
}

// One probe raises at most one counter, the first that fits: a value hit that also moved the
// window counts as a value hit alone.
void count_outcome(int result, bool window_changed) {
  if (result == FOUND_VALUE)
    ++sc_hits;
  else if (result & (FOUND_TRANSP_MOVE | FOUND_REF_MOVE))
    ++m_hits;
  else if (window_changed)
    ++b_hits;
  else if (result == 0)
    ++misses;
}

// A leaf scores 0, so the bound tells where 0 lies against the window: (-10, 0) gives a lower
// bound, (-10, 10) an exact value, (5, 10) an upper bound.
int bound_of_leaf(int alpha, int beta) {
  if (beta <= 0) return LOWER_BOUND;
  return alpha < 0 ? EXACT_VALUE : UPPER_BOUND;
}

// The perft node, every node settling its own table slot as it is visited.
int node_by_node(board& b, int alpha, int beta, int depth, int ply) {
  int best = -LEAF_WINDOW;
  int null_ok = 1;
  const int side = b.color_at_move;
  move transp_move{}, ref_move{};
  int value = 0;
  const int alpha_before = alpha, beta_before = beta;
  ++probes;
  const int probe_result = probe_hash(depth, b, transp_move, ref_move, alpha, beta, best, ply, value, null_ok);
  count_outcome(probe_result, alpha != alpha_before || beta != beta_before);
  // A value found in the table spares only the store. The walk goes on below, because returning
  // here would lose the leaves of this subtree.
  bool stored = probe_result == FOUND_VALUE;
  const move no_move{};
  // The move that led here left its own king attacked. This is tested before the fifty-move count
  // and the leaf count, so an illegal move is neither a draw nor a leaf.
  if (king_attacked(b, 1 - side)) {
    if (!stored) close_transposition(depth, b, no_move, 0, EXACT_VALUE, ply, KING_TAKEN_VALUE);
    return KING_TAKEN_VALUE;
  }
  if (b.fifty_count <= 0) {
    if (!stored) close_transposition(depth, b, no_move, 0, EXACT_VALUE, ply, draw_score());
    return draw_score();
  }
  if (depth == 0) {
    ++visited_nodes;
    if (!stored) close_transposition(depth, b, no_move, 0, bound_of_leaf(alpha, beta), ply, 0);
    return 0;
  }
  const int in_check = king_attacked(b, side) ? 1 : 0;
  move m{};
  save_undo_state(b, m);
  // The slot is shared through the reference: a node in check at depth 3 uses slot 2, as do its
  // children at depth 2 that are not in check, so they can change it between two picks.
  killer_entry& killer = killers[static_cast<std::size_t>(std::clamp(depth - in_check, 0, int(killers.size()) - 1))];
  picker_state ps;
  clear_picker(ps);
  int tried = 0, legal = 0, bound = UPPER_BOUND, best_move_value = -LEAF_WINDOW;
  bool cut = false;
  move best_move{};
  while (get_next_move(b, ps, probe_result, ref_move, transp_move, killer, m, in_check)) {
    // A queen promotion stands for four moves. The later rounds clear the promotion bits and set
    // the next one up, leaving the other type bits alone.
    const int kinds = (m.type & QUEEN_PROMOTION_MOVE) ? 4 : 1;
    for (int k = 0; k < kinds; ++k) {
      if (k > 0) m.type = static_cast<std::uint8_t>((m.type & ~PROMOTION_MASK) | (QUEEN_PROMOTION_MOVE << k));
      if (ply <= 4) move2history(b, m, 0);
      makemove_new(b, m, depth);
      // After a cut the loop still tries the remaining moves, to count their leaves, so children
      // may get a window with alpha at or above beta.
      const int v = -node_by_node(b, -beta, -alpha, depth - 1, ply + 1);
      unmakemove_new(b, m, depth);
      // Counted before the legality test, so an illegal move tried first keeps a later cut out of
      // cutoffs_first.
      ++tried;
      if (v == KING_TAKEN_VALUE || v == -KING_TAKEN_VALUE) continue;
      ++legal;
      if (v > alpha) bound = EXACT_VALUE;
      // Kept apart from best, which went to the probe and may not start at -LEAF_WINDOW; the move
      // stored must be the best of those tried here.
      if (v > best_move_value) {
        best_move_value = v;
        best_move = m;
      }
      best = std::max(best, v);
      alpha = std::max(alpha, best);
      // Only the first cut settles the tables; cut and stored keep later moves from doing it
      // again.
      if (best >= beta && !cut) {
        int& h = historymovestable[side][m.from_square][m.to_square];
        // Depth 3 adds 8. The shift is capped at 30 and the sum stops at INT_MAX, so the counter
        // cannot overflow.
        const int increment = 1 << std::min(depth, 30);
        h = h > INT_MAX - increment ? INT_MAX : h + increment;
        ++cutoffs;
        if (tried == 1) ++cutoffs_first;
        killer.from = square[m.from_square];
        killer.to = square[m.to_square];
        killer.value = best;
        record_refutation(depth, b, m, LOWER_BOUND, ply, best);
        if (!stored) close_transposition(depth, b, m, 1, LOWER_BOUND, ply, best);
        cut = true;
        stored = true;
      }
    }
  }
  // No legal move: mate if in check, otherwise a draw. Adding ply makes a nearer mate the worse
  // score.
  if (legal == 0) {
    const int v = in_check ? ply - LEAF_WINDOW : draw_score();
    if (!stored) close_transposition(depth, b, no_move, 0, EXACT_VALUE, ply, v);
    return v;
  }
  if (!stored) close_transposition(depth, b, best_move, best_move_value > -LEAF_WINDOW ? 1 : 0, bound, ply, best);
  return best;
}

// Each walk needs this first, or it would meet entries and counts left by the other. The game
// history restarts from the position given, before any line is played.
void start_afresh(const board& b) {
  empty_hashtables();
  std::memset(historymovestable, 0, sizeof historymovestable);
  allocate_killers(MAX_DEPTH_DEFAULT);
  visited_nodes = probes = sc_hits = m_hits = b_hits = misses = cutoffs = cutoffs_first = 0;
  reset_history_for(b);
}

// Both walks from the same start; a game line already played (moves in
// coordinates) lets repetitions arise inside the walk.
void expect_same_walks(const char* fen, int depth, const std::vector<const char*>& line = {}) {
  board b = board_from_fen(fen);
  const board start = b;
  board walked = b;
  auto play_line = [&line](board& position) {
    for (const char* text : line) {
      move m{};
      m.from_square = static_cast<std::int8_t>(sq(text));
      m.to_square = static_cast<std::int8_t>(sq(text + 2));
      m.piece = position.piece_at[m.from_square];
      // The type is worked out from the position before the move, so it has to come ahead of
      // makemove_new.
      m.type = static_cast<std::uint8_t>(get_movetype(position, m));
      save_undo_state(position, m);
      move2history(position, m, 0);
      makemove_new(position, m, 0);
    }
  };
  start_afresh(start);
  play_line(b);
  const int value = perft(b, -LEAF_WINDOW, LEAF_WINDOW, depth, 1);
  // Must be taken before the next start_afresh wipes the tables.
  const table_state deferred = snapshot();

  start_afresh(start);
  play_line(walked);
  const int reference = node_by_node(walked, -LEAF_WINDOW, LEAF_WINDOW, depth, 1);
  const table_state at_once = snapshot();

  EXPECT_EQ(value, reference);
  EXPECT_TRUE(b == walked);
  expect_same_state(deferred, at_once);
  free_killers();
}

TEST(PerftTables, LeavesSettledLaterLeaveTheTablesAsANodeByNodeWalk) {
  struct walk_case {
    const char* name;
    const char* fen;
    int depth;
  };
  // In the last case the clock stands at 97, so three quiet moves spend the count and the nodes at
  // depth 0 return the draw score without being counted as leaves.
  const std::vector<walk_case> cases = {
      {"initial", INITIAL_FEN, 4},
      {"castling and pins", KIWIPETE, 3},
      {"en passant along a rank", POSITION_3, 4},
      {"promotions and checks", POSITION_4, 3},
      {"under-promotions on both sides", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3},
      {"spent fifty-move count below", "4k3/8/8/8/8/8/8/R3K3 w - - 97 80", 3},
  };
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_walks(c.fen, c.depth);
  }
}

// Knight moves to and fro on the game line: three plies below the root
// (ply 4) leaves meet their third occurrence, which the game history
// answers; one ply deeper the open positions on the path answer it.
TEST(PerftTables, RepetitionsOnTheGameLineAreAnsweredAsTheyWereMet) {
  // Leaves White's knight home and Black's on f6 with Black to move; f6g8 then brings the starting
  // position for the third time, after plies 0, 4 and 8.
  const std::vector<const char*> seven_plies = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"};
  expect_same_walks(INITIAL_FEN, 3, seven_plies);
  expect_same_walks(INITIAL_FEN, 4, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"});
}

}  // namespace
