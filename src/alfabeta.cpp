// The full-width alpha-beta search below the root (extensions, pruning,
// null move, late move reductions, hash tables, killers and history), the
// quiescence search at its leaves, and the perft node function.
#include "alfabeta.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "defs.h"
#include "display.h"
#include "eval.h"
#include "genmoves.h"
#include "hash.h"
#include "input.h"
#include "makemove.h"
#include "misc.h"
#include "pv.h"
#include "swap.h"
#include "tablebases.h"
#include "timectrl.h"

thread_local constinit int search_role = MAIN_SEARCH;
thread_local constinit int abort_search = 0;
bool search_stopped = false;
bool search_stopped_by_input = false;
int NODES_TO_SEARCH_BETWEEN_TIME_CHECKS = 1000;
std::int64_t search_node_limit = 0;
thread_local constinit int seldepth = 0;
thread_local constinit std::span<killer_entry> killers;
thread_local constinit int historymovestable[2][64][64];
thread_local constinit std::int64_t visited_nodes, quiescence_nodes, fpruned_moves;
thread_local constinit std::int64_t probes, sc_hits, m_hits, b_hits, an_hits, misses;
thread_local constinit std::int64_t node_count_at_last_check;
thread_local constinit std::int64_t pawn_probes, pawn_hits, pawn_misses;
thread_local constinit std::int64_t cutoffs, cutoffs_first, nullmoves_tried, nullmove_cutoffs;
thread_local constinit std::int64_t lmr_reductions, lmr_reductions_tried;
std::atomic<bool> helper_searches_end{false};
std::atomic<std::int64_t> helper_nodes{0};
std::atomic<int> helper_finished_depth{0};
int search_depth_limit = 0;
std::int64_t searches, search_depth, total_time_aborts;
std::int64_t tot_visited_nodes, tot_elapsed_time, tot_probes, tot_hits;
thread_local constinit std::array<searched_line, MAX_LINE_PLY + 1> searched_lines{};

int line_below_root(const move& root, move* line, int max_length) {
  if (max_length <= 0) return 0;
  const searched_line& below = searched_lines[1];
  const int n = minval(below.length, max_length - 1);
  line[0] = root;
  std::copy_n(below.moves.begin(), n, line + 1);
  return n + 1;
}

