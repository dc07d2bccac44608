// Lines made whole to the horizon: the walk along a line to the position it
// ends in, the tests of whether it ends there by the rules, and the small
// alpha-beta search (with a capture search at its leaves) of the plies left.
#include "line_completion.h"

#include <algorithm>
#include <array>
#include <vector>

#include "eval.h"
#include "genmoves.h"
#include "hash.h"
#include "makemove.h"
#include "misc.h"
#include "swap.h"

namespace {

// The capture search ends on the static score this far from the position
// completed.
constexpr int MAX_COMPLETION_PLY = 64;

// The order moves are tried in: the move of the line found one ply less
// deep, the move the tables hold, captures and promotions (the most
// valuable victim first, then the least valuable attacker), the rest.
constexpr int PREVIOUS_LINE_ORDER = 1 << 20;
constexpr int TABLE_MOVE_ORDER = 1 << 19;
constexpr int CAPTURE_ORDER = 1 << 10;
constexpr int KILLER_ORDER = CAPTURE_ORDER - 1;

using completed_line = std::array<move, MAX_COMPLETED_PLIES>;

// The positions before the one searched are kept in the thread's line
// record (misc.h: the game's since its last irreversible move, the line's
// from the root on, then the search's path), as a helper search keeps its
// own, and repetitions are counted by its rule.
struct completion_search {
  std::int64_t nodes = 0;
  std::int64_t budget = 0;
  bool out_of_nodes = false;
  // The line found from each ply of the path.
  std::array<completed_line, MAX_COMPLETED_PLIES + 1> lines{};
  std::array<int, MAX_COMPLETED_PLIES + 1> lengths{};
  // The line of the last finished iteration, tried first while the path
  // follows it.
  completed_line previous{};
  int previous_length = 0;
  // The last quiet move that cut a node off at each ply, and for each quiet
  // move (by side and squares) its cut-offs, weighted by the depth left.
  std::array<move, MAX_COMPLETED_PLIES + 1> killers{};
  std::array<std::array<std::array<int, 64>, 64>, 2> cutoffs{};
};

// Moves after this many at a node are late ones, looked at a ply less deep
// first.
constexpr int LATE_MOVE = 3;

// A pass that still holds beta shows a node not worth searching in full:
// at a node searched with a null window, not in check, with pieces left.
constexpr int NULL_MOVE_REDUCTION = 2;
bool may_pass(const board& b, int alpha, int beta, int depth, bool in_check) {
  return beta - alpha == 1 && depth > NULL_MOVE_REDUCTION && !in_check && b.nbr_pieces[b.color_at_move] > 0 &&
         beta < MATE_BOUND && beta > -MATE_BOUND;
}

bool side_to_move_in_check(const board& b) { return king_attacked(b, b.color_at_move); }

// The move just made left its own king attacked.
bool mover_left_king_attacked(const board& b) { return king_attacked(b, 1 - b.color_at_move); }

// Drawn by the fifty-move rule, by material, or by repetition as the
// search counts it (a third occurrence on the line, or a return to a
// position the game went through before the root).
bool drawn_by_rule(const board& b) {
  return b.fifty_count <= 0 || material_draw_in_search(b) || is_line_repetition(b) != 0;
}

bool counts_within_budget(completion_search& s) {
  if (++s.nodes <= s.budget) return true;
  s.out_of_nodes = true;
  return false;
}

// The moves tried first at a node: the line's, the tables', the killer's.
struct first_moves {
  move previous;
  int table_from = -1;
  int table_to = -1;
  move killer;
  const std::array<std::array<int, 64>, 64>* cutoffs = nullptr;
};

int move_order(const board& b, const move& m, const first_moves& f) {
  if (moves_equal(m, f.previous)) return PREVIOUS_LINE_ORDER;
  if (m.from_square == f.table_from && m.to_square == f.table_to) return TABLE_MOVE_ORDER;
  if (!(m.type & CAPTURE_OR_PROMOTION)) {
    if (moves_equal(m, f.killer)) return KILLER_ORDER;
    return std::min((*f.cutoffs)[static_cast<std::size_t>(m.from_square)][static_cast<std::size_t>(m.to_square)],
                  KILLER_ORDER - 1);
  }
  // An en-passant capture's victim is not on the target square.
  const int on_target = b.piece_at[m.to_square];
  const int victim = !(m.type & CAPTURE_MOVE) ? 0 : on_target == EMPTY ? static_cast<int>(PAWN) : on_target;
  const int promoted = (m.type & PROMOTION_MASK) ? QUEEN : 0;
  return CAPTURE_ORDER + 16 * (victim + promoted) - m.piece;
}

// The moves of b, best-looking first; returns their number.
int ordered_moves(const board& b, first_moves f, listed_moves& moves) {
  move_set sets[MAX_MOVE_SETS];
  int set_count = 0;
  if (generate_moves(b, sets, set_count) == -1) return 0;
  const int n = expand_move_sets(b, sets, set_count, moves);
  if (!stored_move(b, f.table_from, f.table_to)) f.table_from = f.table_to = -1;
  std::array<int, MAX_LISTED_MOVES> order;
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = move_order(b, moves[static_cast<std::size_t>(i)], f);
  // Insertion sort: the lists are short and mostly in order already.
  for (int i = 1; i < n; ++i) {
    const move m = moves[static_cast<std::size_t>(i)];
    const int key = order[static_cast<std::size_t>(i)];
    int j = i - 1;
    for (; j >= 0 && order[static_cast<std::size_t>(j)] < key; --j) {
      moves[static_cast<std::size_t>(j + 1)] = moves[static_cast<std::size_t>(j)];
      order[static_cast<std::size_t>(j + 1)] = order[static_cast<std::size_t>(j)];
    }
    moves[static_cast<std::size_t>(j + 1)] = m;
    order[static_cast<std::size_t>(j + 1)] = key;
  }
  return n;
}

// The capture search at the leaves: the engine's own capture picker, and
// every evasion in check.
int capture_search(completion_search& s, board& b, int alpha, int beta, int ply) {
  if (!counts_within_budget(s)) return 0;
  if (ply >= MAX_COMPLETION_PLY) return eval(b);
  const int in_check = side_to_move_in_check(b) ? 1 : 0;
  const int stand_pat = in_check ? 0 : eval(b);
  int best = -INFINITY_VALUE;
  if (!in_check) {
    if (stand_pat >= beta) return stand_pat;
    best = stand_pat;
    alpha = std::max(alpha, stand_pat);
  }
  move m{};
  save_undo_state(b, m);
  quiet_picker_state qs;
  clear_quiet_picker(qs);
  while (get_next_quiet_move(b, m, qs, in_check, stand_pat, alpha)) {
    makemove_new(b, m, 0);
    const bool legal = !mover_left_king_attacked(b);
    const int v = legal ? -capture_search(s, b, -beta, -alpha, ply + 1) : -INFINITY_VALUE;
    unmakemove_new(b, m, 0);
    if (s.out_of_nodes) return 0;
    if (!legal) continue;
    best = std::max(best, v);
    if (best >= beta) return best;
    alpha = std::max(alpha, best);
  }
  if (in_check && best == -INFINITY_VALUE) return ply - INFINITY_VALUE;
  return best;
}

// The full-width search, which keeps the line of each node that raised alpha.
int line_search(completion_search& s, board& b, int alpha, int beta, int depth, int ply, bool on_previous,
                bool after_pass = false) {
  s.lengths[static_cast<std::size_t>(ply)] = 0;
  if (!counts_within_budget(s)) return 0;
  if (ply > 0) record_line_position(b, after_pass);
  if (ply > 0 && drawn_by_rule(b)) return draw_score();
  const bool in_check = side_to_move_in_check(b);
  if (in_check) ++depth;
  if (depth <= 0 || ply >= MAX_COMPLETED_PLIES) return capture_search(s, b, alpha, beta, ply);

  if (may_pass(b, alpha, beta, depth, in_check)) {
    const int old_passant = b.passant;
    make_nullmove_new(b);
    const int v = -line_search(s, b, -beta, -beta + 1, depth - 1 - NULL_MOVE_REDUCTION, ply + 1, false, true);
    unmake_nullmove_new(b, old_passant);
    if (s.out_of_nodes) return 0;
    if (v >= beta) return v;
  }

  first_moves f;
  if (on_previous && ply < s.previous_length) f.previous = s.previous[static_cast<std::size_t>(ply)];
  f.killer = s.killers[static_cast<std::size_t>(ply)];
  f.cutoffs = &s.cutoffs[static_cast<std::size_t>(b.color_at_move)];
  listed_moves moves;
  const int n = ordered_moves(b, f, moves);
  int best = -INFINITY_VALUE;
  int searched = 0;
  for (int i = 0; i < n; ++i) {
    move m = moves[static_cast<std::size_t>(i)];
    save_undo_state(b, m);
    makemove_new(b, m, 0);
    if (mover_left_king_attacked(b)) {
      unmakemove_new(b, m, 0);
      continue;
    }
    const bool follows_line = on_previous && moves_equal(m, f.previous);
    // After the first move, a null window shows whether a move beats alpha
    // at all; only then is it searched for its value and line.
    int v = 0;
    if (searched++ > 0) {
      // Late quiet moves are looked at a ply less deep first.
      const bool reduce = searched > LATE_MOVE && depth >= 3 && !in_check && !(m.type & CAPTURE_OR_PROMOTION) &&
                          !side_to_move_in_check(b);
      if (reduce) v = -line_search(s, b, -alpha - 1, -alpha, depth - 2, ply + 1, false);
      if (!reduce || (v > alpha && !s.out_of_nodes)) v = -line_search(s, b, -alpha - 1, -alpha, depth - 1, ply + 1, false);
    }
    if (searched == 1 || (v > alpha && v < beta && !s.out_of_nodes))
      v = -line_search(s, b, -beta, -alpha, depth - 1, ply + 1, follows_line);
    unmakemove_new(b, m, 0);
    if (s.out_of_nodes) return 0;
    if (v <= best) continue;
    best = v;
    if (v > alpha) {
      alpha = v;
      completed_line& line = s.lines[static_cast<std::size_t>(ply)];
      const completed_line& below = s.lines[static_cast<std::size_t>(ply + 1)];
      const int below_length = std::min(s.lengths[static_cast<std::size_t>(ply + 1)], MAX_COMPLETED_PLIES - 1 - ply);
      line[static_cast<std::size_t>(ply)] = m;
      std::copy_n(below.begin() + ply + 1, below_length, line.begin() + ply + 1);
      s.lengths[static_cast<std::size_t>(ply)] = below_length + 1;
    }
    if (v >= beta) {
      if (!(m.type & CAPTURE_OR_PROMOTION)) {
        s.killers[static_cast<std::size_t>(ply)] = m;
        int& count = s.cutoffs[static_cast<std::size_t>(b.color_at_move)][static_cast<std::size_t>(m.from_square)]
                              [static_cast<std::size_t>(m.to_square)];
        count += depth * depth;
      }
      break;
    }
  }
  if (best == -INFINITY_VALUE) return in_check ? ply - INFINITY_VALUE : draw_score();
  return best;
}

// Walks b along line[from, to), recording each position it reaches when
// record is set; a check on the line above the horizon moves the horizon a
// ply further, as it extends the search there.
void walk_line(board& b, const move* line, int from, int to, int& horizon, bool record) {
  for (int i = from; i < to; ++i) {
    move m = line[i];
    save_undo_state(b, m);
    makemove_new(b, m, 0);
    if (record) record_line_position(b, false);
    if (i + 1 < horizon && side_to_move_in_check(b)) ++horizon;
  }
}

// Deepens a ply at a time up to `plies` within `budget` nodes, and leaves
// the deepest finished line in s.previous.
void search_plies_left(completion_search& s, board& b, int plies, std::int64_t budget) {
  s.nodes = 0;
  s.budget = budget;
  s.out_of_nodes = false;
  s.previous_length = 0;
  for (int d = 1; d <= plies; ++d) {
    line_search(s, b, -INFINITY_VALUE, INFINITY_VALUE, d, 0, true);
    if (s.out_of_nodes) return;
    s.previous_length = s.lengths[0];
    std::copy_n(s.lines[0].begin(), s.previous_length, s.previous.begin());
  }
}

}  // namespace

