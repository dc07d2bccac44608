// Endgame tables through the real program: the move and score of table
// positions against Fathom's own answer (Debian's fathom tool, probing the
// same Syzygy files), Gaviota's exact mates played out by the shortest way,
// damaged and missing folders named without harm, and the table commands of
// UCI, xboard and the console.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"
#include "parse.h"
#include "tablebases.h"
#include "test_support.h"

namespace {

const std::string SYZYGY_DIR = TULVAREN_SOURCE_DIR "/data/syzygy";
const std::string GAVIOTA_DIR = "/usr/share/gaviotatb/gtb4";
const char* FATHOM = "/usr/games/fathom";

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> words_of(const std::string& text, char separator = ' ') {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; std::getline(in, w, separator);) {
    while (!w.empty() && w.front() == ' ') w.erase(0, 1);
    if (!w.empty()) words.push_back(w);
  }
  return words;
}

// ---------------------------------------------------------------- the oracle

// Fathom's verdict on a position: its class ("Win", "Draw", "Loss",
// "CursedWin", "BlessedLoss") and the moves of each class, in coordinates.
struct fathom_verdict {
  std::string wdl;
  std::vector<std::string> winning, drawing, losing;
};

std::string tag_value(const std::string& out, const std::string& tag) {
  const std::size_t at = out.find("[" + tag + " \"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + tag.size() + 3;
  return out.substr(start, out.find('"', start) - start);
}

std::vector<std::string> coordinate_moves(const std::string& fen, const std::string& sans) {
  std::vector<std::string> moves;
  const board b = board_from_fen(fen.c_str());
  for (const std::string& san : words_of(sans, ',')) {
    std::array<char, 16> text{};
    san.copy(text.data(), text.size() - 1);
    move m{};
    EXPECT_EQ(san2move(text.data(), b, m), 1) << san << " in " << fen;
    moves.push_back(coordinates(m));
  }
  return moves;
}

fathom_verdict ask_fathom(const std::string& fen) {
  fathom_verdict v;
  const std::string command = std::string(FATHOM) + " --path=" + SYZYGY_DIR + " \"" + fen + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return v;
  std::string out;
  std::array<char, 4096> chunk{};
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
  pclose(pipe);
  v.wdl = tag_value(out, "WDL");
  v.winning = coordinate_moves(fen, tag_value(out, "WinningMoves"));
  v.drawing = coordinate_moves(fen, tag_value(out, "DrawingMoves"));
  v.losing = coordinate_moves(fen, tag_value(out, "LosingMoves"));
  return v;
}

// ---------------------------------------------------------------- the engine

struct uci_answer {
  std::string score;  // "cp 19999", "mate 6"
  std::string best;   // the bestmove's move
  std::string info;   // the last thinking line
};

uci_answer answer_of(engine_session& s, std::size_t from) {
  uci_answer a;
  for (std::size_t i = from; i < s.lines.size(); ++i) {
    const std::string& l = s.lines[i];
    if (starts_with(l, "info depth")) {
      a.info = l;
      const std::size_t at = l.find(" score ");
      const std::vector<std::string> w = words_of(l.substr(at + 7));
      if (w.size() >= 2) a.score = w[0] + " " + w[1];
    }
    if (starts_with(l, "bestmove")) {
      const std::vector<std::string> w = words_of(l);
      a.best = w.size() > 1 ? w[1] : "";
      break;
    }
  }
  return a;
}

uci_answer search(engine_session& s, const std::string& position, const std::string& go) {
  const std::size_t from = s.lines.size();
  send_line(s, position);
  send_line(s, go);
  EXPECT_TRUE(wait_for_prefix(s, "bestmove", 60000)) << position;
  return answer_of(s, from);
}

// The info string that answers one setoption.
std::string option_answer(engine_session& s, const std::string& name, const std::string& value) {
  const std::size_t from = s.lines.size();
  send_line(s, "setoption name " + name + " value " + value);
  send_line(s, "isready");
  EXPECT_TRUE(wait_for_line(s, [](const std::string& l) { return l == "readyok"; }, 120000));
  for (std::size_t i = from; i < s.lines.size(); ++i)
    if (starts_with(s.lines[i], "info string ")) return s.lines[i].substr(12);
  return "";
}

void start_uci_engine(engine_session& s, const std::string& name) {
  ASSERT_TRUE(start_engine(s, scratch_dir(name)));
  send_line(s, "uci");
  ASSERT_TRUE(wait_for_line(s, [](const std::string& l) { return l == "uciok"; }));
}

int score_number(const std::string& score) { return std::atoi(score.substr(score.find(' ') + 1).c_str()); }
bool is_table_win(const std::string& score) {
  return starts_with(score, "mate ") ? score_number(score) > 0 : score_number(score) > 10000;
}
bool is_table_loss(const std::string& score) {
  return starts_with(score, "mate ") ? score_number(score) < 0 : score_number(score) < -10000;
}

bool contains(const std::vector<std::string>& list, const std::string& m) {
  for (const std::string& x : list)
    if (x == m) return true;
  return false;
}

class TablesBuilt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!syzygy_built() || !gaviota_built()) GTEST_SKIP() << "built without the endgame table libraries";
  }
};

