// Clocks and time allocation: the thinking time per move for each kind of
// time control, the stop-or-go decisions of the search, and the clocks
// themselves (running, stopping, display).
#include <gtest/gtest.h>

#include <string>

#include "defs.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

// Sets the clocks to the time control of c (kind, moves, inc, own, opp) and
// lets set_time_per_move choose the time for the move at ply c.plies;
// returns what it printed.
template <typename setting>
std::string allocate_time(const setting& c) {
  reset_clocks();
  timectrl = c.kind;
  moves_per_timecontrol = c.moves;
  increment = c.inc;
  own_time = c.own;
  opp_time = c.opp;
  board b{};
  b.nbr_plies = c.plies;
  testing::internal::CaptureStdout();
  set_time_per_move(b);
  return testing::internal::GetCapturedStdout();
}

struct allocation_case {
  const char* name;
  int kind;
  int moves;
  int inc;
  int own;
  int opp;
  int plies;
  int expected;
};

TEST(TimePerMove, FollowsTheKindOfTimeControl) {
  const allocation_case cases[] = {
      {"40 moves, first move", 1, 40, 0, 300000, 300000, 0, 7317},
      {"40 moves, ply 20", 1, 40, 0, 300000, 300000, 20, 9677},
      {"40 moves, next period starts again", 1, 40, 0, 300000, 300000, 80, 7317},
      {"no move count is sudden death", 1, 0, 0, 300000, 300000, 7, 30000},
      {"increment above 7 s is capped", 2, 0, 8000, 300000, 300000, 0, 7000},
      {"increment plus a fortieth", 2, 0, 2000, 60000, 60000, 0, 3500},
      {"increment only when short", 2, 0, 2000, 9000, 60000, 0, 2000},
      {"sudden death, equal clocks", 3, 0, 0, 300000, 300000, 0, 30000},
      {"sudden death, far ahead", 3, 0, 0, 300000, 100000, 0, 40000},
      {"sudden death, behind", 3, 0, 0, 200000, 300000, 0, 10000},
      {"sudden death, little time", 3, 0, 0, 15000, 10000, 0, 1000},
  };
  for (const allocation_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = allocate_time(c);
    EXPECT_EQ(time_per_move, c.expected);
    EXPECT_EQ(out, "time_per_move = " + std::to_string(c.expected) + "\n");
  }
}

