// Chess960 castling through the real program in each protocol: UCI with
// UCI_Chess960 (king takes own rook in and out) and without it (the king's
// two squares, king takes rook still understood), xboard's variant
// fischerandom (O-O and O-O-O in and out), the console's variant command,
// and castling rights lost by rook moves and captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) kept.push_back(l);
  return kept;
}

// Both castlings open to each side; every square between king and rook empty.
const std::string BOTH_WINGS = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
// White mates by castling short, and by nothing else.
const std::string WHITE_MATES_BY_CASTLING = "8/8/8/4Q3/8/5k1P/8/4K2R w K - 0 1";
// Black mates by castling short, and by nothing else.
const std::string BLACK_MATES_BY_CASTLING = "4k2r/8/5K1p/8/4q3/8/8/8 b k - 0 1";

// The root moves "go perft 1" lists that are the king's, in the order given.
std::vector<std::string> king_moves_listed(const std::string& setup, const std::string& king_square) {
  const engine_run r = run_engine("c960_perft", "uci\n" + setup + "\ngo perft 1\nquit\n");
  std::vector<std::string> kings;
  for (const std::string& l : with_prefix(lines_of(r.out), king_square)) kings.push_back(l.substr(0, 4));
  std::sort(kings.begin(), kings.end());
  return kings;
}

TEST(UciChess960, CastlingIsKingTakesRookWithTheOptionAndTheKingsTwoSquaresWithout) {
  const std::string on = "setoption name UCI_Chess960 value true\n";
  const struct {
    std::string setup;
    std::vector<std::string> king_moves;
  } cases[] = {
      {on + "position fen " + BOTH_WINGS, {"e1a1", "e1d1", "e1f1", "e1h1"}},
      {"position fen " + BOTH_WINGS, {"e1c1", "e1d1", "e1f1", "e1g1"}},
      // A right is lost when its rook moves (and comes back) or is taken,
      // and both when the king moves.
      {on + "position fen " + BOTH_WINGS + " moves h1g1 a7a6 g1h1 a6a5", {"e1a1", "e1d1", "e1f1"}},
      {on + "position fen r3k2r/pppppppp/8/8/8/6n1/PPPPPP1P/R3K2R b KQkq - 0 1 moves g3h1 a2a3 a7a6",
       {"e1a1", "e1d1", "e1f1"}},
      {on + "position fen " + BOTH_WINGS + " moves e1f1 a7a6 f1e1 a6a5", {"e1d1", "e1f1"}},
      // Castling given as king takes rook in orthodox mode, and as the
      // king's two squares under UCI_Chess960: both are understood.
      {"position fen " + BOTH_WINGS + " moves e1h1 e8a8 g1h1 c8b8", {"h1g1"}},
      {on + "position fen " + BOTH_WINGS + " moves e1g1 e8c8 g1h1 c8b8", {"h1g1"}},
  };
  for (const auto& c : cases) {
    const std::string king = c.king_moves.front().substr(0, 2);
    EXPECT_EQ(king_moves_listed(c.setup, king), c.king_moves) << c.setup;
  }
}

