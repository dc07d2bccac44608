// The root of the search: iterative deepening over the root move list with
// aspiration windows, the state machine that widens a failed window, the
// rules that end the deepening, the lines found, made whole once before
// they are reported, and the status of a running search; its progress and
// its own account go to the installed reporter.
#include "iterdeep.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alfabeta.h"
#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "hash.h"
#include "line_completion.h"
#include "makemove.h"
#include "misc.h"
#include "pv.h"
#include "report.h"
#include "swap.h"
#include "threads.h"
#include "timectrl.h"

int total_moves = 0;
int at_move = 0;
int nbr_researches_at_curr_level = 0;

namespace {

// The first iteration: it runs with the full window and cannot fail.
constexpr int FIRST_DEPTH = 2;

// The states of the aspiration window; the values are the numbers the
// search's account prints ("Failed low (state => 2)").
enum window_state : int {
  WINDOW_HELD = 0,
  WINDOW_FIRST_TRY = 1,    // first try of an iteration
  WINDOW_LOW_ONCE = 2,     // failed low once
  WINDOW_LOW_TWICE = 3,    // failed low twice, alpha open
  WINDOW_FULL = 4,         // full window
  WINDOW_HIGH_ONCE = 5,    // failed high once
  WINDOW_HIGH_TWICE = 6,   // failed high twice, beta open
  WINDOW_BOTH_WAYS = 7,    // failed both ways once
};

// How the window of the next iteration, and the window of a failed pass,
// grow: around the value by the base margin, past the failed bound by the
// failure margin, each wider by its step after every failure.
constexpr int WINDOW_MARGIN = 50;
constexpr int WINDOW_MARGIN_STEP = 15;
constexpr int FAILURE_MARGIN = 100;
constexpr int FAILURE_MARGIN_STEP = 20;

// Where a failed pass sends the window state: by the state, the new state
// after a fail low and after a fail high (WINDOW_HELD: that bound is open
// and is not tested in that state).
struct window_transition {
  window_state on_low;
  window_state on_high;
};
constexpr std::array<window_transition, 8> WINDOW_TRANSITIONS = {{
    {WINDOW_HELD, WINDOW_HELD},            // WINDOW_HELD
    {WINDOW_LOW_ONCE, WINDOW_HIGH_ONCE},   // WINDOW_FIRST_TRY
    {WINDOW_LOW_TWICE, WINDOW_BOTH_WAYS},  // WINDOW_LOW_ONCE
    {WINDOW_HELD, WINDOW_FULL},            // WINDOW_LOW_TWICE
    {WINDOW_HELD, WINDOW_HELD},            // WINDOW_FULL
    {WINDOW_BOTH_WAYS, WINDOW_HIGH_TWICE}, // WINDOW_HIGH_ONCE
    {WINDOW_FULL, WINDOW_HELD},            // WINDOW_HIGH_TWICE
    {WINDOW_LOW_TWICE, WINDOW_HIGH_TWICE}, // WINDOW_BOTH_WAYS
}};
// Where a first failure goes when it opens the failed side at once.
constexpr window_transition OPENING_FIRST_FAILURE = {WINDOW_LOW_TWICE, WINDOW_HIGH_TWICE};

bool is_mate_value(int v) { return v > MATE_BOUND || v < -MATE_BOUND; }

// A mate ends the deepening only when it lies within the plies this
// iteration searched. A longer one was read from the tables, where earlier
// searches left it as a bound that no line of this search has reached: it
// would come back after every move, never nearer, while the clock allows
// the search that finds the real one.
bool mate_within_depth(int v, int depth) { return is_mate_value(v) && INFINITY_VALUE - std::abs(v) <= depth; }

// What the status lines read about the running search.
search_status status_now{};

// The line of the last finished iteration, the position it starts from,
// the iteration's depth and value. It is made whole to that depth when it
// is first asked for, after the search.
struct iteration_line {
  u64 root_key;
  board root;
  int depth;
  int score;
  bool completed;
  int length;
  std::array<move, MAX_PV_LENGTH> moves;
};
iteration_line last_line{};

// On the node clock the interface charges every thread's nodes, and a line
// the main thread completes costs nodes no thread's count holds: the helpers
// wait meanwhile, so that the search's own nodes do not run on without the
// main thread, which alone can end it.
struct helpers_wait_on_the_node_clock {
  bool waiting = get_clock_source() == NODE_CLOCK && search_role == MAIN_SEARCH;
  helpers_wait_on_the_node_clock() {
    if (waiting) helpers_paused.store(true);
  }
  ~helpers_wait_on_the_node_clock() {
    if (!waiting) return;
    helpers_paused.store(false);
    helpers_paused.notify_all();
  }
  helpers_wait_on_the_node_clock(const helpers_wait_on_the_node_clock&) = delete;
  helpers_wait_on_the_node_clock& operator=(const helpers_wait_on_the_node_clock&) = delete;
};

// The line a report shows, made whole (see shown_line), the helpers waiting
// on the node clock.
int shown_line_now(const board& b, move* line, int length, int depth, int score, move* out, int max_length) {
  const helpers_wait_on_the_node_clock pause;
  return shown_line(b, line, length, depth, score, out, max_length, completion_budget(nodes_of_all_threads()));
}

void complete_iteration_line() {
  last_line.length = shown_line_now(last_line.root, last_line.moves.data(), last_line.length, last_line.depth,
                                    last_line.score, last_line.moves.data(), MAX_PV_LENGTH);
  last_line.completed = true;
}

// Made whole at once when it is to be printed, so that the search's last
// line is ready when the search ends; bench, which prints nothing, leaves
// that to the first ask.
void keep_iteration_line(const board& b, int depth, int score, const move* given, int given_length,
                         bool complete_now) {
  last_line.root_key = b.zobrist_key;
  last_line.root = b;
  last_line.depth = depth;
  last_line.score = score;
  last_line.completed = false;
  last_line.length = std::clamp(given_length, 0, MAX_PV_LENGTH);
  std::copy_n(given, last_line.length, last_line.moves.begin());
  if (complete_now && last_line.length > 0) complete_iteration_line();
}

bool lines_are_printed() { return installed_search_reporter().progress != nullptr; }

int count_legal_root_moves(board& b, const std::vector<root_move>& moves) {
  int legal = 0;
  for (const root_move& r : moves) {
    if (leaves_king_safe(b, move_of(r))) ++legal;
  }
  return legal;
}

// The line the search found for one root move: the move, then the line
// the search recorded below it.
struct root_line {
  int length;
  std::array<move, MAX_PV_LENGTH> moves;
};

struct pass_result {
  int best;
  int legal;
  int best_index;  // the root move that reached best first, -1 before any
  root_line line;  // the line of best_index
};

// A pass that reports no change of its best move (the search of the
// further lines of MultiPV); otherwise a pass reports with its rank.
constexpr int SILENT_PASS = -1;

// The order a pass takes the root moves in: by their values from the last
// pass, or in the list's own order, where each move that takes the lead is
// moved to the front so that the next pass begins with it.
enum root_order : int { ROOT_BY_VALUE, ROOT_BEST_TO_FRONT };

// How a thread walks the root. The main thread takes the moves by value and
// gives every move that ties the best an exact value, which its reports and
// further lines read. A helper's values nobody reads: it takes the moves in
// its own order, so that the threads do not walk the root in step, and
// searches again only a move that beats the best inside the window.
struct root_walk {
  root_order order;
  bool ties_made_exact;
};
constexpr root_walk MAIN_THREAD_WALK{ROOT_BY_VALUE, true};
constexpr root_walk HELPER_WALK{ROOT_BEST_TO_FRONT, false};

void take_root_line(const move& root, root_line& line) {
  line.length = line_below_root(root, line.moves.data(), MAX_PV_LENGTH);
}

// A line the search found from the root b, made into the line a report
// shows (nothing to do when no reporter prints it).
void make_shown(const board& b, root_line& line, int depth, int score) {
  if (!lines_are_printed() || line.length <= 0) return;
  line.length = shown_line_now(b, line.moves.data(), line.length, depth, score, line.moves.data(), MAX_PV_LENGTH);
}

// One pass over the root moves at one depth with the window (alpha, beta);
// alpha trails the best value by one so that every move equal to the best
// is re-searched with the open window and gets an exact value.
pass_result search_root_moves(board& b, std::vector<root_move>& moves, std::vector<int>& flags, int depth, int alpha,
                              int beta, int report_rank = 0, const root_walk& walk = MAIN_THREAD_WALK) {
  const int count = static_cast<int>(moves.size());
  pass_result result{-INFINITY_VALUE, 0, -1, {}};
  if (count == 0) return result;
  const int window_alpha = alpha;
  // The search's status, the clock's count of searched moves and the game
  // history are the main thread's; a helper keeps its line record itself.
  const bool main = search_role == MAIN_SEARCH;
  std::fill(flags.begin(), flags.end(), 0);
  if (main) at_move = 0;
  int tried = 0;
  do {
    const int i = walk.order == ROOT_BY_VALUE ? get_next_root_move(b, moves.data(), count, flags.data()) : tried;
    if (i == -1) {
      infolog("BEST == -1");
      report_search_notice("BEST == -1\n");
      fatal_exit();
    }
    root_move& entry = moves[static_cast<std::size_t>(i)];
    // The unmake puts back the root's castling, en passant and fifty-move
    // state from the record.
    move m = move_of(entry);
    // Interfaces show the move a long search is busy with, numbered among
    // the legal moves of the pass (the list may hold moves that leave the
    // king in check); the passes for further lines are the search's own.
    if (report_rank != SILENT_PASS && search_elapsed_ms() >= ROOT_MOVE_REPORT_AFTER_MS && leaves_king_safe(b, m))
      report_root_move(b, m, result.legal + 1);
    save_undo_state(b, m);
    if (main) {
      status_now.current = m;
      status_now.has_current = true;
      move2history(b, m, 0);
    }
    makemove_new(b, m, depth);
    searched_lines[1].length = 0;
    int v;
    if (result.legal == 0) {
      v = -alphabeta(b, -beta, -alpha, depth - 1, 1, 1, 0, 0, 0, 1);
    } else {
      v = -alphabeta(b, -alpha - 1, -alpha, depth - 1, 1, 1, 0, 0, 0, 0);
      if (v > alpha && v != -KING_TAKEN_VALUE && (walk.ties_made_exact || v < beta))
        v = -alphabeta(b, -beta, -alpha, depth - 1, 1, 1, 0, 0, 0, 1);
    }
    unmakemove_new(b, m, depth);
    // A search cut short by the clock gave no value: the move stays unsearched.
    if (abort_search) break;
    entry.value = v;
    bool new_best = false;
    if (v == -KING_TAKEN_VALUE) {
      entry.value = KING_TAKEN_VALUE;
    } else if (v != KING_TAKEN_VALUE) {
      new_best = v > result.best;
      if (new_best) {
        result.best_index = i;
        take_root_line(m, result.line);
      }
      result.best = maxval(v, result.best);
      alpha = maxval(alpha, walk.ties_made_exact ? result.best - 1 : result.best);
      ++result.legal;
      if (main) {
        ++at_move;
        status_now.moves_left = maxval(status_now.moves_total - at_move, 0);
      }
      // A move that takes the lead with an exact value changes the line the
      // engine would play; the first move of the pass is reported with the
      // finished iteration.
      if (new_best && result.legal > 1 && v > window_alpha && v < beta && !abort_search && report_rank != SILENT_PASS) {
        root_line shown = result.line;
        make_shown(b, shown, depth, v);
        report_search_progress(b, {depth, v, move_of(entry), false, nullptr, 0, shown.moves.data(), shown.length,
                                   report_rank});
      }
    }
    ++tried;
    flags[static_cast<std::size_t>(i)] = 1;
    // The moves before i are searched, so the walk goes on at tried.
    if (new_best && walk.order == ROOT_BEST_TO_FRONT) {
      std::rotate(moves.begin(), moves.begin() + i, moves.begin() + i + 1);
      result.best_index = 0;
    }
  } while (tried < count && result.best < beta);
  return result;
}

// The first iteration was cut short: what it found is all there is. The
// root moves it searched keep their values (the illegal ones marked), the
// others are marked illegal or given a value below every score, so that the
// move played is a searched one whenever the search got to one.
void keep_first_pass(board& b, std::vector<root_move>& moves, const std::vector<int>& flags, root_move* list) {
  for (std::size_t i = 0; i < moves.size(); i++) {
    root_move& r = moves[i];
    if (flags[i] == 1) continue;
    r.value = leaves_king_safe(b, move_of(r)) ? -INFINITY_VALUE : KING_TAKEN_VALUE;
  }
  std::copy(moves.begin(), moves.end(), list);
}

// What the further lines of MultiPV need, allocated once a search: the
// root moves not yet chosen, their flags and their places in the root list,
// and the lines found.
struct further_lines {
  std::vector<root_move> rest;
  std::vector<int> rest_flags;
  std::vector<int> rest_index;
  std::vector<char> chosen;
  std::vector<pass_result> found;  // found[0] is the iteration's own line
};

void prepare_further_lines(further_lines& f, int count, int multipv) {
  f.rest.reserve(static_cast<std::size_t>(count));
  f.rest_flags.reserve(static_cast<std::size_t>(count));
  f.rest_index.reserve(static_cast<std::size_t>(count));
  f.chosen.assign(static_cast<std::size_t>(count), 0);
  f.found.reserve(static_cast<std::size_t>(maxval(multipv, 1)));
}

// The value the line of a rank had in the last set of lines found (the
// search's earlier iteration), for the window it is searched with now.
bool previous_value_of_rank(int rank, int& value);

// Each next best line is the best of the moves not yet chosen, searched on
// a copy of the root list in a window around the value its rank had in the
// last set (the full window when there is none, or when the value falls
// outside it). Its value is the one found, even above the line before it:
// the lines are sorted afterwards. Goes on from the lines found; ends early
// on a stop, the clock, the node limit, or when no legal move is left.
void extend_further_lines(board& b, const std::vector<root_move>& moves, int depth, int multipv, further_lines& f) {
  while (static_cast<int>(f.found.size()) < multipv) {
    f.rest.clear();
    f.rest_index.clear();
    for (std::size_t i = 0; i < moves.size(); ++i) {
      if (f.chosen[i]) continue;
      f.rest.push_back(moves[i]);
      f.rest_index.push_back(static_cast<int>(i));
    }
    f.rest_flags.assign(f.rest.size(), 0);
    int alpha = -INFINITY_VALUE;
    int beta = INFINITY_VALUE;
    int previous = 0;
    if (previous_value_of_rank(static_cast<int>(f.found.size()), previous) && !is_mate_value(previous)) {
      alpha = previous - WINDOW_MARGIN;
      beta = previous + WINDOW_MARGIN;
    }
    pass_result next = search_root_moves(b, f.rest, f.rest_flags, depth, alpha, beta, SILENT_PASS);
    if (!abort_search && next.legal > 0 && (next.best <= alpha || next.best >= beta) &&
        (alpha > -INFINITY_VALUE || beta < INFINITY_VALUE)) {
      f.rest_flags.assign(f.rest.size(), 0);
      next = search_root_moves(b, f.rest, f.rest_flags, depth, -INFINITY_VALUE, INFINITY_VALUE, SILENT_PASS);
    }
    if (abort_search || next.legal == 0 || next.best_index < 0) return;
    next.best_index = f.rest_index[static_cast<std::size_t>(next.best_index)];
    f.chosen[static_cast<std::size_t>(next.best_index)] = 1;
    f.found.push_back(next);
  }
}

// After the iteration's pass found the best root move, the next best ones.
void find_further_lines(board& b, const std::vector<root_move>& moves, const pass_result& first, int depth,
                        int multipv, further_lines& f) {
  f.found.clear();
  f.found.push_back(first);
  std::fill(f.chosen.begin(), f.chosen.end(), 0);
  if (first.best_index < 0) return;
  f.chosen[static_cast<std::size_t>(first.best_index)] = 1;
  extend_further_lines(b, moves, depth, multipv, f);
}

// Whether a level's node budget, and nothing else, cut the further lines
// short: the nodes reached the limit in force, not the caller's own, and
// no line of input stopped the search.
bool level_budget_cut_lines(std::int64_t caller_node_limit) {
  if (!abort_search || search_stopped_by_input || search_node_limit <= 0) return false;
  const std::int64_t nodes = nodes_of_all_threads();
  return nodes >= search_node_limit && (caller_node_limit <= 0 || nodes < caller_node_limit);
}

// A level chooses among a whole set of lines, and the deepest it has: where
// its budget cut the further lines of an iteration whose own pass was
// finished, the missing lines are searched past the budget (the caller's
// node limit, the clock and a stop still end them), and the deepening ends
// with that iteration.
void complete_lines_past_budget(board& b, const std::vector<root_move>& moves, int depth, int multipv,
                                std::int64_t caller_node_limit, further_lines& f) {
  const std::int64_t budget = search_node_limit;
  search_node_limit = caller_node_limit;
  abort_search = 0;
  search_stopped = false;
  extend_further_lines(b, moves, depth, multipv, f);
  search_node_limit = budget;
  search_stopped = true;
  abort_search = 1;
}

// The lines a level chooses from: those of the last iteration that found
// its whole set (as many lines as were asked for, or every legal move where
// there are fewer); until one has, those of the last finished iteration, a
// part of a set being better than none. A set cut short by a limit never
// replaces a whole one: a level would choose among fewer moves than it
// promises, and with one line it would play the search's best every time.
struct ranked_set {
  int depth = 0;
  bool whole = false;
  int count = 0;
  std::array<ranked_move, MAX_RANKED_MOVES> moves{};
  std::array<root_line, MAX_RANKED_MOVES> lines{};
  // The progress reports made when the set had been reported: the same
  // count later means its last line is still the last one shown.
  std::uint64_t shown_at = 0;
};
ranked_set ranked{};

bool previous_value_of_rank(int rank, int& value) {
  if (rank < 0 || rank >= ranked.count) return false;
  value = ranked.moves[static_cast<std::size_t>(rank)].value;
  return true;
}

// The lines by their values, best first (the first pass's line first among
// equals), and each line's value its root move's, so that the move played
// is the best line's.
void sort_lines(further_lines& f, std::vector<root_move>& moves) {
  std::stable_sort(f.found.begin(), f.found.end(),
                   [](const pass_result& x, const pass_result& y) { return x.best > y.best; });
  for (const pass_result& p : f.found)
    if (p.best_index >= 0) moves[static_cast<std::size_t>(p.best_index)].value = p.best;
}

// The lines of the last iteration whose own pass finished, as reported,
// whole or cut short by a stop or a limit.
ranked_set latest{};

// The set's moves, values and lines: those of the passes, in their order.
void fill_set(ranked_set& set, const further_lines& f, const std::vector<root_move>& moves, int depth) {
  set.depth = depth;
  set.count = 0;
  for (const pass_result& p : f.found) {
    if (p.best_index < 0 || set.count == MAX_RANKED_MOVES) break;
    const auto at = static_cast<std::size_t>(set.count++);
    set.moves[at] = {move_of(moves[static_cast<std::size_t>(p.best_index)]), p.best};
    set.lines[at] = p.line;
  }
}

void keep_latest_lines(const further_lines& f, const std::vector<root_move>& moves, int depth) {
  fill_set(latest, f, moves, depth);
}

// The search's last report is a whole set of lines, one move each, the
// best among them: a search that ended after lines not making up a set
// were shown (a stop within a depth) shows a set again, the lines of the
// deepest iteration that finished its own pass first and then, for as many
// lines as the last whole set has, that set's lines of the other moves.
// After a stop by a line of input only where the reporter asks for it.
void report_last_set(const board& b, const std::vector<root_move>& moves) {
  if (!ranked.whole || ranked.count == 0 || ranked.shown_at == search_progress_reports() || !lines_are_printed())
    return;
  if (search_stopped_by_input && !installed_search_reporter().set_again_after_input) return;
  struct set_line {
    int depth;
    ranked_move m;
    const root_line* line;
  };
  std::vector<set_line> set;
  if (latest.depth > ranked.depth)
    for (int i = 0; i < latest.count; ++i)
      set.push_back({latest.depth, latest.moves[static_cast<std::size_t>(i)], &latest.lines[static_cast<std::size_t>(i)]});
  const int wanted = maxval(ranked.count, static_cast<int>(set.size()));
  for (int i = 0; i < ranked.count && static_cast<int>(set.size()) < wanted; ++i) {
    const ranked_move& r = ranked.moves[static_cast<std::size_t>(i)];
    if (std::any_of(set.begin(), set.end(), [&r](const set_line& l) { return l.m.m == r.m; })) continue;
    set.push_back({ranked.depth, r, &ranked.lines[static_cast<std::size_t>(i)]});
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    const set_line& l = set[i];
    report_search_progress(b, {l.depth, l.m.value, l.m.m, true, moves.data(), static_cast<int>(moves.size()),
                               l.line->moves.data(), l.line->length, static_cast<int>(i) + 1});
  }
  ranked.shown_at = search_progress_reports();
}

void rank_lines(const further_lines& f, const std::vector<root_move>& moves, int depth, int multipv, int legal) {
  const bool whole = static_cast<int>(f.found.size()) >= minval(multipv, legal);
  if (ranked.whole && !whole) return;
  ranked.whole = whole;
  fill_set(ranked, f, moves, depth);
  ranked.shown_at = search_progress_reports();
}

// One thinking line for each line found, best first, each made the line
// it shows first.
void report_lines(const board& b, further_lines& f, int depth, const std::vector<root_move>& moves) {
  for (std::size_t i = 0; i < f.found.size(); ++i) {
    pass_result& p = f.found[i];
    make_shown(b, p.line, depth, p.best);
    report_search_progress(b, {depth, p.best, p.line.moves[0], true, moves.data(), static_cast<int>(moves.size()),
                               p.line.moves.data(), p.line.length, static_cast<int>(i) + 1});
  }
}

}  // namespace

