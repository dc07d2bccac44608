// The xboard protocol through the real program's standard input: exact
// answers of every protocol command, the engine's moves (their shape and
// legality where the choice is the engine's), result lines, and the state
// that the protocol commands leave behind (in-process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "defs.h"
#include "engine_process.h"
#include "engine_session.h"
#include "misc.h"
#include "options.h"
#include "parse.h"
#include "tablebases.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

// The endgame tables' feature and options are there when the build reads them.
std::string feature_line() {
  const std::string egt = syzygy_built() && gaviota_built() ? " egt=\"syzygy,gaviota\""
                          : syzygy_built()                  ? " egt=\"syzygy\""
                          : gaviota_built()                 ? " egt=\"gaviota\""
                                                            : "";
  std::string tables;
  if (syzygy_built())
    tables += " option=\"SyzygyProbeDepth -spin 1 1 100\" option=\"Syzygy50MoveRule -check 1\""
              " option=\"SyzygyProbeLimit -spin 7 0 7\"";
  if (gaviota_built()) tables += " option=\"GaviotaTbCache -spin 32 1 1024\"";
  return "feature ping=1 setboard=1 usermove=1 variants=\"normal,fischerandom\" analyze=1 memory=1 smp=1 myname=\"tulvaren 3.08 QX\" "
         "colors=1 debug=1 exclude=1 nps=1" + egt + " option=\"Clear Hash -button\" option=\"OwnBook -check 1\" "
         "option=\"BookFile -file \" option=\"Book Best Move -check 0\" "
         "option=\"Move Overhead -spin 10 0 5000\" option=\"Time Usage -spin 100 25 400\" "
         "option=\"MultiPV -spin 1 1 64\" option=\"Skill Level -spin 20 0 20\"" + tables + " done=1\n";
}
const std::string FEATURES = feature_line();

const char* AFTER_E2E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char* AFTER_E2E4_E7E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";

// Runs the engine in xboard mode and returns what it printed after the
// start-up lines and the empty line that answers "xboard". A session in
// which the engine searches is paced as an interface sends its lines: the
// engine reads its input while it thinks, so a whole file at once would
// reach it during its searches.
struct session {
  engine_run run;
  std::string out;
};

session xboard_session(const std::string& name, const std::string& commands, bool paced = false) {
  session s{paced ? run_engine_paced(name, "xboard\n" + commands) : run_engine(name, "xboard\n" + commands), {}};
  const std::string head = START_UP + "\n";
  EXPECT_EQ(s.run.out.substr(0, head.size()), head);
  if (s.run.out.size() >= head.size()) s.out = s.run.out.substr(head.size());
  EXPECT_EQ(s.run.status, 0) << s.run.out;
  return s;
}

// What an interface reads: moves, pongs, results, errors and draw answers.
// The console-style search report around them is left out.
std::vector<std::string> protocol_lines(const std::string& text) {
  static const char* const prefixes[] = {"move ", "pong ", "feature ", "Error ", "Illegal move", "tellusererror ",
                                         "1-0 ", "0-1 ", "1/2-1/2 "};
  std::vector<std::string> kept;
  for (const std::string& line : lines_of(text)) {
    bool protocol = line == "offer draw";
    for (const char* prefix : prefixes) protocol = protocol || line.rfind(prefix, 0) == 0;
    if (protocol) kept.push_back(line);
  }
  return kept;
}

// A move in coordinate notation: e2e4, or a7a8q for a promotion.
bool is_coordinate_move(const std::string& text) {
  auto square_at = [&](std::size_t i) {
    return text[i] >= 'a' && text[i] <= 'h' && text[i + 1] >= '1' && text[i + 1] <= '8';
  };
  if (text.size() != 4 && text.size() != 5) return false;
  if (!square_at(0) || !square_at(2)) return false;
  return text.size() == 4 || std::string("qrbn").find(text[4]) != std::string::npos;
}

