// Searching a position from the root, search_position, the one entry every
// caller uses: the root list prepared, the endgame class and the material
// before the search, and after the search the choice among equal root
// values and the statistics of the search.
#include "search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alfabeta.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "hash.h"
#include "iterdeep.h"
#include "makemove.h"
#include "input.h"
#include "misc.h"
#include "report.h"
#include "slump.h"
#include "tablebases.h"
#include "timectrl.h"

namespace {

void reset_search_counters() {
  end_search_nodes(visited_nodes);
  visited_nodes = quiescence_nodes = fpruned_moves = 0;
  probes = sc_hits = m_hits = b_hits = an_hits = misses = 0;
  node_count_at_last_check = 0;
  seldepth = 0;
  pawn_probes = pawn_hits = pawn_misses = 0;
}

void set_presearch_material(const board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    const auto& p = b.pieces[c];
    presearch_pawnval[c] = pieceval[PAWN] * std::popcount(p[PAWN]);
    presearch_pieceval[c] = 0;
    for (int kind = KNIGHT; kind <= KING; kind++) presearch_pieceval[c] += pieceval[kind] * std::popcount(p[kind]);
  }
}

// Pawns do not count: a lone rook or queen against a bare king is driven to
// mate by its own rules whatever pawns remain.
int classify_endgame(const board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    int o = 1 - c;
    if (b.nbr_pieces[o] == 0 && b.nbr_pieces[c] == 1) {
      if (b.pieces[c][ROOK]) return KRK_ENDGAME;
      if (b.pieces[c][QUEEN]) return KQK_ENDGAME;
    }
  }
  if (b.material_pieces[WHITE] + b.material_pieces[BLACK] <= 21800 || b.material_pieces[WHITE] <= 10500 ||
      b.material_pieces[BLACK] <= 10500)
    return OTHER_ENDGAME;
  return NO_ENDGAME;
}

// Ratios of the statistics: a zero divisor gives inf or nan, which is printed as it is.
double ratio(std::int64_t a, std::int64_t b) { return static_cast<double>(a) / static_cast<double>(b); }
long long ll(std::int64_t v) { return static_cast<long long>(v); }

double nth_root(int n, double a) {
  double x = 10.0;
  for (int i = 0; i < 10; i++) x = ((n - 1) * x + a * std::pow(x, -(n - 1))) / n;
  return x;
}

void print_endgame_class(int kind) {
  if (kind == KRK_ENDGAME) report_search_account("KRK-endgame\n");
  else if (kind == KQK_ENDGAME) report_search_account("KQK-endgame\n");
  else if (kind == OTHER_ENDGAME) report_search_account("UNKNOWN_ENDGAME\n");
}

// The running hash totals are kept whoever reads the account (a UCI
// interface reads nothing but protocol lines). Searches that together took
// less than a millisecond have no speed to show.
void print_statistics(int depth) {
  const std::int64_t hits = sc_hits + m_hits + b_hits + an_hits;
  tot_probes += probes;
  tot_hits += hits;
  report_search_account("\n");
  report_search_account("Visited nodes tot = %lld\n", ll(visited_nodes));
  report_search_account("Futility pruned moves = %lld\n", ll(fpruned_moves));
  if (tot_elapsed_time > 0)
    report_search_account("Average K-Nodes per second = %f\n", ratio(tot_visited_nodes, tot_elapsed_time));
  report_search_account("Hash: probes=%lld, score=%lld, move=%lld, bound=%lld\n", ll(probes), ll(sc_hits), ll(m_hits),
                        ll(b_hits));
  report_search_account("      avoid null=%lld, misses=%lld, rate=%f\n", ll(an_hits), ll(misses), ratio(hits, probes));
  report_search_account("Total hashrate = %f\n", ratio(tot_hits, tot_probes));
  report_search_account("Visited nodes quies = %lld\n", ll(quiescence_nodes));
  report_search_account("P-hash: probes=%lld, hits=%lld, rate = %f\n", ll(pawn_probes), ll(pawn_hits),
                        ratio(pawn_hits, pawn_probes));
  report_search_account("Cutoff rate: %f (%lld/%lld)\n", ratio(cutoffs_first, cutoffs), ll(cutoffs_first), ll(cutoffs));
  report_search_account("Nullmove rate: %f (%lld/%lld)\n", ratio(nullmove_cutoffs, nullmoves_tried),
                        ll(nullmove_cutoffs), ll(nullmoves_tried));
  report_search_account("Late move reduction rate: %f (%lld/%lld)\n", ratio(lmr_reductions, lmr_reductions_tried),
                        ll(lmr_reductions), ll(lmr_reductions_tried));
  report_search_account("Avg. depth: %f\n", ratio(search_depth, searches));
  report_search_account("Avg. branching factor: %f\n",
                        nth_root(depth, static_cast<double>(visited_nodes - quiescence_nodes)));
  report_search_account("Vain thinking (sec): %f\n", static_cast<double>(vain_thinking) * 0.001);
  report_search_account("Aborts: %f\n", ratio(total_time_aborts, searches));
}