int first_iteration_depth(int max_depth) { return minval(FIRST_DEPTH, maxval(max_depth, 1)); }

int last_ranked_moves(ranked_move* out, int max_count) {
  const int n = minval(ranked.count, max_count);
  std::copy(ranked.moves.begin(), ranked.moves.begin() + n, out);
  return n;
}

int last_ranked_depth() { return ranked.depth; }

int last_ranked_line(int rank, move* line, int max_length) {
  if (rank < 0 || rank >= ranked.count) return 0;
  const root_line& l = ranked.lines[static_cast<std::size_t>(rank)];
  const int n = minval(l.length, max_length);
  std::copy(l.moves.begin(), l.moves.begin() + maxval(n, 0), line);
  return maxval(n, 0);
}

bool last_ranked_line_shown_last(int rank) {
  return rank == ranked.count - 1 && ranked.shown_at == search_progress_reports();
}

int next_state(int value, int& alpha, int& beta, int& alpha0, int& beta0, int& state, int& n,
               window_widening widening) {
  int new_state = WINDOW_HELD;
  const char* message = nullptr;
  if (state >= 0 && state < static_cast<int>(WINDOW_TRANSITIONS.size())) {
    const window_transition& t = widening == OPEN_THE_FAILED_SIDE && state == WINDOW_FIRST_TRY
                                     ? OPENING_FIRST_FAILURE
                                     : WINDOW_TRANSITIONS[static_cast<std::size_t>(state)];
    if (t.on_low != WINDOW_HELD && value <= alpha) {
      new_state = t.on_low;
      message = "Failed low ";
    } else if (t.on_high != WINDOW_HELD && value >= beta) {
      new_state = t.on_high;
      message = "Failed high ";
    }
  }
  state = new_state;
  if (new_state == WINDOW_HELD) {
    // The next iteration looks around this value, wider after every failure.
    alpha = alpha0 = value - WINDOW_MARGIN - WINDOW_MARGIN_STEP * n;
    beta = beta0 = value + WINDOW_MARGIN + WINDOW_MARGIN_STEP * n;
    return WINDOW_HELD;
  }

  if (search_role == MAIN_SEARCH) report_search_account("%s(state => %d)\n", message, new_state);
  ++n;
  switch (new_state) {
    case WINDOW_LOW_ONCE:
      beta = alpha + 1;
      alpha = value - FAILURE_MARGIN - FAILURE_MARGIN_STEP * n;
      break;
    case WINDOW_LOW_TWICE:
      alpha = -INFINITY_VALUE;
      break;
    case WINDOW_FULL:  // failed both ways, or twice past an open bound
      alpha = -INFINITY_VALUE;
      beta = INFINITY_VALUE;
      break;
    case WINDOW_HIGH_ONCE:
      alpha = beta - 1;
      beta = value + FAILURE_MARGIN + FAILURE_MARGIN_STEP * n;
      break;
    case WINDOW_HIGH_TWICE:
      beta = INFINITY_VALUE;
      break;
    case WINDOW_BOTH_WAYS:  // failed the other way after a first failure
      alpha = minval(alpha, alpha0);
      beta = maxval(beta, beta0);
      break;
  }
  return new_state;
}

