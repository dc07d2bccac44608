// Several best lines at once (MultiPV) in UCI and xboard, root moves left
// out of an xboard analysis (exclude, include), and thinking lines that
// show the whole line the search found, through the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

namespace {

// One thinking line: its depth, rank (0: none given), score and moves.
struct pv_line {
  int depth = 0;
  int multipv = 0;
  int score = 0;
  std::vector<std::string> moves;
};

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// "info depth D ... [multipv I] score cp X ... pv M..." (mate scores count
// as far beyond any centipawn score).
bool read_uci_line(const std::string& line, pv_line& p) {
  const std::vector<std::string> w = words_of(line);
  if (w.size() < 3 || w[0] != "info" || w[1] != "depth") return false;
  p = pv_line{};
  bool has_pv = false;
  for (std::size_t i = 1; i + 1 < w.size() || (has_pv && i < w.size()); ++i) {
    if (has_pv) {
      p.moves.push_back(w[i]);
      continue;
    }
    if (w[i] == "depth") p.depth = std::stoi(w[i + 1]);
    else if (w[i] == "multipv") p.multipv = std::stoi(w[i + 1]);
    else if (w[i] == "cp") p.score = std::stoi(w[i + 1]);
    else if (w[i] == "mate") p.score = 100000 * (std::stoi(w[i + 1]) > 0 ? 1 : -1);
    else if (w[i] == "pv") has_pv = true;
  }
  return has_pv;
}

// xboard's "ply score time nodes pv...".
bool read_xboard_line(const std::string& line, pv_line& p) {
  const std::vector<std::string> w = words_of(line);
  if (w.size() < 5 || w[0].empty() || !std::isdigit(static_cast<unsigned char>(w[0][0]))) return false;
  p = pv_line{};
  p.depth = std::stoi(w[0]);
  p.score = std::stoi(w[1]);
  p.moves.assign(w.begin() + 4, w.end());
  return true;
}

// Every move of the line is legal in turn from fen.
bool line_is_legal(const char* fen, const std::vector<std::string>& moves) {
  board b = board_from_fen(fen);
  for (const std::string& text : moves) {
    move m{};
    if (str2move(text.c_str(), b, m) != 1) return false;
    save_undo_state(b, m);
    if (legal_move(m, b) != 1) return false;
    makemove_new(b, m, 0);
  }
  return true;
}

// The UCI session's thinking lines up to its bestmove, and that move.
struct uci_search {
  std::vector<pv_line> lines;
  std::vector<std::string> info_strings;
  std::string best;
};

uci_search uci_run(const std::string& name, const std::vector<std::string>& commands) {
  uci_search r;
  for (const std::string& l : uci_session_lines(name, commands)) {
    pv_line p;
    if (read_uci_line(l, p)) r.lines.push_back(p);
    if (l.rfind("info string", 0) == 0) r.info_strings.push_back(l);
    if (l.rfind("bestmove ", 0) == 0) r.best = words_of(l)[1];
  }
  return r;
}

// The lines reported for depth, in order.
std::vector<pv_line> at_depth(const std::vector<pv_line>& lines, int depth) {
  std::vector<pv_line> found;
  for (const pv_line& p : lines)
    if (p.depth == depth) found.push_back(p);
  return found;
}

// The lines an iteration ended with: the longest run ranked 1, 2, ... at
// that depth (a change of the best move within it, and the search's closing
// line, are single lines ranked 1).
std::vector<pv_line> iteration_lines(const std::vector<pv_line>& lines, int depth) {
  const std::vector<pv_line> all = at_depth(lines, depth);
  std::vector<pv_line> best;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].multipv != 1) continue;
    std::size_t j = i + 1;
    while (j < all.size() && all[j].multipv == all[j - 1].multipv + 1) ++j;
    if (j - i > best.size()) best.assign(all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(j));
  }
  return best;
}

// The k lines of one finished iteration: ranks 1..k, scores never rising,
// distinct first moves, each line legal.
void expect_ranked_lines(const std::vector<pv_line>& lines, std::size_t k, const char* fen) {
  ASSERT_EQ(lines.size(), k);
  std::set<std::string> firsts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].multipv, static_cast<int>(i) + 1);
    if (i > 0) {
      EXPECT_LE(lines[i].score, lines[i - 1].score);
    }
    ASSERT_FALSE(lines[i].moves.empty());
    firsts.insert(lines[i].moves[0]);
    EXPECT_TRUE(line_is_legal(fen, lines[i].moves));
  }
  EXPECT_EQ(firsts.size(), k);
}

// White wins the queen with the rook; every other move leaves it be.
constexpr const char* QUEEN_HANGS = "3qk3/8/8/8/8/8/8/3RK3 w - - 0 1";
constexpr const char* MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