// The moves of list that share its highest value, in list order.
std::vector<root_move> best_of(const std::vector<root_move>& list) {
  int best = list.front().value;
  for (const root_move& r : list) best = maxval(best, r.value);
  std::vector<root_move> ties;
  for (const root_move& r : list)
    if (r.value == best) ties.push_back(r);
  return ties;
}

// Equal root values are told apart by one more ply from each move, and a
// random pick among those still equal keeps the engine's play varied. The
// tie-break is the end of the search: every limit and every stop that ends
// the search ends it too, and a search already stopped gets none. The tied
// moves were all searched, so it may end at any point: a move it did not
// get to, or whose search was cut short, keeps its value from the search.
root_move break_tie(board& b, std::vector<root_move>& ties) {
  allocate_killers(1);
  abort_search = 0;
  for (root_move& r : ties) {
    if (search_stopped || search_limit_reached()) break;
    move m = move_of(r);
    save_undo_state(b, m);
    move2history(b, m, 0);
    makemove_new(b, m, 2);
    const int v = -alphabeta(b, -INFINITY_VALUE, INFINITY_VALUE, 1, 1, 1, 0, 0, 0, 1);
    unmakemove_new(b, m, 2);
    if (abort_search) break;
    r.value = v;
  }
  abort_search = 0;
  free_killers();
  std::vector<root_move> still_tied = best_of(ties);
  int pick = get_random_number(static_cast<int>(still_tied.size()) - 1);
  return still_tied[static_cast<std::size_t>(pick)];
}

// The search had to end before it scored a single legal root move (a stop
// at once, a nearly empty clock): instead of a blind pick, the move the
// tables hold for the position, else the first of the root list's order.
root_move unsearched_choice(board& b, const std::vector<root_move>& moves) {
  move stored{};
  if (table_move(b, stored))
    for (const root_move& r : moves)
      if (std::countr_zero(r.from) == stored.from_square && std::countr_zero(r.to) == stored.to_square) return r;
  return moves.front();
}

root_move choose_among(board& b, std::vector<root_move>& ties) {
  if (ties.size() == 1) return ties.front();
  if (ties.front().value == -INFINITY_VALUE) return unsearched_choice(b, ties);
  return break_tie(b, ties);
}

bool root_move_is(const root_move& r, const move& m) {
  return r.from == square[m.from_square] && r.to == square[m.to_square] &&
         (r.type & PROMOTION_MASK) == (m.type & PROMOTION_MASK);
}

// "go searchmoves ...": only those root moves are searched. The generator
// makes the promotion to a queen only; an under-promotion named here is
// searched as a root move of its own, in place of the queen's unless that
// is named too.
void keep_searchmoves(std::vector<root_move>& list, int& count, const std::vector<move>& wanted) {
  if (wanted.empty()) return;
  const auto is_named = [&](const root_move& r) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const move& m) { return root_move_is(r, m); });
  };
  std::vector<root_move> kept;
  for (const root_move& r : list) {
    if (!(r.type & PROMOTION_MASK)) {
      if (is_named(r)) kept.push_back(r);
      continue;
    }
    for (const int promotion :
         {QUEEN_PROMOTION_MOVE, ROOK_PROMOTION_MOVE, BISHOP_PROMOTION_MOVE, KNIGHT_PROMOTION_MOVE}) {
      root_move as = r;
      as.type = (r.type & ~PROMOTION_MASK) | promotion;
      if (is_named(as)) kept.push_back(as);
    }
  }
  if (kept.empty()) return;  // cannot happen for legal moves; the whole list is searched then
  list = kept;
  count = static_cast<int>(kept.size());
}

