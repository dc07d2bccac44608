// The engine options both protocols offer, through the real program: every
// option set by UCI's setoption and by xboard's option NAME=VALUE, a bad
// name or value answered and changing nothing, the planned time scaled by
// Time Usage (at 100 exactly the clock rules' plan), the time Move Overhead
// keeps in hand, and OwnBook off playing no book move.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// An engine talked to line by line; mark is the first line not yet looked at.
struct talk {
  engine_session s;
  std::size_t mark = 0;
};

// The lines written since the last look, up to the first one that begins
// with prefix, which is left out.
std::vector<std::string> lines_until(talk& t, const std::string& prefix, int timeout_ms = 30000) {
  EXPECT_TRUE(wait_for_prefix(t.s, prefix, timeout_ms)) << "no line beginning with \"" << prefix << "\"";
  std::vector<std::string> got;
  for (; t.mark < t.s.lines.size(); ++t.mark) {
    if (starts_with(t.s.lines[t.mark], prefix)) {
      ++t.mark;
      break;
    }
    got.push_back(t.s.lines[t.mark]);
  }
  return got;
}

void start_uci(talk& t, const std::string& name) {
  ASSERT_TRUE(start_engine(t.s, scratch_dir(name)));
  send_line(t.s, "uci");
  lines_until(t, "uciok");
}

void start_xboard_in(talk& t, const std::filesystem::path& dir) {
  ASSERT_TRUE(start_engine(t.s, dir));
  send_line(t.s, "xboard");
  send_line(t.s, "protover 2");
  ASSERT_TRUE(wait_for_line(t.s, [](const std::string& l) { return l.find("done=1") != std::string::npos; }));
  t.mark = t.s.lines.size();
}

// What the engine answered a command: the lines before isready's readyok.
std::vector<std::string> uci_answer(talk& t, const std::string& command) {
  send_line(t.s, command);
  send_line(t.s, "isready");
  return lines_until(t, "readyok");
}

// The protocol lines xboard reads in answer to a command: those before the
// pong of a ping sent after it (the engine's own "# " report left out).
std::vector<std::string> xboard_answer(talk& t, const std::string& command) {
  static int pings = 0;
  send_line(t.s, command);
  send_line(t.s, "ping " + std::to_string(++pings));
  std::vector<std::string> protocol;
  for (const std::string& line : lines_until(t, "pong " + std::to_string(pings)))
    if (!starts_with(line, "#")) protocol.push_back(line);
  return protocol;
}

void start_xboard(talk& t, const std::string& name) { start_xboard_in(t, scratch_dir(name)); }

void finish(talk& t) {
  send_line(t.s, "quit");
  EXPECT_EQ(finish_engine(t.s), 0);
}

struct option_case {
  const char* uci;        // the setoption line
  const char* xboard;     // the option line
  const char* uci_error;  // the info string, "" when the value is taken
  bool xboard_refused;
};

// Every option at both ends of its range or both of its values, and each
// kind of bad line: out of range, not a number, not a check's word, no
// value, an unknown name and the options xboard has commands for instead.
const option_case OPTION_CASES[] = {
    {"setoption name Move Overhead value 0", "option Move Overhead=0", "", false},
    {"setoption name Move Overhead value 5000", "option Move Overhead=5000", "", false},
    {"setoption name Time Usage value 25", "option Time Usage=25", "", false},
    {"setoption name Time Usage value 400", "option Time Usage=400", "", false},
    {"setoption name OwnBook value false", "option OwnBook=0", "", false},
    {"setoption name OwnBook value true", "option OwnBook=1", "", false},
    {"setoption name Clear Hash", "option Clear Hash", "", false},
    {"setoption name Move Overhead value -1", "option Move Overhead=-1",
     "info string Move Overhead takes a number from 0 to 5000: -1", true},
    {"setoption name Move Overhead value 5001", "option Move Overhead=5001",
     "info string Move Overhead takes a number from 0 to 5000: 5001", true},
    {"setoption name Time Usage value 24", "option Time Usage=24",
     "info string Time Usage takes a number from 25 to 400: 24", true},
    {"setoption name Time Usage value 401", "option Time Usage=401",
     "info string Time Usage takes a number from 25 to 400: 401", true},
    {"setoption name Time Usage value lots", "option Time Usage=lots",
     "info string Time Usage takes a number from 25 to 400: lots", true},
    {"setoption name OwnBook value maybe", "option OwnBook=maybe", "info string OwnBook takes true or false: maybe",
     true},
    {"setoption name Time Usage", "option Time Usage", "info string option Time Usage needs a value", true},
    {"setoption name Slow Mover value 100", "option Slow Mover=100", "info string unknown option: Slow Mover", true},
};

TEST(EngineOptions, UciSetsEveryOptionAndAnswersABadOne) {
  talk t;
  start_uci(t, "options_uci");
  for (const option_case& c : OPTION_CASES) {
    SCOPED_TRACE(c.uci);
    const std::vector<std::string> expected =
        *c.uci_error != '\0' ? std::vector<std::string>{c.uci_error} : std::vector<std::string>{};
    EXPECT_EQ(uci_answer(t, c.uci), expected);
  }
  finish(t);
}

TEST(EngineOptions, XboardSetsEveryOptionAndAnswersABadOne) {
  talk t;
  start_xboard(t, "options_xboard");
  for (const option_case& c : OPTION_CASES) {
    SCOPED_TRACE(c.xboard);
    const std::vector<std::string> answer = xboard_answer(t, c.xboard);
    if (!c.xboard_refused) {
      EXPECT_TRUE(answer.empty()) << answer.front();
      continue;
    }
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(starts_with(answer[0], "Error (")) << answer[0];
    EXPECT_NE(answer[0].find("): " + std::string(c.xboard)), std::string::npos) << answer[0];
  }
  // Threads and the hash size have xboard commands of their own.
  for (const char* line : {"option Threads=2", "option Hash=64", "option"}) {
    const std::vector<std::string> answer = xboard_answer(t, line);
    ASSERT_EQ(answer.size(), 1u) << line;
    EXPECT_TRUE(starts_with(answer[0], "Error (")) << answer[0];
  }
  finish(t);
}

