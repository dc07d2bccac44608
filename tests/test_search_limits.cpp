// The limits of a search through the real program: every stop and every
// limit ends the whole search, the tie-break among equal root moves after
// it included; the first root move is let finish only as far as the clock
// bears; and "go searchmoves" keeps to the moves it names, under-promotions
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "test_support.h"

namespace {

// Queens everywhere, White in check with two legal moves; the first of
// them alone needs more than a second of exchanges at one ply. Both get
// the same value, so that a finished iteration is followed by a tie-break
// that costs as much as the iteration did.
const char* QUEENS = "1Q1Q4/1Q2N1rn/1Q1Bbq1K/qq1qr3/1RQn1Q2/Bb3Nqk/Q1Q1Q2q/1qq1R1q1 w - - 0 1";
// Two plies later, out of check: a search stopped before its first root
// move has finished ties every legal move, and breaking that tie used to
// take more than half a minute.
const std::vector<std::string> QUEENS_MOVES = {"c2g6", "e6c8"};

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Whether text is a legal move after the moves played from fen.
bool legal_after(const char* fen, const std::vector<std::string>& played, const std::string& text) {
  board b = board_from_fen(fen);
  for (const std::string& p : played) {
    move m{};
    if (str2move(p.c_str(), b, m) != 1 || legal_move(m, b) != 1) return false;
    save_undo_state(b, m);
    makemove_new(b, m, 0);
  }
  move m{};
  return str2move(text.c_str(), b, m) == 1 && legal_move(m, b) == 1;
}

std::string uci_position(const char* fen, const std::vector<std::string>& moves) {
  return std::string("position fen ") + fen + (moves.empty() ? "" : " moves " + joined(moves));
}

void start_uci(engine_session& s, const std::string& name) {
  ASSERT_TRUE(start_engine(s, scratch_dir(name)));
  send_line(s, "uci");
  ASSERT_TRUE(wait_for_line(s, [](const std::string& l) { return l == "uciok"; }));
  send_line(s, "debug on");
}

// A stuck engine is not waited for long: the test has failed already.
void finish_quickly(engine_session& s) {
  send_line(s, "quit");
  finish_engine(s, 3000);
}

long long ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The word after a field name of a line ("nodes 1234").
std::string field(const std::string& line, const std::string& name) {
  const std::vector<std::string> w = words_of(line);
  for (std::size_t i = 0; i + 1 < w.size(); i++)
    if (w[i] == name) return w[i + 1];
  return "";
}

// What one search answered: its info lines, the nodes of the whole search
// (from the debug line, the tie-break included) and the move.
struct uci_answer {
  std::vector<std::string> info;
  long long nodes = -1;
  std::string best;
};

uci_answer answer_of(const engine_session& s, std::size_t from) {
  uci_answer a;
  for (std::size_t i = from; i < s.lines.size(); i++) {
    const std::string& l = s.lines[i];
    if (starts_with(l, "info depth ")) a.info.push_back(l);
    if (starts_with(l, "info string debug: ")) {
      const std::vector<std::string> w = words_of(l);
      if (w.size() >= 2 && w.back() == "nodes") a.nodes = std::stoll(w[w.size() - 2]);
    }
    if (starts_with(l, "bestmove ")) a.best = words_of(l)[1];
  }
  return a;
}

bool is_bestmove(const std::string& l) { return starts_with(l, "bestmove "); }

// ---------------------------------------------------------------- stops and limits end the tie-break

// A stopped search answers in milliseconds; the tie-break it no longer
// runs took half a minute here. The bound is generous for loaded and
// sanitized runs; the node counts say exactly whether a tie-break ran.
constexpr int ANSWER_BOUND_MS = 3000;

// Stopped (or limited) before any root move was scored, the search used to
// break the tie of all its legal moves without a clock, deaf to its input
// and past its node limit: 33 s and 156 M nodes after "go nodes 1". Now the
// move comes at once, and it is legal.
TEST(SearchLimits, AStoppedSearchGetsNoTieBreak) {
  struct stop_case {
    const char* name;
    const char* go;
    bool stop;  // "stop" right behind "go", read at the first clock check
  };
  const stop_case cases[] = {
      {"infinite", "go infinite", true},
      {"ponder", "go ponder", true},
      {"nodes", "go nodes 1", false},
      {"nodes_depth", "go depth 5 nodes 1", false},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.go);
    engine_session s;
    start_uci(s, std::string("limits_stopped_") + c.name);
    send_line(s, uci_position(QUEENS, QUEENS_MOVES));
    const std::size_t from = s.lines.size();
    const auto sent = std::chrono::steady_clock::now();
    send_line(s, c.go);
    if (c.stop) send_line(s, "stop");
    const bool answered = wait_for_line(s, is_bestmove, ANSWER_BOUND_MS);
    const long long ms = ms_since(sent);
    finish_quickly(s);
    ASSERT_TRUE(answered) << "no bestmove within the bound";
    EXPECT_LT(ms, ANSWER_BOUND_MS);
    const uci_answer a = answer_of(s, from);
    EXPECT_TRUE(legal_after(QUEENS, QUEENS_MOVES, a.best)) << a.best;
    EXPECT_GT(a.nodes, 0);
    EXPECT_LT(a.nodes, 20000) << "one clock check's worth of nodes, no tie-break";
  }
}