int complete_line(const board& root, move* line, int length, int depth, int max_length, std::int64_t node_budget) {
  if (length < 0 || length >= max_length) return std::max(0, std::min(length, max_length));
  board b = root;
  int horizon = depth;
  // Most lines reach their horizon: they need neither the game's keys nor
  // the search's record.
  walk_line(b, line, 0, length, horizon, false);
  if (length >= horizon) return length;

  b = root;
  horizon = depth;
  completion_search s;
  start_line_record(root, game_keys_before(root));
  walk_line(b, line, 0, length, horizon, true);
  // A search that runs out of nodes keeps the line of its last finished
  // iteration; the next goes on from that line's end with half the nodes
  // left, so the deep searches that would not finish still leave a line
  // that reaches the horizon.
  std::int64_t nodes_left = node_budget;
  while (length < horizon && length < max_length && nodes_left > 0 && !drawn_by_rule(b) && has_a_legal_move(b)) {
    const int plies = std::min(horizon - length, std::min(MAX_COMPLETED_PLIES, max_length - length));
    search_plies_left(s, b, plies, (nodes_left + 1) / 2);
    nodes_left -= s.nodes;
    // Checks on the line found may have made it longer than the plies asked for.
    const int added = std::min(s.previous_length, max_length - length);
    if (added == 0) break;
    std::copy_n(s.previous.begin(), added, line + length);
    walk_line(b, line, length, length + added, horizon, true);
    length += added;
  }
  return length;
}