// The target the clock rules planned, as "debug on" reports it after the
// move: 40 moves in the minute left, a 41st of it at 100 percent, as
// before the option; a setting refused leaves the last one in force.
int uci_planned_target(talk& t) {
  send_line(t.s, "position startpos");
  send_line(t.s, "go wtime 60000 btime 60000 movestogo 40 depth 2");
  for (const std::string& line : lines_until(t, "bestmove")) {
    const std::string key = "time control, target ";
    const std::size_t at = line.find(key);
    if (starts_with(line, "info string debug:") && at != std::string::npos)
      return std::stoi(line.substr(at + key.size()));
  }
  ADD_FAILURE() << "no target reported";
  return -1;
}

struct usage_case {
  const char* setting;  // a setoption line, or "" for the defaults
  int target;
};

TEST(EngineOptions, TimeUsageScalesThePlannedTime) {
  const usage_case cases[] = {
      {"", 1463},
      {"setoption name Time Usage value 100", 1463},
      {"setoption name Time Usage value 200", 2926},
      {"setoption name Time Usage value 401", 2926},
      {"setoption name Time Usage value 25", 365},
      {"setoption name Time Usage value 400", 5852},
      // The link's margin is kept out of the plan: the target stays.
      {"setoption name Move Overhead value 1000", 5852},
  };
  talk t;
  start_uci(t, "options_usage_uci");
  uci_answer(t, "setoption name OwnBook value false");
  uci_answer(t, "debug on");
  for (const usage_case& c : cases) {
    SCOPED_TRACE(c.setting);
    if (*c.setting != '\0') uci_answer(t, c.setting);
    EXPECT_EQ(uci_planned_target(t), c.target);
  }
  finish(t);
}

// xboard's report of the plan, at 40 moves in a minute with a minute left.
TEST(EngineOptions, XboardTimeUsageScalesThePlannedTime) {
  for (const usage_case& c : std::vector<usage_case>{{"", 1463}, {"option Time Usage=200", 2926},
                                                     {"option Time Usage=50", 731}}) {
    SCOPED_TRACE(c.setting);
    const engine_run r = run_engine_paced("options_usage_xboard", std::string("xboard\nnew\n") + c.setting +
                                                                        "\nlevel 40 1 0\ntime 6000\notim 6000\nsd 2\n"
                                                                        "go\nquit\n");
    EXPECT_NE(r.out.find("time_per_move = " + std::to_string(c.target) + "\n"), std::string::npos) << r.out;
  }
}

// Milliseconds from sending the line to the first line beginning with prefix.
long long answer_ms(talk& t, const std::string& line, const std::string& prefix) {
  const auto sent = std::chrono::steady_clock::now();
  send_line(t.s, line);
  lines_until(t, prefix);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
}

// A fixed time of 1.5 s a move less the margin already kept: with 1400 ms
// more kept in hand the move comes at once; with none, it takes its time.
// Bounds with room for a loaded machine; the search of the opening position
// never ends by itself within them.
TEST(EngineOptions, MoveOverheadIsKeptInHandOnEveryMove) {
  talk t;
  start_uci(t, "options_overhead_uci");
  uci_answer(t, "setoption name Move Overhead value 1400");
  uci_answer(t, "position startpos");
  EXPECT_LT(answer_ms(t, "go movetime 1500", "bestmove"), 1000);
  // A clock of a second, less than the margin: the move at once.
  EXPECT_LT(answer_ms(t, "go wtime 1000 btime 60000", "bestmove"), 900);
  uci_answer(t, "setoption name Move Overhead value 0");
  EXPECT_GE(answer_ms(t, "go movetime 1500", "bestmove"), 1300);
  finish(t);

  // xboard: "st 2" thinks 1.5 s; 1400 ms in hand leave 100.
  talk x;
  start_xboard(x, "options_overhead_xboard");
  xboard_answer(x, "option Move Overhead=1400");
  xboard_answer(x, "new");
  xboard_answer(x, "st 2");
  EXPECT_LT(answer_ms(x, "usermove e2e4", "move "), 1000);
  finish(x);
}

// With a book that has the game's moves, OwnBook off searches instead.
TEST(EngineOptions, OwnBookOffPlaysNoBookMove) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "OwnBook on" : "OwnBook off");
    const std::filesystem::path dir = scratch_dir(on ? "options_book_on" : "options_book_off");
    write_file(dir / "openings.bok", "e2e4c7c5g1f3\n");
    talk t;
    start_xboard_in(t, dir);
    if (!on) xboard_answer(t, "option OwnBook=0");
    xboard_answer(t, "new");
    xboard_answer(t, "sd 2");
    send_line(t.s, "usermove e2e4");
    const std::vector<std::string> before_move = lines_until(t, "move ");
    ASSERT_GE(t.mark, 1u);
    // A book move is played without a search, so without a plan for it.
    EXPECT_EQ(t.s.lines[t.mark - 1] == "move c7c5", on) << t.s.lines[t.mark - 1];
    bool searched = false;
    for (const std::string& line : before_move) searched = searched || line.find("time_per_move") != std::string::npos;
    EXPECT_EQ(searched, !on);
    finish(t);
  }
}

}  // namespace