TEST(UciChess960, TheEnginesCastlingInBestmoveAndPv) {
  const struct {
    bool chess960;
    std::string fen;
    std::string bestmove;
  } cases[] = {
      {true, WHITE_MATES_BY_CASTLING, "e1h1"},
      {false, WHITE_MATES_BY_CASTLING, "e1g1"},
      {true, BLACK_MATES_BY_CASTLING, "e8h8"},
      {false, BLACK_MATES_BY_CASTLING, "e8g8"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> commands;
    if (c.chess960) commands.push_back("setoption name UCI_Chess960 value true");
    commands.push_back("position fen " + c.fen);
    commands.push_back("go depth 3");
    const std::vector<std::string> lines = uci_session_lines("c960_bestmove", commands);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove " + c.bestmove) << c.fen;
    const std::vector<std::string> infos = with_prefix(lines, "info depth 3 ");
    ASSERT_FALSE(infos.empty()) << c.fen;
    EXPECT_NE(infos.back().find(" score mate 1 "), std::string::npos) << infos.back();
    EXPECT_EQ(infos.back().substr(infos.back().size() - 8), " pv " + c.bestmove) << infos.back();
  }
}

TEST(UciChess960, CastlingThatIsNotThereIsRefused) {
  const std::string on = "setoption name UCI_Chess960 value true\n";
  const struct {
    std::string setup;
    std::string answer;
  } cases[] = {
      // No right left on that wing (the h-rook has moved and come back).
      {on + "position fen " + BOTH_WINGS + " moves h1g1 a7a6 g1h1 a6a5 e1h1",
       "info string illegal move e1h1, position after 4 moves"},
      // A piece between king and rook.
      {on + "position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3KB1R w KQkq - 0 1 moves e1h1",
       "info string illegal move e1h1, position after 0 moves"},
      // Out of check.
      {on + "position fen r3k2r/pppp1ppp/8/8/8/8/PPPPrPPP/R3K2R w KQkq - 0 1 moves e1a1",
       "info string illegal move e1a1, position after 0 moves"},
      // Through an attacked square.
      {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPrPP/R3K2R w KQkq - 0 1 moves e1g1",
       "info string illegal move e1g1, position after 0 moves"},
  };
  for (const auto& c : cases) {
    const engine_run r = run_engine("c960_refused", "uci\n" + c.setup + "\nquit\n");
    EXPECT_TRUE(has_line(lines_of(r.out), c.answer)) << c.setup << "\n" << r.out;
  }
}

// ---------------------------------------------------------------- xboard

std::vector<std::string> xboard_protocol_lines(const std::string& name, const std::string& commands) {
  const engine_run r = run_engine_paced(name, "xboard\nprotover 2\n" + commands + "quit\n");
  std::vector<std::string> kept;
  for (const std::string& l : lines_of(r.out))
    if (l.rfind("move ", 0) == 0 || l.rfind("Error", 0) == 0 || l.rfind("Illegal", 0) == 0 ||
        l.rfind("1-0", 0) == 0 || l.rfind("0-1", 0) == 0)
      kept.push_back(l);
  return kept;
}

TEST(XboardChess960, CastlingInAndOutAsOO) {
  const struct {
    std::string commands;
    std::vector<std::string> answers;
  } cases[] = {
      // The engine mates by castling: O-O in fischerandom, e1g1 in normal chess.
      {"new\nvariant fischerandom\nforce\nsetboard " + WHITE_MATES_BY_CASTLING + "\nsd 3\ngo\n",
       {"move O-O", "1-0 {White mates}"}},
      {"new\nvariant fischerandom\nforce\nsetboard " + BLACK_MATES_BY_CASTLING + "\nsd 3\ngo\n",
       {"move O-O", "0-1 {Black mates}"}},
      {"new\nforce\nsetboard " + WHITE_MATES_BY_CASTLING + "\nsd 3\ngo\n", {"move e1g1", "1-0 {White mates}"}},
      // new without a variant is orthodox chess again.
      {"new\nvariant fischerandom\nnew\nforce\nsetboard " + WHITE_MATES_BY_CASTLING + "\nsd 3\ngo\n",
       {"move e1g1", "1-0 {White mates}"}},
      // The opponent's castling: O-O, king takes rook, the king's two squares.
      {"new\nvariant fischerandom\nforce\nsetboard " + BOTH_WINGS + "\nusermove O-O-O\nusermove e8h8\n"
       "usermove c1b1\nusermove O-O\n",
       {"Illegal move: O-O"}},
      {"new\nvariant fischerandom\nforce\nsetboard " + BOTH_WINGS + "\nusermove e1g1\nusermove O-O-O\n"
       "usermove g1h1\nusermove c8b8\n",
       {}},
      // Other variants are refused and change nothing.
      {"new\nvariant crazyhouse\nforce\nsetboard " + WHITE_MATES_BY_CASTLING + "\nsd 3\ngo\n",
       {"Error (variant not supported): crazyhouse", "move e1g1", "1-0 {White mates}"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xboard_protocol_lines("c960_xboard", c.commands), c.answers) << c.commands;
}

// ---------------------------------------------------------------- console

TEST(ConsoleChess960, VariantCommandAndCastlingTyped) {
  const engine_run r = run_engine("c960_console",
                                  "variant fischerandom 0\nvariant fischerandom 960\nvariant fischerandom x\n"
                                  "variant fischerandom 518\nvariant shogi\nvariant normal\nhelp\nquit\n");
  const std::vector<std::string> lines = lines_of(r.out);
  const std::string usage = "Command takes the form: variant normal | variant fischerandom [0-959|random]";
  EXPECT_TRUE(has_line(lines, "Chess960 start position 0: BBQNNRKR.")) << r.out;
  EXPECT_TRUE(has_line(lines, "Chess960 start position 518: RNBQKBNR.")) << r.out;
  EXPECT_TRUE(has_line(lines, "Orthodox chess.")) << r.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), usage), 3) << r.out;
  EXPECT_FALSE(with_prefix(lines, "variant ").empty()) << "help lists the command\n" << r.out;

  const engine_run random = run_engine("c960_console_random", "variant fischerandom random\nvariant fischerandom\nquit\n");
  EXPECT_EQ(with_prefix(lines_of(random.out), "Chess960 start position ").size(), 2u) << random.out;

  // Castling typed as O-O or as king takes rook; here it mates.
  for (const char* castling : {"O-O", "e1h1", "e1g1"}) {
    const engine_run game = run_engine("c960_console_castling", "variant fischerandom 518\nsetboard " +
                                                                    WHITE_MATES_BY_CASTLING + "\nstart\n" +
                                                                    castling + "\nquit\n");
    EXPECT_TRUE(has_line(lines_of(game.out), "1-0 {White mates}")) << castling << "\n" << game.out;
  }
}

}  // namespace