bool is_number(const std::string& word, bool may_be_negative) {
  std::size_t i = may_be_negative && !word.empty() && word[0] == '-' ? 1 : 0;
  if (i == word.size()) return false;
  for (; i < word.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// "depth score 0 0 move move ...", as the search prints it in post mode.
bool is_thinking_line(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() < 5 || !is_number(words[0], false) || !is_number(words[1], true) ||
      !is_number(words[2], false) || !is_number(words[3], false))
    return false;
  for (std::size_t i = 4; i < words.size(); i++)
    if (!is_coordinate_move(words[i])) return false;
  return true;
}

// The text between the answers to "ping a" and "ping b".
std::string between_pongs(const std::string& out, int a, int b) {
  const std::string first = "pong " + std::to_string(a) + "\n";
  const std::string second = "pong " + std::to_string(b) + "\n";
  const std::size_t from = out.find(first);
  const std::size_t to = out.find(second);
  EXPECT_NE(from, std::string::npos) << out;
  EXPECT_NE(to, std::string::npos) << out;
  if (from == std::string::npos || to == std::string::npos || to < from) return {};
  return out.substr(from + first.size(), to - from - first.size());
}

// The move of a "move xxxx" line must be legal in the position given.
void expect_legal_engine_move(const std::string& line, const char* fen) {
  ASSERT_EQ(line.rfind("move ", 0), 0u) << line;
  const std::string text = line.substr(5);
  ASSERT_TRUE(is_coordinate_move(text)) << line;
  board b = board_from_fen(fen);
  move m{};
  ASSERT_EQ(str2move(text.c_str(), b, m), 1) << line;
  EXPECT_EQ(legal_move(m, b), 1) << line << " in " << fen;
}

TEST(XboardTranscript, EnteringPrintsOneEmptyLineAndNoMorePrompts) {
  const session s = xboard_session("xb_enter", "quit\n");
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.run.err, ">");  // only the prompt before "xboard"
  const std::string log = read_file(s.run.dir / "log.info");
  EXPECT_NE(log.find("\nxboard\nquit\n"), std::string::npos) << log;
}

TEST(XboardTranscript, ProtoverAnswersOneFeatureLine) {
  const session s = xboard_session("xb_protover",
                                   "protover 2\naccepted ping\naccepted setboard\nrejected usermove\n"
                                   "accepted done\nquit\n");
  EXPECT_EQ(s.out, FEATURES);
}

TEST(XboardTranscript, PingAnswersPongWithItsNumber) {
  const session s = xboard_session("xb_ping", "ping 1\nping -5\nping 2147483647\nping\nping x\nping 99999999999\n");
  // A number beyond the int range saturates rather than wrapping.
  EXPECT_EQ(s.out, "pong 1\npong -5\npong 2147483647\npong 2147483647\n");
}

TEST(XboardTranscript, SettingCommandsAnswerNothing) {
  const session s = xboard_session("xb_quiet",
                                   "new\nrandom\nforce\nlevel 40 5 0\nlevel 0 2 12\ncomputer\nname Fritz\n"
                                   "rating 2100 1900\ntime 30000\notim 29000\npost\nnopost\nwhite\nblack\n"
                                   "st 5\nsd 4\nresult 1-0 {White mates}\nquit\n");
  EXPECT_EQ(s.out, "");
  const std::string log = read_file(s.run.dir / "log.info");
  for (const char* logged : {"timectrl = 1\n", "timectrl = 2\n", "Opponent is a computer.\n",
                             "Opponent's name: Fritz\n", "Own rating: 2100\nOpponent rating: 1900\n",
                             "result 1-0 {White mates}\n"})
    EXPECT_NE(log.find(logged), std::string::npos) << logged << "\n" << log;
}

TEST(XboardTranscript, LongNameAndRatingWordsAreCutForTheLog) {
  const std::string word(300, 'n');
  const session s = xboard_session("xb_long_words", "name " + word + "\nrating " + word + " 1900\nquit\n");
  EXPECT_EQ(s.out, "");
  const std::string log = read_file(s.run.dir / "log.info");
  // A log text is at most 99 characters: the word is cut, the line is whole.
  const std::string name_line = "Opponent's name: " + std::string(99 - 17, 'n') + "\n";
  const std::string rating_line = "Own rating: " + std::string(99 - 12, 'n') + "\nOpponent rating: 1900\n";
  EXPECT_NE(log.find(name_line), std::string::npos) << log;
  EXPECT_NE(log.find(rating_line), std::string::npos) << log;
}

