// The engine's and the opponent's clocks, the thinking time per move and
// the time checks of the search.
#pragma once

#include <cstdint>

#include "defs.h"

// Kinds of clock: the target comes from the clocks and the time control, a
// fixed time per move, or no limit at all (analysis, pondering, an infinite
// search), in which the clock never stops the search.
enum : int { CLOCK_TIME_CONTROL = 0, CLOCK_FIXED = 1, CLOCK_UNLIMITED = 2 };

// Kinds of time control, the values of timectrl: a number of moves in a
// base time, an increment after every move, or the whole game in one time.
enum : int { CONTROL_MOVES_IN_BASE = 1, CONTROL_INCREMENT = 2, CONTROL_SUDDEN_DEATH = 3 };

// Clock values are kept far inside the int range, so that lowering a clock
// by an elapsed time, or any later sum, can never overflow.
inline constexpr std::int64_t CLOCK_LIMIT = 1000000000;
inline constexpr std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline constexpr int clamp_clock(std::int64_t ms) { return static_cast<int>(clamp64(ms, -CLOCK_LIMIT, CLOCK_LIMIT)); }

// The only setters of the time control (kind, moves per control, base and
// increment in ms) and of the engine's and the opponent's clocks (ms).
void set_time_control(int kind, int moves, int base_ms, int increment_ms);
void set_clocks(int own_ms, int opp_ms);
// The kind a control of these moves and increment is: moves first, then
// the increment, else sudden death.
int time_control_kind(int moves, int increment_ms);

// The time kept in hand on every move for the link to the interface, on top
// of the clock rules' own margins: the target, the clock and a fixed time
// are each that much smaller for the stop-or-go decisions. 0 to 5000 ms.
inline constexpr int MIN_MOVE_OVERHEAD_MS = 0;
inline constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
inline constexpr int DEFAULT_MOVE_OVERHEAD_MS = 10;
void set_move_overhead(int ms);
// The share, in percent, of the thinking time the clock rules plan for a
// move that the engine aims at: 100 is the rules exactly. The plan and
// every rule that weighs the time against it (when a new iteration is begun,
// how long an iteration runs before its estimate is questioned) follow it,
// so the mean thinking time does. A fixed time per move is never scaled,
// nor are the limits that keep the clock safe (half of what is left, a
// third of it, a sixth of the base, the Move Overhead). 25 to 400.
inline constexpr int MIN_TIME_USAGE = 25;
inline constexpr int MAX_TIME_USAGE = 400;
inline constexpr int DEFAULT_TIME_USAGE = 100;
void set_time_usage(int percent);

// What the engine's clock reads (xboard's nps command): the wall clock; the
// process's CPU time ("nps 0"); or the nodes searched converted to time at
// a given rate ("nps N"), so that a search of T seconds is one of T * N
// nodes. Every clock reading, every target and every clock check uses it.
enum : int { WALL_CLOCK = 0, CPU_CLOCK = 1, NODE_CLOCK = 2 };
// Changing the source stops the engine's and the opponent's clocks: their
// readings in the old measure mean nothing in the new.
void set_clock_source(int source, int nodes_per_second);
int get_clock_source();
// A search's nodes are counted from 0: before the count is reset, its
// nodes are added to the node clock's reading.
void end_search_nodes(std::int64_t nodes);

std::int64_t get_checkpoint_time();
int time_elapsed(std::int64_t checkpoint);
void start_own_clock();
void stop_own_clock();
void start_opp_clock();
void stop_opp_clock();
void level_completed();
// The clock plan of a search, which its request carries: the kind of clock,
// the time of a move under CLOCK_FIXED, and for a search without a clock
// (pondering) the kind a ponder hit makes it (CLOCK_TIME_CONTROL, or
// CLOCK_FIXED with fixed_ms; CLOCK_UNLIMITED: it stays without a clock).
struct clock_plan {
  int kind = CLOCK_TIME_CONTROL;
  int fixed_ms = 1000;
  int after_ponder_hit = CLOCK_TIME_CONTROL;
};
// The same plan without a clock until a ponder hit puts it in force
// (analysis, pondering).
constexpr clock_plan without_clock(const clock_plan& timed) {
  return {CLOCK_UNLIMITED, timed.fixed_ms, timed.kind == CLOCK_UNLIMITED ? CLOCK_UNLIMITED : timed.kind};
}
// The plan the time checks follow from now on: a search puts its own in
// force as it begins, and it stays in force after the search (a ponder hit
// that comes after a search ended by itself still finds it).
void put_clock_plan_in_force(const clock_plan& p);

// Switching to CLOCK_UNLIMITED remembers the limited kind in force, which
// ponder_hit goes back to.
void set_clock_mode(int m);
int get_clock_mode();
void set_fixed_thinking_time(int ms);
void set_nbr_moves(int n);
void set_time_per_move(const board& b);
int time_is_up(int inside_iteration);
void print_elapsed_time(std::int64_t nodes);
void showtime(int engine_colour);

// Called by the root of the search as it begins: the search's own elapsed
// time (thinking lines, status lines) counts from here.
void mark_search_start();
extern std::int64_t search_checkpoint_time;  // -1 before the first search
// Milliseconds since the current (or last) search began; on the node clock
// the CPU time the search has used, which is what xboard asks thinking lines
// to report there.
int search_elapsed_ms();
// The move the engine pondered on was played: the unlimited search running
// since mark_search_start becomes a timed one under the clock kind that was
// in force before, with a target from the clocks as they stand now. The
// engine's clock runs from now on, but the time already spent thinking counts
// against the target, so the move never takes longer than it would have
// without pondering.
void ponder_hit(const board& b);