// The tie-break of a search that ended by itself used to run without the
// node limit (reset once the iteration was over) and without hearing its
// input. In QUEENS the first line the search reports comes as its first
// iteration ends (neither move leads the other), so a line sent once it has
// come arrives during the tie-break; and a fresh engine searches alike
// every time, so that node count also places a limit inside the next
// engine's tie-break.
TEST(SearchLimits, TheTieBreakHearsStopAndKeepsTheNodeLimit) {
  // Room for the lines to cross the pipes, and less than the tie-break
  // costs, as the node limit below proves.
  constexpr long long TIE_BREAK_NODES = 400000;
  long long iteration = -1;
  {
    SCOPED_TRACE("stop during the tie-break");
    engine_session s;
    start_uci(s, "limits_tie_stop");
    send_line(s, uci_position(QUEENS, {}));
    const std::size_t from = s.lines.size();
    send_line(s, "go depth 2");
    ASSERT_TRUE(wait_for_prefix(s, "info depth 2 ", 60000));
    const auto sent = std::chrono::steady_clock::now();
    send_line(s, "stop");
    const bool answered = wait_for_line(s, is_bestmove, ANSWER_BOUND_MS);
    const long long ms = ms_since(sent);
    finish_quickly(s);
    ASSERT_TRUE(answered) << "no bestmove within the bound after stop";
    EXPECT_LT(ms, ANSWER_BOUND_MS);
    const uci_answer a = answer_of(s, from);
    ASSERT_EQ(a.info.size(), 2u) << "the iteration's line and the final one";
    iteration = std::stoll(field(a.info[0], "nodes"));
    EXPECT_LT(a.nodes, iteration + TIE_BREAK_NODES) << "the tie-break ran on after stop";
    EXPECT_TRUE(legal_after(QUEENS, {}, a.best)) << a.best;
  }
  {
    const long long limit = iteration + TIE_BREAK_NODES;
    SCOPED_TRACE("go depth 2 nodes " + std::to_string(limit));
    engine_session s;
    start_uci(s, "limits_tie_nodes");
    send_line(s, uci_position(QUEENS, {}));
    const std::size_t from = s.lines.size();
    send_line(s, "go depth 2 nodes " + std::to_string(limit));
    const bool answered = wait_for_line(s, is_bestmove, 60000);
    finish_quickly(s);
    ASSERT_TRUE(answered);
    const uci_answer a = answer_of(s, from);
    ASSERT_FALSE(a.info.empty());
    EXPECT_EQ(field(a.info[0], "nodes"), std::to_string(iteration)) << "the same search to the same iteration";
    EXPECT_GE(a.nodes, limit) << "the tie-break costs more than the room left for the stop";
    EXPECT_LE(a.nodes, limit + 2000) << "a clock check's worth past the limit at most";
    EXPECT_TRUE(legal_after(QUEENS, {}, a.best)) << a.best;
  }
  {
    // xboard: "force" used to be read only after the move, which then went
    // out although the interface had taken the engine off the game.
    SCOPED_TRACE("xboard force during the tie-break");
    engine_session s;
    ASSERT_TRUE(start_engine(s, scratch_dir("limits_tie_force")));
    std::istringstream in(std::string("xboard\nprotover 2\nnew\nforce\nsetboard ") + QUEENS +
                          "\nlevel 0 300 0\ntime 1800000\notim 1800000\nsd 2\npost\ngo\n");
    for (std::string line; std::getline(in, line);) send_line(s, line);
    // "ply score time nodes pv"
    ASSERT_TRUE(wait_for_line(s, [&](const std::string& l) {
      const std::vector<std::string> w = words_of(l);
      return w.size() >= 5 && w[0] == "2" && w[3] == std::to_string(iteration);
    }, 60000));
    send_line(s, "force");
    send_line(s, "ping 2");
    const bool answered = wait_for_line(s, [](const std::string& l) { return l == "pong 2"; }, ANSWER_BOUND_MS);
    finish_quickly(s);
    ASSERT_TRUE(answered) << "no pong within the bound after force";
    for (const std::string& l : s.lines) EXPECT_FALSE(starts_with(l, "move ")) << "a move after force";
  }
}