namespace {

// A helper finished an iteration deeper than the main thread's last one:
// that iteration is the search's result. Its line is reported as the
// iteration's, its move leads the root list with its value, and the other
// moves rank below it (their values come from a shallower search).
void take_deeper_helper_iteration(board& b, root_move* list, int count, int& depth) {
  helper_iteration h;
  if (!deeper_helper_iteration(depth, h)) return;
  root_move* const end = list + count;
  root_move* const found = std::find_if(list, end, [&](const root_move& r) { return move_of(r) == h.best; });
  if (found == end) return;
  for (root_move* r = list; r != end; ++r)
    if (r != found && r->value != KING_TAKEN_VALUE) r->value = minval(r->value, h.value - 1);
  found->value = h.value;
  std::rotate(list, found, found + 1);
  keep_iteration_line(b, h.depth, h.value, h.line.data(), h.line_length, lines_are_printed());
  report_search_progress(b, {h.depth, h.value, h.best, true, list, count, last_line.moves.data(), last_line.length});
  status_now.has_best = true;
  status_now.best = h.best;
  depth = h.depth;
}

}  // namespace

namespace {

// Who runs a deepening. Every thread runs the same one; the main thread
// alone minds the clock, the input and the reports, keeps the search's
// status and the lines. A helper begins at its own first depth, skips a
// depth that enough threads search already, walks the root in its own order
// and opens the failed side of a window at once (so that it does not repeat
// the main thread's passes), tells what it finished to the others
// (publish_helper_iteration) and stops only with the search.
struct deepening_role {
  bool main;
  int first_depth;
  int threads;  // the search's, the main thread included
  root_walk walk;
  window_widening widening;
};

struct deepening_end {
  int depth;  // the last depth begun
  bool aborted;
};

// The iterations from the role's first depth on, each with an aspiration
// window around the last value that widens as it fails. The main thread's
// root list (list) receives each finished iteration's order and values.
deepening_end deepen(board& b, std::vector<root_move>& moves, root_move* list, int max_depth, int multipv,
                     std::int64_t level_node_limit, std::int64_t caller_node_limit, const deepening_role& role,
                     further_lines& further) {
  int alpha = -INFINITY_VALUE;
  int beta = INFINITY_VALUE;
  int alpha0 = alpha;
  int beta0 = beta;
  int state = WINDOW_FIRST_TRY;
  int n = 0;
  const int nbr_moves = static_cast<int>(moves.size());
  std::vector<int> flags(moves.size(), 0);
  int depth = role.first_depth;
  for (;;) {
    if (!role.main) {
      if (depth > max_depth) return {depth, false};
      if (!helper_takes_depth(depth, max_depth, role.threads)) {
        ++depth;
        continue;
      }
    } else {
      status_now.depth = depth;
      status_now.moves_left = status_now.moves_total;
      main_thread_searches_depth(depth);
    }
    const pass_result pass = search_root_moves(b, moves, flags, depth, alpha, beta,
                                               !role.main ? SILENT_PASS : multipv > 1 ? 1 : 0, role.walk);
    if (!role.main) {
      helper_leaves_depth(depth);
      if (abort_search) return {depth, true};
      if (next_state(pass.best, alpha, beta, alpha0, beta0, state, n, role.widening) != WINDOW_HELD) continue;
      if (pass.best_index >= 0)
        publish_helper_iteration(depth, pass.best, move_of(moves[static_cast<std::size_t>(pass.best_index)]),
                                 pass.line.moves.data(), pass.line.length);
      if (depth >= max_depth) return {depth, false};
      ++depth;
      state = WINDOW_FIRST_TRY;
      continue;
    }
    set_nbr_moves(pass.legal);
    if (abort_search) {
      ++nbr_researches_at_curr_level;
      if (depth == role.first_depth) keep_first_pass(b, moves, flags, list);
      return {depth, true};
    }
    if (next_state(pass.best, alpha, beta, alpha0, beta0, state, n, role.widening) != WINDOW_HELD) {
      ++nbr_researches_at_curr_level;
      continue;
    }

    level_completed();
    nbr_researches_at_curr_level = 0;
    report_search_account("depth = %d\n", depth);
    move best = pass.best_index >= 0 ? move_of(moves[static_cast<std::size_t>(pass.best_index)]) : move{};
    // The lines of MultiPV are made whole as they are reported.
    keep_iteration_line(b, depth, pass.best, pass.line.moves.data(), pass.best_index >= 0 ? pass.line.length : 0,
                        multipv == 1 && lines_are_printed());
    if (multipv > 1) {
      find_further_lines(b, moves, pass, depth, multipv, further);
      if (level_node_limit > 0 && level_budget_cut_lines(caller_node_limit))
        complete_lines_past_budget(b, moves, depth, multipv, caller_node_limit, further);
      sort_lines(further, moves);
      report_lines(b, further, depth, moves);
      keep_latest_lines(further, moves, depth);
      // The best line is the iteration's own, shown already.
      const pass_result& top = further.found.front();
      if (top.best_index != pass.best_index || lines_are_printed()) {
        keep_iteration_line(b, depth, top.best, top.line.moves.data(), top.line.length, false);
        last_line.completed = lines_are_printed();
        best = move_of(moves[static_cast<std::size_t>(top.best_index)]);
      }
      rank_lines(further, moves, depth, multipv, pass.legal);
    } else {
      report_search_progress(b, {depth, pass.best, best, true, moves.data(), nbr_moves, last_line.moves.data(),
                                 last_line.length});
    }
    status_now.has_best = pass.best_index >= 0;
    status_now.best = best;
    std::copy(moves.begin(), moves.end(), list);
    // A level's node budget counts from the end of the first iteration, so
    // that the level has the whole set of lines it chooses from.
    if (depth == role.first_depth && level_node_limit > 0)
      search_node_limit = caller_node_limit > 0 ? std::min(caller_node_limit, level_node_limit) : level_node_limit;
    // A stop or a limit during the further lines of MultiPV: this
    // iteration's own pass was finished, and stands.
    if (abort_search) return {depth, false};

    if (time_is_up(0)) return {depth, false};
    // Without a clock (analysis, pondering) the search goes on until it is
    // told to stop or reaches its depth limit, whatever it has found.
    if (get_clock_mode() == CLOCK_UNLIMITED) {
      if (pass.legal == 0) return {depth, false};
    } else {
      if (b.fifty_count - depth <= 0 && pass.best == 0) return {depth, false};
      if (mate_within_depth(pass.best, depth)) return {depth, false};
      if (pass.legal <= 1) return {depth, false};
    }
    if (depth >= max_depth) return {depth, false};
    ++depth;
    state = WINDOW_FIRST_TRY;
  }
}

// What every search thread sets up for a deepening: the killers, indexed
// by the remaining depth, and an empty history table.
void begin_thread_deepening(int max_depth) {
  allocate_killers(max_depth);
  std::memset(historymovestable, 0, sizeof historymovestable);
}

// A helper's part in the search: the main thread's deepening, from the
// first depth (every other helper a ply deeper), silent and without a clock.
void helper_deepening_part(board& b, std::vector<root_move>& moves, int max_depth, int index, int threads) {
  begin_thread_deepening(max_depth);
  further_lines none;
  const deepening_role role{false, first_iteration_depth(max_depth) + index % 2, threads, HELPER_WALK,
                            OPEN_THE_FAILED_SIDE};
  deepen(b, moves, nullptr, max_depth, 1, 0, 0, role, none);
  free_killers();
}

}  // namespace

