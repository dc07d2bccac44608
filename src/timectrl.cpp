// The engine's and the opponent's clocks, the kinds of time control, the
// target thinking time per move and the stop-or-go decisions of the search.
// Clock readings are steady milliseconds; only differences are ever used.
#include "timectrl.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>

#include "defs.h"
#include "display.h"
#include "report.h"

int own_time = 300000, opp_time = 300000;
std::int64_t own_checkpoint_time = -1, opp_checkpoint_time = -1;
int timectrl = CONTROL_MOVES_IN_BASE;
int moves_per_timecontrol = 40;
int base = 300000;
int increment = 0;
int time_per_move = 1000;
int fixed_thinking_time = 1000;
int clock_mode = CLOCK_TIME_CONTROL;
int total_nbr_moves = 0;
std::int64_t new_level_checkpoint = 0;
std::int64_t vain_thinking = 0;
std::int64_t search_checkpoint_time = -1;

namespace {

// Until a search has scored one legal root move, a move chosen would be a
// blind pick, so the first root move is let finish (at_move counts the
// legal root moves of the pass). Held as the reading of the engine's clock
// whose search has not finished an iteration yet (-1: none), so that a
// clock set by other means is never mistaken for it.
std::int64_t clock_without_iteration = -1;

// What the interface chose: the link's margin and the share of the planned time.
int move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
int time_usage_percent = DEFAULT_TIME_USAGE;

// The measure the timing decisions read (xboard's nps): the wall clock, the
// process's CPU time, or the nodes searched at a set rate. The nodes of
// searches already ended are kept, so that the node clock never runs back.
int clock_source = WALL_CLOCK;
int node_rate = 0;
std::int64_t nodes_of_ended_searches = 0;
// The CPU time at the search's start, for the time thinking lines report
// on the node clock.
std::int64_t search_cpu_start = 0;

std::int64_t cpu_milliseconds() { return static_cast<std::int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC; }

// The budgets the stop-or-go decisions work with: each is smaller by the
// time kept in hand for the link, so that the move reaches the interface
// before the clock or the target would have run out.
std::int64_t target_in_hand() { return static_cast<std::int64_t>(time_per_move) - move_overhead_ms; }
std::int64_t clock_in_hand() { return static_cast<std::int64_t>(own_time) - move_overhead_ms; }
std::int64_t fixed_time_in_hand() { return static_cast<std::int64_t>(fixed_thinking_time) - move_overhead_ms; }

// The kind of clock to go back to when an unlimited search becomes a timed one.
int limited_clock_mode = CLOCK_TIME_CONTROL;
// How many iterations the current search has finished.
int iterations_in_search = 0;
// After a ponder hit the thinking began before the engine's clock was
// started: the time rules count from here (-1: from the engine's clock).
std::int64_t thinking_checkpoint_time = -1;

std::int64_t thinking_started_at() {
  return thinking_checkpoint_time != -1 ? thinking_checkpoint_time : own_checkpoint_time;
}

// Even the first root move gives way when it would leave too little of the
// clock (a position of queens whose first move alone takes seconds): half
// of what is left, or the fixed time of a move, and never more, however
// little that is. A move is still played then: the tables' or the first of
// the root list's order (the nodes before the first clock check are
// searched in any case).
std::int64_t first_root_move_limit() { return clock_mode == CLOCK_FIXED ? fixed_time_in_hand() : clock_in_hand() / 2; }

// Stopping the search: the time spent in the unfinished iteration was wasted.
int stop_search(std::int64_t level_time) {
  vain_thinking += level_time;
  return 1;
}

void set_time_sudden_death() {
  const int t = own_time / 15;
  if (own_time < opp_time) {
    time_per_move = t - own_time / 60;
  } else if (own_time > 20000) {
    if (static_cast<std::int64_t>(own_time) > 2 * static_cast<std::int64_t>(opp_time))
      time_per_move = 2 * t;
    else
      time_per_move = t + own_time / 30;
  } else {
    time_per_move = t;
  }
}

void set_time_increment() {
  if (increment > 7000)
    time_per_move = 7000;
  else if (own_time > 10000)
    time_per_move = clamp_clock(static_cast<std::int64_t>(increment) + own_time / 40);
  else
    time_per_move = increment;
}

// The plies already played in this control period shrink the number of
// moves the remaining time must last for.
void set_time_moves_in_base(const board& b) {
  const std::int64_t period = 2 * static_cast<std::int64_t>(moves_per_timecontrol);
  const std::int64_t p = b.nbr_plies % period;
  const double moves_left = (moves_per_timecontrol + 1.0) - 0.5 * static_cast<double>(p);
  time_per_move = static_cast<int>(own_time / moves_left);
}

// The planned time in the share the interface asked for; 100 percent leaves
// the rules' plan exactly as it is.
void scale_time_per_move() {
  if (time_usage_percent == DEFAULT_TIME_USAGE) return;
  time_per_move = clamp_clock(static_cast<std::int64_t>(time_per_move) * time_usage_percent / 100);
}

// Time Usage scales every rule of the stop-or-go decision that weighs the
// thinking time against what it would buy, not only the plan (whose rules
// follow the scaled target): the times an iteration is given before it is
// questioned and the share of the clock a nearly finished iteration may
// still take. The rules that keep the clock safe are never scaled.
std::int64_t usage_scaled(std::int64_t ms) { return ms * time_usage_percent / DEFAULT_TIME_USAGE; }
double usage_scaled(double share) { return share * time_usage_percent / DEFAULT_TIME_USAGE; }

}  // namespace