// xboard: "?" at once used to wait 35 s for the tie-break.
TEST(SearchLimits, XboardMoveNowGetsNoTieBreak) {
  const std::string set_up = "xboard\nprotover 2\nnew\nforce\n";
  engine_session s;
  ASSERT_TRUE(start_engine(s, scratch_dir("limits_xboard_move_now")));
  std::istringstream in(set_up + "setboard " + QUEENS + "\n");
  for (std::string line; std::getline(in, line);) send_line(s, line);
  for (const std::string& m : QUEENS_MOVES) send_line(s, m);
  send_line(s, "time 6000");
  send_line(s, "otim 6000");
  send_line(s, "ping 1");
  ASSERT_TRUE(wait_for_line(s, [](const std::string& l) { return l == "pong 1"; }));
  const auto sent = std::chrono::steady_clock::now();
  send_line(s, "go");
  send_line(s, "?");
  const bool moved = wait_for_prefix(s, "move ", ANSWER_BOUND_MS);
  const long long ms = ms_since(sent);
  finish_quickly(s);
  EXPECT_TRUE(moved) << "no move within the bound after ?";
  EXPECT_LT(ms, ANSWER_BOUND_MS);
  std::string played;
  for (const std::string& l : s.lines)
    if (starts_with(l, "move ")) played = l.substr(5);
  EXPECT_TRUE(legal_after(QUEENS, QUEENS_MOVES, played)) << played;
}

// ---------------------------------------------------------------- the first root move on a nearly empty clock

// The first root move used to get a tenth of a second whatever the clock
// said: with 5 ms a move, 20 ms or 10 ms left, every move in QUEENS took
// 100 ms. Ten moves in a row must now take far less than ten times that,
// and each is legal although no root move could be searched.
TEST(SearchLimits, TheFirstRootMoveGetsNoMoreThanTheClockAllows) {
  constexpr int MOVES = 10;
  struct clock_case {
    const char* name;
    const char* go;  // empty: xboard with 10 ms left
  };
  const clock_case cases[] = {
      {"movetime", "go movetime 5"},
      {"wtime", "go wtime 20 btime 20"},
      {"xboard", ""},
  };
  for (const clock_case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_session s;
    const bool uci = c.go[0] != '\0';
    if (uci) {
      start_uci(s, std::string("limits_clock_") + c.name);
    } else {
      ASSERT_TRUE(start_engine(s, scratch_dir(std::string("limits_clock_") + c.name)));
      send_line(s, "xboard");
      send_line(s, "protover 2");
      send_line(s, "new");
    }
    std::vector<std::string> played;
    long long total_ms = 0;
    for (int i = 0; i < MOVES; i++) {
      std::string answer_prefix = uci ? "bestmove " : "move ";
      if (uci) {
        send_line(s, uci_position(QUEENS, {}));
      } else {
        send_line(s, "force");
        send_line(s, std::string("setboard ") + QUEENS);
        send_line(s, "time 1");
        send_line(s, "otim 6000");
      }
      send_line(s, uci ? "isready" : "ping " + std::to_string(i + 1));
      ASSERT_TRUE(wait_for_line(s, [&](const std::string& l) {
        return l == (uci ? std::string("readyok") : "pong " + std::to_string(i + 1));
      }));
      const std::size_t from = s.lines.size();
      const auto sent = std::chrono::steady_clock::now();
      send_line(s, uci ? c.go : "go");
      ASSERT_TRUE(wait_for_prefix(s, answer_prefix, 5000));
      total_ms += ms_since(sent);
      for (std::size_t j = from; j < s.lines.size(); j++)
        if (starts_with(s.lines[j], answer_prefix)) played.push_back(words_of(s.lines[j])[1]);
    }
    finish_quickly(s);
    EXPECT_LT(total_ms, MOVES * 70) << "ms for " << MOVES << " moves";
    ASSERT_EQ(played.size(), static_cast<std::size_t>(MOVES));
    for (const std::string& m : played) EXPECT_TRUE(legal_after(QUEENS, {}, m)) << m;
  }
}

// ---------------------------------------------------------------- searchmoves

