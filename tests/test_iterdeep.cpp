// The root of the search: the window state machine, the rules that end the
// deepening, mates found at the iteration that reaches them, aborted
// searches and the thinking lines.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "makemove.h"
#include "iterdeep.h"
#include "misc.h"
#include "search.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

// ---------------------------------------------------------------- next_state

struct window {
  int alpha, beta, alpha0, beta0, state, n;
};

struct transition_row {
  const char* name;
  window before;
  int value;
  window after;  // state is the returned (and stored) new state
  const char* output;
};

constexpr int INF = INFINITY_VALUE;

template <std::size_t N>
void expect_transitions(const transition_row (&rows)[N], window_widening widening) {
  for (const transition_row& r : rows) {
    window w = r.before;
    testing::internal::CaptureStdout();
    const int result = next_state(r.value, w.alpha, w.beta, w.alpha0, w.beta0, w.state, w.n, widening);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, r.after.state) << r.name;
    EXPECT_EQ(w.state, r.after.state) << r.name;
    EXPECT_EQ(w.alpha, r.after.alpha) << r.name;
    EXPECT_EQ(w.beta, r.after.beta) << r.name;
    EXPECT_EQ(w.alpha0, r.after.alpha0) << r.name;
    EXPECT_EQ(w.beta0, r.after.beta0) << r.name;
    EXPECT_EQ(w.n, r.after.n) << r.name;
    EXPECT_EQ(out, r.output) << r.name;
  }
}

TEST(NextState, MovesTheWindowAsTheTableSays) {
  const transition_row rows[] = {
      {"inside: new window around the value", {-50, 50, -50, 50, 1, 0}, 10, {-40, 60, -40, 60, 0, 0}, ""},
      {"inside: widened by earlier failures", {-50, 50, -50, 50, 1, 2}, 10, {-70, 90, -70, 90, 0, 2}, ""},
      {"first fail low, at alpha", {100, 200, 100, 200, 1, 0}, 100, {-20, 101, 100, 200, 2, 1},
       "Failed low (state => 2)\n"},
      {"first fail high, at beta", {100, 200, 100, 200, 1, 0}, 200, {199, 320, 100, 200, 5, 1},
       "Failed high (state => 5)\n"},
      {"low is tested before high", {100, 100, 100, 100, 1, 0}, 100, {-20, 101, 100, 100, 2, 1},
       "Failed low (state => 2)\n"},
      {"failed low again", {-20, 101, 100, 200, 2, 1}, -30, {-INF, 101, 100, 200, 3, 2},
       "Failed low (state => 3)\n"},
      {"low then high: the old window joins", {-20, 101, 100, 200, 2, 1}, 101, {-20, 200, 100, 200, 7, 2},
       "Failed high (state => 7)\n"},
      {"alpha open: low is not tested", {-INF, 101, 100, 200, 3, 2}, -INF, {-INF - 80, -INF + 80, -INF - 80, -INF + 80, 0, 2},
       ""},
      {"alpha open, fails high", {-INF, 101, 100, 200, 3, 2}, 150, {-INF, INF, 100, 200, 4, 3},
       "Failed high (state => 4)\n"},
      {"full window always holds", {-INF, INF, 100, 200, 4, 3}, 5, {-90, 100, -90, 100, 0, 3}, ""},
      {"high then low: the old window joins", {199, 320, 100, 200, 5, 1}, 150, {100, 320, 100, 200, 7, 2},
       "Failed low (state => 7)\n"},
      {"failed high again", {199, 320, 100, 200, 5, 1}, 400, {199, INF, 100, 200, 6, 2},
       "Failed high (state => 6)\n"},
      {"beta open, fails low", {199, INF, 100, 200, 6, 2}, 199, {-INF, INF, 100, 200, 4, 3},
       "Failed low (state => 4)\n"},
      {"beta open: high is not tested", {199, INF, 100, 200, 6, 2}, INF, {INF - 80, INF + 80, INF - 80, INF + 80, 0, 2},
       ""},
      {"both ways, then low", {100, 320, 100, 200, 7, 2}, 100, {-INF, 320, 100, 200, 3, 3},
       "Failed low (state => 3)\n"},
      {"both ways, then high", {100, 320, 100, 200, 7, 2}, 320, {100, INF, 100, 200, 6, 3},
       "Failed high (state => 6)\n"},
  };
  expect_transitions(rows, WIDEN_IN_STEPS);
}

