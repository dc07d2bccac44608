// The search on several cores: the pool of helper threads, waiting between
// searches, starting and stopping their searches, spreading them over the
// depths, the deepest iteration they finish, and adding their counters to
// the main thread's.
#include "threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "alfabeta.h"
#include "defs.h"
#include "misc.h"
#include "report.h"
#include "timectrl.h"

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

// What every helper of a search starts from.
struct helper_task {
  board root;
  std::vector<root_move> moves;
  std::vector<u64> game_keys;
  int max_depth = 0;
  int threads = 1;  // the search's, the main thread's included
  helper_search body = nullptr;
};

// A helper of the pool: its thread, its pawn table, kept from one search to
// the next, and the counters it ended its last search with.
struct helper_record {
  std::thread thread;
  std::vector<pawn_entry> pawn_storage;
  counter_values counters{};
};

// The pool. A search is begun by a new generation, which wakes every helper;
// each helper that has searched it counts itself off in `searching`. The
// task is written only while no helper searches. Waiting and waking go
// through the atomics themselves, with no lock a helper could hold while
// the scheduler keeps it from running.
std::atomic<std::uint64_t> generation{0};
std::atomic<int> searching{0};
std::atomic<bool> closing{false};
std::vector<std::unique_ptr<helper_record>> helpers;
helper_task current_task;
// The thread count the pool was last made for, and whether the helpers of
// the next search have been told to start.
int pool_threads = 1;
bool helpers_running = false;
// The thread count whose shortfall was last reported (0: none), so that a
// machine that cannot give the threads asked for hears of it once.
int shortfall_reported_for = 0;

// The deepest iteration the helpers of the search finished, the first to
// finish it; helpers write it as they finish an iteration deeper than it.
std::mutex deepest_mutex;
helper_iteration deepest{};

// The threads searching each depth now. Deeper iterations share the last count.
constexpr int COUNTED_DEPTHS = 128;
std::array<std::atomic<int>, COUNTED_DEPTHS> threads_at_depth{};
std::atomic<int> main_thread_depth{0};

std::atomic<int>& threads_at(int depth) {
  return threads_at_depth[static_cast<std::size_t>(std::clamp(depth, 0, COUNTED_DEPTHS - 1))];
}

// A helper's search: this thread's state is its own (thread_local) and
// outlives the search, so the counters start again from 0 here.
void run_helper_search(helper_record& h, const helper_task& task, int index) {
  begin_helper_counts();
  pawn_table = h.pawn_storage;
  start_line_record(task.root, task.game_keys);
  board b = task.root;
  std::vector<root_move> moves = task.moves;
  task.body(b, moves, task.max_depth, index, task.threads);
  const auto counters = this_threads_counters();
  for (std::size_t i = 0; i < counters.size(); ++i) h.counters[i] = *counters[i];
}

// The processors the engine may run on (its affinity), at least 1.
int usable_processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

// With more threads than processors the helpers give way to the main
// thread, which minds the clock and the input: they run in the idle class
// (or else at the lowest priority), so that the main thread gets a
// processor whenever it can run and the engine answers as promptly as with
// one thread. (A thread's priority can only be lowered, so such a pool is
// never reused for fewer threads.)
constexpr int GIVING_WAY_NICENESS = 19;
bool pool_gives_way = false;

void give_way_to_the_main_thread() {
#if defined(__linux__)
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), GIVING_WAY_NICENESS);
#endif
}

// The life of helper number `index` (1 and up): it waits for a search, takes
// part in it, and waits again, until the pool closes.
void helper_loop(helper_record& h, int index, std::uint64_t seen, bool gives_way) {
  search_role = HELPER_SEARCH;
  if (gives_way) give_way_to_the_main_thread();
  for (;;) {
    generation.wait(seen);
    if (closing.load()) return;
    seen = generation.load();
    // A search that has ended before this helper got a processor is left alone.
    if (!helper_searches_end.load(std::memory_order_relaxed)) run_helper_search(h, current_task, index);
    if (searching.fetch_sub(1) == 1) searching.notify_all();
  }
}

// Ends every helper of the pool (none may be searching).
void close_pool() {
  closing.store(true);
  generation.fetch_add(1);
  generation.notify_all();
  for (const auto& h : helpers)
    if (h->thread.joinable()) {
      if (h->thread.get_id() == std::this_thread::get_id())
        h->thread.detach();
      else
        h->thread.join();
    }
  helpers.clear();
  closing.store(false);
}

// Until every helper of the search has counted itself off.
void wait_for_the_helpers() {
  for (int left = searching.load(); left != 0; left = searching.load()) searching.wait(left);
}

