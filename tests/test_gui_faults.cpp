// Faults first seen in games under a real xboard interface, each pinned
// down by the exact commands that brought it out (or by the rule behind
// it): moves must come in time, be legal and be chosen by a search, and
// every result claim must stand the interface's test.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "defs.h"
#include "engine_process.h"
#include "engine_session.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

// The "move ..." lines of a session, without the prefix.
std::vector<std::string> engine_moves(const std::string& out) {
  std::vector<std::string> moves;
  for (const std::string& line : lines_of(out))
    if (line.rfind("move ", 0) == 0) moves.push_back(line.substr(5));
  return moves;
}

bool is_legal_in(const std::string& text, const char* fen) {
  board b = board_from_fen(fen);
  move m{};
  return str2move(text.c_str(), b, m) == 1 && legal_move(m, b) == 1;
}

// A clock of a few milliseconds, as an interface reports it late in a
// sudden-death game, with the opponent far ahead. The clock rules alone:
// no time is kept in hand for the link (its margin is tested by itself).
void nearly_flagged_clocks() {
  set_move_overhead(0);
  own_time = 1;
  opp_time = 60000;
  timectrl = 3;
  moves_per_timecontrol = 0;
  base = 60000;
  increment = 0;
  clock_mode = 0;
  time_per_move = 0;
  at_move = 0;
  total_nbr_moves = 20;
  nbr_researches_at_curr_level = 0;
}

void wait_ms(int ms) {
  const std::int64_t start = get_checkpoint_time();
  while (get_checkpoint_time() - start < ms) {
  }
}

// "Not yet" is asked of the clock only while it really is within its limit:
// on a loaded machine this thread may be stopped for longer than the margin
// between the wait and the question, and then either answer is right.
void expect_not_up_yet(std::int64_t started, int limit_ms, const char* what) {
  const int answer = time_is_up(1);
  if (get_checkpoint_time() - started < limit_ms) {
    EXPECT_EQ(answer, 0) << what;
  }
}

// Stopped before it has scored a legal root move, a search would play a
// blind pick; so the first root move is let finish as far as the clock can
// bear, and from then on the clock is honoured even inside the first
// iteration.
TEST(ClockFaults, TheFirstRootMoveOfASearchIsLetFinish) {
  nearly_flagged_clocks();
  own_time = 40;
  std::int64_t started = get_checkpoint_time();
  start_own_clock();
  wait_ms(5);
  expect_not_up_yet(started, 20, "no root move searched yet");
  at_move = 1;
  EXPECT_EQ(time_is_up(1), 1) << "one root move searched, on a clock of 40 ms";
  at_move = 0;
  level_completed();
  wait_ms(5);
  EXPECT_EQ(time_is_up(1), 1) << "second iteration on a clock of 40 ms";
  EXPECT_EQ(time_is_up(0), 1);
  stop_own_clock();

  // Only so far as the clock can bear: half of what is left, or the fixed
  // time of a move, however little that is.
  nearly_flagged_clocks();
  start_own_clock();
  wait_ms(5);
  EXPECT_EQ(time_is_up(1), 1) << "past half of a clock of 1 ms";
  stop_own_clock();
  nearly_flagged_clocks();
  clock_mode = CLOCK_FIXED;
  fixed_thinking_time = 5;
  started = get_checkpoint_time();
  start_own_clock();
  wait_ms(2);
  expect_not_up_yet(started, 5, "within a fixed time of 5 ms");
  wait_ms(8);
  EXPECT_EQ(time_is_up(1), 1) << "past a fixed time of 5 ms";
  stop_own_clock();
  nearly_flagged_clocks();
  own_time = 300;
  started = get_checkpoint_time();
  start_own_clock();
  wait_ms(90);
  expect_not_up_yet(started, 100, "within a tenth of a second");
  wait_ms(70);
  EXPECT_EQ(time_is_up(1), 1) << "past half of a clock of 300 ms";
  stop_own_clock();

  // A clock reading set by other means than a search start follows the
  // usual rules.
  nearly_flagged_clocks();
  start_own_clock();
  own_checkpoint_time -= 5;
  EXPECT_EQ(time_is_up(1), 1);
  own_checkpoint_time = -1;
}

