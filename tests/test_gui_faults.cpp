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

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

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
// sudden-death game, with the opponent far ahead.
void nearly_flagged_clocks() {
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

// Stopped inside its first iteration, a search leaves every root move at
// value 0, the illegal ones unmarked, and the move would be a blind pick.
TEST(ClockFaults, TheFirstIterationOfASearchIsNeverCutShort) {
  nearly_flagged_clocks();
  start_own_clock();
  wait_ms(5);
  EXPECT_EQ(time_is_up(1), 0) << "first iteration still running";
  level_completed();
  wait_ms(5);
  EXPECT_EQ(time_is_up(1), 1) << "second iteration on a clock of 1 ms";
  EXPECT_EQ(time_is_up(0), 1);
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
// thousands of nodes. With 10 ms or nothing left on the clock the engine
// used to stop inside it ("Ply = 1") and play a move no search had scored.
TEST(ClockFaults, TenMillisecondsLeftStillGiveASearchedMove) {
  const char* fen = "rnbqkbnr/8/8/pppppppp/PPPPPPPP/8/8/RNBQKBNR w KQkq - 0 1";
  for (const char* clock : {"0", "1"}) {
    SCOPED_TRACE(std::string("time ") + clock);
    const engine_run r = run_engine_paced(std::string("gui_wall_time_") + clock,
                                    std::string("xboard\nnew\nsetboard ") + fen + "\ntime " + clock +
                                        "\notim 6000\ngo\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Ply = 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ply = 2\n"), std::string::npos) << r.out;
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
  EXPECT_EQ(r.out.find("Ply = 1\n"), std::string::npos) << r.out;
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