// The helpers end with the program: a search still running is stopped first.
struct pool_at_exit {
  ~pool_at_exit() {
    helper_searches_end.store(true, std::memory_order_relaxed);
    if (helpers_running) wait_for_the_helpers();
    close_pool();
  }
} closes_the_pool;

// Starts helpers until the pool holds `wanted`; false when one could not be started.
bool add_helpers(int wanted) {
  while (static_cast<int>(helpers.size()) < wanted) {
    auto h = std::make_unique<helper_record>();
    try {
      h->pawn_storage.assign(PAWN_TABLE_SIZE, pawn_entry{});
      const std::uint64_t now = generation.load();
      h->thread = std::thread(helper_loop, std::ref(*h), static_cast<int>(helpers.size()) + 1, now, pool_gives_way);
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    helpers.push_back(std::move(h));
  }
  return true;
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

int prepare_search_threads(int threads) {
  const int wanted = std::clamp(threads, 1, MAX_SEARCH_THREADS);
  if (wanted != pool_threads) {
    const bool gives_way = wanted > usable_processors();
    if (static_cast<int>(helpers.size()) > wanted - 1 || gives_way != pool_gives_way) close_pool();
    pool_gives_way = gives_way;
    pool_threads = wanted;
  }
  add_helpers(wanted - 1);
  return static_cast<int>(helpers.size()) + 1;
}

void start_helper_searches(const board& root, const root_move* moves, int count, int max_depth, int threads,
                           helper_search body) {
  helper_searches_end.store(false, std::memory_order_relaxed);
  helper_nodes.store(0, std::memory_order_relaxed);
  helper_finished_depth.store(0, std::memory_order_relaxed);
  deepest.depth = 0;
  helpers_running = false;
  const int asked = std::clamp(threads, 1, MAX_SEARCH_THREADS);
  const int available = prepare_search_threads(asked);
  if (available < asked) report_shortfall(asked, available);
  if (available == 1 || count <= 0) return;
  current_task.root = root;
  current_task.moves.assign(moves, moves + count);
  current_task.game_keys = game_keys_before(root);
  current_task.max_depth = max_depth;
  current_task.threads = available;
  current_task.body = body;
  for (std::atomic<int>& n : threads_at_depth) n.store(0, std::memory_order_relaxed);
  main_thread_depth.store(0, std::memory_order_relaxed);
  main_thread_nodes.store(0);
  helper_pace.store(get_clock_source() == NODE_CLOCK ? available - 1 : 0);
  searching.store(available - 1);
  helpers_running = true;
  generation.fetch_add(1);
  generation.notify_all();
}

void end_helper_searches() {
  if (!helpers_running) return;
  helper_searches_end.store(true);
  // A helper waiting for the main thread's pace hears of the end.
  main_thread_nodes.fetch_add(1);
  main_thread_nodes.notify_all();
  wait_for_the_helpers();
  helpers_running = false;
  helper_pace.store(0);
  const auto mine = this_threads_counters();
  for (const auto& h : helpers)
    for (std::size_t c = 0; c < mine.size(); ++c) *mine[c] += h->counters[c];
  helper_nodes.store(0, std::memory_order_relaxed);
}

void publish_helper_iteration(int depth, int value, const move& best, const move* line, int line_length) {
  const std::lock_guard<std::mutex> lock(deepest_mutex);
  if (depth <= deepest.depth) return;
  deepest.depth = depth;
  deepest.value = value;
  deepest.best = best;
  deepest.line_length = std::clamp(line_length, 0, MAX_LINE_PLY);
  std::copy(line, line + deepest.line_length, deepest.line.begin());
  helper_finished_depth.store(depth, std::memory_order_relaxed);
}

bool deeper_helper_iteration(int depth, helper_iteration& found) {
  const std::lock_guard<std::mutex> lock(deepest_mutex);
  if (deepest.depth <= depth) return false;
  found = deepest;
  return true;
}

void main_thread_searches_depth(int depth) { main_thread_depth.store(depth, std::memory_order_relaxed); }

bool helper_takes_depth(int depth, int max_depth, int threads) {
  if (depth < max_depth) {
    // Half the search's threads (rounded up) at a depth are enough: another
    // helper does more for the search a ply deeper.
    const int there = threads_at(depth).load(std::memory_order_relaxed) +
                      (main_thread_depth.load(std::memory_order_relaxed) == depth ? 1 : 0);
    if (there >= (threads + 1) / 2) return false;
  }
  threads_at(depth).fetch_add(1, std::memory_order_relaxed);
  return true;
}

void helper_leaves_depth(int depth) { threads_at(depth).fetch_sub(1, std::memory_order_relaxed); }