// Pawns face each other on every file: the first iteration alone needs
// thousands of nodes. With 10 ms left on the clock the engine used to stop
// inside it and play a move no search had scored ("Value = -1000000" marks
// such a pick); now the clock may cut the first iteration short only after
// a root move has been searched, as far as the clock bears it. With nothing
// left the clock bears nothing beyond the first clock check, and the move,
// played at once, is still a legal one. The interface asks for no margin
// for the link, which would leave nothing of 10 ms to search with.
TEST(ClockFaults, TenMillisecondsLeftStillGiveASearchedMove) {
  const char* fen = "rnbqkbnr/8/8/pppppppp/PPPPPPPP/8/8/RNBQKBNR w KQkq - 0 1";
  for (const char* clock : {"0", "1"}) {
    SCOPED_TRACE(std::string("time ") + clock);
    const engine_run r = run_engine_paced(std::string("gui_wall_time_") + clock,
                                    std::string("xboard\noption Move Overhead=0\nnew\nsetboard ") + fen +
                                        "\ntime " + clock + "\notim 6000\ngo\nquit\n");
    EXPECT_EQ(r.status, 0);
    if (std::string(clock) != "0") {
      EXPECT_EQ(r.out.find("Value = -1000000\n"), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("Value = "), std::string::npos) << r.out;
    const std::vector<std::string> moves = engine_moves(r.out);
    ASSERT_EQ(moves.size(), 1u) << r.out;
    EXPECT_TRUE(is_legal_in(moves[0], fen)) << moves[0];
  }
}

// In check, most pseudo-legal moves are illegal; an unsearched pick could
// leave the king in check.
TEST(ClockFaults, InCheckOnAnEmptyClockTheMoveIsLegal) {
  const char* fen = "rnbqkb1r/8/8/pppppppp/PPPPPPPP/3n4/8/RNBQKBNR w KQkq - 0 1";
  const engine_run r =
      run_engine_paced("gui_check_no_time", std::string("xboard\nnew\nsetboard ") + fen + "\ntime 0\notim 6000\ngo\nquit\n");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> moves = engine_moves(r.out);
  ASSERT_EQ(moves.size(), 1u) << r.out;
  EXPECT_TRUE(is_legal_in(moves[0], fen)) << moves[0];
  EXPECT_EQ(r.out.find("Value = -1000000\n"), std::string::npos) << r.out;
}

// Queens everywhere, White in check with two legal moves: the first of them
// alone needs more than a second of exchanges, and the tie-break after it
// as much again. With 300 ms left of a second of sudden death the move took
// 3.5 s and lost on time; the search and the tie-break now stop on the
// clock (the quiescence search polls it too), and the move is legal.
TEST(ClockFaults, APositionOfQueensIsAnsweredInTime) {
  const char* fen = "1Q1Q4/1Q2N1rn/1Q1Bbq1K/qq1qr3/1RQn1Q2/Bb3Nqk/Q1Q1Q2q/1qq1R1q1 w - - 0 1";
  const auto dir = scratch_dir("gui_queens");
  // The search is timed from its first line to the move; "quit" follows
  // only once the move has come (or ten seconds have passed), so that it
  // cannot be what ends the search.
  write_file(dir / "stdin.txt", std::string("xboard\nprotover 2\nnew\nforce\nsetboard ") + fen +
                                    "\nlevel 0 0:01 0\ntime 30\notim 30\ngo\n");
  const std::string writer =
      "{ cat stdin.txt; n=0; while [ ! -e moved ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done; echo quit; }";
  const std::string reader =
      "while IFS= read -r line; do case \"$line\" in \"# time_per_move\"*|move*) echo \"$(date +%s%N) $line\";; esac; "
      "case \"$line\" in move*) touch moved;; esac; done > timed.txt";
  const std::string cmd =
      "cd '" + dir.string() + "' && " + writer + " | '" + std::string(TULVAREN_BINARY) + "' 2>/dev/null | " + reader;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<std::string> lines = lines_of(read_file(dir / "timed.txt"));
  ASSERT_EQ(lines.size(), 2u) << read_file(dir / "timed.txt");
  // time_per_move is printed as the search begins
  ASSERT_NE(lines[0].find(" time_per_move"), std::string::npos) << lines[0];
  ASSERT_NE(lines[1].find(" move "), std::string::npos) << lines[1];
  const long long began = std::stoll(lines[0].substr(0, lines[0].find(' ')));
  const long long moved = std::stoll(lines[1].substr(0, lines[1].find(' ')));
  EXPECT_LT((moved - began) / 1000000, 1000) << "ms from the start of the search to the move";
  EXPECT_TRUE(is_legal_in(lines[1].substr(lines[1].find(" move ") + 6), fen)) << lines[1];
}

// The replay of a loaded game, as xboard sends it in force mode: White's
// king loses a tempo (e1-d1-d2-e1) so that the start placement returns with
// Black to move. Counted on the placement alone, its third return was
// claimed as a repetition although the position had occurred only twice;
// an interface that tests claims scores such a claim as a loss.
TEST(ClaimFaults, ARepetitionNeedsTheSameSideToMove) {
  const std::string set_up = "xboard\nnew\nforce\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1\n";
  const std::string tempo = "e1d1\ne8d8\nd1d2\nd8e8\nd2e1\n";
  const std::string shuffle = "e8d8\ne1f1\nd8e8\nf1e1\n";
  const engine_run early = run_engine("gui_rep_side", set_up + tempo + shuffle + "quit\n");
  EXPECT_EQ(early.status, 0);
  EXPECT_EQ(early.out.find("1/2-1/2"), std::string::npos) << "second time with Black to move";
  // One more return with Black to move is a real third occurrence; the
  // lone king's side claims it.
  const engine_run real = run_engine("gui_rep_real", set_up + tempo + shuffle + shuffle + "quit\n");
  EXPECT_NE(real.out.find("1/2-1/2 {Draw by repetition}\n"), std::string::npos) << real.out;
}

// From a 40-moves-in-20-seconds game: with a knight each, mate is still
// possible, yet the engine claimed "1/2-1/2 {Insufficient material}" after
// its move, stopped moving and lost on time. Now it plays on, and it
// answers the opponent's moves.
TEST(ClaimFaults, AKnightEachIsPlayedOn) {
  const char* fen = "8/1N4k1/8/8/6K1/8/7n/8 w - - 0 78";
  const engine_run r =
      run_engine("gui_knights", std::string("xboard\nnew\nsd 3\nsetboard ") + fen + "\ngo\ng7f7\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("1/2-1/2"), std::string::npos) << r.out;
  const std::vector<std::string> moves = engine_moves(r.out);
  ASSERT_GE(moves.size(), 1u) << r.out;
  EXPECT_TRUE(is_legal_in(moves[0], fen)) << moves[0];
}

// A king that steps out and back has lost its castling rights: the position
// is not the one it left.
TEST(ClaimFaults, ARepetitionNeedsTheSameCastlingRights) {
  board b = board_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  reset_history_for(b);
  const char* walk[] = {"e1f1", "e8f8", "f1e1", "f8e8"};
  auto play_walk = [&] {
    for (const char* text : walk) {
      move m{};
      ASSERT_EQ(str2move(text, b, m), 1) << text;
      save_undo_state(b, m);
      move2history(b, m, 0);
      makemove_new(b, m, 0);
    }
  };
  play_walk();
  play_walk();
  EXPECT_EQ(is_draw_by_repetition(b), 0) << "the placement of the start a third time, the rights only twice";
  play_walk();
  EXPECT_EQ(is_draw_by_repetition(b), 1);
}

}  // namespace