// A helper's window opens the failed side at its first failure and keeps
// the other bound; a failure the other way then opens both. The output is
// the main thread's alone.
TEST(NextState, OpeningTheFailedSideOpensItAtTheFirstFailure) {
  const transition_row rows[] = {
      {"inside: new window around the value", {-50, 50, -50, 50, 1, 0}, 10, {-40, 60, -40, 60, 0, 0}, ""},
      {"first fail low opens alpha", {100, 200, 100, 200, 1, 0}, 100, {-INF, 200, 100, 200, 3, 1},
       "Failed low (state => 3)\n"},
      {"first fail high opens beta", {100, 200, 100, 200, 1, 0}, 250, {100, INF, 100, 200, 6, 1},
       "Failed high (state => 6)\n"},
      {"alpha open, fails high: full window", {-INF, 200, 100, 200, 3, 1}, 200, {-INF, INF, 100, 200, 4, 2},
       "Failed high (state => 4)\n"},
      {"beta open, fails low: full window", {100, INF, 100, 200, 6, 1}, 100, {-INF, INF, 100, 200, 4, 2},
       "Failed low (state => 4)\n"},
      {"alpha open, holds", {-INF, 200, 100, 200, 3, 1}, 20, {-45, 85, -45, 85, 0, 1}, ""},
  };
  expect_transitions(rows, OPEN_THE_FAILED_SIDE);
}