namespace {

bool node_limit_reached() { return search_node_limit > 0 && nodes_of_all_threads() >= search_node_limit; }

// The killers' storage of the thread (killers is its view, read at every node).
thread_local std::vector<killer_entry> killer_storage;

// Depth grows with extensions; past this shift the history increment
// would leave the int range.
constexpr int MAX_HISTORY_SHIFT = 30;

// No real line comes near this distance from the root (100 plies of depth
// plus the captures of the quiescence search). Only an endless series of
// checks answered by checks, which neither the extensions nor the
// quiescence search shorten, can get there; it ends on the static score
// instead of exhausting the stack.
constexpr int MAX_SEARCH_PLY = 400;

// The search's material margins, in centipawns of the balance. Razoring: a
// node of depth 3 this far below alpha is searched to depth 2. Futility: at
// depth 2 and 1 a node at least this far below alpha prunes the quiet moves
// that neither win that much material back nor give check, and its value
// starts from the balance plus the margin. The null move is tried where the balance is within its margin of
// beta, and at depth 1 within the second margin of alpha.
constexpr int RAZOR_MARGIN = 999;
constexpr int FUTILITY_MARGIN_DEPTH_2 = 700;
constexpr int FUTILITY_MARGIN_DEPTH_1 = 400;
constexpr int NULL_MOVE_MARGIN = 100;
constexpr int NULL_MOVE_ALPHA_MARGIN = 19;

// A zero-filled entry for nodes searched while no killer array exists
// (a caller that never allocated one); it holds no move.
thread_local constinit killer_entry spare_killer{};

// Material of the side to move minus the opponent's; the kings cancel.
int material_balance(const board& b) {
  const int c = b.color_at_move;
  return b.material_pieces[c] + b.material_pawns[c] - b.material_pieces[1 - c] - b.material_pawns[1 - c];
}

// The move that led here left the mover's king en prise.
bool can_take_king(const board& b) { return king_attacked(b, 1 - b.color_at_move); }

// The killer slot of a node. The search keeps the index within the array
// (children never search deeper than their parent); a bad depth limit
// must still never read outside it.
killer_entry& killer_slot(int index) {
  if (killers.empty()) return spare_killer;
  const int last = static_cast<int>(killers.size()) - 1;
  return killers[static_cast<std::size_t>(index < 0 ? 0 : index > last ? last : index)];
}

// A cut-off move earns 2^depth in the history table; the counter saturates
// instead of wrapping.
void reward_history(int colour, const move& m, int depth) {
  const int shift = depth < 0 ? 0 : minval(depth, MAX_HISTORY_SHIFT);
  const int increment = 1 << shift;
  int& h = historymovestable[colour][m.from_square][m.to_square];
  h = h > INT_MAX - increment ? INT_MAX : h + increment;
}

void remember_killer(killer_entry& killer, const move& m, int value) {
  killer.from = square[m.from_square];
  killer.to = square[m.to_square];
  killer.value = value;
}

// Takes a searched child's value into the node: the bound it will store,
// its best move and value, and the lower edge of its window.
void take_child_value(int v, const move& m, int& bound, int& best_move_value, move& best_move, int& best,
                      int& alpha) {
  if (v > alpha) bound = EXACT_VALUE;
  if (v > best_move_value) {
    best_move_value = v;
    best_move = m;
  }
  best = maxval(best, v);
  alpha = maxval(alpha, best);
}

// What a move that reaches beta leaves behind: its history reward, the
// cut-off counters, the killer and the refutation.
void record_cutoff(const board& b, int side, const move& m, int depth, int hash_depth, int moves_tried,
                   killer_entry& killer, int ply, int best) {
  reward_history(side, m, depth);
  ++cutoffs;
  if (moves_tried == 1) ++cutoffs_first;
  remember_killer(killer, m, best);
  record_refutation(hash_depth, b, m, LOWER_BOUND, ply, best);
}

// Counts the outcome of one probe, in the order that decides which
// counter a probe belongs to.
void count_probe(int result, bool window_changed, bool null_switched_off) {
  if (result == FOUND_VALUE)
    ++sc_hits;
  else if (result & (FOUND_TRANSP_MOVE | FOUND_REF_MOVE))
    ++m_hits;
  else if (window_changed)
    ++b_hits;
  else if (null_switched_off)
    ++an_hits;
  else if (result == 0)
    ++misses;
}

// A child with no reason left to extend it is a quiescence leaf.
bool quiescence_child(int child_depth, int push7, int mate_threat, int lmr_research) {
  return child_depth + push7 <= 0 && child_depth + mate_threat <= 0 && child_depth + lmr_research <= 0;
}

// The child of a remembered move, if that move's squares hold a piece to move.
void prefetch_child_of(const board& b, const move& remembered) {
  const int from = remembered.from_square, to = remembered.to_square;
  if (from < 0 || from > 63 || to < 0 || to > 63 || b.piece_at[from] > KING) return;
  move m = remembered;
  m.piece = b.piece_at[from];
  prefetch_hash_slots(key_after_move(b, m));
}

// The first children a full-width node searches probe their slots soon
// after their moves are made: the slots of the hash moves' children, and of
// the position after a pass, are asked for as soon as the node knows them,
// so that they come in while the null move and the captures are weighed.
void prefetch_first_children(const board& b, int probe_result, const move& ref_move, const move& transp_move,
                             bool may_pass) {
  if (probe_result & FOUND_REF_MOVE) prefetch_child_of(b, ref_move);
  if (probe_result & FOUND_TRANSP_MOVE) prefetch_child_of(b, transp_move);
  if (may_pass) prefetch_hash_slots(b.zobrist_key ^ CHANGE_COLOR);
}

// Searches the child of a full-width node (already made) with the window
// (alpha, beta) of the parent.
int search_child(board& b, int alpha, int beta, int child_depth, int push7, int mate_threat, int lmr_research,
                 int ply, int white_checks, int black_checks, int pv_flag) {
  if (quiescence_child(child_depth, push7, mate_threat, lmr_research))
    return -quiescence(b, -beta, -alpha, ply + 1, child_depth);
  const int extend = push7 + mate_threat + lmr_research;
  return -alphabeta(b, -beta, -alpha, child_depth, 1, ply + 1, extend, white_checks, black_checks, pv_flag);
}

// A child's line starts empty: a quiescence leaf or a node ended by a
// stored value leaves it so.
void clear_line(int ply) {
  if (ply <= MAX_LINE_PLY) searched_lines[static_cast<std::size_t>(ply)].length = 0;
}

// m raised alpha at ply: the line from here is m, then the child's line.
void extend_line(int ply, const move& m) {
  if (ply >= MAX_LINE_PLY) return;
  searched_line& line = searched_lines[static_cast<std::size_t>(ply)];
  const searched_line& child = searched_lines[static_cast<std::size_t>(ply + 1)];
  const int n = minval(child.length, MAX_LINE_PLY - 1);
  line.moves[0] = m;
  std::copy_n(child.moves.begin(), n, line.moves.begin() + 1);
  line.length = n + 1;
}

// A principal-variation node ended by a stored value: its line is the one
// the tables hold from here to the node's horizon (depth plies), read now,
// before later entries overwrite it. A draw by repetition (the only stored
// draw value) has no line.
void take_table_line(board& b, int ply, int depth, int value) {
  if (ply >= MAX_LINE_PLY || value == draw_score()) return;
  move first{};
  if (!table_move(b, first)) return;
  searched_line& line = searched_lines[static_cast<std::size_t>(ply)];
  line.length = principal_variation(b, first, depth, line.moves.data(), MAX_LINE_PLY - ply);
}

// Below ply 5 the search line is kept in the game history for the
// repetition test. All moves of a node start from its position, and no
// deeper node writes its entry: the position is copied with the first only.
void record_line_move(const board& b, const move& m, int null_move, bool& position_recorded) {
  if (position_recorded) {
    move2history_same_position(b, m, null_move);
    return;
  }
  move2history(b, m, null_move);
  position_recorded = true;
}

// Is the pawn push at the frontier one that reaches the mover's seventh row?
int pawn_push_to_seventh(const move& m, int depth) {
  if (depth != 1 || m.piece != PAWN) return 0;
  return (square[m.to_square] & (pawn_start[WHITE] | pawn_start[BLACK])) ? 1 : 0;
}

// Prints one line for a difference found by compare_boards.
int report_difference(bool differs, const char* label) {
  if (differs) std::puts(label);
  return differs ? 1 : 0;
}

// Every NODES_TO_SEARCH_BETWEEN_TIME_CHECKS nodes the clock and standard
// input are asked whether the search must end; once it must, every node
// returns at once and the search unwinds.
// A helper thread hears neither: it counts its nodes into helper_nodes and
// stops when the main thread ends the search.
bool helper_must_stop() {
  helper_nodes.fetch_add(visited_nodes - node_count_at_last_check, std::memory_order_relaxed);
  node_count_at_last_check = visited_nodes;
  if (helper_searches_end.load(std::memory_order_relaxed)) abort_search = 1;
  return abort_search != 0;
}

// The clock check itself, out of line: the nodes between checks see only
// the two comparisons of search_must_stop.
[[gnu::noinline]] bool clock_check_stops_search() {
  if (search_role == HELPER_SEARCH) return helper_must_stop();
  node_count_at_last_check = visited_nodes;
  if (search_limit_reached()) {
    abort_search = 1;
    search_stopped = true;
  } else if (input_stops_search()) {
    abort_search = 1;
    search_stopped = true;
    search_stopped_by_input = true;
  } else if (const int finished = helper_finished_depth.load(std::memory_order_relaxed);
             finished > 0 && finished >= search_depth_limit) {
    abort_search = 1;  // a helper has finished the search's last iteration
  }
  return abort_search != 0;
}

[[gnu::always_inline]] inline bool search_must_stop() {
  if (abort_search) return true;
  if (visited_nodes - node_count_at_last_check < NODES_TO_SEARCH_BETWEEN_TIME_CHECKS) return false;
  return clock_check_stops_search();
}

}  // namespace

