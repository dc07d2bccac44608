// The UCI protocol through the real program, line by line as an interface
// talks to it: the handshake, options, positions (castling, en passant,
// promotion, bad moves and FENs), searches with their limits, stop,
// pondering, the answer without a legal move and a mate found as a mate.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"
#include "misc.h"
#include "parse.h"
#include "tablebases.h"
#include "test_support.h"

namespace {

const std::vector<std::string> HANDSHAKE_HEAD = {
    "id name tulvaren 3.08 QX",
    "id author the tulvaren authors",
    "option name Hash type spin default 15 min 1 max 30720",
    "option name Ponder type check default false",
    "option name Threads type spin default 1 min 1 max 256",
    "option name Clear Hash type button",
    "option name OwnBook type check default true",
    "option name BookFile type string default <empty>",
    "option name Book Best Move type check default false",
    "option name Move Overhead type spin default 10 min 0 max 5000",
    "option name Time Usage type spin default 100 min 25 max 400",
    "option name MultiPV type spin default 1 min 1 max 64",
    "option name Skill Level type spin default 20 min 0 max 20",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2505 min 1630 max 2505",
    "option name UCI_AnalyseMode type check default false",
    "option name UCI_Chess960 type check default false",
    "option name UCI_ShowWDL type check default false",
};

// The handshake's lines: the endgame tables' options where the build reads them.
std::vector<std::string> handshake_lines() {
  std::vector<std::string> lines = HANDSHAKE_HEAD;
  if (syzygy_built()) {
    lines.push_back("option name SyzygyPath type string default <empty>");
    lines.push_back("option name SyzygyProbeDepth type spin default 1 min 1 max 100");
    lines.push_back("option name Syzygy50MoveRule type check default true");
    lines.push_back("option name SyzygyProbeLimit type spin default 7 min 0 max 7");
  }
  if (gaviota_built()) {
    lines.push_back("option name GaviotaTbPath type string default <empty>");
    lines.push_back("option name GaviotaTbCache type spin default 32 min 1 max 1024");
  }
  lines.push_back("uciok");
  return lines;
}
const std::vector<std::string> HANDSHAKE = handshake_lines();

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// An engine that has answered "uci"; the handshake itself is checked.
struct uci_engine {
  engine_session s;
  std::size_t mark = 0;  // lines before this one have been looked at
};

// Without a book named, an empty one: the engine searches from the start.
void start_uci(uci_engine& e, const std::string& name, const std::string& book = "") {
  const auto dir = scratch_dir(name);
  if (!book.empty()) std::filesystem::copy_file(book, dir / "openings.bok");
  ASSERT_TRUE(start_engine(e.s, dir));
  send_line(e.s, "uci");
  ASSERT_TRUE(wait_for_line(e.s, [](const std::string& l) { return l == "uciok"; }));
  std::vector<std::string> expected = lines_of(START_UP);
  expected.insert(expected.end(), HANDSHAKE.begin(), HANDSHAKE.end());
  EXPECT_EQ(e.s.lines, expected);
  e.mark = e.s.lines.size();
}

// The lines written since the last look, up to and including the first one
// that begins with prefix (none if it never came within the bound).
std::vector<std::string> lines_until(uci_engine& e, const std::string& prefix, int timeout_ms = 60000) {
  const bool came = wait_for_prefix(e.s, prefix, timeout_ms);
  std::vector<std::string> got;
  std::size_t i = e.mark;
  for (; i < e.s.lines.size(); i++) {
    got.push_back(e.s.lines[i]);
    if (starts_with(e.s.lines[i], prefix)) {
      ++i;
      break;
    }
  }
  e.mark = i;
  EXPECT_TRUE(came) << "no line beginning with \"" << prefix << "\"";
  return got;
}

// Sends the commands, then isready: what they answered before readyok.
std::vector<std::string> answers(uci_engine& e, const std::vector<std::string>& commands) {
  for (const std::string& c : commands) send_line(e.s, c);
  send_line(e.s, "isready");
  std::vector<std::string> got = lines_until(e, "readyok");
  if (!got.empty() && got.back() == "readyok") got.pop_back();
  return got;
}

// The same while a search runs: its info lines are left out.
std::vector<std::string> answers_while_searching(uci_engine& e, const std::vector<std::string>& commands) {
  std::vector<std::string> got;
  for (const std::string& line : answers(e, commands))
    if (!starts_with(line, "info depth ")) got.push_back(line);
  return got;
}

void finish(uci_engine& e) {
  send_line(e.s, "quit");
  EXPECT_EQ(finish_engine(e.s), 0);
  EXPECT_EQ(e.s.lines.size(), e.mark) << "after quit: " << e.s.lines.back();
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool is_number(const std::string& w, bool may_be_negative) {
  std::size_t i = may_be_negative && !w.empty() && w[0] == '-' ? 1 : 0;
  if (i == w.size()) return false;
  for (; i < w.size(); i++)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

// e2e4, or e7e8q for a promotion.
bool is_coordinate_move(const std::string& w) {
  auto square_at = [&](std::size_t i) { return w[i] >= 'a' && w[i] <= 'h' && w[i + 1] >= '1' && w[i + 1] <= '8'; };
  if (w.size() != 4 && w.size() != 5) return false;
  return square_at(0) && square_at(2) && (w.size() == 4 || std::string("qrbn").find(w[4]) != std::string::npos);
}

// "info depth D seldepth S score cp X|mate N nodes N nps N time T hashfull H pv m1 m2 ..."
bool is_info_line(const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  if (w.size() < 18 || w[0] != "info") return false;
  const char* const numbered[] = {"depth", "seldepth"};
  for (std::size_t i = 0; i < 2; i++)
    if (w[1 + 2 * i] != numbered[i] || !is_number(w[2 + 2 * i], false)) return false;
  if (w[5] != "score" || (w[6] != "cp" && w[6] != "mate") || !is_number(w[7], true)) return false;
  const char* const counted[] = {"nodes", "nps", "time", "hashfull"};
  for (std::size_t i = 0; i < 4; i++)
    if (w[8 + 2 * i] != counted[i] || !is_number(w[9 + 2 * i], false)) return false;
  if (w[16] != "pv") return false;
  for (std::size_t i = 17; i < w.size(); i++)
    if (!is_coordinate_move(w[i])) return false;
  return true;
}

// A search's answer: info lines of the search report and the bestmove line.
struct search_answer {
  std::vector<std::string> info;
  std::string best;
  std::string ponder;
  std::vector<std::string> other;  // anything else (a fault)
};

search_answer read_search(uci_engine& e, int timeout_ms = 60000) {
  search_answer a;
  for (const std::string& line : lines_until(e, "bestmove", timeout_ms)) {
    const std::vector<std::string> w = words_of(line);
    if (is_info_line(line)) {
      a.info.push_back(line);
    } else if ((w.size() == 2 || (w.size() == 4 && w[2] == "ponder")) && w[0] == "bestmove") {
      a.best = w[1];
      if (w.size() == 4) a.ponder = w[3];
    } else {
      a.other.push_back(line);
    }
  }
  return a;
}

int info_depth(const std::string& info) { return std::stoi(words_of(info)[2]); }

// The value after a field name of an info line ("cp 20" or "mate 2" for the score).
std::string info_field(const std::string& info, const std::string& name) {
  const std::vector<std::string> w = words_of(info);
  for (std::size_t i = 0; i + 1 < w.size(); i++)
    if (w[i] == name) return name == "score" && i + 2 < w.size() ? w[i + 1] + " " + w[i + 2] : w[i + 1];
  return "";
}

const std::string CASTLING_EN_PASSANT_PROMOTION =
    "position startpos moves e2e4 d7d5 e4e5 f7f5 e5f6 b8c6 f6g7 g8f6 g7h8q c8g4 g1f3 e7e6 f1b5 d8d7 e1g1 e8c8";
const char* MATE_IN_TWO = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";
const char* BLACK_MATED = "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1";
const char* BLACK_STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const char* MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";

TEST(UciTranscript, HandshakeIsreadyAndQuietCommands) {
  uci_engine e;
  start_uci(e, "uci_handshake");
  EXPECT_EQ(answers(e, {"debug on", "debug off", "register later", "ucinewgame", "setoption name Clear Hash",
                        "setoption name ownbook value false", "setoption name PONDER value true", "stop",
                        "ponderhit", ""}),
            std::vector<std::string>{});
  EXPECT_EQ(answers(e, {"uci"}), HANDSHAKE);
  finish(e);
}

// Each bad line gets one info string and changes nothing: the mate in one
// set up first is still the position searched at the end.
TEST(UciTranscript, BadInputIsAnsweredAndChangesNothing) {
  uci_engine e;
  start_uci(e, "uci_bad_input");
  send_line(e.s, std::string("position fen ") + MATE_IN_ONE);
  struct bad_line {
    const char* line;
    const char* answer;
  };
  const bad_line cases[] = {
      {"xyzzy", "info string unknown command: xyzzy"},
      {"debug maybe", "info string debug takes on or off: debug maybe"},
      {"setoption name Contempt value 10", "info string unknown option: Contempt"},
      {"setoption name Hash value 0", "info string Hash must be a number of MB from 1 to 30720: 0"},
      {"setoption name Hash value 99999999999999999999", "info string Hash must be a number of MB from 1 to 30720: 99999999999999999999"},
      {"setoption name Hash value lots", "info string Hash must be a number of MB from 1 to 30720: lots"},
      {"setoption name Hash value 30721", "info string Hash must be a number of MB from 1 to 30720: 30721"},
      {"setoption name Hash", "info string option Hash needs a value"},
      {"setoption name OwnBook value yes", "info string OwnBook takes true or false: yes"},
      {"setoption value 3", "info string setoption needs a name: setoption value 3"},
  };
  for (const bad_line& c : cases) EXPECT_EQ(answers(e, {c.line}), std::vector<std::string>{c.answer}) << c.line;
  // UCI skips unknown words before a command: debug is on, and the search
  // says how it was limited.
  EXPECT_EQ(answers(e, {"joho debug on"}), std::vector<std::string>{"info string ignored unknown words: joho"});
  send_line(e.s, "go depth 2 nodes x");
  const search_answer a = read_search(e);
  ASSERT_EQ(a.other.size(), 2u);
  EXPECT_EQ(a.other[0], "info string go nodes: not a number: x");
  EXPECT_EQ(a.other[1].rfind("info string debug: no clock, depth 2, ", 0), 0u) << a.other[1];
  EXPECT_EQ(a.best, "a1a8");
  finish(e);
}

// Hash offers far more than small machines hold; what the process may use
// still bounds it. Started under a 3 GB address-space limit, the engine
// refuses 5000 MB (more than half of it) in UCI and in xboard, keeps its
// tables and searches on.
TEST(UciTranscript, HashBeyondWhatTheProcessMayUseIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own reservations do not fit under an address-space limit";
#endif
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = std::min<rlim_t>(saved.rlim_max, rlim_t{3} << 30);
  uci_engine e;
  engine_session x;
  // Only the engines started now inherit the limit.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  start_uci(e, "uci_hash_limit");
  const bool xboard_started = start_engine(x, scratch_dir("xboard_memory_limit"));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(answers(e, {"setoption name Hash value 5000"}),
            std::vector<std::string>{"info string could not allocate 5000 MB of hash tables, keeping 15 MB"});
  send_line(e.s, std::string("position fen ") + MATE_IN_ONE);
  send_line(e.s, "go depth 3");
  const std::vector<std::string> search = lines_until(e, "bestmove");
  ASSERT_FALSE(search.empty());
  EXPECT_EQ(search.back(), "bestmove a1a8");
  finish(e);
  ASSERT_TRUE(xboard_started);
  for (const char* line : {"xboard", "protover 2", "memory 5000", "ping 1"}) send_line(x, line);
  ASSERT_TRUE(wait_for_line(x, [](const std::string& l) { return l == "pong 1"; }));
  EXPECT_NE(std::find(x.lines.begin(), x.lines.end(), "Error (cannot allocate that much memory): memory 5000"),
            x.lines.end());
  send_line(x, "quit");
  EXPECT_EQ(finish_engine(x), 0);
}

// The helper threads wait between searches, and give way to the main thread
// when there are more of them than processors: at the most threads the
// engine offers, a search of a tenth of a second still answers within
// milliseconds (bounded here at two seconds), and xboard's analysis answers a
// ping at once.
TEST(UciTranscript, ManyMoreThreadsThanCoresStayPrompt) {
  const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  uci_engine e;
  start_uci(e, "uci_many_threads");
  EXPECT_TRUE(answers(e, {"setoption name Threads value 256"}).empty());
  for (int i = 0; i < 3; ++i) {
    send_line(e.s, std::string("position fen ") + kiwipete);
    EXPECT_TRUE(answers(e, {}).empty());
    const auto asked = std::chrono::steady_clock::now();
    send_line(e.s, "go wtime 100 btime 100");
    const std::vector<std::string> search = lines_until(e, "bestmove", 20000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    ASSERT_FALSE(search.empty());
    EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u) << search.back();
    EXPECT_LT(took.count(), 2000) << "search " << i;
  }
  finish(e);

  engine_session x;
  ASSERT_TRUE(start_engine(x, scratch_dir("xboard_many_cores")));
  for (const std::string& line : std::vector<std::string>{"xboard", "protover 2", "cores 256", "post",
                                                          std::string("setboard ") + kiwipete, "analyze"})
    send_line(x, line);
  ASSERT_TRUE(wait_for_line(x, [](const std::string& l) { return !l.empty() && std::isdigit(static_cast<unsigned char>(l[0])); }));
  for (int i = 1; i <= 3; ++i) {
    const auto asked = std::chrono::steady_clock::now();
    send_line(x, "ping " + std::to_string(i));
    const std::string pong = "pong " + std::to_string(i);
    ASSERT_TRUE(wait_for_line(x, [&](const std::string& l) { return l == pong; }, 20000));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_LT(took.count(), 2000) << pong;
  }
  send_line(x, "exit");
  send_line(x, "quit");
  EXPECT_EQ(finish_engine(x), 0);
}

// A position line that sets no position leaves none to search: the
// interface has some other position on its board, so no move of the old one
// may be played. The next go, timed or held until stop, answers 0000, and a
// good position line makes the engine search again.
TEST(UciTranscript, APositionThatCannotBeUsedLeavesNoneToSearch) {
  uci_engine e;
  start_uci(e, "uci_no_position");
  struct bad_position {
    const char* line;
    const char* answer;
  };
  const bad_position cases[] = {
      {"position", "info string position needs startpos or fen, no position set: position"},
      {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "info string bad FEN, no position set: 8/8/8/8/8/8/8/8 w - - 0 1"},
      {"position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves a1a2",
       "info string bad FEN, no position set: 8/8/8/8/8/8/8/8 w - - 0 1"},
      {"position fen k6R/8/8/8/8/8/8/K7 w - - 0 1", "info string bad FEN, no position set: k6R/8/8/8/8/8/8/K7 w - - 0 1"},
      {"position fen rnbqkbnr", "info string bad FEN, no position set: rnbqkbnr"},
  };
  const std::vector<std::string> no_move = {"info string no position to search: the last position command set none",
                                            "bestmove 0000"};
  for (const bad_position& c : cases) {
    EXPECT_EQ(answers(e, {std::string("position fen ") + MATE_IN_ONE}), std::vector<std::string>{});
    EXPECT_EQ(answers(e, {c.line}), std::vector<std::string>{c.answer}) << c.line;
    send_line(e.s, "go wtime 1000 btime 1000");
    EXPECT_EQ(lines_until(e, "bestmove"), no_move) << c.line;
  }
  // Held searches wait for stop or ponderhit, answering isready meanwhile.
  for (const char* held : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
    EXPECT_EQ(answers(e, {held}), std::vector<std::string>{}) << held;
    send_line(e.s, std::string(held) == "go infinite" ? "stop" : "ponderhit");
    EXPECT_EQ(lines_until(e, "bestmove"), no_move) << held;
  }
  EXPECT_EQ(answers(e, {std::string("position fen ") + MATE_IN_ONE}), std::vector<std::string>{});
  send_line(e.s, "go depth 2");
  EXPECT_EQ(read_search(e).best, "a1a8");
  finish(e);
}

// Positions that can arise in a game and must be searched: a half-move
// clock of 100 or more (nobody claimed the draw), move number 0, castling
// rights the pieces no longer allow (dropped). The position set before
// offers only g1g2, which is illegal in each of them.
TEST(UciTranscript, LegalFensWithOddFieldsAreSearched) {
  uci_engine e;
  start_uci(e, "uci_odd_fens");
  const char* fens[] = {
      "6k1/8/8/8/8/8/8/R3K3 w - - 100 1",
      "6k1/8/8/8/8/8/8/R3K3 w - - 150 80",
      "6k1/8/8/8/8/8/8/R3K3 w Q - 0 0",
      "6k1/8/8/8/8/8/8/R3K3 w KQkq - 3 20",
      "r3k2r/8/8/8/8/8/8/4K3 b KQkq - 0 1",
  };
  for (const char* fen : fens) {
    EXPECT_EQ(answers(e, {"position fen 7k/8/8/8/8/8/6q1/6K1 w - - 0 1"}), std::vector<std::string>{});
    EXPECT_EQ(answers(e, {std::string("position fen ") + fen}), std::vector<std::string>{}) << fen;
    send_line(e.s, "go depth 3");
    const search_answer a = read_search(e);
    EXPECT_EQ(a.other, std::vector<std::string>{}) << fen;
    board b = board_from_fen(fen);
    move m{};
    EXPECT_TRUE(str2move(a.best.c_str(), b, m) == 1 && legal_move(m, b) == 1) << fen << ": " << a.best;
  }
  finish(e);
}

// The promotion letter is read in either case: the piece that stands on h8
// afterwards is the one named, as the moves only it can make show.
TEST(UciTranscript, PromotionLettersInEitherCase) {
  uci_engine e;
  start_uci(e, "uci_promotion_case");
  const std::string to_promotion = "position startpos moves e2e4 d7d5 e4e5 f7f5 e5f6 b8c6 f6g7 g8f6 g7h8";
  const struct {
    const char* letter;
    const char* only_that_piece;  // a move from h8 that only the promoted piece can make
  } cases[] = {{"Q", "h8g7"}, {"N", "h8g6"}, {"B", "h8g7"}, {"R", "h8g8"}, {"n", "h8g6"}};
  for (const auto& c : cases) {
    EXPECT_EQ(answers(e, {to_promotion + c.letter + " c8g4"}), std::vector<std::string>{}) << c.letter;
    send_line(e.s, std::string("go depth 2 searchmoves ") + c.only_that_piece);
    const search_answer a = read_search(e);
    EXPECT_EQ(a.other, std::vector<std::string>{}) << c.letter;
    EXPECT_EQ(a.best, c.only_that_piece) << c.letter;
  }
  finish(e);
}

// A wrong move in the list leaves the position at the last legal move; the
// moves searched afterwards show which position that is.
TEST(UciTranscript, PositionMovesWithCastlingEnPassantPromotionAndBadMoves) {
  uci_engine e;
  start_uci(e, "uci_position");
  EXPECT_EQ(answers(e, {CASTLING_EN_PASSANT_PROMOTION}), std::vector<std::string>{});
  // The queen from the promotion takes on f8; the rook came to f1 by castling.
  send_line(e.s, "go depth 3 searchmoves h8f8 f1e1");
  search_answer a = read_search(e);
  EXPECT_EQ(a.other, std::vector<std::string>{});
  EXPECT_TRUE(a.best == "h8f8" || a.best == "f1e1") << a.best;
  ASSERT_FALSE(a.info.empty());
  EXPECT_EQ(info_depth(a.info.back()), 3);

  const struct {
    const char* moves;
    const char* answer;
  } bad[] = {
      {"e2e4 e7e5 e1e3 d2d4", "info string illegal move e1e3, position after 2 moves"},
      {"e2e4 e7e5 e2e9", "info string illegal move e2e9, position after 2 moves"},
      {"e2e4 e7e5 0000", "info string illegal move 0000, position after 2 moves"},
      {"e2e4 e7e5 g1f3q", "info string illegal move g1f3q, position after 2 moves"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(answers(e, {std::string("position startpos moves ") + c.moves}), std::vector<std::string>{c.answer});
    // White to move after 1.e4 e5: both are White's moves.
    send_line(e.s, "go depth 2 searchmoves d2d4 g1f3");
    a = read_search(e);
    EXPECT_TRUE(a.best == "d2d4" || a.best == "g1f3") << c.moves << ": " << a.best;
    EXPECT_EQ(a.other, std::vector<std::string>{});
  }
  // A long game's position line (over 4096 characters) is read whole: after
  // 1.e4 the knights go out and back 300 times, then Black plays e5, so only
  // Black's e-pawn and White's e-pawn have moved and White must reply.
  std::string long_game = "position startpos moves e2e4";
  for (int i = 0; i < 300; i++) long_game += i % 2 == 0 ? " g8f6 g1f3 f6g8 f3g1" : " b8c6 b1c3 c6b8 c3b1";
  long_game += " e7e5";
  ASSERT_GT(long_game.size(), 4096u);
  EXPECT_EQ(answers(e, {long_game}), std::vector<std::string>{});
  send_line(e.s, "go depth 2 searchmoves d2d4 e1e2");
  a = read_search(e);
  EXPECT_TRUE(a.best == "d2d4" || a.best == "e1e2") << a.best;
  EXPECT_EQ(a.other, std::vector<std::string>{});
  // A pawn reaching the last row needs its letter.
  const std::string to_promotion = "position startpos moves e2e4 d7d5 e4e5 f7f5 e5f6 b8c6 f6g7 g8f6";
  EXPECT_EQ(answers(e, {to_promotion + " g7h8"}),
            std::vector<std::string>{"info string illegal move g7h8, position after 8 moves"});
  finish(e);
}

TEST(UciTranscript, GoDepthFiveReportsEveryIterationAndAPonderMove) {
  uci_engine e;
  start_uci(e, "uci_depth");
  // go before any position searches the initial position
  send_line(e.s, "go depth 5");
  const search_answer a = read_search(e);
  EXPECT_EQ(a.other, std::vector<std::string>{});
  ASSERT_FALSE(a.info.empty());
  int depth = 2;
  for (const std::string& info : a.info) {
    EXPECT_TRUE(info_depth(info) == depth || info_depth(info) == depth + 1) << info;
    depth = info_depth(info);
  }
  EXPECT_EQ(depth, 5);
  EXPECT_EQ(info_depth(a.info.front()), 2);
  EXPECT_TRUE(is_coordinate_move(a.best)) << a.best;
  EXPECT_FALSE(a.ponder.empty());
  finish(e);
}

TEST(UciTranscript, MovetimeIsKept) {
  uci_engine e;
  start_uci(e, "uci_movetime");
  send_line(e.s, "position startpos moves d2d4");
  const auto start = std::chrono::steady_clock::now();
  send_line(e.s, "go movetime 200");
  const search_answer a = read_search(e, 5000);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(a.other, std::vector<std::string>{});
  EXPECT_FALSE(a.best.empty());
  EXPECT_LT(ms, 2000);  // generous: a loaded machine
  ASSERT_FALSE(a.info.empty());
  EXPECT_LE(std::stoi(info_field(a.info.back(), "time")), 200);
  finish(e);
}

// An infinite search answers nothing until stop, then at once; isready is
// answered while it runs.
TEST(UciTranscript, InfiniteUntilStop) {
  uci_engine e;
  start_uci(e, "uci_infinite");
  send_line(e.s, "position startpos moves e2e4");
  send_line(e.s, "go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(answers_while_searching(e, {}), std::vector<std::string>{});
  send_line(e.s, "stop");
  const auto start = std::chrono::steady_clock::now();
  const search_answer a = read_search(e, 5000);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 1000);  // answered within 50 ms on an idle machine
  EXPECT_FALSE(a.best.empty());
  EXPECT_EQ(a.other, std::vector<std::string>{});
  // The search of the interrupted line still left its info lines.
  EXPECT_FALSE(a.info.empty());
  finish(e);
}

TEST(UciTranscript, PonderThenPonderhitThenStop) {
  uci_engine e;
  start_uci(e, "uci_ponder");
  EXPECT_EQ(answers_while_searching(e, {"setoption name Ponder value true", "position startpos moves e2e4 e7e5",
                                        "go ponder wtime 3000 btime 3000"}),
            std::vector<std::string>{});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(answers_while_searching(e, {}), std::vector<std::string>{});  // still pondering
  send_line(e.s, "ponderhit");
  // Now a timed search on three seconds of sudden death.
  search_answer a = read_search(e, 10000);
  EXPECT_FALSE(a.best.empty());
  EXPECT_EQ(a.other, std::vector<std::string>{});

  // A ponder search the interface gives up is ended by stop.
  send_line(e.s, "position startpos moves e2e4 e7e5 g1f3 b8c6");
  send_line(e.s, "go ponder wtime 3000 btime 3000");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  send_line(e.s, "stop");
  a = read_search(e, 5000);
  EXPECT_FALSE(a.best.empty());
  EXPECT_EQ(a.other, std::vector<std::string>{});
  finish(e);
}

// A book move is said as a search's answer is, so that an interface shows
// a line: one of depth 0 with the move, a word that the book gave it, and
// the book's expected reply to ponder on. Pondered, the book's move waits
// for ponderhit. An interface that analyses gets a search, never the book.
// (The book move used to come alone, within milliseconds: an analysis
// panel showed nothing.)
TEST(UciTranscript, BookMovesAreReportedAndAnalysisModeSearches) {
  uci_engine e;
  start_uci(e, "uci_book", TULVAREN_TEST_DATA "/book_scholar.bok");
  auto book_answer = [](const std::string& m, const std::string& reply) {
    return std::vector<std::string>{"info depth 0 seldepth 0 score cp 0 nodes 0 nps 0 time 0 hashfull 0 pv " + m,
                                    "info string book move", "bestmove " + m + " ponder " + reply};
  };
  send_line(e.s, "position startpos");
  send_line(e.s, "go movetime 3000");
  EXPECT_EQ(lines_until(e, "bestmove"), book_answer("e2e4", "e7e5"));
  EXPECT_TRUE(is_info_line(book_answer("e2e4", "e7e5")[0]));

  EXPECT_EQ(answers(e, {"position startpos moves e2e4 e7e5", "go ponder wtime 3000 btime 3000"}),
            std::vector<std::string>{});  // pondering: no answer yet
  send_line(e.s, "ponderhit");
  EXPECT_EQ(lines_until(e, "bestmove"), book_answer("f1c4", "b8c6"));

  // Analysed, the start is searched; with the option off the book is back.
  EXPECT_EQ(answers(e, {"setoption name UCI_AnalyseMode value true", "position startpos"}),
            std::vector<std::string>{});
  send_line(e.s, "go movetime 300");
  search_answer a = read_search(e, 10000);
  EXPECT_EQ(a.other, std::vector<std::string>{});
  ASSERT_FALSE(a.info.empty());
  EXPECT_GE(info_depth(a.info.back()), 2);
  EXPECT_EQ(answers(e, {"setoption name UCI_AnalyseMode value false", "ucinewgame", "position startpos"}),
            std::vector<std::string>{});
  send_line(e.s, "go wtime 3000 btime 3000");
  EXPECT_EQ(lines_until(e, "bestmove"), book_answer("e2e4", "e7e5"));
  finish(e);
}

// Once the input speaks UCI the console's prompt is never written: an
// interface that reads standard error used to get a ">" from a pipe.
TEST(UciTranscript, NoConsolePromptForAnInterface) {
  const auto dir = scratch_dir("uci_no_prompt");
  write_file(dir / "openings.bok", "");
  write_file(dir / "in.txt", "uci\nisready\nquit\n");
  // From a file, and from a pipe whose writer may come a little later.
  for (const std::string& feed : {std::string("ENGINE < in.txt"), std::string("cat in.txt | ENGINE")}) {
    SCOPED_TRACE(feed);
    std::string cmd = "cd '";
    cmd.append(dir.string()).append("' && ");
    cmd.append(feed).replace(cmd.find("ENGINE"), 6, TULVAREN_BINARY);
    cmd.append(" > out.txt 2> err.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(dir / "err.txt"), "");
    EXPECT_NE(read_file(dir / "out.txt").find("uciok\nreadyok\n"), std::string::npos);
  }
}

TEST(UciTranscript, HashSizeThenSearch) {
  uci_engine e;
  start_uci(e, "uci_hash");
  EXPECT_EQ(answers(e, {"setoption name Hash value 64"}), std::vector<std::string>{});
  send_line(e.s, "go depth 4");
  search_answer a = read_search(e);
  EXPECT_FALSE(a.best.empty());
  EXPECT_EQ(a.other, std::vector<std::string>{});
  EXPECT_EQ(answers(e, {"setoption name hash value 1", "setoption name Clear Hash"}), std::vector<std::string>{});
  send_line(e.s, "go depth 4");
  a = read_search(e);
  EXPECT_FALSE(a.best.empty());
  EXPECT_EQ(a.other, std::vector<std::string>{});
  finish(e);
}

TEST(UciTranscript, NoLegalMoveIsBestmove0000) {
  uci_engine e;
  start_uci(e, "uci_no_move");
  send_line(e.s, std::string("position fen ") + BLACK_MATED);
  send_line(e.s, "go depth 3");
  EXPECT_EQ(lines_until(e, "bestmove"), (std::vector<std::string>{"info depth 0 score mate 0", "bestmove 0000"}));
  send_line(e.s, std::string("position fen ") + BLACK_STALEMATED);
  send_line(e.s, "go wtime 1000 btime 1000");
  EXPECT_EQ(lines_until(e, "bestmove"), (std::vector<std::string>{"info depth 0 score cp 0", "bestmove 0000"}));
  // Even without a move, an infinite search waits for stop.
  send_line(e.s, "go infinite");
  EXPECT_EQ(answers(e, {}), std::vector<std::string>{});
  send_line(e.s, "stop");
  EXPECT_EQ(lines_until(e, "bestmove"), (std::vector<std::string>{"info depth 0 score cp 0", "bestmove 0000"}));
  finish(e);
}

// Waits (bounded) for the engine to end with its input still open: its exit
// status, -2 if it was still running at the bound.
int exit_status_within(engine_session& s, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    wait_for_line(s, [](const std::string&) { return false; }, 10);
    int status = 0;
    if (waitpid(s.pid, &status, WNOHANG) == s.pid) {
      s.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  return -2;
}

// quit ends the program at once also while a held search in a position
// without a move waits for stop or ponderhit; nothing is answered after it.
TEST(UciTranscript, QuitEndsAHeldSearchWithoutAMove) {
  const struct {
    const char* fen;
    const char* go;
  } cases[] = {
      {BLACK_MATED, "go infinite"},
      {BLACK_STALEMATED, "go infinite"},
      {BLACK_MATED, "go ponder wtime 1000 btime 1000"},
      {BLACK_STALEMATED, "go ponder"},
  };
  for (const auto& c : cases) {
    uci_engine e;
    start_uci(e, "uci_quit_held");
    EXPECT_EQ(answers(e, {std::string("position fen ") + c.fen, c.go}), std::vector<std::string>{}) << c.go;
    send_line(e.s, "quit");
    send_line(e.s, "isready");
    EXPECT_EQ(exit_status_within(e.s, 5000), 0) << c.fen << ", " << c.go;
    EXPECT_EQ(e.s.lines.size(), e.mark) << "after quit: " << e.s.lines.back();
    if (e.s.pid > 0) {
      finish_engine(e.s);
    } else {
      close(e.s.to_engine);
      close(e.s.from_engine);
    }
  }
}

TEST(UciTranscript, MateInTwoIsReportedAsMateTwo) {
  uci_engine e;
  start_uci(e, "uci_mate");
  send_line(e.s, std::string("position fen ") + MATE_IN_TWO);
  send_line(e.s, "go depth 6");
  search_answer a = read_search(e);
  EXPECT_EQ(a.other, std::vector<std::string>{});
  EXPECT_EQ(a.best, "d5f6");
  ASSERT_FALSE(a.info.empty());
  EXPECT_EQ(info_field(a.info.back(), "score"), "mate 2");
  EXPECT_EQ(a.info.back().substr(a.info.back().find(" pv ") + 4, 4), "d5f6");
  // go mate 2 finds it too.
  send_line(e.s, "go mate 2");
  a = read_search(e);
  EXPECT_EQ(a.best, "d5f6");
  // The side that is mated sees it coming.
  send_line(e.s, std::string("position fen ") + MATE_IN_TWO + " moves d5f6 g7f6");
  send_line(e.s, "go depth 3");
  a = read_search(e);
  EXPECT_EQ(a.best, "c4f7");
  EXPECT_EQ(info_field(a.info.back(), "score"), "mate 1");
  finish(e);
}

TEST(UciTranscript, NodeLimitEndsTheSearch) {
  uci_engine e;
  start_uci(e, "uci_nodes");
  send_line(e.s, "go nodes 20000");
  const search_answer a = read_search(e);
  EXPECT_EQ(a.other, std::vector<std::string>{});
  ASSERT_FALSE(a.info.empty());
  // Checked every thousand nodes: the limit is passed by less than that.
  EXPECT_LT(std::stoll(info_field(a.info.back(), "nodes")), 21000);
  finish(e);
}

}  // namespace

// "go perft N" through the binary: one "move: count" line for each legal
// root move (castling, promotions to each piece, en passant among them), a
// blank line and the total, the counts those of every other engine; no
// bestmove follows. Without a usable position nothing is counted.
TEST(UciTranscript, GoPerftCountsEachRootMove) {
  const struct {
    const char* position;
    int depth;
    std::int64_t total;
    std::size_t root_moves;
    std::vector<std::string> some_lines;
  } cases[] = {
      {"position startpos moves e2e4", 3, 13160, 20, {"e7e5: 835", "g8f6: 654"}},
      {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039, 48,
       {"e1g1: 43", "e1c1: 43", "e5f7: 44"}},
      {"position fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 2, 496, 24,
       {"g2h1q: 21", "g2h1n: 21", "g2g1r: 24"}},
      {"position startpos moves e2e4 c7c5 e4e5 d7d5", 1, 31, 31, {"e5d6: 1"}},
      {"position fen R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", 3, 0, 0, {}},
  };
  for (const auto& c : cases) {
    const engine_run r =
        run_engine("uci_go_perft", std::string("uci\n") + c.position + "\ngo perft " + std::to_string(c.depth) + "\nquit\n");
    std::vector<std::string> lines = lines_of(r.out);
    const auto uciok = std::find(lines.begin(), lines.end(), "uciok");
    ASSERT_NE(uciok, lines.end());
    lines.erase(lines.begin(), uciok + 1);
    ASSERT_GE(lines.size(), 2u) << c.position;
    EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(c.total)) << c.position;
    EXPECT_EQ(lines[lines.size() - 2], "") << c.position;
    const std::vector<std::string> moves(lines.begin(), lines.end() - 2);
    EXPECT_EQ(moves.size(), c.root_moves) << c.position;
    std::int64_t sum = 0;
    for (const std::string& l : moves) {
      const std::size_t colon = l.find(": ");
      ASSERT_NE(colon, std::string::npos) << l;
      EXPECT_TRUE(is_coordinate_move(l.substr(0, colon))) << l;
      sum += std::stoll(l.substr(colon + 2));
    }
    EXPECT_EQ(sum, c.total) << c.position;
    for (const std::string& l : c.some_lines)
      EXPECT_NE(std::find(moves.begin(), moves.end(), l), moves.end()) << c.position << ": " << l;
  }
  const engine_run bad = run_engine("uci_go_perft_bad", "uci\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\ngo perft 2\nquit\n");
  std::vector<std::string> lines = lines_of(bad.out);
  EXPECT_EQ(lines.back(), "info string no position to count: the last position command set none");
}