// The root list's entry of a generated move, not yet searched.
root_move root_move_of(const move& m) {
  root_move r{};
  r.from = square[m.from_square];
  r.to = square[m.to_square];
  r.piece = m.piece;
  r.type = m.type;
  r.value = 0;
  return r;
}

bool is_excluded(const root_move& r, const std::vector<move>& excluded) {
  return std::any_of(excluded.begin(), excluded.end(), [&](const move& m) { return root_move_is(r, m); });
}

// The excluded root moves are taken out of the list.
void drop_excluded(std::vector<root_move>& list, int& count, const std::vector<move>& excluded) {
  if (excluded.empty()) return;
  std::erase_if(list, [&](const root_move& r) { return is_excluded(r, excluded); });
  count = static_cast<int>(list.size());
}

// A search stopped before its first iteration finished has not marked the
// illegal root moves yet; the choice must still be a legal move.
void mark_illegal_root_moves(board& b, std::vector<root_move>& list) {
  for (root_move& r : list) {
    move m = move_of(r);
    save_undo_state(b, m);
    if (!legal_move(m, b)) r.value = KING_TAKEN_VALUE;
  }
}

// The value of the last finished iteration: the best of the legal moves.
int best_value(const std::vector<root_move>& list) {
  int best = -INFINITY_VALUE;
  for (const root_move& r : list)
    if (r.value != KING_TAKEN_VALUE) best = maxval(best, r.value);
  return best;
}

// A level below the full one: the depth limit and the lines of the level,
// never more than the caller's own; its node budget is the level's.
void narrow_to_level(int skill, int& max_depth, std::int64_t& level_node_limit, int& multipv) {
  const level_search l = level_search_of(skill);
  max_depth = minval(max_depth, l.max_depth);
  level_node_limit = l.node_limit;
  multipv = maxval(multipv, l.lines);
}

}  // namespace

void choose_at_level(int skill, search_result& r) {
  r.level_line = {};
  if (skill >= MAX_SKILL_LEVEL) return;
  // A mate the search found is played, whichever set of lines the level
  // would choose from.
  if (r.value > MATE_BOUND) return;
  std::array<ranked_move, MAX_RANKED_MOVES> ranked{};
  const int n = last_ranked_moves(ranked.data(), MAX_RANKED_MOVES);
  if (n < 2) return;
  const int pick = level_choice(skill, ranked.data(), n);
  r.best = ranked[static_cast<std::size_t>(pick)].m;
  r.level_line.depth = last_ranked_depth();
  r.level_line.value = ranked[static_cast<std::size_t>(pick)].value;
  r.level_line.rank = pick;
  std::array<move, MAX_PV_LENGTH> line{};
  const int length = last_ranked_line(pick, line.data(), MAX_PV_LENGTH);
  r.level_line.moves.assign(line.begin(), line.begin() + length);
}

void report_level_choice(const board& b, const search_result& r) {
  if (r.level_line.depth == 0 || last_ranked_line_shown_last(r.level_line.rank)) return;
  root_move chosen = root_move_of(r.best);
  chosen.value = r.level_line.value;
  report_search_progress(b, {r.level_line.depth, r.level_line.value, r.best, true, &chosen, 1,
                             r.level_line.moves.data(), static_cast<int>(r.level_line.moves.size())});
}

void preanalysis(board& b, std::vector<root_move>& list, int& count) {
  reset_search_counters();
  set_presearch_material(b);
  endgame = classify_endgame(b);
  print_endgame_class(endgame);
  move_set sets[MAX_MOVE_SETS];
  int nsets = 0;
  if (generate_moves(b, sets, nsets) == -1) {
    infolog("ERROR!!! ILLEGAL MOVES SHOULD NOT BE FOUND HERE!");
    report_search_notice("ERROR!!! ILLEGAL MOVES SHOULD NOT BE FOUND HERE!\n");
    fatal_exit();
  }
  list.clear();
  listed_moves moves;
  const int n = expand_move_sets(b, sets, nsets, moves);
  for (int i = 0; i < n; i++) {
    list.push_back(root_move_of(moves[static_cast<std::size_t>(i)]));
    count++;
  }
}