int iterative_deepening_aspiration_search(board& b, root_move* list, int count, int max_depth, int multipv,
                                          std::int64_t level_node_limit, int threads) {
  const int nbr_moves = maxval(count, 0);
  // A depth limit below the first iteration's depth is that iteration's depth.
  const int first_depth = first_iteration_depth(max_depth);
  max_depth = maxval(max_depth, first_depth);
  mark_search_start();
  std::vector<root_move> moves(list, list + nbr_moves);
  begin_thread_deepening(max_depth);
  abort_search = 0;
  search_stopped = false;
  search_stopped_by_input = false;
  search_depth_limit = max_depth;
  total_moves = nbr_moves;
  set_time_per_move(b);
  set_nbr_moves(nbr_moves);
  nbr_researches_at_curr_level = 0;
  last_line.length = 0;
  status_now = search_status{first_depth, count_legal_root_moves(b, moves), 0, false, move{}, false, move{}};
  further_lines further;
  ranked = ranked_set{};
  latest = ranked_set{};
  const std::int64_t caller_node_limit = search_node_limit;
  if (multipv > 1) prepare_further_lines(further, nbr_moves, multipv);
  start_helper_searches(b, moves.data(), nbr_moves, max_depth, threads, helper_deepening_part);

  const deepening_end end = deepen(b, moves, list, max_depth, multipv, level_node_limit, caller_node_limit,
                                   {true, first_depth, 1, MAIN_THREAD_WALK, WIDEN_IN_STEPS}, further);
  int depth = end.depth;
  const bool aborted = end.aborted;

  end_helper_searches();
  if (multipv > 1) report_last_set(b, moves);
  if (aborted) {
    report_search_account("Search aborted.\n");
    --depth;
    ++total_time_aborts;
  }
  // Several lines are the main thread's alone; a search stopped by a line
  // of input ends with what the main thread has shown.
  if (multipv == 1 && !search_stopped_by_input) take_deeper_helper_iteration(b, list, nbr_moves, depth);
  print_elapsed_time(visited_nodes);
  clear_hashtable();
  ++searches;
  search_depth += depth;
  b.capture_bonus[WHITE] = 0;
  b.capture_bonus[BLACK] = 0;
  abort_search = 0;
  report_search_account("Ply = %d\n", depth);
  status_now.has_current = false;
  free_killers();
  return depth;
}

int last_principal_variation(u64 root_key, move* line, int max_length) {
  if (root_key != last_line.root_key) return 0;
  if (!last_line.completed && last_line.length > 0) complete_iteration_line();
  const int n = minval(last_line.length, max_length);
  for (int i = 0; i < n; ++i) line[i] = last_line.moves[static_cast<std::size_t>(i)];
  return maxval(n, 0);
}

int mate_in_moves(int score) {
  if (score > MATE_BOUND) return (INFINITY_VALUE - score + 1) / 2;
  if (score < -MATE_BOUND) return -((INFINITY_VALUE + score + 1) / 2);
  return 0;
}

int protocol_score(int score) {
  const int n = mate_in_moves(score);
  if (n > 0) return 100000 + n;
  if (n < 0) return -100000 + n;
  if (score > MATE_BOUND) return 100000;  // mated at the root itself: no moves to count
  if (score < -MATE_BOUND) return -100000;
  return score;
}

search_status current_search_status() { return status_now; }