TEST(XboardTranscript, UnknownCommandsAndIllegalMoves) {
  const session s = xboard_session("xb_unknown", "new\nforce\nplayother\n\nfoo bar\ne2e5\ne7e5\nquit\n");
  EXPECT_EQ(s.out,
            "Error (unknown command): playother\n"
            "Error (unknown command): \n"
            "Error (unknown command): foo bar\n"
            "Illegal move: e2e5\n"
            "Illegal move: e7e5\n");  // White is on move
}

TEST(XboardTranscript, OverlongLineIsRefusedWholeAndTheSessionGoesOn) {
  // The tail of the long line would be a ping of its own if it were split.
  const std::string line = std::string(5000, ' ') + "ping 9";
  const session s = xboard_session("xb_overlong", "ping 1\n" + line + "\nping 2\nquit\n");
  EXPECT_EQ(s.out, "pong 1\nError (line too long)\npong 2\n");
}

TEST(XboardTranscript, EngineMovesOnGoAndAfterEachMoveOfTheOpponent) {
  const session s = xboard_session("xb_game",
                                   "new\nsd 2\nping 1\ngo\nping 2\nforce\nsetboard " + std::string(AFTER_E2E4) +
                                       "\nping 3\ngo\nping 4\nquit\n", true);
  EXPECT_EQ(s.out.substr(0, 7), "pong 1\n");
  const std::vector<std::string> first = protocol_lines(between_pongs(s.out, 1, 2));
  ASSERT_EQ(first.size(), 1u) << s.out;
  expect_legal_engine_move(first[0], INITIAL_FEN);
  const std::vector<std::string> second = protocol_lines(between_pongs(s.out, 3, 4));
  ASSERT_EQ(second.size(), 1u) << s.out;
  expect_legal_engine_move(second[0], AFTER_E2E4);
}

TEST(XboardTranscript, EngineAnswersTheOpponentsMoveOnlyWhileAGameIsOn) {
  const session s = xboard_session("xb_reply",
                                   "new\nsd 2\ntime 30000\notim 30000\ne2e4\nping 1\n"
                                   "new\nsd 2\nforce\ne2e4\ne7e5\nping 2\ngo\nping 3\n"
                                   "new\nresult 1/2-1/2 {Draw}\ne2e4\nping 4\nquit\n", true);
  const std::vector<std::string> reply = protocol_lines(s.out.substr(0, s.out.find("pong 1\n")));
  ASSERT_EQ(reply.size(), 1u) << s.out;
  expect_legal_engine_move(reply[0], AFTER_E2E4);
  EXPECT_EQ(between_pongs(s.out, 1, 2), "");  // force: moves are only recorded
  const std::vector<std::string> go_reply = protocol_lines(between_pongs(s.out, 2, 3));
  ASSERT_EQ(go_reply.size(), 1u) << s.out;
  expect_legal_engine_move(go_reply[0], AFTER_E2E4_E7E5);
  EXPECT_EQ(between_pongs(s.out, 3, 4), "");  // after a result nobody answers
}

TEST(XboardTranscript, GoWithBlackToMoveAtTheStartWaitsForWhite) {
  const session s = xboard_session("xb_go_black", "new\nblack\nsd 2\ngo\nping 1\ne2e4\nping 2\nquit\n", true);
  EXPECT_EQ(s.out.substr(0, 7), "pong 1\n");  // go prints nothing
  const std::vector<std::string> reply = protocol_lines(between_pongs(s.out, 1, 2));
  ASSERT_EQ(reply.size(), 1u) << s.out;
  expect_legal_engine_move(reply[0], AFTER_E2E4);  // the engine plays Black
}

TEST(XboardTranscript, ForcedMoveAndTheResultItBrings) {
  // Kxg2 is White's only legal move; it leaves the bare kings.
  const session s = xboard_session("xb_forced", "new\nsd 2\nsetboard 7k/8/8/8/8/8/6r1/7K w - - 0 1\ngo\nquit\n", true);
  EXPECT_EQ(protocol_lines(s.out),
            (std::vector<std::string>{"move h1g2", "1/2-1/2 {Insufficient material}"}));
}

TEST(XboardTranscript, OpponentsMateEndsTheGame) {
  const session s = xboard_session("xb_mated", "new\nsd 2\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\nping 1\n"
                                               "a1a8\nping 2\ne2e4\nping 3\nquit\n", true);
  EXPECT_EQ(between_pongs(s.out, 1, 2), "1-0 {White mates}\n");
  // The game is over: a further move is not answered by the engine.
  for (const std::string& line : protocol_lines(between_pongs(s.out, 2, 3)))
    EXPECT_NE(line.rfind("move ", 0), 0u) << line;
}