TEST(MultiPv, ThreeLinesBestFirstWithDecreasingScoresAndThePlayedMoveFirst) {
  const uci_search r = uci_run("mpv_three", {"setoption name MultiPV value 3",
                                             std::string("position fen ") + QUEEN_HANGS, "go depth 6"});
  for (int depth = 2; depth <= 6; ++depth) expect_ranked_lines(iteration_lines(r.lines, depth), 3, QUEEN_HANGS);
  const std::vector<pv_line> last = iteration_lines(r.lines, 6);
  ASSERT_GE(last.size(), 3u);
  EXPECT_EQ(last[0].moves[0], "d1d8");
  EXPECT_GE(last[0].score - last[1].score, 300);
  EXPECT_EQ(r.best, "d1d8");
}

TEST(MultiPv, MoreLinesThanLegalMovesGivesOneLineAMove) {
  // Black, in check from the rook, has two king moves.
  constexpr const char* TWO_MOVES = "7k/8/8/8/8/8/8/K6R b - - 0 1";
  const uci_search r = uci_run("mpv_more", {"setoption name MultiPV value 64",
                                            std::string("position fen ") + TWO_MOVES, "go depth 4"});
  for (int depth = 2; depth <= 4; ++depth) expect_ranked_lines(iteration_lines(r.lines, depth), 2, TWO_MOVES);
}

TEST(MultiPv, SearchmovesNamesTheMovesTheLinesAreFoundAmong) {
  const uci_search r =
      uci_run("mpv_searchmoves", {"setoption name MultiPV value 3", std::string("position fen ") + MIDDLEGAME,
                                  "go depth 5 searchmoves a2a3 h2h3"});
  for (int depth = 2; depth <= 5; ++depth) {
    const std::vector<pv_line> lines = iteration_lines(r.lines, depth);
    expect_ranked_lines(lines, 2, MIDDLEGAME);
    for (const pv_line& p : lines) EXPECT_TRUE(p.moves[0] == "a2a3" || p.moves[0] == "h2h3") << p.moves[0];
  }
  EXPECT_TRUE(r.best == "a2a3" || r.best == "h2h3") << r.best;
}

TEST(MultiPv, BadValuesAreRefusedAndOneLineStaysAsBefore) {
  const uci_search r = uci_run("mpv_bad", {"setoption name MultiPV value 0", "setoption name MultiPV value 65",
                                           "setoption name MultiPV value two", "setoption name MultiPV",
                                           std::string("position fen ") + MIDDLEGAME, "go depth 4"});
  EXPECT_EQ(r.info_strings.size(), 4u);
  ASSERT_FALSE(r.lines.empty());
  for (const pv_line& p : r.lines) EXPECT_EQ(p.multipv, 0) << "one line carries no rank";
}

// At a small table the line is the search's own, not what the table kept:
// the last iteration's line is legal and reaches near the depth searched.
// Positions whose lines end in no mate or draw within the depths searched.
constexpr const char* WHOLE_LINE_POSITIONS[] = {
    MIDDLEGAME,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
};

// Every thinking line reaches the depth searched, legal move by move.
void expect_whole_lines(const std::vector<pv_line>& lines, const char* fen) {
  ASSERT_FALSE(lines.empty());
  for (const pv_line& p : lines) {
    EXPECT_TRUE(line_is_legal(fen, p.moves));
    EXPECT_GE(static_cast<int>(p.moves.size()), p.depth) << "the line at depth " << p.depth << " was cut short";
  }
}

// With the smallest tables their stored values end many nodes of the line
// before a line was searched there; the line is still whole.
TEST(WholeLine, ASmallHashStillShowsTheLineToTheDepthSearched) {
  for (const char* fen : WHOLE_LINE_POSITIONS) {
    SCOPED_TRACE(fen);
    const uci_search r =
        uci_run("pv_small_hash", {"setoption name Hash value 1", std::string("position fen ") + fen, "go depth 9"});
    expect_whole_lines(r.lines, fen);
    EXPECT_FALSE(at_depth(r.lines, 9).empty());
  }
}

// ---------------------------------------------------------------- xboard

struct xboard_engine {
  engine_session s;
};

void start_xboard(xboard_engine& e, const std::string& name) {
  ASSERT_TRUE(start_engine(e.s, scratch_dir(name)));
  send_line(e.s, "xboard");
  send_line(e.s, "protover 2");
  ASSERT_TRUE(wait_for_prefix(e.s, "feature"));
}