// The move generator makes promotions to a queen only, so "go searchmoves
// a7a8n" used to find nothing it named, searched every move and played a
// queen's promotion.
TEST(SearchLimits, SearchmovesKeepsToTheUnderPromotionsItNames) {
  const char* fen = "2r5/PP6/8/8/8/8/8/k3K3 w - - 0 1";
  struct named_case {
    const char* named;
    const char* limit;
  };
  const named_case cases[] = {
      {"a7a8n", "depth 4"},         {"a7a8r a7a8b", "depth 4"}, {"b7c8n a7a8n", "depth 4"},
      {"b7c8b", "movetime 50"},     {"b7c8r a7a8r", "nodes 1"}, {"a7a8q a7a8n", "depth 3"},
      {"e1d2 a7a8b", "depth 3"},
  };
  engine_session s;
  start_uci(s, "limits_searchmoves");
  for (const named_case& c : cases) {
    SCOPED_TRACE(std::string("go ") + c.limit + " searchmoves " + c.named);
    send_line(s, uci_position(fen, {}));
    const std::size_t from = s.lines.size();
    send_line(s, std::string("go ") + c.limit + " searchmoves " + c.named);
    ASSERT_TRUE(wait_for_line(s, is_bestmove, 20000));
    const uci_answer a = answer_of(s, from);
    const std::vector<std::string> named = words_of(c.named);
    EXPECT_TRUE(std::find(named.begin(), named.end(), a.best) != named.end()) << a.best;
    for (std::size_t i = from; i < s.lines.size(); i++)
      EXPECT_FALSE(starts_with(s.lines[i], "info string searchmoves")) << s.lines[i];
  }
  finish_quickly(s);
}

}  // namespace

namespace {

// The iterations a transcript's thinking lines report, by the line's first
// number (xboard and console), or by "info depth" (UCI).
std::vector<int> reported_depths(const std::string& out, bool uci) {
  std::vector<int> depths;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words_of(line);
    if (uci && w.size() > 2 && w[0] == "info" && w[1] == "depth") depths.push_back(std::stoi(w[2]));
    // "depth score time nodes move...": four numbers, then a move.
    if (!uci && w.size() > 4 && std::all_of(w.begin(), w.begin() + 4, [](const std::string& s) {
          return !s.empty() && s.find_first_not_of("-0123456789") == std::string::npos;
        }))
      depths.push_back(std::stoi(w[0]));
  }
  return depths;
}

// No line of the transcript is the one right before it again.
void expect_no_line_twice(const std::string& out) {
  std::istringstream in(out);
  std::string previous;
  for (std::string line; std::getline(in, line); previous = line) {
    if (!line.empty()) {
      EXPECT_NE(line, previous) << out;
    }
  }
}

}  // namespace

// A depth limit below the first iteration's depth is honoured in every
// front end, and the search's last line is not printed again before the
// move.
TEST(SearchLimits, ADepthLimitOfOneSearchesOnePly) {
  const std::string fen = "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1";
  struct front_end {
    const char* label;
    std::string input;
    bool uci;
    const char* move_line;
  };
  const std::vector<front_end> ends = {
      {"uci", "uci\nposition fen " + fen + "\ngo depth 1\n", true, "bestmove "},
      {"xboard", "xboard\nprotover 2\npost\nsetboard " + fen + "\nsd 1\ngo\n", false, "move "},
      {"console", "setboard " + fen + "\nplay -d 1\n", false, "    A   B"},
  };
  for (const front_end& f : ends) {
    SCOPED_TRACE(f.label);
    const engine_run r = run_engine_paced(std::string("depth_one_") + f.label, f.input + "quit\n");
    ASSERT_NE(r.out.find(f.move_line), std::string::npos) << r.out;
    const std::vector<int> depths = reported_depths(r.out, f.uci);
    ASSERT_FALSE(depths.empty()) << r.out;
    for (const int d : depths) EXPECT_EQ(d, 1) << r.out;
    expect_no_line_twice(r.out);
  }
}

// The closing line of a UCI search says nothing the last thinking line has
// not said: it is left out then.
TEST(SearchLimits, TheLastUciLineComesOnce) {
  for (const int depth : {2, 4}) {
    SCOPED_TRACE("go depth " + std::to_string(depth));
    const std::vector<std::string> lines = uci_session_lines(
        "last_line_once", {"position fen 8/5kp1/pp1p2Np/n7/4Q3/5N2/R2P2PP/2R3K1 w - - 0 13",
                           "go depth " + std::to_string(depth)});
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    expect_no_line_twice(out);
    EXPECT_NE(out.find("info depth " + std::to_string(depth) + " "), std::string::npos) << out;
  }
}