TEST(XboardTranscript, SetboardShowsNoBoardAndRefusesImpossiblePositions) {
  const session s = xboard_session("xb_setboard",
                                   "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1\nping 1\n"
                                   "setboard 8/8/8/8/8/8/8/8 w - - 0 1\nping 2\n"
                                   "setboard 4k3/8/8/8/8/8/8/3KR3 w - - 0 1\nping 3\n"
                                   "setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\nping 4\ngo\nping 5\nquit\n", true);
  // An interface that sets up every position is sent no diagram of it.
  EXPECT_EQ(s.out.substr(0, s.out.find("pong 1\n")), "");
  // A refused FEN leaves the position as it was.
  EXPECT_EQ(between_pongs(s.out, 1, 2), "tellusererror Illegal position\n");
  // Black's king in check with White to move cannot come from a game.
  EXPECT_EQ(between_pongs(s.out, 2, 3), "tellusererror Illegal position\n");
  // Stalemate: there is nothing for the engine to search.
  EXPECT_EQ(between_pongs(s.out, 4, 5), "Error (no legal move): go\n");
}

// An interface reads every line the engine sends: besides the protocol's
// answers and the thinking lines only comment lines ("# ..."), which it
// ignores. The search's report (statistics, "depth = N", window failures,
// the time a move may take, its speed) went out as plain lines, and every
// "setboard" drew the board with terminal escapes.
TEST(XboardTranscript, EverythingButProtocolAndThinkingLinesIsAComment) {
  const session s = xboard_session("xb_comments",
                                   "protover 2\nnew\npost\nsd 4\nforce\n"
                                   "setboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
                                   "go\nforce\nsetboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1\nsd 2\ngo\ndumpa\nquit\n",
                                   true);
  static const char* const answers[] = {"move ", "feature ", "Error ", "Illegal move", "tellusererror ", "Hint: ",
                                        "1-0 ", "0-1 ", "1/2-1/2 "};
  int comments = 0;
  for (const std::string& line : lines_of(s.out)) {
    if (line.rfind("#", 0) == 0) {
      ++comments;
      EXPECT_EQ(line.find("K-Nodes per second = inf"), std::string::npos) << line;
      continue;
    }
    bool answer = false;
    for (const char* prefix : answers) answer = answer || line.rfind(prefix, 0) == 0;
    std::istringstream in(line);
    long long ply, score, time, nodes;
    bool thinking = static_cast<bool>(in >> ply >> score >> time >> nodes);
    for (std::string word; thinking && in >> word;) thinking = is_coordinate_move(word);
    EXPECT_TRUE(answer || thinking) << "neither an answer, a thinking line nor a comment: " << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
  // The report itself is all there, as comments.
  for (const char* report : {"# time_per_move = ", "# depth = 2\n", "# Visited nodes tot = ", "# Value = ",
                             "# Ply = ", "# Elapsed time = ", "# KRK-endgame\n"})
    EXPECT_NE(s.out.find(report), std::string::npos) << report << "\n" << s.out;
  // "dumpa" still draws the board, as comment lines.
  EXPECT_NE(s.out.find("# 1 |   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|\x1b[7m K \x1b[0m|"), std::string::npos) << s.out;
  EXPECT_GT(comments, 40);
}

// Interfaces that never show thinking (eboard, knights) send "nopost" and
// show every line they get in their consoles: the engine then sends no
// comment lines at all (it sent about a thousand a game); a board asked
// for with "dumpa" is still drawn, and "post" brings the report back.
TEST(XboardTranscript, NopostSendsNoCommentLinesAndPostBringsThemBack) {
  const std::string krk = "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1\n";
  const session s = xboard_session("xb_nopost_quiet",
                                   "protover 2\nnew\nnopost\nlevel 40 1 0\nsd 3\ngo\nforce\n" + krk +
                                       "sd 2\ngo\nping 1\ndumpa\nping 2\npost\nforce\n" + krk + "go\nping 3\nquit\n",
                                   true);
  const std::string quiet = s.out.substr(0, s.out.find("pong 1\n"));
  EXPECT_EQ(quiet.find("#"), std::string::npos) << quiet;
  EXPECT_EQ(protocol_lines(quiet).size(), 3u) << quiet;  // the features and the two moves
  const std::vector<std::string> board = lines_of(between_pongs(s.out, 1, 2));
  EXPECT_EQ(board.size(), 18u) << s.out;
  for (const std::string& line : board) EXPECT_EQ(line.rfind("# ", 0), 0u) << line;
  const std::string reported = between_pongs(s.out, 2, 3);
  for (const char* report : {"# depth = 2\n", "# Visited nodes tot = ", "# Value = "})
    EXPECT_NE(reported.find(report), std::string::npos) << report << "\n" << reported;
}

// A search that ends within the same millisecond it began has no speed to
// report: it used to be divided by one millisecond instead ("K-Nodes per
// second = 575287299.000000"). A search that took time has one.
TEST(XboardTranscript, ASearchWithinAMillisecondReportsNoSpeed) {
  init_engine_once();
  reset_clocks();
  mode = 0;
  const std::string label = "K-Nodes per second = ";
  bool within_a_millisecond = false;
  // (a tick of the millisecond clock may fall between the two calls: tried again then)
  for (int attempt = 0; attempt < 20 && !within_a_millisecond; ++attempt) {
    testing::internal::CaptureStdout();
    start_own_clock();
    print_elapsed_time(1000);
    stop_own_clock();
    const std::string out = testing::internal::GetCapturedStdout();
    within_a_millisecond = out.rfind("Elapsed time = 0\n", 0) == 0;
    if (within_a_millisecond) {
      EXPECT_EQ(out.find(label), std::string::npos) << out;
    }
  }
  EXPECT_TRUE(within_a_millisecond);
  testing::internal::CaptureStdout();
  own_checkpoint_time = get_checkpoint_time() - 4;
  print_elapsed_time(1000);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::size_t at = out.find(label);
  ASSERT_NE(at, std::string::npos) << out;
  const double speed = std::atof(out.c_str() + at + label.size());
  EXPECT_TRUE(std::isfinite(speed) && speed > 0 && speed <= 250) << out;
}

// An interface that starts the engine may merge its standard error into
// the standard output it reads: the console's prompt before "xboard" then
// arrived as the start of a protocol line.
TEST(XboardTranscript, NoPromptWhenStandardErrorIsMergedIntoThePipe) {
  const auto dir = scratch_dir("xb_merged_prompt");
  write_file(dir / "openings.bok", "");
  write_file(dir / "stdin.txt", "xboard\nprotover 2\nquit\n");
  const std::string cmd =
      "cd '" + dir.string() + "' && '" + std::string(TULVAREN_BINARY) + "' < stdin.txt 2>&1 | cat > out.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_file(dir / "out.txt"), START_UP + "\n" + FEATURES);
}

TEST(XboardTranscript, GoInAStalemateWithoutMatingMaterialIsRefused) {
  const session s = xboard_session("xb_bare_stalemate",
                                   "new\nsd 2\nforce\nsetboard k7/2K5/2N5/8/8/8/8/8 b - - 0 1\nping 1\ngo\nping 2\nquit\n", true);
  EXPECT_EQ(between_pongs(s.out, 1, 2), "Error (no legal move): go\n");
}

TEST(XboardTranscript, LongestAcceptedFenPassesThroughSetboard) {
  const std::string fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 " + std::string(65, '0') + "1";
  ASSERT_EQ(fen.size(), 95u);
  const session s = xboard_session("xb_long_fen", "force\nsetboard " + fen + "\nping 1\nh1h8\nping 2\nquit\n");
  EXPECT_EQ(s.out.find("Illegal position"), std::string::npos) << s.out;
  EXPECT_EQ(between_pongs(s.out, 1, 2), "");  // the rook move is legal there
}

TEST(XboardTranscript, HighestMoveNumberStillPlays) {
  // The game record is indexed by ply: a late move number must not make it
  // grow without end.
  const char* fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1000000000";
  const session s = xboard_session("xb_late_move", "new\nsd 2\nsetboard " + std::string(fen) +
                                                       "\nping 1\ngo\nping 2\nquit\n", true);
  const std::vector<std::string> reply = protocol_lines(between_pongs(s.out, 1, 2));
  ASSERT_EQ(reply.size(), 1u) << s.out;
  expect_legal_engine_move(reply[0], fen);
}

// A thinking line follows every finished iteration ("depth = N" comes just
// before it) and every change of the best move within one; depths never fall.
TEST(XboardTranscript, PostShowsAThinkingLineForEveryIteration) {
  auto thinking_depths = [](const std::string& out) {
    std::vector<int> depths;
    for (const std::string& line : lines_of(out))
      if (is_thinking_line(line)) depths.push_back(std::stoi(line));
    return depths;
  };
  const session with_post = xboard_session("xb_post", "new\nsd 3\npost\ngo\nquit\n", true);
  const std::vector<int> depths = thinking_depths(with_post.out);
  ASSERT_FALSE(depths.empty()) << with_post.out;
  EXPECT_EQ(depths.front(), 2) << with_post.out;
  EXPECT_EQ(depths.back(), 3) << with_post.out;
  EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end())) << with_post.out;
  for (int depth : {2, 3}) {
    const std::size_t at = with_post.out.find("depth = " + std::to_string(depth) + "\n");
    ASSERT_NE(at, std::string::npos) << with_post.out;
    const std::string next = with_post.out.substr(at).substr(with_post.out.substr(at).find('\n') + 1);
    EXPECT_EQ(std::stoi(next), depth) << with_post.out;
    EXPECT_TRUE(is_thinking_line(next.substr(0, next.find('\n')))) << with_post.out;
  }
  const session without = xboard_session("xb_nopost", "new\nsd 3\npost\nnopost\ngo\nquit\n", true);
  EXPECT_TRUE(thinking_depths(without.out).empty()) << without.out;
}

