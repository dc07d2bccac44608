// Chess960 castling through the real program in each protocol: UCI with
// UCI_Chess960 (king takes own rook in and out) and without it (the king's
// two squares, king takes rook still understood), xboard's variant
// fischerandom (O-O and O-O-O in and out), the console's variant command,
// and castling rights lost by rook moves and captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"

namespace {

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
// The same with the king on f1 (a Chess960 castling: the king steps one
// file), and long castling from b1 (the king steps onto c1, the rook
// jumps over it to d1).
const std::string KING_F1_MATES_BY_CASTLING = "8/8/8/4Q3/8/5k1P/8/5K1R w K - 0 1";
const std::string KING_B1_MATES_BY_CASTLING = "8/8/8/4Q3/8/1P1k4/8/RK6 w Q - 0 1";
const std::string BLACK_KING_F8_MATES_BY_CASTLING = "5k1r/8/5K1p/8/4q3/8/8/8 b k - 0 1";
// Chess960 arrays: king on b1 between rooks on a1 and h1; king and rook
// next to each other on g1 and h1 (the king stays where it is).
const std::string KING_B1 = "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1";
const std::string KING_G1 = "6kr/8/8/8/8/8/8/6KR w Kk - 0 1";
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
      // Chess960 arrays: castling as king takes rook in and out, whatever
      // the rook's file; after both sides castled the rooks stand on d1
      // and f8; rights lost by a rook that moved and came back, and by a
      // rook taken on its square.
      {on + "position fen " + KING_B1, {"b1a1", "b1b2", "b1c1", "b1c2", "b1h1"}},
      {on + "position fen " + KING_G1, {"g1f1", "g1f2", "g1g2", "g1h1"}},
      {"position fen " + KING_G1, {"g1f1", "g1f2", "g1g2", "g1h1"}},
      // (d2 is the black rook's on d8; a white rook left on a1 would give c1d1)
      {on + "position fen " + KING_B1 + " moves b1a1 b8a8", {"c1b1", "c1b2", "c1c2"}},
      {on + "position fen " + KING_B1 + " moves h1h2 a8a7 h2h1 a7a8", {"b1a1", "b1b2", "b1c1", "b1c2"}},
      {on + "position fen rk5r/8/8/8/8/8/6b1/RK5R b KQkq - 0 1 moves g2h1", {"b1a1", "b1b2", "b1c1", "b1c2"}},
      // Shredder-FEN: White may castle with the a1-rook only, Black with the h8-rook.
      {on + "position fen rk5r/8/8/8/8/8/8/RK5R b Ah - 0 1 moves h8h2", {"b1a1", "b1c1"}},
  };
  for (const auto& c : cases) {
    const std::string king = c.king_moves.front().substr(0, 2);
    EXPECT_EQ(king_moves_listed(c.setup, king), c.king_moves) << c.setup;
  }
}