// Sends the lines, then waits for the analysis (limited to depth) to end.
std::vector<pv_line> analyse_lines(xboard_engine& e, const std::vector<std::string>& commands, int depth = 4) {
  const std::size_t from = e.s.lines.size();
  for (const std::string& c : commands) send_line(e.s, c);
  // The search's account ends with its depth.
  const std::string last = "# Ply = " + std::to_string(depth);
  EXPECT_TRUE(wait_for_line(e.s, [&last](const std::string& l) { return l == last; }));
  std::vector<pv_line> lines;
  for (std::size_t i = from; i < e.s.lines.size(); ++i) {
    pv_line p;
    if (read_xboard_line(e.s.lines[i], p)) lines.push_back(p);
  }
  return lines;
}

std::vector<std::string> lines_since(const engine_session& s, std::size_t from) {
  return {s.lines.begin() + static_cast<std::ptrdiff_t>(from), s.lines.end()};
}

TEST(XboardMultiPv, TheOptionIsOfferedSetAndRefused) {
  xboard_engine e;
  start_xboard(e, "xb_mpv_option");
  EXPECT_NE(e.s.lines.back().find("option=\"MultiPV -spin 1 1 64\""), std::string::npos) << e.s.lines.back();
  EXPECT_NE(e.s.lines.back().find("exclude=1"), std::string::npos);
  const std::size_t from = e.s.lines.size();
  for (const char* bad : {"option MultiPV=0", "option MultiPV=65", "option MultiPV=x", "option Nonsense=3"})
    send_line(e.s, bad);
  send_line(e.s, "ping 1");
  ASSERT_TRUE(wait_for_prefix(e.s, "pong 1"));
  const std::vector<std::string> answers = lines_since(e.s, from);
  ASSERT_EQ(answers.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(answers[i].rfind("Error (", 0), 0u) << answers[i];

  // After the bad values MultiPV is still 1: one line a depth; then 3.
  const std::string board = std::string("setboard ") + MIDDLEGAME;
  std::vector<pv_line> lines = analyse_lines(e, {board, "post", "sd 4", "analyze"});
  EXPECT_EQ(at_depth(lines, 4).size(), 1u);
  lines = analyse_lines(e, {"exit", "option MultiPV=3", "analyze"});
  const std::vector<pv_line> four = at_depth(lines, 4);
  ASSERT_GE(four.size(), 3u);
  std::set<std::string> firsts;
  for (std::size_t i = four.size() - 3; i < four.size(); ++i) {
    firsts.insert(four[i].moves[0]);
    EXPECT_TRUE(line_is_legal(MIDDLEGAME, four[i].moves));
  }
  EXPECT_EQ(firsts.size(), 3u);
  send_line(e.s, "quit");
  finish_engine(e.s);
}

TEST(XboardWholeLine, ASmallHashStillShowsTheLineToTheDepthAnalysed) {
  xboard_engine e;
  start_xboard(e, "xb_whole_line");
  send_line(e.s, "memory 1");
  for (const char* fen : WHOLE_LINE_POSITIONS) {
    SCOPED_TRACE(fen);
    const std::vector<pv_line> lines = analyse_lines(e, {std::string("setboard ") + fen, "post", "sd 9", "analyze"}, 9);
    expect_whole_lines(lines, fen);
    send_line(e.s, "exit");
  }
  send_line(e.s, "quit");
  finish_engine(e.s);
}

TEST(XboardExclude, ExcludedMovesAreNotAnalysedAndANewPositionBringsThemBack) {
  xboard_engine e;
  start_xboard(e, "xb_exclude");
  const std::string board = std::string("setboard ") + QUEEN_HANGS;
  std::vector<pv_line> lines = analyse_lines(e, {board, "post", "sd 4", "exclude d1d8", "analyze"});
  ASSERT_FALSE(lines.empty());
  for (const pv_line& p : lines) EXPECT_NE(p.moves[0], "d1d8");

  // An illegal or unknown move is refused and changes nothing.
  std::size_t from = e.s.lines.size();
  send_line(e.s, "exit");
  for (const char* bad : {"exclude d1d9", "exclude e1e3", "include z2", "exclude"}) send_line(e.s, bad);
  send_line(e.s, "ping 2");
  ASSERT_TRUE(wait_for_prefix(e.s, "pong 2"));
  std::vector<std::string> answers = lines_since(e.s, from);
  ASSERT_EQ(answers.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(answers[i].rfind("Error (illegal move): ", 0), 0u) << answers[i];

  // Every move excluded: nothing is analysed; one included: only it.
  from = e.s.lines.size();
  send_line(e.s, "exclude all");
  send_line(e.s, "analyze");
  send_line(e.s, "ping 3");
  ASSERT_TRUE(wait_for_prefix(e.s, "pong 3"));
  lines = analyse_lines(e, {"include e1e2"});
  for (const pv_line& p : lines) EXPECT_EQ(p.moves[0], "e1e2");
  EXPECT_FALSE(lines.empty());

  // A new position brings every move back: the rook takes the queen again.
  lines = analyse_lines(e, {"exit", board, "analyze"});
  ASSERT_FALSE(at_depth(lines, 4).empty());
  EXPECT_EQ(at_depth(lines, 4).back().moves[0], "d1d8");
  send_line(e.s, "quit");
  finish_engine(e.s);
}

// ---------------------------------------------------------------- the last set of lines

// The lines after the last line ranked 1: the set an interface is left with.
std::vector<pv_line> last_set(const std::vector<pv_line>& lines) {
  std::size_t from = lines.size();
  while (from > 0 && lines[from - 1].multipv != 1) --from;
  if (from > 0) --from;
  return std::vector<pv_line>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
}

// A whole set: ranked 1, 2, ... n, one move each, the move played first
// (or tied with the first).
void expect_whole_set(const uci_search& r, std::size_t n) {
  const std::vector<pv_line> set = last_set(r.lines);
  ASSERT_EQ(set.size(), n);
  std::set<std::string> moves;
  for (std::size_t i = 0; i < set.size(); ++i) {
    EXPECT_EQ(set[i].multipv, static_cast<int>(i) + 1);
    ASSERT_FALSE(set[i].moves.empty());
    EXPECT_TRUE(moves.insert(set[i].moves.front()).second) << "a move twice: " << set[i].moves.front();
  }
  // The move played is the best line's, or one that ties with it.
  EXPECT_TRUE(std::any_of(set.begin(), set.end(), [&](const pv_line& p) {
    return p.score == set.front().score && p.moves.front() == r.best;
  })) << r.best;
}

// Whatever ends the search (its depth, a node limit within the first pass
// of a depth or within its further lines), the last lines are a whole set
// with the best line among them.
TEST(MultiPvLastSet, EverySearchEndsWithAWholeSetOfLines) {
  struct set_case {
    const char* position;
    const char* go;
    int multipv;
    std::size_t lines;
  };
  const set_case cases[] = {
      // Three legal moves, all drawn: the tie-break's pick among them.
      {"fen 7k/8/8/8/8/8/8/K7 w - - 0 1", "go depth 5", 20, 3},
      {"startpos moves a2a3", "go nodes 3000", 3, 3},
      {"startpos moves a2a3", "go nodes 20000", 3, 3},
      {"startpos moves a2a3", "go nodes 150000", 3, 3},
  };
  for (const set_case& c : cases) {
    SCOPED_TRACE(std::string(c.position) + ", " + c.go);
    const uci_search r =
        uci_run("multipv_last_set", {"setoption name MultiPV value " + std::to_string(c.multipv),
                                     std::string("position ") + c.position, c.go});
    expect_whole_set(r, c.lines);
  }
}

// A stop at any point of a search without limits leaves a whole set too.
TEST(MultiPvLastSet, AStopLeavesAWholeSet) {
  for (const int wait_ms : {150, 400}) {
    SCOPED_TRACE("stop after " + std::to_string(wait_ms) + " ms");
    engine_session s;
    ASSERT_TRUE(start_engine(s, scratch_dir("multipv_stop")));
    for (const char* line : {"uci", "setoption name MultiPV value 3", "position startpos moves a2a3", "go infinite"})
      send_line(s, line);
    wait_for_line(s, [](const std::string&) { return false; }, wait_ms);
    send_line(s, "stop");
    ASSERT_TRUE(wait_for_prefix(s, "bestmove"));
    send_line(s, "quit");
    finish_engine(s);
    uci_search r;
    for (const std::string& l : s.lines) {
      pv_line p;
      if (read_uci_line(l, p)) r.lines.push_back(p);
      if (l.rfind("bestmove ", 0) == 0) r.best = words_of(l)[1];
    }
    expect_whole_set(r, 3);
  }
}

// Each set an iteration reports is sorted by the values found.
TEST(MultiPvLastSet, LinesAreRankedByTheirValues) {
  const uci_search r = uci_run("multipv_sorted", {"setoption name MultiPV value 4",
                                                  "position fen r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
                                                  "go depth 6"});
  for (int depth = 2; depth <= 6; ++depth) {
    const std::vector<pv_line> set = iteration_lines(r.lines, depth);
    ASSERT_EQ(set.size(), 4u) << "depth " << depth;
    for (std::size_t i = 1; i < set.size(); ++i) EXPECT_GE(set[i - 1].score, set[i].score) << "depth " << depth;
  }
}

}  // namespace
