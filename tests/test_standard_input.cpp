// Standard input as launchers hand it over: a non-blocking input that has
// nothing yet is waited for, not taken for the end of input, in every mode,
// while idle and while the engine searches.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine_session.h"

namespace {

struct nonblocking_case {
  const char* name;
  std::vector<std::string> lines;  // each sent after a pause, then its answer awaited
  std::vector<std::string> answers;
};

// The engine used to end at its first read, before any line had come: an
// input that says "nothing yet" was read as its end.
TEST(StandardInput, NonBlockingInputIsWaitedFor) {
  const nonblocking_case cases[] = {
      {"stdin_nonblocking_console",
       {"perft 2", "show"},
       {"Perft to depth 2: 400 nodes.", "    A   B   C   D   E   F   G   H"}},
      {"stdin_nonblocking_xboard",
       {"xboard", "ping 3", "new", "sd 3", "go", "ping 4"},
       {"", "pong 3", "", "", "move ", "pong 4"}},
      {"stdin_nonblocking_uci",
       {"uci", "isready", "position startpos moves e2e4", "go depth 3", "isready"},
       {"uciok", "readyok", "", "bestmove ", "readyok"}},
  };
  for (const nonblocking_case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_session s;
    ASSERT_TRUE(start_engine(s, scratch_dir(c.name), true));
    for (std::size_t i = 0; i < c.lines.size(); i++) {
      // Long enough for the engine to reach its read with nothing there.
      std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 300 : 20));
      send_line(s, c.lines[i]);
      if (c.answers[i].empty()) continue;
      EXPECT_TRUE(wait_for_prefix(s, c.answers[i], 20000)) << c.lines[i];
    }
    // The end of input still ends the program, as "quit" does.
    EXPECT_EQ(finish_engine(s), 0);
  }
}

// A search in progress polls the same input: a line that arrives in the
// middle of it is heard, not taken for the end (which would end the search
// and the program).
TEST(StandardInput, NonBlockingInputIsHeardDuringASearch) {
  engine_session s;
  ASSERT_TRUE(start_engine(s, scratch_dir("stdin_nonblocking_search"), true));
  send_line(s, "uci");
  ASSERT_TRUE(wait_for_prefix(s, "uciok"));
  send_line(s, "go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  send_line(s, "isready");
  EXPECT_TRUE(wait_for_prefix(s, "readyok"));
  send_line(s, "stop");
  EXPECT_TRUE(wait_for_prefix(s, "bestmove "));
  send_line(s, "quit");
  EXPECT_EQ(finish_engine(s), 0);
}

}  // namespace