bool search_limit_reached() { return time_is_up(1) != 0 || node_limit_reached(); }

std::int64_t nodes_of_all_threads() { return visited_nodes + helper_nodes.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------- quiescence

int material_gain(const board& b, const move& m) {
  const int type = m.type;
  int captured = 0;
  if (type & PASSANT_MOVE)
    captured = pieceval[PAWN];
  else if (type & CAPTURE_MOVE)
    captured = pieceval[b.piece_at[m.to_square] & 7];
  if (!(type & PROMOTION_MASK)) return captured;
  // The promotion gains the new piece minus the pawn.
  int promotion = 200;
  if (type & QUEEN_PROMOTION_MOVE)
    promotion = 800;
  else if (type & ROOK_PROMOTION_MOVE)
    promotion = 400;
  return promotion + captured;
}

int quiescence(board& b, int alpha, int beta, int ply, int depth) {
  if (can_take_king(b)) return KING_TAKEN_VALUE;
  ++visited_nodes;
  ++quiescence_nodes;
  if (ply > seldepth) seldepth = ply;
  // The clock is polled here too: below one full-width node of a position
  // full of queens the exchanges alone can take seconds.
  if (search_must_stop()) return 0;

  if (ply >= MAX_SEARCH_PLY) return eval(b);
  const int in_check = king_attacked(b, b.color_at_move) ? 1 : 0;
  // No standing pat in check: some evasion must be played, and the
  // evasions are picked without the evaluation.
  const int stand_pat = in_check ? 0 : eval(b);
  int best;
  if (in_check) {
    best = -INFINITY_VALUE;
  } else {
    if (stand_pat >= beta) return stand_pat;
    best = stand_pat;
    alpha = maxval(alpha, stand_pat);
  }

  move m{};
  save_undo_state(b, m);
  quiet_picker_state qs;
  clear_quiet_picker(qs);
  while (get_next_quiet_move(b, m, qs, in_check, stand_pat, alpha)) {
    prefetch_pawn_slot(pawn_key_after_move(b, m));
    makemove_new(b, m, depth);
    const int v = -quiescence(b, -beta, -alpha, ply + 1, depth - 1);
    unmakemove_new(b, m, depth);
    if (v == -KING_TAKEN_VALUE) continue;
    best = maxval(best, v);
    // The first legal evasion decides a node in check, unless it walks into
    // a mate: the side in check is mated only when every evasion is.
    if (in_check && v >= -MATE_BOUND) return best;
    if (best >= beta) return best;
    alpha = maxval(alpha, best);
  }
  // In check without an evasion that escapes: mated here, or (best) by the
  // longest of the mates the evasions lead to.
  if (in_check) return maxval(best, ply - INFINITY_VALUE);
  return best;
}

// ---------------------------------------------------------------- alpha-beta

int alphabeta(board& b, int alpha, int beta, int depth, int null_ok, int ply, int extend, int white_checks,
              int black_checks, int pv_node) {
  ++visited_nodes;
  if (search_must_stop()) return 0;
  if (ply > seldepth) seldepth = ply;
  if (can_take_king(b)) return KING_TAKEN_VALUE;
  if (ply >= MAX_SEARCH_PLY) return eval(b);
  // A helper keeps its line for the repetition test itself; only a pass
  // leads to a node with null_ok 0.
  if (search_role == HELPER_SEARCH) record_line_position(b, null_ok == 0);

  const int side = b.color_at_move;

  // Extensions: at most one ply per node.
  int in_check = 0;
  int extended = 0;
  if (king_attacked(b, side)) {
    ++depth;
    in_check = 1;
    extended = 1;
    if (side == WHITE)
      ++white_checks;
    else
      ++black_checks;
  } else if (extend) {
    ++depth;
    extended = 1;
  }

  // Razoring and futility, on the incrementally kept material balance.
  const int balance = material_balance(b);
  int best = -INFINITY_VALUE;
  int futility = 0;
  int margin = 0;
  int razored = 0;
  if (depth == 3 && !extended && !pv_node && balance + RAZOR_MARGIN < alpha && b.nbr_pieces[1 - side] > 3) {
    depth = 2;
    razored = 1;
  }
  if (depth == 2 && !extended && !pv_node) {
    if (balance + FUTILITY_MARGIN_DEPTH_2 <= alpha) {
      futility = 1;
      margin = balance + FUTILITY_MARGIN_DEPTH_2;
      best = margin;
    }
  } else if (depth == 1 && !in_check && !pv_node) {
    if (balance + FUTILITY_MARGIN_DEPTH_1 <= alpha) {
      futility = 1;
      margin = balance + FUTILITY_MARGIN_DEPTH_1;
      best = margin;
    }
  }
  const int hash_depth = static_cast<std::int8_t>(depth);

  // Hash probe: it opens the node, which must be closed on every exit below.
  move transp_move{};
  move ref_move{};
  int hash_value = 0;
  const int alpha_before = alpha;
  const int beta_before = beta;
  const int null_before = null_ok;
  ++probes;
  const int probe_result =
      probe_hash(hash_depth, b, transp_move, ref_move, alpha, beta, best, ply, hash_value, null_ok);
  count_probe(probe_result, alpha != alpha_before || beta != beta_before, null_ok != null_before);
  if (probe_result == FOUND_VALUE) {
    if (pv_node) take_table_line(b, ply, depth, hash_value);
    return hash_value;
  }
  // An endgame table's verdict ends the node, stored as a bound the search
  // may still better (a faster mate).
  if (table_node(b, depth, ply)) {
    int table_value = 0;
    int table_bound = EXACT_VALUE;
    if (probe_tables(b, ply, table_value, table_bound)) {
      close_transposition(hash_depth, b, move{}, 0, table_bound, ply, table_value);
      return table_value;
    }
  }
  if (depth > 1) prefetch_first_children(b, probe_result, ref_move, transp_move, depth > 3 && null_ok && !pv_node);

  move best_move{};
  if (b.fifty_count <= 0) {
    const int v = draw_score();
    close_transposition(hash_depth, b, best_move, 0, EXACT_VALUE, ply, v);
    return v;
  }
  if (material_draw_in_search(b)) {
    const int v = draw_score() + (side == WHITE ? -1 : 1);
    close_transposition(hash_depth, b, best_move, 0, EXACT_VALUE, ply, v);
    return v;
  }

  move m{};
  int mate_threat = 0;
  bool position_recorded = false;

  // Adaptive null move: if passing still holds beta, so will a real move.
  if (!extended && !pv_node && !futility && null_ok && b.nbr_pieces[WHITE] > 0 && b.nbr_pieces[BLACK] > 0 &&
      balance + NULL_MOVE_MARGIN >= beta && white_checks <= 2 && black_checks <= 2 && beta >= -MATE_BOUND &&
      (depth > 1 ? eval(b) > alpha : balance + NULL_MOVE_ALPHA_MARGIN >= alpha)) {
    int reduction = 2;
    if (depth > 6 && (depth > 8 || (b.nbr_pieces[WHITE] > 2 && b.nbr_pieces[BLACK] > 2))) reduction = 3;
    m.old_passant = b.passant;
    // The repetition test below ply 5 reads the game history, which must
    // see the pass.
    if (ply < REPETITION_HORIZON && search_role == MAIN_SEARCH) record_line_move(b, m, 1, position_recorded);
    make_nullmove_new(b);
    const int null_depth = depth - 1 - reduction;
    int v;
    if (null_depth > 0)
      v = -alphabeta(b, -beta, 1 - beta, null_depth, 0, ply + 1, 0, white_checks, black_checks, 0);
    else
      v = -quiescence(b, -beta, 1 - beta, ply + 1, null_depth);
    unmake_nullmove_new(b, m.old_passant);
    ++nullmoves_tried;
    if (v < -MATE_BOUND) {
      // Passing gets us mated: the node holds a threat that no move may
      // be pruned or reduced past.
      mate_threat = 1;
    } else if (v >= beta) {
      close_transposition(hash_depth, b, best_move, 0, LOWER_BOUND, ply, v);
      ++nullmove_cutoffs;
      return v;
    }
  }

  save_undo_state(b, m);
  const int futility_active = futility && !mate_threat;
  const int reductions_allowed = !extended && depth > 2;
  killer_entry& killer = killer_slot(depth - in_check);
  picker_state ps;
  clear_picker(ps);

  int best_move_value = -INFINITY_VALUE;
  int bound = UPPER_BOUND;
  int moves_tried = 0;
  int moves_searched = 0;
  int legal_moves = 0;
  int pruned_legal = 0;  // a futility-pruned move was legal

  move ahead{};
  while (get_next_move(b, ps, probe_result, ref_move, transp_move, killer, m, in_check)) {
    // One ply above the horizon the children are quiescence nodes, which
    // read the pawn table but not the hash tables. A move that was seen
    // ahead has had its slots asked for already.
    if (depth == 1)
      prefetch_pawn_slot(pawn_key_after_move(b, m));
    else if (!moves_equal(ahead, m))
      prefetch_hash_slots(key_after_move(b, m));
    // The child probes its slots too soon after its move is picked for them
    // to have come in; while this child is searched, those of the next quiet
    // move's child come in.
    if (depth == 1 || !quiet_move_ahead(b, ps, in_check, ahead))
      ahead = move{};
    else
      prefetch_hash_slots(key_after_move(b, ahead));
    if (futility_active && material_gain(b, m) + margin <= alpha && !checking_move(b, m)) {
      ++fpruned_moves;
      // Mate and stalemate must still be told apart from a pruned node.
      if (legal_moves == 0 && !pruned_legal && leaves_king_safe(b, m)) pruned_legal = 1;
      continue;
    }
    ++moves_tried;
    const int push7 = pawn_push_to_seventh(m, depth);
    const bool may_reduce = !pv_node && moves_searched >= 2 && reductions_allowed && ply > 2 &&
                            !(m.type & CAPTURE_OR_PROMOTION) && !mate_threat && !razored && !checking_move(b, m);

    if (ply < REPETITION_HORIZON && search_role == MAIN_SEARCH) record_line_move(b, m, 0, position_recorded);
    makemove_new(b, m, depth);
    clear_line(ply + 1);

    const int child_depth = depth - 1;
    int v;
    if (pv_node && moves_searched == 0) {
      v = search_child(b, alpha, beta, child_depth, push7, mate_threat, 0, ply, white_checks, black_checks, 1);
    } else {
      int lmr_research = 0;
      bool settled = false;
      if (may_reduce) {
        v = -alphabeta(b, -alpha - 1, -alpha, depth - 2, 1, ply + 1, 0, white_checks, black_checks, 0);
        ++lmr_reductions_tried;
        if (v <= alpha) {
          ++lmr_reductions;
          settled = true;
        } else {
          // The reduced search failed high: search it in full, one ply deeper.
          lmr_research = 1;
        }
      }
      if (!settled) {
        if (quiescence_child(child_depth, push7, mate_threat, lmr_research)) {
          v = -quiescence(b, -beta, -alpha, ply + 1, child_depth);
        } else {
          v = search_child(b, alpha, alpha + 1, child_depth, push7, mate_threat, lmr_research, ply, white_checks,
                           black_checks, 0);
          if (v > alpha && v < beta && v != -KING_TAKEN_VALUE)
            v = search_child(b, alpha, beta, child_depth, push7, mate_threat, lmr_research, ply, white_checks,
                             black_checks, pv_node);
        }
      }
    }

    unmakemove_new(b, m, depth);
    if (v == KING_TAKEN_VALUE || v == -KING_TAKEN_VALUE) continue;

    if (pv_node && v > alpha) extend_line(ply, m);
    take_child_value(v, m, bound, best_move_value, best_move, best, alpha);

    if (best >= beta) {
      record_cutoff(b, side, m, depth, hash_depth, moves_tried, killer, ply, best);
      close_transposition(hash_depth, b, m, 1, LOWER_BOUND, ply, best);
      return best;
    }
    ++legal_moves;
    ++moves_searched;
  }

  if (legal_moves == 0 && !pruned_legal) {
    const int v = in_check ? ply - INFINITY_VALUE : draw_score();
    close_transposition(hash_depth, b, best_move, 0, EXACT_VALUE, ply, v);
    return v;
  }
  // Every legal move was pruned: the node is worth its static score.
  if (moves_searched == 0) best = eval(b);
  close_transposition(hash_depth, b, best_move, best_move_value > -INFINITY_VALUE ? 1 : 0, bound, ply, best);
  return best;
}

// ---------------------------------------------------------------- perft

namespace {

// The record's fields compared as words, differences or-ed together without
// a branch or library call per array (perft checks every unmake with it).
bool same_record(const board& a, const board& b) {
  u64 diff = 0;
  for (int c = WHITE; c <= BLACK; ++c) {
    for (int kind = PAWN; kind <= KING; ++kind) diff |= a.pieces[c][kind] ^ b.pieces[c][kind];
    diff |= (a.all_pieces[c] ^ b.all_pieces[c]) | (a.rot90_pieces[c] ^ b.rot90_pieces[c]) |
            (a.rotNE_pieces[c] ^ b.rotNE_pieces[c]) | (a.rotNW_pieces[c] ^ b.rotNW_pieces[c]);
    diff |= static_cast<u64>(a.castling[c] ^ b.castling[c]) | static_cast<u64>(a.capture_bonus[c] ^ b.capture_bonus[c]) |
            static_cast<u64>(a.material_pieces[c] ^ b.material_pieces[c]) |
            static_cast<u64>(a.material_pawns[c] ^ b.material_pawns[c]) |
            static_cast<u64>(a.nbr_pieces[c] ^ b.nbr_pieces[c]) |
            static_cast<u64>(a.piece_square[c] ^ b.piece_square[c]);
  }
  diff |= (a.zobrist_key ^ b.zobrist_key) | (a.zobrist_pawn_key ^ b.zobrist_pawn_key);
  diff |= static_cast<u64>(a.passant ^ b.passant) | static_cast<u64>(a.fifty_count ^ b.fifty_count) |
          static_cast<u64>(a.nbr_plies ^ b.nbr_plies) | static_cast<u64>(a.color_at_move ^ b.color_at_move);
  for (int s = 0; s < 64; s += 8) {
    u64 wa = 0;
    u64 wb = 0;
    std::memcpy(&wa, &a.piece_at[static_cast<std::size_t>(s)], sizeof wa);
    std::memcpy(&wb, &b.piece_at[static_cast<std::size_t>(s)], sizeof wb);
    diff |= wa ^ wb;
  }
  return diff == 0;
}

}  // namespace

int compare_boards(const board& copy, const board& b) {
  // The whole record is compared first, bytes and then fields (the bytes
  // between fields may differ where the fields do not); fields are named
  // only when it differs.
  if (std::memcmp(&copy, &b, sizeof(board)) == 0 || same_record(copy, b)) return 0;
  int differs = 0;
  for (int kind = PAWN; kind <= KING; ++kind)
    differs |= report_difference(copy.pieces[WHITE][kind] != b.pieces[WHITE][kind], "a");
  for (int kind = PAWN; kind <= KING; ++kind)
    differs |= report_difference(copy.pieces[BLACK][kind] != b.pieces[BLACK][kind], "b");
  differs |= report_difference(copy.all_pieces[WHITE] != b.all_pieces[WHITE], "c");
  differs |= report_difference(copy.all_pieces[BLACK] != b.all_pieces[BLACK], "d");
  differs |= report_difference(copy.rot90_pieces[WHITE] != b.rot90_pieces[WHITE], "e");
  differs |= report_difference(copy.rot90_pieces[BLACK] != b.rot90_pieces[BLACK], "f");
  differs |= report_difference(copy.rotNE_pieces[WHITE] != b.rotNE_pieces[WHITE], "g");
  differs |= report_difference(copy.rotNE_pieces[BLACK] != b.rotNE_pieces[BLACK], "h");
  differs |= report_difference(copy.rotNW_pieces[WHITE] != b.rotNW_pieces[WHITE], "i");
  differs |= report_difference(copy.rotNW_pieces[BLACK] != b.rotNW_pieces[BLACK], "j");
  if (copy.castling[WHITE] != b.castling[WHITE]) {
    std::printf("k (%d, %d)\n", copy.castling[WHITE], b.castling[WHITE]);
    differs = 1;
  }
  differs |= report_difference(copy.castling[BLACK] != b.castling[BLACK], "l");
  differs |= report_difference(copy.passant != b.passant, "m");
  differs |= report_difference(copy.capture_bonus[WHITE] != b.capture_bonus[WHITE], "n");
  differs |= report_difference(copy.capture_bonus[BLACK] != b.capture_bonus[BLACK], "o");
  differs |= report_difference(copy.fifty_count != b.fifty_count, "p");
  differs |= report_difference(copy.nbr_plies != b.nbr_plies, "q");
  differs |= report_difference(copy.color_at_move != b.color_at_move, "r");
  differs |= report_difference(copy.zobrist_key != b.zobrist_key, "s");
  differs |= report_difference(copy.zobrist_pawn_key != b.zobrist_pawn_key, "t");
  differs |= report_difference(copy.material_pieces[WHITE] != b.material_pieces[WHITE], "u");
  differs |= report_difference(copy.material_pieces[BLACK] != b.material_pieces[BLACK], "v");
  differs |= report_difference(copy.material_pawns[WHITE] != b.material_pawns[WHITE], "w");
  differs |= report_difference(copy.material_pawns[BLACK] != b.material_pawns[BLACK], "x");
  differs |= report_difference(copy.nbr_pieces[WHITE] != b.nbr_pieces[WHITE], "y");
  differs |= report_difference(copy.nbr_pieces[BLACK] != b.nbr_pieces[BLACK], "z");
  differs |= report_difference(copy.piece_square[WHITE] != b.piece_square[WHITE], "ab");
  differs |= report_difference(copy.piece_square[BLACK] != b.piece_square[BLACK], "ac");
  for (int s = 0; s < 64; ++s) differs |= report_difference(copy.piece_at[s] != b.piece_at[s], "aa");
  return differs;
}

namespace {

// Unmake failed to restore the position: nothing after this can be trusted.
[[noreturn]] void report_unmake_error(const board& copy, const board& b, const move& m) {
  std::puts("Makemove/unmakemove error!");
  std::puts("board1:");
  showboard(copy);
  std::puts("board2:");
  showboard(b);
  printmove(m);
  infolog("Makemove/unmakemove error!");
  fatal_exit();
}

// Every child of a node one ply above the leaves is probed right after it
// is made, too soon for a prefetch issued when the move is picked: once the
// quiet list exists, the slots of all its moves are asked for at once, so
// that the misses overlap instead of coming one after the other.
void prefetch_listed_children(const board& b, const picker_state& ps) {
  for (int i = 0; i < ps.set_count; ++i) {
    const move_set& set = ps.sets[static_cast<std::size_t>(i)];
    move m{};
    m.from_square = static_cast<std::int8_t>(std::countr_zero(set.from));
    m.piece = static_cast<std::int8_t>(set.piece);
    for (u64 targets = set.to; targets; targets &= targets - 1) {
      m.to_square = static_cast<std::int8_t>(std::countr_zero(targets));
      prefetch_hash_slots(key_after_move(b, m));
    }
  }
}

int leaf_bound(int alpha, int beta) {
  if (beta <= 0) return LOWER_BOUND;
  return alpha < 0 ? EXACT_VALUE : UPPER_BOUND;
}

// What a perft leaf is, which does not depend on the tables: a position
// after an illegal move, one whose fifty-move count is spent (not
// expanded, not counted), or a counted leaf worth 0.
enum leaf_kind : std::uint8_t { LEAF_ILLEGAL, LEAF_SPENT, LEAF_COUNTED };

leaf_kind kind_of_leaf(const board& leaf) {
  if (can_take_king(leaf)) return LEAF_ILLEGAL;
  if (leaf.fifty_count <= 0) return LEAF_SPENT;
  return LEAF_COUNTED;
}

int value_of_leaf(leaf_kind kind) {
  if (kind == LEAF_ILLEGAL) return KING_TAKEN_VALUE;
  return kind == LEAF_SPENT ? draw_score() : 0;
}

// The probes and stores of the leaves below one node, kept back until the
// node's own next table access (a cut-off it records, its store at the
// end). Each leaf's slot was asked for when its move was picked; settled
// later, in the same order, the slots are found loaded instead of waited
// for one after another. Nothing reads or writes the tables in between,
// so they end exactly as if every leaf had settled its slot itself.
struct pending_leaf {
  u64 key;
  int alpha;
  int beta;
  std::int16_t ply;
  leaf_kind kind;
  bool repeated;  // third occurrence on the line, asked while the line was there
};

// A position has fewer than 256 moves, under-promotions counted.
constexpr int MAX_PENDING_LEAVES = 256;

struct pending_leaves {
  std::array<pending_leaf, MAX_PENDING_LEAVES> list;
  int count;
};

// The leaf's probe, then its store unless the probe found a value.
void settle_leaf(const pending_leaf& leaf) {
  int alpha = leaf.alpha;
  int beta = leaf.beta;
  ++probes;
  const int probe_result = probe_leaf(leaf.key, leaf.repeated, alpha, beta, leaf.ply);
  count_probe(probe_result, alpha != leaf.alpha || beta != leaf.beta, false);
  if (probe_result == FOUND_VALUE) return;
  const int bound = leaf.kind == LEAF_COUNTED ? leaf_bound(alpha, beta) : EXACT_VALUE;
  close_transposition_key(0, leaf.key, move{}, 0, bound, leaf.ply, value_of_leaf(leaf.kind));
}

void settle_leaves(pending_leaves& pending) {
  for (int i = 0; i < pending.count; ++i) settle_leaf(pending.list[static_cast<std::size_t>(i)]);
  pending.count = 0;
}

// A child of a node one ply above the leaves: counted and valued at once,
// its table work left pending. Below ply 5 the probe of a leaf that owns
// its slot asks the game history for a repetition; the history holds the
// leaf's line only now, so the question is answered now.
int leaf_child(const board& leaf, int alpha, int beta, int ply, pending_leaves& pending) {
  const leaf_kind kind = kind_of_leaf(leaf);
  if (kind == LEAF_COUNTED) ++visited_nodes;
  if (pending.count == MAX_PENDING_LEAVES) settle_leaves(pending);
  const bool repeated = ply < REPETITION_HORIZON && is_draw_by_repetition(leaf) != 0;
  pending.list[static_cast<std::size_t>(pending.count++)] = {leaf.zobrist_key, alpha, beta,
                                                             static_cast<std::int16_t>(ply), kind, repeated};
  return value_of_leaf(kind);
}

}  // namespace

int perft(board& b, int alpha, int beta, int depth, int ply) {
  int best = -INFINITY_VALUE;
  int null_ok = 1;
  const int side = b.color_at_move;

  move transp_move{};
  move ref_move{};
  int hash_value = 0;
  const int alpha_before = alpha;
  const int beta_before = beta;
  ++probes;
  const int probe_result = probe_hash(depth, b, transp_move, ref_move, alpha, beta, best, ply, hash_value, null_ok);
  count_probe(probe_result, alpha != alpha_before || beta != beta_before, false);
  // A stored value never ends a perft node (the count must be complete);
  // it only means the node was not opened and must not be stored.
  int stored = probe_result == FOUND_VALUE ? 1 : 0;

  move best_move{};
  if (can_take_king(b)) {
    if (!stored) close_transposition(depth, b, best_move, 0, EXACT_VALUE, ply, KING_TAKEN_VALUE);
    return KING_TAKEN_VALUE;
  }
  if (b.fifty_count <= 0) {
    const int v = draw_score();
    if (!stored) close_transposition(depth, b, best_move, 0, EXACT_VALUE, ply, v);
    return v;
  }
  if (depth == 0) {
    ++visited_nodes;
    if (!stored) close_transposition(depth, b, best_move, 0, leaf_bound(alpha, beta), ply, 0);
    return 0;
  }

  const int in_check = king_attacked(b, side) ? 1 : 0;
  move m{};
  save_undo_state(b, m);
  // The perft depth is not bound by the search's depth limit.
  killer_entry& killer = killer_slot(depth - in_check);
  picker_state ps;
  clear_picker(ps);
  int tried = 0;
  int legal = 0;
  int cut = 0;
  int bound = UPPER_BOUND;
  int best_move_value = -INFINITY_VALUE;

  bool children_prefetched = depth != 1;
  pending_leaves pending;
  pending.count = 0;
  board copy;
  bool position_recorded = false;
  while (get_next_move(b, ps, probe_result, ref_move, transp_move, killer, m, in_check)) {
    prefetch_hash_slots(key_after_move(b, m));
    if (!children_prefetched && ps.set_count > 0) {
      prefetch_listed_children(b, ps);
      children_prefetched = true;
    }
    // A queen promotion also stands for its three under-promotions.
    const int kinds = (m.type & QUEEN_PROMOTION_MOVE) ? 4 : 1;
    for (int k = 0; k < kinds; ++k) {
      if (k > 0) m.type = static_cast<std::uint8_t>((m.type & ~PROMOTION_MASK) | (QUEEN_PROMOTION_MOVE << k));
      // The unmake is checked against the position as it was: the game
      // history's copy where the move is recorded there, else a copy of its own.
      const board* before = nullptr;
      if (ply < REPETITION_HORIZON) {
        record_line_move(b, m, 0, position_recorded);
        before = recorded_position(b.nbr_plies);
      }
      if (before == nullptr) {
        copy = b;
        before = &copy;
      }
      makemove_new(b, m, depth);
      const int v = depth == 1 ? -leaf_child(b, -beta, -alpha, ply + 1, pending)
                               : -perft(b, -beta, -alpha, depth - 1, ply + 1);
      unmakemove_new(b, m, depth);
      if (compare_boards(*before, b)) report_unmake_error(*before, b, m);

      ++tried;
      if (v == KING_TAKEN_VALUE || v == -KING_TAKEN_VALUE) continue;
      ++legal;
      take_child_value(v, m, bound, best_move_value, best_move, best, alpha);
      // Cut-offs are recorded as the search records them but never end the loop.
      if (best >= beta && !cut) {
        settle_leaves(pending);
        record_cutoff(b, side, m, depth, depth, tried, killer, ply, best);
        if (!stored) close_transposition(depth, b, m, 1, LOWER_BOUND, ply, best);
        cut = 1;
        stored = 1;
      }
    }
  }

  settle_leaves(pending);
  if (legal == 0) {
    const int v = in_check ? ply - INFINITY_VALUE : draw_score();
    if (!stored) close_transposition(depth, b, best_move, 0, EXACT_VALUE, ply, v);
    return v;
  }
  if (!stored) close_transposition(depth, b, best_move, best_move_value > -INFINITY_VALUE ? 1 : 0, bound, ply, best);
  return best;
}

// ---------------------------------------------------------------- killers

void allocate_killers(int max_depth) {
  killer_storage.assign(static_cast<std::size_t>(maxval(max_depth, 0)) + 1, killer_entry{});
  killers = killer_storage;
}

void free_killers() {
  killers = {};
  std::vector<killer_entry>().swap(killer_storage);
}