void postanalysis(board& b, std::vector<root_move>& list, int count, move& chosen, int depth) {
  print_statistics(depth);
  std::vector<root_move> legal;
  for (int i = 0; i < count && i < static_cast<int>(list.size()); i++)
    if (list[static_cast<std::size_t>(i)].value != KING_TAKEN_VALUE) legal.push_back(list[static_cast<std::size_t>(i)]);
  save_undo_state(b, chosen);
  turn_off_hash();
  if (legal.empty()) {
    report_search_notice("ERROR, NO LEGAL MOVE FOUND!\n");
    infolog("ERROR, NO LEGAL MOVE FOUND!\n");
    fatal_exit();
  }
  std::vector<root_move> ties = best_of(legal);
  root_move choice = choose_among(b, ties);
  move m = move_of(choice);
  chosen.from_square = m.from_square;
  chosen.to_square = m.to_square;
  chosen.piece = m.piece;
  chosen.type = m.type;
  list.clear();
  turn_on_hash();
  report_search_account("Value = %d\n", choice.value);
}

bool has_unexcluded_move(board& b, const std::vector<move>& excluded) {
  int count = 0;
  move_set sets[MAX_MOVE_SETS];
  int nsets = 0;
  if (generate_moves(b, sets, nsets) == -1) return false;
  listed_moves moves;
  const int n = expand_move_sets(b, sets, nsets, moves);
  for (int i = 0; i < n; i++) {
    const move& m = moves[static_cast<std::size_t>(i)];
    if (!is_excluded(root_move_of(m), excluded) && leaves_king_safe(b, m)) ++count;
  }
  return count > 0;
}

double nroot(int n, int a) { return nth_root(n, static_cast<double>(a)); }

move choose_searched_move(board& b, search_result& r) {
  // A search stopped before its first iteration finished has left the
  // illegal root moves unmarked; the choice must still be a legal move.
  if (!r.finished) mark_illegal_root_moves(b, r.list);
  r.value = best_value(r.list);
  postanalysis(b, r.list, r.count, r.best, r.depth);
  return r.best;
}

search_result search_position(board& b, const search_request& request) {
  const search_reporter saved_reporter = installed_search_reporter();
  if (request.reporter != nullptr) install_search_reporter(*request.reporter);
  search_result r{};
  preanalysis(b, r.list, r.count);
  if (request.root_moves != nullptr) keep_searchmoves(r.list, r.count, *request.root_moves);
  if (request.excluded_moves != nullptr) drop_excluded(r.list, r.count, *request.excluded_moves);
  keep_table_best_root_moves(b, r.list, r.count);
  int max_depth = request.max_depth;
  std::int64_t level_node_limit = 0;
  int multipv = request.multipv;
  const bool levelled = request.skill < MAX_SKILL_LEVEL;
  if (levelled) narrow_to_level(request.skill, max_depth, level_node_limit, multipv);
  search_node_limit = request.node_limit;
  if (request.clock) put_clock_plan_in_force(*request.clock);
  listen_during_search(request.listener);
  if (request.times_the_search) start_own_clock();
  r.depth = iterative_deepening_aspiration_search(b, r.list.data(), r.count, max_depth, multipv, level_node_limit,
                                                  request.threads);
  r.finished = r.depth >= first_iteration_depth(max_depth);
  if (request.times_the_search) stop_own_clock();
  r.value = best_value(r.list);
  // The tie-break hears the input and keeps the node limit as the search does.
  if (request.choose_move) {
    r.abandoned = request.abandoned != nullptr && request.abandoned();
    if (!r.abandoned) {
      choose_searched_move(b, r);
      choose_at_level(request.skill, r);
    }
  }
  listen_during_search(nullptr);
  search_node_limit = 0;
  r.nodes = visited_nodes;
  if (request.reporter != nullptr) install_search_reporter(saved_reporter);
  return r;
}