// "go perft" under UCI_Chess960 names castling as king takes rook, with the
// counts of other engines; a castling that would uncover an attack along
// the back rank (the a1-rook on the king once the b1-rook leaves) is not
// listed, nor one onto a square the enemy rook holds (g1).
TEST(UciChess960, GoPerftNamesCastlingAsKingTakesRook) {
  const struct {
    std::string fen;
    std::string total;
    std::vector<std::string> listed;
    std::vector<std::string> absent;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/rRK4R w HB - 0 1", "Nodes searched: 185", {"c1h1: 11", "c1d1: 13"}, {"c1b1", "c1g1"}},
      {"1r3kr1/8/8/8/8/8/8/1R3KR1 w GBgb - 0 1", "Nodes searched: 439", {"f1b1: 22", "f1e1: 23"}, {"f1g1", "f1c1"}},
  };
  for (const auto& c : cases) {
    const engine_run r = run_engine(
        "c960_go_perft", "uci\nsetoption name UCI_Chess960 value true\nposition fen " + c.fen + "\ngo perft 2\nquit\n");
    const std::vector<std::string> lines = lines_of(r.out);
    EXPECT_EQ(lines.back(), c.total) << c.fen;
    for (const std::string& l : c.listed) EXPECT_TRUE(has_line(lines, l)) << c.fen << ": " << l;
    for (const std::string& m : c.absent) EXPECT_TRUE(with_prefix(lines, m + ":").empty()) << c.fen << ": " << m;
  }
  // The console's perft counts Chess960 positions too.
  const engine_run console = run_engine("c960_console_perft", "setboard rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1\nperft 3\nquit\n");
  EXPECT_TRUE(has_line(lines_of(console.out), "Perft to depth 3: 11099 nodes.")) << console.out;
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
      {true, KING_F1_MATES_BY_CASTLING, "f1h1"},
      {false, KING_F1_MATES_BY_CASTLING, "f1h1"},
      {true, KING_B1_MATES_BY_CASTLING, "b1a1"},
      {true, BLACK_KING_F8_MATES_BY_CASTLING, "f8h8"},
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
  // searchmoves names castlings as king takes rook too.
  const std::vector<std::string> lines = uci_session_lines(
      "c960_searchmoves", {"setoption name UCI_Chess960 value true", "position fen " + KING_B1,
                           "go depth 2 searchmoves b1a1 b1h1"});
  ASSERT_FALSE(lines.empty());
  const std::string best = lines.back().substr(0, 13);
  EXPECT_TRUE(best == "bestmove b1a1" || best == "bestmove b1h1") << lines.back();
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
      {"new\nvariant fischerandom\nforce\nsetboard " + KING_B1_MATES_BY_CASTLING + "\nsd 3\ngo\n",
       {"move O-O-O", "1-0 {White mates}"}},
      {"new\nvariant fischerandom\nforce\nsetboard " + BLACK_KING_F8_MATES_BY_CASTLING + "\nsd 3\ngo\n",
       {"move O-O", "0-1 {Black mates}"}},
      // On a Chess960 array: the rooks land on d1 and d8 (each next move is
      // legal only so); b1c1 is an ordinary king move, b8g8 castles.
      {"new\nvariant fischerandom\nforce\nsetboard " + KING_B1 + "\nusermove O-O-O\nusermove O-O-O\n"
       "usermove d1d8\nusermove c8d8\n",
       {}},
      {"new\nvariant fischerandom\nforce\nsetboard " + KING_B1 + "\nusermove b1c1\nusermove b8g8\n"
       "usermove h1h8\nusermove g8h8\nusermove c1b1\n",
       {}},
      {"new\nvariant fischerandom\nforce\nsetboard " + KING_B1 + "\nusermove b1a1\nusermove b8a8\nusermove O-O\n",
       {"Illegal move: O-O"}},
      // Other variants are refused and change nothing.
      {"new\nvariant crazyhouse\nforce\nsetboard " + WHITE_MATES_BY_CASTLING + "\nsd 3\ngo\n",
       {"Error (variant not supported): crazyhouse", "move e1g1", "1-0 {White mates}"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xboard_protocol_lines("c960_xboard", c.commands), c.answers) << c.commands;
}

// ---------------------------------------------------------------- console

// EPD best and avoided moves in SAN: O-O and O-O-O are castling by its
// wing wherever king and rook began, in X-FEN and Shredder-FEN positions.
TEST(ConsoleChess960, SuiteCastlingInSan) {
  const std::filesystem::path dir = scratch_dir("c960_suite");
  auto epd = [](std::string fen) { return fen.substr(0, fen.size() - 3); };  // without the move counters
  write_file(dir / "castling.epd",
             epd(KING_B1_MATES_BY_CASTLING) + "bm O-O-O#; id \"long from b1\";\n" +
                 epd(KING_F1_MATES_BY_CASTLING) + "bm O-O; id \"short from f1\";\n" +
                 epd("8/8/8/4Q3/8/5k1P/8/5K1R w H - 0 1") + "bm O-O; id \"short by the rook's file\";\n" +
                 epd(BLACK_KING_F8_MATES_BY_CASTLING) + "am O-O; id \"black avoids\";\n" +
                 epd(KING_B1_MATES_BY_CASTLING) + "bm O-O; id \"no short castling\";\n");
  const engine_run r = run_engine_in(dir, "testsuite castling.epd\nquit\n");
  const std::string log = read_file(dir / "log.testsuite");
  for (const char* verdict : {"long from b1: Solved.", "short from f1: Solved.", "short by the rook's file: Solved.",
                              "black avoids: Unsolved.", "no short castling: Unparsable move."})
    EXPECT_NE(log.find(verdict), std::string::npos) << verdict << "\n" << log;
}

TEST(ConsoleChess960, VariantCommandAndCastlingTyped) {
  const engine_run r = run_engine("c960_console",
                                  "variant fischerandom 0\nvariant fischerandom 960\nvariant fischerandom x\n"
                                  "variant fischerandom 518\nvariant shogi\nvariant normal\nhelp\nquit\n");
  const std::vector<std::string> lines = lines_of(r.out);
  const std::string usage = "Command takes the form: variant normal | variant fischerandom [0-959|random]";
  EXPECT_TRUE(has_line(lines, "Chess960 start position 0: BBQNNRKR.")) << r.out;
  // The FEN is the board's own, written back: every right kept, as KQkq.
  EXPECT_TRUE(has_line(lines, "FEN: bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1")) << r.out;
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