TEST(TimePerMove, FixedTimeModeLeavesTheTargetAlone) {
  reset_clocks();
  clock_mode = 1;
  time_per_move = 1234;
  testing::internal::CaptureStdout();
  set_time_per_move(board{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(time_per_move, 1234);
}

struct stop_case {
  const char* name;
  int mode;  // clock_mode
  int kind;  // timectrl
  int target;
  int own;
  int elapsed;      // since the engine's clock started
  int level_time;   // since the iteration began
  int searched;     // at_move
  int root_moves;   // total_nbr_moves
  int researches;
  int inside;
  int expected;
  bool wasted;  // the iteration's time is added to vain_thinking
};

TEST(TimeIsUp, DecisionsInRuleOrder) {
  const stop_case cases[] = {
      {"fixed time not yet used", 1, 1, 99999, 300000, 4000, 4000, 0, 20, 0, 1, 0, false},
      {"fixed time used up", 1, 1, 99999, 300000, 5000, 5000, 0, 20, 0, 1, 1, true},
      {"increment: below target goes on", 0, 2, 8000, 300000, 3000, 3000, 20, 20, 0, 0, 0, false},
      {"same without increment stops", 0, 3, 8000, 300000, 3000, 3000, 20, 20, 0, 0, 1, false},
      {"first eighth of the target is free", 0, 3, 8000, 300000, 700, 700, 20, 20, 2, 0, 0, false},
      {"nearly flagged stops between iterations", 0, 3, 100, 900, 50, 50, 5, 20, 0, 0, 1, false},
      {"next iteration fits", 0, 3, 7000, 300000, 900, 900, 20, 20, 0, 0, 0, false},
      {"next iteration does not fit", 0, 3, 7000, 300000, 1500, 1500, 20, 20, 0, 0, 1, false},
      {"does not fit after a research", 0, 3, 7000, 300000, 900, 900, 20, 20, 1, 0, 1, true},
      {"low clock, estimate too long", 0, 3, 2000, 4000, 1000, 1000, 5, 20, 0, 1, 1, true},
      {"same with a full clock goes on", 0, 3, 2000, 300000, 1000, 1000, 5, 20, 0, 1, 0, false},
      {"three times the target", 0, 3, 1000, 300000, 3500, 3500, 10, 20, 0, 1, 1, true},
      {"over target, half searched", 0, 3, 2000, 300000, 2500, 2500, 10, 20, 0, 1, 0, false},
      {"over target, little searched", 0, 3, 2000, 300000, 2500, 2500, 2, 20, 0, 1, 1, true},
      {"over target between iterations", 0, 3, 2000, 300000, 2500, 2500, 10, 20, 0, 0, 1, true},
      {"estimate within target", 0, 3, 10000, 300000, 2000, 1000, 10, 20, 0, 1, 0, false},
      {"first move, young iteration", 0, 3, 2000, 300000, 1000, 400, 0, 20, 0, 1, 0, false},
      {"first move, older iteration", 0, 3, 2000, 300000, 1000, 700, 0, 20, 0, 1, 1, true},
      {"last resort inside goes on", 0, 3, 2000, 30000, 1000, 1000, 5, 20, 0, 1, 0, false},
      {"last resort between stops", 0, 3, 2000, 30000, 1000, 1000, 5, 20, 0, 0, 1, true},
      // The increment comes only after the move: its target gives way to the clock.
      {"increment target past a third of the clock", 0, 2, 2000, 3000, 1200, 1200, 20, 20, 0, 0, 1, false},
      {"increment target inside a third goes on", 0, 2, 2000, 3000, 900, 900, 20, 20, 0, 0, 0, false},
      {"half the clock is never spent", 0, 2, 7000, 1100, 600, 600, 20, 20, 0, 1, 1, true},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_clocks();
    clock_mode = c.mode;
    timectrl = c.kind;
    fixed_thinking_time = 4500;
    time_per_move = c.target;
    own_time = c.own;
    at_move = c.searched;
    total_nbr_moves = c.root_moves;
    nbr_researches_at_curr_level = c.researches;
    const std::int64_t now = get_checkpoint_time();
    own_checkpoint_time = now - c.elapsed;
    new_level_checkpoint = now - c.level_time;
    EXPECT_EQ(time_is_up(c.inside), c.expected);
    if (c.wasted) {
      EXPECT_GE(vain_thinking, c.level_time);
      EXPECT_LT(vain_thinking, c.level_time + 100);
    } else {
      EXPECT_EQ(vain_thinking, 0);
    }
  }
}

// Time Usage scales the rules that weigh the time against what it buys, not
// only the plan: on a low clock an iteration may run longer before a long
// estimate ends it, and the first root move of a young iteration is let
// finish for longer (or shorter). Each case at 100 and at the setting.
TEST(TimeIsUp, TimeUsageScalesTheWholeDecision) {
  struct usage_case {
    const char* name;
    int usage;
    int target;  // the plan, already in the setting's share
    int own;
    int elapsed;
    int level_time;
    int searched;
    int at_100;
    int at_usage;
  };
  const usage_case cases[] = {
      {"low clock, long estimate, older iteration", 200, 1500, 8000, 800, 800, 10, 1, 0},
      {"first move of a young iteration", 50, 2000, 300000, 1000, 400, 0, 0, 1},
      {"half the clock is never spent", 400, 7000, 1100, 600, 600, 10, 1, 1},
  };
  for (const usage_case& c : cases) {
    for (const int usage : {DEFAULT_TIME_USAGE, c.usage}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(usage));
      reset_clocks();
      set_time_usage(usage);
      timectrl = CONTROL_SUDDEN_DEATH;
      time_per_move = c.target;
      own_time = c.own;
      at_move = c.searched;
      total_nbr_moves = 20;
      nbr_researches_at_curr_level = 0;
      const std::int64_t now = get_checkpoint_time();
      own_checkpoint_time = now - c.elapsed;
      new_level_checkpoint = now - c.level_time;
      EXPECT_EQ(time_is_up(1), usage == DEFAULT_TIME_USAGE ? c.at_100 : c.at_usage);
    }
  }
  set_time_usage(DEFAULT_TIME_USAGE);
}

// Set up a search state: the engine's clock started elapsed ms ago, the
// iteration level_time ms ago.
void set_search_state(int elapsed, int level_time, int searched, int root_moves, int researches) {
  const std::int64_t now = get_checkpoint_time();
  own_checkpoint_time = now - elapsed;
  new_level_checkpoint = now - level_time;
  at_move = searched;
  total_nbr_moves = root_moves;
  nbr_researches_at_curr_level = researches;
}

TEST(TimeIsUp, ABaseOfZeroMinutesDoesNotCutTheMoveShort) {
  // A base of 0 ("level 0 0 5", an increment only): the clock decides alone.
  reset_clocks();
  timectrl = 3;
  time_per_move = 10000;
  base = 0;
  set_search_state(2000, 1000, 10, 20, 0);
  EXPECT_EQ(time_is_up(1), 0);
  base = 6000;  // a real base: a sixth of it is the most one move may take
  set_search_state(2000, 1000, 10, 20, 0);
  EXPECT_EQ(time_is_up(1), 1);
}

// Tiny clocks as an interface sets them: whatever state the search is in
// when it asks, it is told to stop before half the clock is gone, so the
// move always arrives in time.
TEST(TimeIsUp, NoControlLetsAMoveOverstepTheClock) {
  struct control {
    const char* name;
    int kind, moves, inc, own, opp, plies;
  };
  const control controls[] = {
      {"1 minute for 40 moves, first move", 1, 40, 0, 60000, 60000, 0},
      {"40 moves, last move of the period", 1, 40, 0, 1500, 60000, 79},
      {"one move per period", 1, 1, 0, 800, 800, 1},
      {"increment above the clock", 2, 0, 8000, 3000, 3000, 10},
      {"increment equal to the clock", 2, 0, 2000, 2000, 5000, 10},
      {"increment, under a second left", 2, 0, 1000, 400, 5000, 10},
      {"sudden death, a second left", 3, 0, 0, 1000, 500, 30},
      {"sudden death, far behind", 3, 0, 0, 300, 60000, 30},
      {"clock already below zero", 3, 0, 0, -200, 60000, 30},
  };
  struct state {
    int searched, root_moves, researches, inside;
  };
  const state states[] = {{0, 20, 0, 1}, {10, 20, 0, 1}, {19, 20, 1, 1}, {20, 20, 0, 1},
                          {20, 20, 0, 0}, {20, 20, 1, 0}, {0, 1, 0, 1}, {1, 1, 0, 0}};
  for (const control& c : controls) {
    SCOPED_TRACE(c.name);
    allocate_time(c);
    const int half = c.own > 0 ? (c.own + 1) / 2 : 1;
    for (const state& st : states) {
      SCOPED_TRACE("at_move " + std::to_string(st.searched) + " of " + std::to_string(st.root_moves) +
                   ", researches " + std::to_string(st.researches) + ", inside " + std::to_string(st.inside));
      for (int elapsed : {half, half + 50, 3 * half}) {
        set_search_state(elapsed, elapsed, st.searched, st.root_moves, st.researches);
        EXPECT_EQ(time_is_up(st.inside), 1) << "elapsed " << elapsed << ", target " << time_per_move;
      }
    }
  }
}

TEST(Clocks, ElapsedTimeOfAStoppedClockIsZero) { EXPECT_EQ(time_elapsed(-1), 0); }

TEST(Clocks, StoppingTwiceLowersTheClockOnce) {
  reset_clocks();
  own_checkpoint_time = get_checkpoint_time() - 2000;
  stop_own_clock();
  const int after_first = own_time;
  EXPECT_LE(after_first, 298000);
  EXPECT_GT(after_first, 297900);
  EXPECT_EQ(own_checkpoint_time, -1);
  stop_own_clock();
  EXPECT_EQ(own_time, after_first);

  opp_checkpoint_time = get_checkpoint_time() - 1000;
  stop_opp_clock();
  stop_opp_clock();
  EXPECT_LE(opp_time, 299000);
  EXPECT_GT(opp_time, 298900);
}

TEST(Clocks, StartingTheOwnClockBeginsTheFirstIteration) {
  reset_clocks();
  start_own_clock();
  EXPECT_NE(own_checkpoint_time, -1);
  EXPECT_EQ(new_level_checkpoint, own_checkpoint_time);
}

TEST(Clocks, ShowtimeGivesMinutesAndUnpaddedSeconds) {
  reset_clocks();
  own_time = 65432;
  opp_time = 300000;
  testing::internal::CaptureStdout();
  showtime(0);
  showtime(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "White: 1:5, Black: 5:0\n"
            "White: 5:0, Black: 1:5\n");
}

TEST(Clocks, ShowtimeCountsARunningClock) {
  reset_clocks();
  own_time = 65432;
  own_checkpoint_time = get_checkpoint_time() - 10000;
  testing::internal::CaptureStdout();
  showtime(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "White: 5:0, Black: 0:55\n");
}

TEST(Clocks, ElapsedTimeIsAddedToTheRunTotals) {
  reset_clocks();
  const std::int64_t nodes_before = tot_visited_nodes;
  const std::int64_t time_before = tot_elapsed_time;
  own_checkpoint_time = get_checkpoint_time() - 2000;
  testing::internal::CaptureStdout();
  print_elapsed_time(4000);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tot_visited_nodes - nodes_before, 4000);
  EXPECT_GE(tot_elapsed_time - time_before, 2000);
  EXPECT_LT(tot_elapsed_time - time_before, 2100);
  EXPECT_EQ(out.rfind("Elapsed time = 20", 0), 0u) << out;
  const std::size_t speed = out.find("K-Nodes per second = ");
  ASSERT_NE(speed, std::string::npos) << out;
  EXPECT_NEAR(std::stod(out.substr(speed + 21)), 2.0, 0.1) << out;
}