TEST(NextState, UnknownStateIsTreatedAsAHeldWindow) {
  window w{-10, 10, -10, 10, 42, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(next_state(3, w.alpha, w.beta, w.alpha0, w.beta0, w.state, w.n), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(w.alpha, -47);
  EXPECT_EQ(w.beta, 53);
}

// ---------------------------------------------------------------- whole searches

class Deepening : public ::testing::Test {
 protected:
  void SetUp() override {
    init_engine_once();
    std::fill(transp_table.begin(), transp_table.end(), transp_entry{});
    std::fill(ref_table.begin(), ref_table.end(), ref_entry{});
    saved_nodes_between_checks = NODES_TO_SEARCH_BETWEEN_TIME_CHECKS;
    give_plenty_of_time();
  }
  void TearDown() override {
    install_search_reporter(CONSOLE_REPORTER);  // as the test program began
    NODES_TO_SEARCH_BETWEEN_TIME_CHECKS = saved_nodes_between_checks;
    clock_mode = 0;
    own_checkpoint_time = -1;
  }

  static void give_plenty_of_time() {
    clock_mode = 1;
    fixed_thinking_time = 1000000000;
    own_checkpoint_time = get_checkpoint_time();
    new_level_checkpoint = own_checkpoint_time;
  }
  // Fixed-time mode whose time for this move ran out ten seconds ago.
  static void run_out_of_time() {
    clock_mode = 1;
    fixed_thinking_time = 0;
    own_checkpoint_time = get_checkpoint_time() - 10000;
    new_level_checkpoint = own_checkpoint_time;
  }

  struct outcome {
    int depth;
    std::vector<root_move> list;
    std::string out;
    board after;
  };

  // Sets up the position, builds its root list and searches it.
  static outcome search(const char* fen, int max_depth, int fifty_count = -1) {
    board b = board_from_fen(fen);
    if (fifty_count >= 0) b.fifty_count = static_cast<std::uint8_t>(fifty_count);
    reset_history_for(b);
    outcome o;
    int count = 0;
    testing::internal::CaptureStdout();
    preanalysis(b, o.list, count);
    o.depth = iterative_deepening_aspiration_search(b, o.list.data(), count, max_depth);
    o.out = testing::internal::GetCapturedStdout();
    o.after = b;
    return o;
  }

  static int best_value(const std::vector<root_move>& list) {
    int best = -INFINITY_VALUE;
    for (const root_move& r : list)
      if (r.value != KING_TAKEN_VALUE) best = std::max(best, r.value);
    return best;
  }
  // "depth score 0 0 " and then one or more moves, each followed by a blank.
  static bool is_thinking_line(const std::string& line) {
    if (line.empty() || line.back() != ' ' || line.find("  ") != std::string::npos) return false;
    std::istringstream words(line);
    int depth = 0;
    int score = 0;
    std::string time;
    std::string nodes;
    if (!(words >> depth >> score >> time >> nodes) || time != "0" || nodes != "0") return false;
    int moves = 0;
    for (std::string w; words >> w; ++moves) {
      const bool squares = w.size() >= 4 && w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8' &&
                           w[2] >= 'a' && w[2] <= 'h' && w[3] >= '1' && w[3] <= '8';
      const bool promotion = w.size() == 5 && std::string("qrbn").find(w[4]) != std::string::npos;
      if (!squares || (w.size() != 4 && !promotion)) return false;
    }
    return moves > 0;
  }
  static int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  int saved_nodes_between_checks = 1000;
};

TEST_F(Deepening, MateIsFoundAtTheIterationThatReachesItAndEndsTheSearch) {
  struct row {
    const char* name;
    const char* fen;
    int mate_in;
    int depth;  // plies from the root to the mated position
    std::vector<std::string> mating_moves;
  };
  const row rows[] = {
      {"mate in 1 on the back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, 2, {"a1a8"}},
      {"mate in 2 with two rooks", "7k/8/8/8/8/8/8/RR4K1 w - - 0 1", 2, 3, {"a1a7", "b1b7"}},
      {"mate in 3 with two rooks", "8/7k/8/8/8/8/8/RR4K1 w - - 0 1", 3, 5, {"a1a6", "b1b6"}},
  };
  // Without the hash tables the distance to the mate is exact. With them a
  // bound stored at another ply may make the mate look longer (never
  // shorter), but it is found at the same iteration.
  for (const bool hashing : {false, true}) {
    for (const row& r : rows) {
      SetUp();
      const std::string name = std::string(r.name) + (hashing ? ", hash on" : ", hash off");
      if (!hashing) turn_off_hash();
      const outcome o = search(r.fen, 12);
      turn_on_hash();
      const int mate_value = INFINITY_VALUE - (2 * r.mate_in - 1);
      const int best = best_value(o.list);
      EXPECT_EQ(o.depth, r.depth) << name;
      if (hashing) {
        EXPECT_GT(best, MATE_BOUND) << name;
        EXPECT_LE(best, mate_value) << name;
      } else {
        EXPECT_EQ(best, mate_value) << name;
      }
      for (const root_move& m : o.list) {
        const bool mating =
            std::find(r.mating_moves.begin(), r.mating_moves.end(), coordinates(m)) != r.mating_moves.end();
        const int v = m.value == KING_TAKEN_VALUE ? -INFINITY_VALUE : m.value;
        EXPECT_EQ(mating, v == best) << name << " " << coordinates(m);
      }
      EXPECT_EQ(count_of(o.out, "depth = "), r.depth - 1) << name;
      EXPECT_NE(o.out.find("Ply = " + std::to_string(r.depth) + "\n"), std::string::npos) << name;
    }
  }
}

// A mate the tables hold from an earlier search, farther away than the
// plies searched, is a bound no line of this search has reached: the
// deepening goes on as without it (a clock ending it at the first iteration
// would play the move that keeps the score, after every move anew).
TEST_F(Deepening, AMateReadFromTheTablesBeyondTheDepthDoesNotEndTheSearch) {
  const char* fen = "8/8/8/3k4/8/8/8/Q3K3 w - - 0 1";
  board child = board_from_fen(fen);
  move m{};
  ASSERT_EQ(str2move("a1a2", child, m), 1);
  save_undo_state(child, m);
  makemove_new(child, m, 0);
  // Black, to move after a1a2, is mated 40 plies later: so an earlier search says.
  move transp_move{}, ref_move{};
  int alpha = -INFINITY_VALUE, beta = INFINITY_VALUE, best = -INFINITY_VALUE, value = 0, null_ok = 1;
  ASSERT_NE(probe_hash(100, child, transp_move, ref_move, alpha, beta, best, 1, value, null_ok), FOUND_VALUE);
  close_transposition(100, child, move{}, 0, EXACT_VALUE, 1, 41 - INFINITY_VALUE);

  const outcome o = search(fen, 6);
  EXPECT_EQ(o.depth, 6);
  for (const root_move& r : o.list) {
    if (coordinates(r) == "a1a2") {
      EXPECT_EQ(r.value, INFINITY_VALUE - 41) << "the table's mate is still read";
    }
  }
}

TEST_F(Deepening, SingleLegalMoveStopsAfterTheFirstIteration) {
  // Only Kh8-h7 is legal; the other king moves walk into the rook.
  install_search_reporter(CONSOLE_POST_REPORTER);
  const outcome o = search("7k/8/8/8/8/8/8/K5R1 b - - 0 1", 10);
  EXPECT_EQ(o.depth, 2);
  int legal = 0;
  for (const root_move& r : o.list) {
    if (coordinates(r) == "h8h7") {
      ++legal;
    } else {
      EXPECT_EQ(r.value, KING_TAKEN_VALUE) << coordinates(r);
    }
  }
  EXPECT_EQ(legal, 1);
  // The illegal moves are never printed, even though their value is the highest.
  const int v = best_value(o.list);
  EXPECT_NE(o.out.find("depth = 2\n2 " + std::to_string(v) + " 0 0 h8h7 \n"), std::string::npos) << o.out;
}

TEST_F(Deepening, ExhaustedFiftyMoveCountWithADrawValueStops) {
  // No pawn move or capture is possible for White, so after any move the
  // fifty-move count runs out and every line is a draw.
  const char* fen = "1r2k3/8/8/8/8/8/8/R3K3 w - - 0 1";
  const outcome draw = search(fen, 6, 1);
  EXPECT_EQ(draw.depth, 2);
  EXPECT_EQ(best_value(draw.list), 0);

  SetUp();
  const outcome play_on = search(fen, 3);
  EXPECT_EQ(play_on.depth, 3);
}

TEST_F(Deepening, MaximumDepthEndsTheSearch) {
  const outcome o = search(INITIAL_FEN, 3);
  EXPECT_EQ(o.depth, 3);
  EXPECT_NE(o.out.find("depth = 2\n"), std::string::npos);
  EXPECT_NE(o.out.find("depth = 3\n"), std::string::npos);
  EXPECT_EQ(o.out.find("depth = 4\n"), std::string::npos);
  EXPECT_NE(o.out.find("Ply = 3\n"), std::string::npos);
  EXPECT_EQ(o.out.find("Search aborted."), std::string::npos);
  // Without post no thinking line is printed.
  EXPECT_EQ(o.out.find(" 0 0 "), std::string::npos);
}

TEST_F(Deepening, ClockBetweenIterationsEndsTheSearch) {
  // Time is up, but the first iteration is too small to reach a clock poll.
  run_out_of_time();
  const outcome o = search("7k/8/8/8/8/8/8/R5K1 w - - 0 1", 10);
  EXPECT_EQ(o.depth, 2);
  EXPECT_EQ(o.out.find("Search aborted."), std::string::npos);
  EXPECT_NE(o.out.find("depth = 2\n"), std::string::npos);
}

// A first iteration cut short before any root move was searched hands
// back the legal moves below every score (no searched move to prefer), the
// illegal ones marked; nothing is left at the 0 of a scored draw.
TEST_F(Deepening, AbortedFirstIterationMarksTheUnsearchedMovesAndReturnsOne) {
  run_out_of_time();
  NODES_TO_SEARCH_BETWEEN_TIME_CHECKS = 1;  // the first node reads the clock
  const std::int64_t aborts_before = total_time_aborts;
  const std::int64_t searches_before = searches;
  const outcome o = search(INITIAL_FEN, 10);
  EXPECT_EQ(o.depth, 1);
  EXPECT_NE(o.out.find("Search aborted.\n"), std::string::npos);
  EXPECT_NE(o.out.find("Ply = 1\n"), std::string::npos);
  EXPECT_EQ(o.out.find("depth = "), std::string::npos);
  for (const root_move& r : o.list) EXPECT_EQ(r.value, -INFINITY_VALUE) << coordinates(r);
  EXPECT_EQ(total_time_aborts, aborts_before + 1);
  EXPECT_EQ(searches, searches_before + 1);
  EXPECT_EQ(abort_search, 0);
  EXPECT_TRUE(killers.empty());
}

// Cut short by the clock after its first root move, the first iteration
// keeps what it found: that move's value, the illegal moves marked, the
// moves not reached below every score; the move played is the searched one.
TEST_F(Deepening, FirstIterationCutShortAfterOneMoveKeepsItsValue) {
  // In check from the knight: only Qxd3 and king moves are legal.
  const char* fen = "4k3/8/8/8/8/3n4/8/R2QK2R w - - 0 1";
  // Sudden death on a clock of one second: the search's own clock lets its
  // first root move take up to half of it, and after that move the share
  // of the root moves searched is far too small for the time left.
  const int saved_timectrl = timectrl, saved_own_time = own_time, saved_opp_time = opp_time;
  clock_mode = CLOCK_TIME_CONTROL;
  timectrl = 3;
  own_time = 1000;
  opp_time = 60000;
  start_own_clock();
  const std::int64_t started = get_checkpoint_time();
  while (get_checkpoint_time() - started < 2) {
  }
  NODES_TO_SEARCH_BETWEEN_TIME_CHECKS = 1;
  const outcome o = search(fen, 10);
  own_checkpoint_time = -1;
  timectrl = saved_timectrl;
  own_time = saved_own_time;
  opp_time = saved_opp_time;
  EXPECT_EQ(o.depth, 1);
  EXPECT_NE(o.out.find("Search aborted.\n"), std::string::npos);
  board b = board_from_fen(fen);
  int searched = 0;
  int unsearched = 0;
  for (const root_move& r : o.list) {
    move m{};
    m.from_square = static_cast<std::int8_t>(std::countr_zero(r.from));
    m.to_square = static_cast<std::int8_t>(std::countr_zero(r.to));
    m.piece = static_cast<std::int8_t>(r.piece);
    m.type = static_cast<std::uint8_t>(r.type);
    const bool legal = leaves_king_safe(b, m);
    if (!legal) {
      EXPECT_EQ(r.value, KING_TAKEN_VALUE) << coordinates(r);
    } else if (r.value == -INFINITY_VALUE) {
      unsearched++;
    } else {
      EXPECT_GT(r.value, -MATE_BOUND) << coordinates(r);
      searched++;
    }
  }
  EXPECT_EQ(searched, 1);
  EXPECT_GE(unsearched, 1);
}

TEST_F(Deepening, SearchLeavesThePositionAsItWasApartFromTheCaptureBonus) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  board expected = board_from_fen(fen);
  const outcome o = search(fen, 3);
  expected.capture_bonus = {0, 0};
  EXPECT_TRUE(o.after == expected);
}

TEST_F(Deepening, ThinkingLineListsEveryBestMoveInListOrder) {
  // Both rooks mate on the back rank.
  install_search_reporter(CONSOLE_POST_REPORTER);
  const outcome o = search("7k/6pp/8/8/8/8/8/RR4K1 w - - 0 1", 10);
  ASSERT_EQ(o.depth, 2);
  std::string expected = "2 999999 0 0 ";
  for (const root_move& r : o.list)
    if (r.value == INFINITY_VALUE - 1) expected += coordinates(r) + " ";
  EXPECT_EQ(count_of(expected, " "), 6);  // depth, score, two zeros and both mates
  EXPECT_NE(o.out.find("depth = 2\n" + expected + "\n"), std::string::npos) << o.out;
  // Every finished iteration prints its own line; a line has nothing else on it.
  int lines = 0;
  std::size_t start = 0;
  while (start < o.out.size()) {
    const std::size_t end = o.out.find('\n', start);
    const std::string line = o.out.substr(start, end - start);
    if (line.find(" 0 0 ") != std::string::npos) {
      ++lines;
      EXPECT_TRUE(is_thinking_line(line)) << line;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(lines, 1);
}

// ---------------------------------------------------------------- xboard lines, the line from the tables

TEST(MateDistance, CountsMovesForTheSideToMoveAndTheProtocolScore) {
  struct row {
    int score, moves, protocol;
  };
  const row rows[] = {
      {INFINITY_VALUE - 1, 1, 100001},   // mates with its next move
      {INFINITY_VALUE - 3, 2, 100002},
      {INFINITY_VALUE - 5, 3, 100003},
      {2 - INFINITY_VALUE, -1, -100001},  // mated after its next move
      {4 - INFINITY_VALUE, -2, -100002},
      {MATE_BOUND, 0, MATE_BOUND},        // the largest score that is no mate
      {-MATE_BOUND, 0, -MATE_BOUND},
      {37, 0, 37},
      {0, 0, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(mate_in_moves(r.score), r.moves) << r.score;
    EXPECT_EQ(protocol_score(r.score), r.protocol) << r.score;
  }
}

class XboardDeepening : public Deepening {
 protected:
  void SetUp() override {
    Deepening::SetUp();
    saved_mode = mode;
    mode = XBOARD_MODE;
    install_search_reporter(XBOARD_REPORTER);
  }
  void TearDown() override {
    mode = saved_mode;
    install_search_reporter(CONSOLE_REPORTER);
    Deepening::TearDown();
  }
  int saved_mode = 0;
};

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST_F(XboardDeepening, ThinkingLinesGiveTimeNodesTheMateConventionAndALegalLine) {
  install_search_reporter(XBOARD_POST_REPORTER);
  const outcome o = search("7k/8/8/8/8/8/8/RR4K1 w - - 0 1", 3);  // mate in 2
  ASSERT_EQ(o.depth, 3);
  const std::size_t at = o.out.find("depth = 3\n");
  ASSERT_NE(at, std::string::npos) << o.out;
  const std::string line = o.out.substr(at + 10, o.out.find('\n', at + 10) - at - 10);
  const std::vector<std::string> w = words_of(line);
  ASSERT_GE(w.size(), 5u) << line;
  EXPECT_EQ(w[0], "3");
  EXPECT_EQ(w[1], "100002") << line;
  EXPECT_GE(std::stoi(w[2]), 0);
  EXPECT_GT(std::stoll(w[3]), 0) << line;  // the real node count
  // The line is playable from the root: each move legal in turn.
  board b = board_from_fen("7k/8/8/8/8/8/8/RR4K1 w - - 0 1");
  for (std::size_t i = 4; i < w.size(); ++i) {
    move m{};
    ASSERT_EQ(str2move(w[i].c_str(), b, m), 1) << line;
    ASSERT_EQ(legal_move(m, b), 1) << line;
    save_undo_state(b, m);
    makemove_new(b, m, 0);
  }
  EXPECT_GE(w.size(), 7u) << line;  // mate in 2: three plies from the tables
}

TEST_F(XboardDeepening, ReadingTheLineChangesNoNodeCount) {
  // The same fixed-depth search with and without thinking lines.
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  install_search_reporter(XBOARD_REPORTER);
  const outcome quiet = search(fen, 4);
  const std::int64_t quiet_nodes = visited_nodes;
  SetUp();
  install_search_reporter(XBOARD_POST_REPORTER);
  const outcome posted = search(fen, 4);
  EXPECT_EQ(visited_nodes, quiet_nodes);
  for (std::size_t i = 0; i < quiet.list.size(); ++i) EXPECT_EQ(quiet.list[i].value, posted.list[i].value);
}

TEST_F(XboardDeepening, PrincipalVariationStartsWithTheGivenMoveAndLeavesTheTablesAlone) {
  const char* fen = "7k/8/8/8/8/8/8/RR4K1 w - - 0 1";
  const outcome o = search(fen, 4);
  board b = board_from_fen(fen);
  const board before = b;
  const std::vector<transp_entry> tables_before = transp_table;
  move first{};
  ASSERT_EQ(str2move("a1a7", b, first), 1);
  std::array<move, MAX_PV_LENGTH> line{};
  const int n = principal_variation(b, first, 4, line.data(), MAX_PV_LENGTH);
  ASSERT_GE(n, 1);
  EXPECT_EQ(coordinates(line[0]), "a1a7");
  EXPECT_TRUE(b == before);
  EXPECT_TRUE(std::equal(tables_before.begin(), tables_before.end(), transp_table.begin(),
                         [](const transp_entry& a, const transp_entry& b) {
                           const transp_fields x = unpack_transp(a), y = unpack_transp(b);
                           return x.key == y.key && x.value == y.value && x.depth == y.depth &&
                                  x.open_count == y.open_count && x.flags == y.flags &&
                                  x.from_square == y.from_square && x.to_square == y.to_square;
                         }));
  // An illegal first move gives no line at all; a length limit is kept.
  move illegal{};
  ASSERT_EQ(str2move("g1g3", b, illegal), 1);
  EXPECT_EQ(principal_variation(b, illegal, 4, line.data(), MAX_PV_LENGTH), 0);
  EXPECT_EQ(principal_variation(b, first, 4, line.data(), 1), 1);
  EXPECT_EQ(principal_variation(b, first, 4, line.data(), 0), 0);
}

TEST_F(XboardDeepening, WithoutAClockTheSearchGoesPastAMateAndASingleMoveToItsDepthLimit) {
  clock_mode = 0;
  set_clock_mode(CLOCK_UNLIMITED);
  const outcome mate = search("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 5);
  EXPECT_EQ(mate.depth, 5);
  const outcome single = search("7k/8/8/8/8/8/8/K5R1 b - - 0 1", 4);
  EXPECT_EQ(single.depth, 4);
  EXPECT_EQ(time_is_up(0), 0);
  EXPECT_EQ(time_is_up(1), 0);
  clock_mode = 0;
}

}  // namespace