// ---------------------------------------------------------------- Syzygy against Fathom

struct table_case {
  const char* label;
  const char* fen;
  bool fifty_move_rule;
};

// Wins, draws and losses for either side, a capture and an en-passant
// capture that decide, a promotion, and a win the fifty-move count has made
// a draw (a cursed win), scored with the rule and without it.
const std::vector<table_case> TABLE_CASES = {
    {"QueenWinsForWhite", "8/8/8/8/8/2k5/8/KQ6 w - - 0 1", true},
    {"QueenLosesForBlack", "8/8/8/8/8/2k5/8/KQ6 b - - 0 1", true},
    {"BishopAndKnightWin", "8/8/8/4k3/8/8/8/KBN5 w - - 0 1", true},
    {"PawnWinsWithTheOpposition", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", true},
    {"PawnDraws", "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", true},
    {"RookAgainstBishopDraws", "8/8/8/4k3/8/2b5/8/KR6 w - - 0 1", true},
    {"QueenTakesTheRook", "4k3/8/8/8/8/8/1r6/K1Q5 w - - 0 1", true},
    {"RookLosesToTheQueen", "8/8/8/3k4/8/8/3r4/KQ6 b - - 0 1", true},
    {"EnPassantWins", "8/8/8/8/3pP3/8/8/K6k b - e3 0 1", true},
    {"PromotionWins", "8/4P3/8/8/8/8/k7/4K3 w - - 0 1", true},
    {"BareKingLosesToTheRook", "8/8/8/8/8/8/6k1/4K2r w - - 0 1", true},
    {"CursedWinIsADraw", "8/8/8/4k3/8/8/8/KBN5 w - - 60 1", true},
    {"CursedWinWithoutTheRuleWins", "8/8/8/4k3/8/8/8/KBN5 w - - 60 1", false},
};

// The position the oracle is asked: without the fifty-move rule the count
// does not matter, so it is asked with none.
std::string oracle_fen(const table_case& c) {
  if (c.fifty_move_rule) return c.fen;
  std::vector<std::string> w = words_of(c.fen);
  w[4] = "0";
  std::string fen;
  for (const std::string& x : w) fen += (fen.empty() ? "" : " ") + x;
  return fen;
}

TEST_F(TablesBuilt, SyzygyScoreAndMoveAgreeWithFathom) {
  ASSERT_TRUE(std::filesystem::exists(FATHOM)) << "Fathom's prober is not installed (Debian: fathom)";
  engine_session s;
  start_uci_engine(s, "tables_fathom");
  EXPECT_EQ(option_answer(s, "SyzygyPath", SYZYGY_DIR), "SyzygyPath: tables of up to 4 pieces");
  for (const table_case& c : TABLE_CASES) {
    SCOPED_TRACE(c.label);
    const fathom_verdict v = ask_fathom(oracle_fen(c));
    ASSERT_FALSE(v.wdl.empty()) << "fathom gave no verdict on " << c.fen;
    send_line(s, std::string("setoption name Syzygy50MoveRule value ") + (c.fifty_move_rule ? "true" : "false"));
    send_line(s, "ucinewgame");
    const uci_answer a = search(s, std::string("position fen ") + c.fen, "go depth 5");
    if (v.wdl == "Win") {
      EXPECT_TRUE(is_table_win(a.score)) << a.info;
      EXPECT_TRUE(contains(v.winning, a.best)) << a.best;
    } else if (v.wdl == "Loss") {
      EXPECT_TRUE(is_table_loss(a.score)) << a.info;
      EXPECT_TRUE(contains(v.losing, a.best)) << a.best;
    } else {
      EXPECT_EQ(a.score, "cp 0") << a.info;
      EXPECT_TRUE(contains(v.drawing, a.best)) << a.best;
    }
    EXPECT_NE(a.info.find(" tbhits "), std::string::npos) << a.info;
  }
  send_line(s, "quit");
  EXPECT_EQ(finish_engine(s), 0);
}

// ---------------------------------------------------------------- Gaviota's mates

struct mate_case {
  const char* label;
  const char* fen;
  int moves;  // the shortest mate (Fathom's distance to zeroing, which is the mate here)
};

// The engine plays both sides with the tables: the winner by the shortest
// mate, the loser by the longest defence, so the game lasts exactly the
// distance, and every thinking line of the winner counts it down.
TEST_F(TablesBuilt, GaviotaMatesByTheShortestWay) {
  const std::vector<mate_case> cases = {
      {"QueenAgainstKing", "8/8/8/8/8/2k5/8/KQ6 w - - 0 1", 6},
      {"RookAgainstKing", "8/8/8/4k3/8/8/8/KR6 w - - 0 1", 15},
  };
  engine_session s;
  start_uci_engine(s, "tables_gaviota_mates");
  EXPECT_EQ(option_answer(s, "GaviotaTbPath", GAVIOTA_DIR), "GaviotaTbPath: tables of up to 3 pieces");
  for (const mate_case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string moves;
    int winner_moves = 0;
    for (int ply = 0; ply < 2 * c.moves + 2; ++ply) {
      const uci_answer a = search(s, std::string("position fen ") + c.fen + (moves.empty() ? "" : " moves" + moves),
                                  "go depth 4");
      if (a.best == "0000") break;
      // The winner's moves to the mate, this one counted on its turn.
      const int left = c.moves - (ply + 1) / 2;
      EXPECT_EQ(a.score, ply % 2 == 0 ? "mate " + std::to_string(c.moves - ply / 2) : "mate -" + std::to_string(left))
          << "ply " << ply << ": " << a.info;
      if (ply % 2 == 0) ++winner_moves;
      moves += " " + a.best;
    }
    EXPECT_EQ(winner_moves, c.moves) << moves;
    const uci_answer mated = search(s, std::string("position fen ") + c.fen + " moves" + moves, "go depth 2");
    EXPECT_EQ(mated.best, "0000") << moves;
  }
  send_line(s, "quit");
  EXPECT_EQ(finish_engine(s), 0);
}

// ---------------------------------------------------------------- bad folders

void copy_tables(const std::string& from, const std::filesystem::path& to, const std::vector<std::string>& names) {
  std::filesystem::create_directories(to);
  for (const std::string& n : names)
    std::filesystem::copy_file(std::filesystem::path(from) / n, to / n,
                               std::filesystem::copy_options::overwrite_existing);
  for (const std::string& n : names)
    std::filesystem::permissions(to / n, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

void cut_to(const std::filesystem::path& file, std::uintmax_t size) { std::filesystem::resize_file(file, size); }

// Overwrites the file past its first four bytes (a header that looks right
// over a body that is not).
void scramble(const std::filesystem::path& file) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(4);
  const auto size = std::filesystem::file_size(file);
  unsigned seed = 12345;
  for (std::uintmax_t i = 4; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    f.put(static_cast<char>(seed >> 16));
  }
}

TEST_F(TablesBuilt, BadFoldersAreNamedAndTheSearchGoesOnWithout) {
  const std::filesystem::path dir = scratch_dir("tables_bad_folders");
  const std::filesystem::path empty = dir / "empty", cut = dir / "cut", scrambled = dir / "scrambled";
  const std::filesystem::path gaviota_cut = dir / "gaviota_cut", good = dir / "good";
  std::filesystem::create_directories(empty);
  copy_tables(SYZYGY_DIR, cut, {"KQvK.rtbw", "KQvK.rtbz"});
  cut_to(cut / "KQvK.rtbz", 1000);
  copy_tables(SYZYGY_DIR, scrambled, {"KQvK.rtbw", "KQvK.rtbz"});
  scramble(scrambled / "KQvK.rtbw");
  copy_tables(GAVIOTA_DIR, gaviota_cut, {"kqk.gtb.cp4"});
  cut_to(gaviota_cut / "kqk.gtb.cp4", std::filesystem::file_size(gaviota_cut / "kqk.gtb.cp4") / 2);
  copy_tables(SYZYGY_DIR, good, {"KQvK.rtbw", "KQvK.rtbz"});

  struct bad_case {
    const char* option;
    std::string value;
    std::string said;
  };
  const std::string none = ". SyzygyPath: no tables open, the search goes on without them";
  const std::vector<bad_case> cases = {
      {"SyzygyPath", (dir / "missing").string(), "SyzygyPath: cannot read the folder " + (dir / "missing").string() + none},
      {"SyzygyPath", empty.string(), "SyzygyPath: no tables in " + empty.string() + none},
      {"SyzygyPath", cut.string(),
       "SyzygyPath: " + (cut / "KQvK.rtbz").string() + " is damaged (truncated or not a table); " + cut.string() +
           " is not used" + none},
      {"SyzygyPath", scrambled.string(),
       "SyzygyPath: the KQvK table in " + scrambled.string() + " is damaged (truncated or not a table); " +
           scrambled.string() + " is not used" + none},
      {"GaviotaTbPath", gaviota_cut.string(),
       "GaviotaTbPath: the kqk table in " + gaviota_cut.string() + " is damaged (truncated or not a table); " +
           gaviota_cut.string() + " is not used. GaviotaTbPath: no tables open, the search goes on without them"},
      // A bad folder among good ones: the good ones are opened.
      {"SyzygyPath", cut.string() + ":" + good.string(),
       "SyzygyPath: " + (cut / "KQvK.rtbz").string() + " is damaged (truncated or not a table); " + cut.string() +
           " is not used. SyzygyPath: tables of up to 3 pieces"},
      {"SyzygyPath", "<empty>", "SyzygyPath: no tables open, the search goes on without them"},
  };
  engine_session s;
  start_uci_engine(s, "tables_bad_folders_engine");
  const std::filesystem::path engine_dir = s.dir;
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(option_answer(s, c.option, c.value), c.said);
    // Values the hash tables hold from before stay until they are cleared.
    send_line(s, "ucinewgame");
    // The search goes on, with the tables that are sound (here: none but
    // the good folder's).
    const uci_answer a = search(s, "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go depth 3");
    EXPECT_FALSE(a.best.empty());
    const bool good_open = c.said.find("tables of up to") != std::string::npos;
    EXPECT_EQ(is_table_win(a.score), good_open) << a.info;
  }
  send_line(s, "quit");
  EXPECT_EQ(finish_engine(s), 0);
  // Every answer is in the log too.
  EXPECT_NE(read_file(engine_dir / "log.info").find("the KQvK table in " + scrambled.string() + " is damaged"),
            std::string::npos);
}

// ---------------------------------------------------------------- the options

// SyzygyProbeLimit below every table's men leaves the tables out of the
// search and the root, a SyzygyProbeDepth above the search's depth out of
// the search; bad values are refused.
TEST_F(TablesBuilt, ProbeLimitAndDepthBoundTheProbes) {
  engine_session s;
  start_uci_engine(s, "tables_probe_options");
  EXPECT_EQ(option_answer(s, "SyzygyPath", SYZYGY_DIR), "SyzygyPath: tables of up to 4 pieces");
  const std::string rook_ending = "position fen 8/8/8/3k4/8/8/3r4/KQ6 w - - 0 1";
  EXPECT_TRUE(is_table_win(search(s, rook_ending, "go depth 4").score));
  EXPECT_EQ(option_answer(s, "SyzygyProbeLimit", "0"), "");
  send_line(s, "ucinewgame");
  const uci_answer limited = search(s, rook_ending, "go depth 4");
  EXPECT_FALSE(is_table_win(limited.score)) << limited.info;
  EXPECT_NE(limited.info.find(" tbhits 0 "), std::string::npos) << limited.info;
  EXPECT_EQ(option_answer(s, "SyzygyProbeLimit", "8"), "SyzygyProbeLimit takes a number from 0 to 7: 8");
  EXPECT_EQ(option_answer(s, "SyzygyProbeLimit", "7"), "");
  EXPECT_EQ(option_answer(s, "SyzygyProbeDepth", "100"), "");
  send_line(s, "ucinewgame");
  const uci_answer shallow = search(s, rook_ending, "go depth 4");
  EXPECT_FALSE(is_table_win(shallow.score)) << shallow.info;
  EXPECT_EQ(option_answer(s, "Syzygy50MoveRule", "maybe"), "Syzygy50MoveRule takes true or false: maybe");
  send_line(s, "quit");
  EXPECT_EQ(finish_engine(s), 0);
}

TEST_F(TablesBuilt, XboardAndConsoleSetTheFolders) {
  const std::string xboard = after_start_up(run_engine_paced(
      "tables_xboard", "xboard\nprotover 2\negtpath syzygy " + SYZYGY_DIR + "\negtpath gaviota " + GAVIOTA_DIR +
                           "\negtpath nalimov /tb\noption SyzygyProbeDepth=0\noption GaviotaTbCache=64\n"
                           "setboard 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\npost\nsd 3\ngo\nquit\n"));
  EXPECT_NE(xboard.find("egt=\"syzygy,gaviota\""), std::string::npos);
  EXPECT_NE(xboard.find("\n# SyzygyPath: tables of up to 4 pieces\n"), std::string::npos) << xboard;
  EXPECT_NE(xboard.find("\n# GaviotaTbPath: tables of up to 3 pieces\n"), std::string::npos) << xboard;
  EXPECT_NE(xboard.find("\nError (egtpath takes a kind of tables (syzygy,gaviota) and folders: nalimov /tb): "
                        "egtpath nalimov /tb\n"),
            std::string::npos)
      << xboard;
  EXPECT_NE(xboard.find("\nError (bad value): option SyzygyProbeDepth=0\n"), std::string::npos) << xboard;
  // The winner's thinking line gives the mate in xboard's units, then the move.
  EXPECT_NE(xboard.find(" 100006 "), std::string::npos) << xboard;
  EXPECT_NE(xboard.find("\nmove b1e4\n"), std::string::npos) << xboard;

  const engine_run console = run_engine("tables_console", "egtpath syzygy " + SYZYGY_DIR +
                                                              "\negtpath syzygy\negtpath gaviota /nowhere\nquit\n");
  EXPECT_EQ(after_start_up(console),
            "SyzygyPath: tables of up to 4 pieces\n"
            "SyzygyPath: no tables open, the search goes on without them\n"
            "GaviotaTbPath: cannot read the folder /nowhere. GaviotaTbPath: no tables open, the search goes on "
            "without them\n");
}

}  // namespace