TEST(Pondering, AnUnlimitedSearchNeverStopsOnTheClock) {
  reset_clocks();
  set_clock_mode(CLOCK_UNLIMITED);
  EXPECT_EQ(get_clock_mode(), CLOCK_UNLIMITED);
  own_time = 10;  // even a clock that is all but gone
  set_search_state(100000, 100000, 5, 20, 2);
  EXPECT_EQ(time_is_up(1), 0);
  EXPECT_EQ(time_is_up(0), 0);
  testing::internal::CaptureStdout();
  set_time_per_move(board{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no target without a clock";
  clock_mode = 0;
}

TEST(Pondering, AHitCountsTheTimeAlreadyThoughtButChargesTheClockFromTheHit) {
  struct row {
    const char* name;
    int limited_mode;
    int pondered_ms;
    int expected_stop;  // right after the hit, inside an iteration
  };
  const row rows[] = {
      {"pondered less than a target: go on", CLOCK_TIME_CONTROL, 100, 0},
      {"pondered longer than the target: stop at once", CLOCK_TIME_CONTROL, 60000, 1},
      {"fixed time, pondered longer: stop", CLOCK_FIXED, 6000, 1},
      {"fixed time, pondered a little: go on", CLOCK_FIXED, 100, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_clocks();
    own_time = opp_time = 60000;
    fixed_thinking_time = 4500;
    clock_mode = r.limited_mode;
    set_clock_mode(CLOCK_UNLIMITED);
    mark_search_start();
    level_completed();  // one iteration finished while pondering
    const std::int64_t now = get_checkpoint_time();
    search_checkpoint_time = now - r.pondered_ms;  // the search began that long ago
    testing::internal::CaptureStdout();
    ponder_hit(board{});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(get_clock_mode(), r.limited_mode);
    EXPECT_NE(own_checkpoint_time, -1) << "the engine's clock runs from the hit";
    EXPECT_LE(own_checkpoint_time - now, 50);
    EXPECT_EQ(out.find("time_per_move") != std::string::npos, r.limited_mode == CLOCK_TIME_CONTROL) << out;
    // Thinking time counts from the search's start, the clock from the hit.
    set_search_state(0, 0, 20, 20, 0);
    EXPECT_EQ(time_is_up(1), r.expected_stop);
    // The clock is charged only for the time since the hit.
    stop_own_clock();
    EXPECT_GT(own_time, 59000);
  }
  clock_mode = 0;
}

}  // namespace
