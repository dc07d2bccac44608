// The lines the search shows: the walk along the tables' moves to the
// horizon, the legal move a table holds, and the line a report shows, made
// whole, completed and checked before it is reported.
#include "pv.h"

#include <algorithm>
#include <array>

#include "genmoves.h"
#include "hash.h"
#include "line_completion.h"
#include "makemove.h"
#include "misc.h"
#include "swap.h"

namespace {

// The legal move of walk that the line names: its squares, and a named
// promotion keeps its piece (the tables keep squares only and give a queen).
bool legal_line_move(board& walk, const move& named, move& m) {
  if (!find_legal_move(walk, named.from_square, named.to_square, m)) return false;
  if (named.piece == PAWN && (named.type & PROMOTION_MASK)) m.type = named.type;
  return true;
}

// Whether the line from b ends in a mate of the side that score favours
// (the side to move at b for a score above 0, the other below it).
bool ends_in_mate_of_favoured_side(const board& b, const move* line, int n, int score) {
  if (score == 0 || n <= 0) return false;
  board walk = b;
  for (int i = 0; i < n; ++i) {
    move m = line[i];
    save_undo_state(walk, m);
    makemove_new(walk, m, 0);
  }
  const int favoured = score > 0 ? b.color_at_move : 1 - b.color_at_move;
  return walk.color_at_move == favoured && king_attacked(walk, favoured) && !has_a_legal_move(walk);
}

}  // namespace

bool find_legal_move(board& b, int from, int to, move& found) {
  if (from < 0 || from > 63 || to < 0 || to > 63) return false;
  move_set sets[MAX_MOVE_SETS];
  int set_count = 0;
  if (generate_moves(b, sets, set_count) == -1) return false;
  listed_moves moves;
  const int n = expand_move_sets(b, sets, set_count, moves);
  for (int i = 0; i < n; ++i) {
    const move& m = moves[static_cast<std::size_t>(i)];
    if (m.from_square != from || m.to_square != to) continue;
    if (!leaves_king_safe(b, m)) return false;
    found = m;
    return true;
  }
  return false;
}

bool table_move(board& b, move& m) {
  int from = 0, to = 0;
  return stored_move(b, from, to) && find_legal_move(b, from, to, m);
}

int whole_line(const board& b, const move* given, int given_length, int depth, move* line, int max_length) {
  if (max_length <= 0 || given_length <= 0) return 0;
  board walk = b;
  // Positions of the line so far (side to move and rights are part of the key).
  std::array<u64, MAX_PV_LENGTH + 1> seen{};
  int seen_count = 0;
  seen[static_cast<std::size_t>(seen_count++)] = walk.zobrist_key ^ static_cast<u64>(walk.color_at_move);
  move m{};
  if (!legal_line_move(walk, given[0], m)) return 0;
  int horizon = depth;
  int n = 0;
  for (;;) {
    const bool from_tables = n >= given_length;
    save_undo_state(walk, m);
    makemove_new(walk, m, 0);
    const u64 key = walk.zobrist_key ^ static_cast<u64>(walk.color_at_move);
    bool repeated = false;
    for (int i = 0; i < seen_count; ++i) repeated = repeated || seen[static_cast<std::size_t>(i)] == key;
    // The tables' moves can lead round in a circle no searched line took:
    // the line ends before such a move. The searched line is shown as it
    // was searched, a position seen twice on it included.
    if (repeated && from_tables) break;
    line[n++] = m;
    if (n < horizon && king_attacked(walk, walk.color_at_move)) ++horizon;
    if (n >= max_length || seen_count > MAX_PV_LENGTH) break;
    seen[static_cast<std::size_t>(seen_count++)] = key;
    if (n < given_length) {
      if (!legal_line_move(walk, given[n], m)) break;
      continue;
    }
    // Past the horizon the tables hold what earlier, shallower or other
    // searches left there, not this search's line.
    if (n >= horizon) break;
    int from = 0, to = 0;
    if (!stored_move(walk, from, to) || !find_legal_move(walk, from, to, m)) break;
  }
  return n;
}

int principal_variation(const board& b, const move& first, int depth, move* line, int max_length) {
  return whole_line(b, &first, 1, depth, line, max_length);
}

int shown_line(const board& b, const move* given, int given_length, int depth, int score, move* line,
               int max_length, std::int64_t node_budget) {
  int n = whole_line(b, given, given_length, depth, line, max_length);
  if (n == 0) return 0;
  n = complete_line(b, line, n, depth, max_length, node_budget);
  if (ends_in_mate_of_favoured_side(b, line, n, score)) n = std::min(n, given_length);
  while (n > 1 && ends_in_mate_of_favoured_side(b, line, n, score)) --n;
  return n;
}