std::int64_t get_checkpoint_time() {
  using namespace std::chrono;
  if (clock_source == CPU_CLOCK) return cpu_milliseconds();
  // Every thread's nodes, as the thinking lines report them: the interface
  // charges the engine's clock by those.
  if (clock_source == NODE_CLOCK) return (nodes_of_ended_searches + nodes_of_all_threads()) * 1000 / node_rate;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void set_clock_source(int source, int nodes_per_second) {
  clock_source = source == NODE_CLOCK && nodes_per_second <= 0 ? WALL_CLOCK : source;
  node_rate = nodes_per_second;
  nodes_of_ended_searches = 0;
  own_checkpoint_time = opp_checkpoint_time = -1;
  search_checkpoint_time = -1;
}
int get_clock_source() { return clock_source; }

void end_search_nodes(std::int64_t nodes) { nodes_of_ended_searches += nodes; }

int time_elapsed(std::int64_t checkpoint) {
  if (checkpoint == -1) return 0;
  const std::int64_t d = get_checkpoint_time() - checkpoint;
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

void start_own_clock() {
  own_checkpoint_time = get_checkpoint_time();
  thinking_checkpoint_time = -1;
  new_level_checkpoint = own_checkpoint_time;
  clock_without_iteration = own_checkpoint_time;
}

void stop_own_clock() {
  own_time = clamp_clock(static_cast<std::int64_t>(own_time) - time_elapsed(own_checkpoint_time));
  own_checkpoint_time = -1;
  thinking_checkpoint_time = -1;
}

void start_opp_clock() { opp_checkpoint_time = get_checkpoint_time(); }

void stop_opp_clock() {
  opp_time = clamp_clock(static_cast<std::int64_t>(opp_time) - time_elapsed(opp_checkpoint_time));
  opp_checkpoint_time = -1;
}

void level_completed() {
  new_level_checkpoint = get_checkpoint_time();
  clock_without_iteration = -1;
  ++iterations_in_search;
}

void set_time_control(int kind, int moves, int base_ms, int increment_ms) {
  timectrl = kind;
  moves_per_timecontrol = moves;
  base = base_ms;
  increment = increment_ms;
}

void set_clocks(int own_ms, int opp_ms) {
  own_time = own_ms;
  opp_time = opp_ms;
}

void set_move_overhead(int ms) {
  move_overhead_ms = static_cast<int>(clamp64(ms, MIN_MOVE_OVERHEAD_MS, MAX_MOVE_OVERHEAD_MS));
}
void set_time_usage(int percent) {
  time_usage_percent = static_cast<int>(clamp64(percent, MIN_TIME_USAGE, MAX_TIME_USAGE));
}

int time_control_kind(int moves, int increment_ms) {
  if (moves > 0) return CONTROL_MOVES_IN_BASE;
  return increment_ms > 0 ? CONTROL_INCREMENT : CONTROL_SUDDEN_DEATH;
}

void set_clock_mode(int m) {
  if (m == CLOCK_UNLIMITED && clock_mode != CLOCK_UNLIMITED) limited_clock_mode = clock_mode;
  clock_mode = m;
}
int get_clock_mode() { return clock_mode; }

void put_clock_plan_in_force(const clock_plan& p) {
  clock_mode = p.kind;
  fixed_thinking_time = p.fixed_ms;
  limited_clock_mode = p.kind == CLOCK_UNLIMITED ? p.after_ponder_hit : p.kind;
}
void set_fixed_thinking_time(int ms) { fixed_thinking_time = ms; }
void set_nbr_moves(int n) { total_nbr_moves = n; }

void set_time_per_move(const board& b) {
  if (clock_mode == CLOCK_FIXED || clock_mode == CLOCK_UNLIMITED) return;
  // Without a move count a control of the first kind is a sudden death.
  if (timectrl == CONTROL_MOVES_IN_BASE && moves_per_timecontrol > 0)
    set_time_moves_in_base(b);
  else if (timectrl == CONTROL_INCREMENT)
    set_time_increment();
  else
    set_time_sudden_death();
  scale_time_per_move();
  report_search_account("time_per_move = %d\n", time_per_move);
}

int time_is_up(int inside_iteration) {
  if (clock_mode == CLOCK_UNLIMITED) return 0;
  const std::int64_t E = time_elapsed(thinking_started_at());
  const std::int64_t L = time_elapsed(new_level_checkpoint);
  const std::int64_t T = target_in_hand();
  const std::int64_t O = clock_in_hand();
  const std::int64_t n = nbr_researches_at_curr_level;
  const std::int64_t a = at_move;
  const std::int64_t N = total_nbr_moves;

  if (inside_iteration && own_checkpoint_time != -1 && own_checkpoint_time == clock_without_iteration && a == 0)
    return E > first_root_move_limit() ? stop_search(L) : 0;
  if (clock_mode == CLOCK_FIXED) return fixed_time_in_hand() >= E ? 0 : stop_search(L);
  // Whatever the control, a move never spends half of what is left on the
  // clock: the rules below stay within that, except where a large target
  // (an increment control on a low clock) would let them run on.
  if (E > 0 && 2 * E >= O) return stop_search(L);
  // The increment is credited only after the move, so the target of an
  // increment control never outweighs the share of the clock that every
  // other control may spend on one move.
  if (timectrl == CONTROL_INCREMENT && E < T && 3 * E < O) return 0;

  // Short of time, the first part of the target is never questioned.
  if (O > 2000) {
    if (E < T / 8) return 0;
  } else if (O > 1500) {
    if (E < T / 16) return 0;
  } else if (O > 1000) {
    if (E < T / 24) return 0;
  } else if (!inside_iteration && E > 0) {
    return 1;
  }

  if (E <= 1) return 0;
  const std::int64_t left = T - E;

  // A finished iteration: only begin another if it can plausibly finish.
  if (a == N) {
    if (left >= 6 * (n + 1) * E) return 0;
    return n > 0 ? stop_search(L) : 1;
  }

  // Share of the root moves searched and the estimated time still needed.
  const double m = N > 0 ? static_cast<double>(a) / static_cast<double>(N) : 1.0;
  std::int64_t r;
  if (a == 0)
    r = 3 * (n + 1) * E;
  else
    r = static_cast<std::int64_t>(static_cast<double>(L) * static_cast<double>(n + 1) / m -
                                  static_cast<double>(L));

  if (inside_iteration) {
    if (O <= 4999 && r > left) return stop_search(L);
    if (O <= 9999) {
      if (r > left && L > usage_scaled(std::int64_t{500})) return stop_search(L);
      if (m < 0.4) return stop_search(L);
    }
  }

  if (E > 3 * T) return stop_search(L);
  // A base of 0 (a control given only by an increment, or "level 0 0 0")
  // says nothing about the time a move may take; the clock rules stand alone.
  if (base > 0 && static_cast<double>(E) > base / 6.0) return stop_search(L);
  if (static_cast<double>(E) > O / 3.0) return stop_search(L);

  if (left < 0) {
    if (!inside_iteration) return stop_search(L);
    return m > 0.2 ? 0 : stop_search(L);
  }
  if (r <= left) return 0;
  if (a <= 0 && L <= usage_scaled(std::int64_t{499}) && O > 20000) return 0;
  if (inside_iteration && a <= 0) return stop_search(L);
  if (static_cast<double>(r) < usage_scaled(0.3) * m * static_cast<double>(O)) return 0;
  return inside_iteration ? 0 : stop_search(L);
}

void mark_search_start() {
  search_checkpoint_time = get_checkpoint_time();
  search_cpu_start = cpu_milliseconds();
  iterations_in_search = 0;
  // An unlimited search was not begun by the engine's clock: its iterations
  // are timed from here should it become a timed one.
  if (clock_mode == CLOCK_UNLIMITED) new_level_checkpoint = search_checkpoint_time;
}

int search_elapsed_ms() {
  if (clock_source == NODE_CLOCK && search_checkpoint_time != -1)
    return static_cast<int>(clamp64(cpu_milliseconds() - search_cpu_start, 0, CLOCK_LIMIT));
  return time_elapsed(search_checkpoint_time);
}

void ponder_hit(const board& b) {
  if (clock_mode != CLOCK_UNLIMITED) return;
  clock_mode = limited_clock_mode;
  const std::int64_t level_start = new_level_checkpoint;
  start_own_clock();
  new_level_checkpoint = level_start;
  thinking_checkpoint_time = search_checkpoint_time;
  // The first-iteration guarantee holds only while no iteration has finished.
  clock_without_iteration = iterations_in_search == 0 ? own_checkpoint_time : -1;
  set_time_per_move(b);
}

void print_elapsed_time(std::int64_t nodes) {
  const int elapsed = time_elapsed(own_checkpoint_time);
  report_search_account("Elapsed time = %d\n", elapsed);
  // A search within one millisecond has no speed that could be measured.
  if (elapsed > 0) report_search_account("K-Nodes per second = %f\n", static_cast<double>(nodes) / elapsed);
  tot_visited_nodes += nodes;
  tot_elapsed_time += elapsed;
}

void showtime(int engine_colour) {
  const std::int64_t own_left = static_cast<std::int64_t>(own_time) - time_elapsed(own_checkpoint_time);
  const std::int64_t opp_left = static_cast<std::int64_t>(opp_time) - time_elapsed(opp_checkpoint_time);
  const std::int64_t white_left = engine_colour == 1 ? opp_left : own_left;
  const std::int64_t black_left = engine_colour == 1 ? own_left : opp_left;
  std::printf("White: %d:%d, Black: %d:%d\n", static_cast<int>(white_left / 60000),
              static_cast<int>((white_left / 1000) % 60), static_cast<int>(black_left / 60000),
              static_cast<int>((black_left / 1000) % 60));
}
