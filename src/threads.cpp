// The search on several cores: starting the helper threads of a search,
// their own iterative deepening over the root moves, stopping and joining
// them, and adding their counters to the main thread's.
#include "threads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "alfabeta.h"
#include "defs.h"
#include "makemove.h"
#include "misc.h"
#include "report.h"

namespace {

// The counters each search thread keeps, as the calling thread sees them
// (its own copies); the order is the same for every thread.
constexpr int COUNTER_COUNT = 18;
using counter_values = std::array<std::int64_t, COUNTER_COUNT>;

std::array<std::int64_t*, COUNTER_COUNT> this_threads_counters() {
  return {&visited_nodes, &quiescence_nodes, &fpruned_moves,   &probes,         &sc_hits,
          &m_hits,        &b_hits,           &an_hits,         &misses,         &pawn_probes,
          &pawn_hits,     &pawn_misses,      &cutoffs,         &cutoffs_first,  &nullmoves_tried,
          &nullmove_cutoffs, &lmr_reductions, &lmr_reductions_tried};
}

// A helper: its thread (joinable while it searches), its pawn table, kept
// from one search to the next, and the counters it ended its search with.
struct helper_record {
  std::thread thread;
  std::vector<pawn_entry> pawn_storage;
  counter_values counters{};
};

// What every helper of a search starts from.
struct helper_task {
  board root;
  std::vector<root_move> moves;
  std::vector<u64> game_keys;
  int max_depth;
  int threads;  // the search's, the main thread's included
};

std::vector<std::unique_ptr<helper_record>> helpers;
int running_helpers = 0;
// Every helper reads the task of its search, which outlives them all: the
// threads are joined before the next search replaces it.
helper_task current_task;
// The thread count whose shortfall was last reported (0: none), so that a
// machine that cannot give the threads asked for hears of it once.
int shortfall_reported_for = 0;

// The deepest iteration the helpers of the search finished, the first to
// finish it; helpers write it as they finish an iteration deeper than it.
std::mutex deepest_mutex;
helper_iteration deepest{};

// A helper's root pass: its best value and the line of its best move.
struct helper_pass {
  int best;
  int line_length;
  std::array<move, MAX_LINE_PLY> line;
};

// A helper finished an iteration: when none deeper is known, it is the
// search's deepest, and the main thread hears of its depth.
void publish_iteration(int depth, const move& best, const helper_pass& pass) {
  const std::lock_guard<std::mutex> lock(deepest_mutex);
  if (depth <= deepest.depth) return;
  deepest.depth = depth;
  deepest.value = pass.best;
  deepest.best = best;
  deepest.line_length = pass.line_length;
  deepest.line = pass.line;
  helper_finished_depth.store(depth, std::memory_order_relaxed);
}

// The threads searching each depth now. Deeper iterations share the last count.
constexpr int COUNTED_DEPTHS = 128;
std::array<std::atomic<int>, COUNTED_DEPTHS> threads_at_depth{};
std::atomic<int> main_thread_depth{0};

std::atomic<int>& threads_at(int depth) {
  return threads_at_depth[static_cast<std::size_t>(std::clamp(depth, 0, COUNTED_DEPTHS - 1))];
}

// Half the search's threads (rounded up) at a depth are enough: another
// helper does more for the search a ply deeper.
bool depth_is_taken(int depth, int threads) {
  const int searching = threads_at(depth).load(std::memory_order_relaxed) +
                        (main_thread_depth.load(std::memory_order_relaxed) == depth ? 1 : 0);
  return searching >= (threads + 1) / 2;
}

// The first depth of the main thread's deepening; the odd helpers start one deeper.
constexpr int FIRST_DEPTH = 2;
// Half the width of a helper's first window around its last score.
constexpr int HELPER_WINDOW = 50;

// One pass over the root moves at one depth, the first with the window
// (alpha, beta) and the others with a null window first; the best move goes
// to the front of the list. Its value (-INFINITY_VALUE when stopped before
// a legal move was searched) and line in pass.
void helper_root_pass(board& b, std::vector<root_move>& moves, int depth, int alpha, int beta, helper_pass& pass) {
  int best = -INFINITY_VALUE;
  int legal = 0;
  pass.line_length = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    move m = move_of(moves[i]);
    save_undo_state(b, m);
    makemove_new(b, m, depth);
    searched_lines[1].length = 0;
    int v;
    if (legal == 0) {
      v = -alphabeta(b, -beta, -alpha, depth - 1, 1, 1, 0, 0, 0, 1);
    } else {
      v = -alphabeta(b, -alpha - 1, -alpha, depth - 1, 1, 1, 0, 0, 0, 0);
      if (v > alpha && v < beta && v != -KING_TAKEN_VALUE)
        v = -alphabeta(b, -beta, -alpha, depth - 1, 1, 1, 0, 0, 0, 1);
    }
    unmakemove_new(b, m, depth);
    if (abort_search) break;
    if (v == KING_TAKEN_VALUE || v == -KING_TAKEN_VALUE) continue;  // the move leaves the king en prise
    ++legal;
    if (v > best) {
      best = v;
      pass.line_length = line_below_root(m, pass.line.data(), MAX_LINE_PLY);
      std::rotate(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(i),
                  moves.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    alpha = maxval(alpha, best);
    if (best >= beta) break;
  }
  pass.best = best;
}

// Deepens from its first depth until the depth limit or the stop, each
// iteration in a window around the last score, opened on the side it fails.
void helper_deepening(board& b, std::vector<root_move>& moves, int first_depth, int max_depth, int threads) {
  int last = 0;
  bool has_last = false;
  helper_pass pass{};
  for (int depth = first_depth; depth <= max_depth; ++depth) {
    // The last depth is never skipped: a helper may be the first to finish it.
    if (depth < max_depth && depth_is_taken(depth, threads)) continue;
    threads_at(depth).fetch_add(1, std::memory_order_relaxed);
    int alpha = has_last ? last - HELPER_WINDOW : -INFINITY_VALUE;
    int beta = has_last ? last + HELPER_WINDOW : INFINITY_VALUE;
    int v = 0;
    for (;;) {
      helper_root_pass(b, moves, depth, alpha, beta, pass);
      v = pass.best;
      if (abort_search) break;
      if (v <= alpha && alpha > -INFINITY_VALUE) {
        alpha = -INFINITY_VALUE;
      } else if (v >= beta && beta < INFINITY_VALUE) {
        beta = INFINITY_VALUE;
      } else {
        break;
      }
    }
    threads_at(depth).fetch_sub(1, std::memory_order_relaxed);
    if (abort_search) return;
    last = v;
    has_last = v > -INFINITY_VALUE;
    if (has_last) publish_iteration(depth, move_of(moves.front()), pass);
  }
}

// The body of helper number `index` (1 and up): this thread's state is its
// own (thread_local), so it is set up here, in the thread.
void run_helper(helper_record& h, const helper_task& task, int index) {
  search_role = HELPER_SEARCH;
  pawn_table = h.pawn_storage;
  allocate_killers(task.max_depth);
  start_line_record(task.root, task.game_keys);
  board b = task.root;
  std::vector<root_move> moves = task.moves;
  helper_deepening(b, moves, FIRST_DEPTH + index % 2, task.max_depth, task.threads);
  free_killers();
  const auto counters = this_threads_counters();
  for (std::size_t i = 0; i < counters.size(); ++i) h.counters[i] = *counters[i];
}

// Says once per thread count asked for that fewer threads could be started.
void report_shortfall(int asked, int started) {
  if (shortfall_reported_for == asked) return;
  shortfall_reported_for = asked;
  const std::string text = "could start only " + std::to_string(started) + " of " + std::to_string(asked) +
                           " search threads; searching with " + std::to_string(started);
  infolog(text.c_str());
  report_search_notice("%s\n", text.c_str());
}

}  // namespace

void start_helper_searches(const board& root, const root_move* moves, int count, int max_depth, int threads) {
  running_helpers = 0;
  helper_searches_end.store(false, std::memory_order_relaxed);
  helper_nodes.store(0, std::memory_order_relaxed);
  helper_finished_depth.store(0, std::memory_order_relaxed);
  deepest.depth = 0;
  const int asked = std::clamp(threads, 1, MAX_SEARCH_THREADS);
  const int wanted = asked - 1;
  if (wanted == 0 || count <= 0) return;
  current_task = {root, std::vector<root_move>(moves, moves + count), game_keys_before(root), max_depth, wanted + 1};
  for (std::atomic<int>& n : threads_at_depth) n.store(0, std::memory_order_relaxed);
  main_thread_depth.store(0, std::memory_order_relaxed);
  while (static_cast<int>(helpers.size()) < wanted) helpers.push_back(std::make_unique<helper_record>());
  for (int i = 0; i < wanted; ++i) {
    helper_record& h = *helpers[static_cast<std::size_t>(i)];
    try {
      if (h.pawn_storage.size() != static_cast<std::size_t>(PAWN_TABLE_SIZE))
        h.pawn_storage.assign(PAWN_TABLE_SIZE, pawn_entry{});
      h.thread = std::thread(run_helper, std::ref(h), std::cref(current_task), i + 1);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
    ++running_helpers;
  }
  if (running_helpers < wanted) report_shortfall(asked, running_helpers + 1);
}

void end_helper_searches() {
  if (running_helpers == 0) return;
  helper_searches_end.store(true, std::memory_order_relaxed);
  const auto mine = this_threads_counters();
  for (int i = 0; i < running_helpers; ++i) {
    helper_record& h = *helpers[static_cast<std::size_t>(i)];
    h.thread.join();
    for (std::size_t c = 0; c < mine.size(); ++c) *mine[c] += h.counters[c];
  }
  running_helpers = 0;
  helper_nodes.store(0, std::memory_order_relaxed);
}

bool deeper_helper_iteration(int depth, helper_iteration& found) {
  const std::lock_guard<std::mutex> lock(deepest_mutex);
  if (deepest.depth <= depth) return false;
  found = deepest;
  return true;
}

void main_thread_searches_depth(int depth) { main_thread_depth.store(depth, std::memory_order_relaxed); }