TEST(XboardTranscript, SdLimitsTheDepthAndStFixesTheTime) {
  const session s = xboard_session("xb_sd_st", "new\nsd 3\nst 1\ngo\nquit\n", true);
  // Fixed time per move: no target is computed from the clocks.
  EXPECT_EQ(s.out.find("time_per_move"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("depth = 3\n"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("depth = 4\n"), std::string::npos) << s.out;
  ASSERT_EQ(protocol_lines(s.out).size(), 1u) << s.out;
  expect_legal_engine_move(protocol_lines(s.out)[0], INITIAL_FEN);
}

TEST(XboardTranscript, LevelAndTimeGiveTheTargetOfTheMove) {
  // One minute for 40 moves with a minute left: a 41st of it for the first move.
  const session s = xboard_session("xb_level", "new\nsd 2\nlevel 40 1 0\ntime 6000\notim 6000\ngo\nquit\n", true);
  EXPECT_NE(s.out.find("time_per_move = 1463\n"), std::string::npos) << s.out;
  // Two minutes plus 2 s a move: the increment and a 40th of the clock.
  const session inc = xboard_session("xb_level_inc", "new\nsd 2\nlevel 0 2 2\ntime 12000\ngo\nquit\n", true);
  EXPECT_NE(inc.out.find("time_per_move = 5000\n"), std::string::npos) << inc.out;
}

TEST(XboardTranscript, DrawOffersFollowTheEnginesScore) {
  // After "new" the engine plays Black.
  const session s = xboard_session("xb_draw",
                                   "new\nsetboard q3k3/8/8/8/8/8/8/4K3 w - - 0 1\nping 1\ndraw\nping 2\n"
                                   "setboard 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1\nping 3\ndraw\nping 4\nquit\n");
  EXPECT_EQ(between_pongs(s.out, 1, 2), "");  // a queen up: declined in silence
  EXPECT_EQ(between_pongs(s.out, 3, 4), "offer draw\n");
  const std::string log = read_file(s.run.dir / "log.info");
  EXPECT_NE(log.find("draw\ndraw declined\n"), std::string::npos) << log;
  EXPECT_NE(log.find("draw\ndraw accepted\n"), std::string::npos) << log;
}

TEST(XboardTranscript, EndOfInputEndsTheProgramAsQuitDoes) {
  const session s = xboard_session("xb_eof", "new\nping 1");
  EXPECT_EQ(s.out, "pong 1\n");
  EXPECT_EQ(s.run.status, 0);
}

// In-process: the settings that the protocol commands leave behind.
struct XboardState : testing::Test {
  game_state g{};
  void SetUp() override {
    init_engine_once();
    init_game_state(g);
    mode = 1;
    white = HUMAN;
    black = ENGINE;
    reset_clocks();
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    mode = 0;
    free_game_state(g);
  }
};

TEST_F(XboardState, LevelSetsTheKindOfControl) {
  struct level_case {
    const char* line;
    int moves, base_ms, increment_ms, kind;
  };
  const level_case cases[] = {
      {"level 40 5 0", 40, 300000, 0, 1},
      {"level 0 2 12", 0, 120000, 12000, 2},
      {"level 0 5 0", 0, 300000, 0, 3},
      // A base in minutes and seconds, as xboard writes one under a minute.
      {"level 0 2:30 0", 0, 150000, 0, 3},
      {"level 40 0:20 0", 40, 20000, 0, 1},
      {"level 0 0:30 5", 0, 30000, 5000, 2},
      // A colon without seconds ends the reading there.
      {"level 0 3: 4", 0, 180000, 7000, 2},
      // Far beyond any real control: saturated, never wrapped.
      {"level 0 99999999999 99999999999", 0, 1000000000, 1000000000, 2},
  };
  for (const level_case& c : cases) {
    SCOPED_TRACE(c.line);
    increment = 7000;
    g.clock.kind = CLOCK_FIXED;
    handle_line(g, c.line);
    EXPECT_EQ(moves_per_timecontrol, c.moves);
    EXPECT_EQ(base, c.base_ms);
    EXPECT_EQ(increment, c.increment_ms);
    EXPECT_EQ(timectrl, c.kind);
    EXPECT_EQ(g.clock.kind, CLOCK_TIME_CONTROL);
  }
}

TEST_F(XboardState, ClockAndDepthCommandsConvertAndClamp) {
  struct value_case {
    const char* line;
    const int* value;
    int expected;
  };
  const value_case cases[] = {
      {"time 12345", &own_time, 123450},
      {"otim 999", &opp_time, 9990},
      {"time -50", &own_time, -500},  // a flagged clock is reported below zero
      {"time 2147483647", &own_time, 1000000000},
      {"otim -99999999999", &opp_time, -1000000000},
      {"time x", &own_time, 1000000000},  // unread: unchanged
      {"st 5", &g.clock.fixed_ms, 4500},
      {"st 0", &g.clock.fixed_ms, 0},
      {"st 99999999999", &g.clock.fixed_ms, 1000000000},
      {"sd 7", &g.max_depth, 7},
      {"sd x", &g.max_depth, 7},
      {"sd 0", &g.max_depth, 1},
      {"sd -3", &g.max_depth, 1},
      {"sd 2147483647", &g.max_depth, 100},
  };
  for (const value_case& c : cases) {
    SCOPED_TRACE(c.line);
    handle_line(g, c.line);
    EXPECT_EQ(*c.value, c.expected);
  }
  EXPECT_EQ(g.clock.kind, CLOCK_FIXED);  // st: fixed time per move
}

// The bench searches with its own threads, clock plan and reporter, all in
// its requests: the protocol's settings are as they were after it, and the
// searches after it run under them.
TEST_F(XboardState, ABenchBetweenSearchesLeavesTheProtocolsSettings) {
  const int threads_before = option_values.threads;
  struct settings_case {
    const char* post_line;
    const char* time_line;
    const search_reporter* reporter;
    clock_plan clock;
  };
  const settings_case cases[] = {
      {"post", "st 5", &XBOARD_POST_REPORTER, {CLOCK_FIXED, 4500, CLOCK_TIME_CONTROL}},
      {"nopost", "level 40 5 0", &XBOARD_NOPOST_REPORTER, {CLOCK_TIME_CONTROL, 4500, CLOCK_TIME_CONTROL}},
  };
  for (const settings_case& c : cases) {
    SCOPED_TRACE(c.time_line);
    handle_line(g, "cores 3");
    handle_line(g, c.post_line);
    handle_line(g, c.time_line);
    bench_totals totals{};
    ASSERT_TRUE(run_bench("2 - 2", totals));
    EXPECT_GT(totals.nodes, 0);
    EXPECT_EQ(option_values.threads, 3);
    EXPECT_EQ(g.clock.kind, c.clock.kind);
    EXPECT_EQ(g.clock.fixed_ms, c.clock.fixed_ms);
    EXPECT_EQ(g.xboard_reporter, c.reporter);
    EXPECT_EQ(installed_search_reporter().post, c.reporter->post);
    EXPECT_EQ(installed_search_reporter().account, c.reporter->account);
    // The next search runs under the game's plan, not the bench's.
    board b = board_from_fen("7k/8/8/8/8/8/6r1/7K w - - 0 1");
    reset_history_for(b);
    search_request request{3};
    request.clock = g.clock;
    search_position(b, request);
    EXPECT_EQ(get_clock_mode(), c.clock.kind);
    if (c.clock.kind == CLOCK_FIXED) {
      EXPECT_EQ(fixed_thinking_time, c.clock.fixed_ms);
    }
  }
  option_values.threads = threads_before;
}

TEST_F(XboardState, NewResetsTheGameAndTheClocks) {
  handle_line(g, "sd 5");
  handle_line(g, "setboard 4k3/8/8/8/8/8/8/4K3 b - - 0 30");
  handle_line(g, "black");
  own_time = opp_time = 1;
  g.in_book = 0;
  own_checkpoint_time = opp_checkpoint_time = get_checkpoint_time();
  handle_line(g, "new");
  EXPECT_TRUE(*g.pos == board_from_fen(INITIAL_FEN));
  EXPECT_EQ(g.game_started, 1);
  EXPECT_EQ(g.in_book, 1);
  EXPECT_EQ(g.max_depth, 40);
  EXPECT_EQ(white, HUMAN);
  EXPECT_EQ(black, ENGINE);
  EXPECT_EQ(own_time, 300000);
  EXPECT_EQ(opp_time, 300000);
  EXPECT_EQ(own_checkpoint_time, -1);
  EXPECT_EQ(opp_checkpoint_time, -1);
  EXPECT_EQ(history_first_ply(), 0);
}

TEST_F(XboardState, ColourCommandsChangeOnlyTheSideToMove) {
  const board before = *g.pos;
  handle_line(g, "black");
  EXPECT_EQ(g.pos->color_at_move, BLACK);
  EXPECT_EQ(white, ENGINE);
  EXPECT_EQ(black, HUMAN);
  EXPECT_EQ(g.pos->zobrist_key, before.zobrist_key);  // not recomputed
  handle_line(g, "white");
  EXPECT_TRUE(*g.pos == before);
  EXPECT_EQ(white, HUMAN);
  EXPECT_EQ(black, ENGINE);
}

TEST_F(XboardState, DrawOfferLeavesTheSideToMove) {
  handle_line(g, "setboard 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  const board before = *g.pos;
  handle_line(g, "draw");  // the engine (Black) is scored, White stays on move
  EXPECT_TRUE(*g.pos == before);
}

TEST_F(XboardState, GoAtTheStartWithBlackOnMove) {
  handle_line(g, "new");
  handle_line(g, "black");
  handle_line(g, "go");
  EXPECT_EQ(g.pos->color_at_move, WHITE);
  EXPECT_EQ(black, ENGINE);
  EXPECT_EQ(white, HUMAN);
  EXPECT_EQ(g.game_started, 1);
  EXPECT_NE(opp_checkpoint_time, -1);  // the opponent's clock runs
  EXPECT_EQ(own_checkpoint_time, -1);
}

TEST_F(XboardState, ResultForceAndQuitEndTheGame) {
  struct end_case {
    const char* line;
    int quit;
  };
  for (const end_case& c : {end_case{"result 1-0 {White mates}", 0}, end_case{"force", 0}, end_case{"quit", 1}}) {
    SCOPED_TRACE(c.line);
    handle_line(g, "new");
    handle_line(g, c.line);
    EXPECT_EQ(g.game_started, 0);
    EXPECT_EQ(g.quit, c.quit);
  }
}

TEST_F(XboardState, SetboardStartsAFreshGameHistory) {
  handle_line(g, "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 30");
  EXPECT_EQ(history_first_ply(), 58);
  EXPECT_EQ(g.from_initial_position, 0);
  // A refused FEN keeps the game as it was.
  handle_line(g, "new");
  handle_line(g, "setboard 4k3/8/8/8/8/8/8/3KR3 w - - 0 30");
  EXPECT_EQ(g.from_initial_position, 1);
  EXPECT_TRUE(*g.pos == board_from_fen(INITIAL_FEN));
}

}  // namespace
