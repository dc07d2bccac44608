// Whole console games through the real program: a short game after
// "start" whose every reply comes from the book, checked line by line, and
// a game against the searching engine begun with "play -d N".
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "test_support.h"

namespace {

const std::filesystem::path DATA = TULVAREN_TEST_DATA;

// The console diagram of a placement given rank 8 first, one character a
// square ('.' empty, upper case White, lower case Black).
std::string diagram(const std::string& placement) {
  const std::string frame = "  ---------------------------------\n";
  std::string out = frame;
  for (int rank = 0; rank < 8; rank++) {
    out += std::to_string(8 - rank) + " ";
    for (int file = 0; file < 8; file++) {
      char c = placement[static_cast<std::size_t>(rank * 8 + file)];
      out += "|";
      if (c >= 'A' && c <= 'Z') out += "\x1b[7m";
      char shown = c == '.' ? ' ' : static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
      if (shown == 'P') shown = 'p';  // pawns are shown in lower case for both colours
      out += std::string(" ") + shown + " \x1b[0m";
    }
    out += "|\n";
    if (rank < 7) out += "  |---+---+---+---+---+---+---+---|\n";
  }
  return out + frame + "    A   B   C   D   E   F   G   H\n";
}

// The clocks read wall time; every reading is replaced by a marker after
// checking that it is a plausible one for a game of a few milliseconds.
// The two clock readings of a line "White: M:S, Black: M:S", in seconds.
bool read_clock_line(const std::string& line, int& white_seconds, int& black_seconds) {
  int wm, ws, bm, bs, used = 0;
  if (std::sscanf(line.c_str(), "White: %d:%d, Black: %d:%d%n", &wm, &ws, &bm, &bs, &used) != 4) return false;
  if (static_cast<std::size_t>(used) != line.size()) return false;
  white_seconds = wm * 60 + ws;
  black_seconds = bm * 60 + bs;
  return true;
}

std::string mask_clocks(const std::string& out, int minutes_left) {
  std::string masked;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    int white = 0, black = 0;
    if (read_clock_line(line, white, black)) {
      for (int total : {white, black}) {
        EXPECT_LE(total, minutes_left * 60) << line;
        EXPECT_GE(total, minutes_left * 60 - 2) << line;
      }
      masked += "<clocks>";
    } else {
      masked += line;
    }
    if (end < out.size()) masked += '\n';
    start = end + 1;
  }
  return masked;
}

// The person plays White and mates in four; each of Black's replies comes
// from the one line of the book, so the game is the same every time.
TEST(ConsoleGame, ShortGameAfterStartIsShownMoveByMove) {
  auto dir = scratch_dir("play_scholar");
  std::filesystem::copy_file(DATA / "book_scholar.bok", dir / "openings.bok");
  engine_run r = run_engine_in(dir, "start\ne2e4\nf1c4\nd1h5\nh5f7\ne2e4\nquit\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::vector<std::string> placements = {
      // 1. e4
      "rnbqkbnr" "pppppppp" "........" "........" "....P..." "........" "PPPP.PPP" "RNBQKBNR",
      // 1... e5
      "rnbqkbnr" "pppp.ppp" "........" "....p..." "....P..." "........" "PPPP.PPP" "RNBQKBNR",
      // 2. Bc4
      "rnbqkbnr" "pppp.ppp" "........" "....p..." "..B.P..." "........" "PPPP.PPP" "RNBQK.NR",
      // 2... Nc6
      "r.bqkbnr" "pppp.ppp" "..n....." "....p..." "..B.P..." "........" "PPPP.PPP" "RNBQK.NR",
      // 3. Qh5
      "r.bqkbnr" "pppp.ppp" "..n....." "....p..Q" "..B.P..." "........" "PPPP.PPP" "RNB.K.NR",
      // 3... Nf6
      "r.bqkb.r" "pppp.ppp" "..n..n.." "....p..Q" "..B.P..." "........" "PPPP.PPP" "RNB.K.NR",
      // 4. Qxf7 mate
      "r.bqkb.r" "pppp.Qpp" "..n..n.." "....p..." "..B.P..." "........" "PPPP.PPP" "RNB.K.NR",
  };
  std::string expected = START_UP;
  for (const std::string& p : placements) expected += diagram(p) + "<clocks>\n";
  expected += "1-0 {White mates}\n";
  // the game is over: no more moves until a new one starts
  expected += "Illegal move (No game started): e2e4\n";
  EXPECT_EQ(mask_clocks(r.out, 5), expected);
  EXPECT_EQ(r.err, std::string(7, '>'));  // one prompt per line read

  EXPECT_EQ(read_file(dir / "log.result"), "tulvaren 3.08 QX lost.\n");
  std::string info = read_file(dir / "log.info");
  const char* moves_logged =
      "Opponent's move: e2e4\n"
      "engine's move: move e7e5\n"
      "Opponent's move: f1c4\n"
      "engine's move: move b8c6\n"
      "Opponent's move: d1h5\n"
      "engine's move: move g8f6\n"
      "Opponent's move: h5f7\n";
  EXPECT_NE(info.find(moves_logged), std::string::npos) << info;
}

// Lines of out that begin with prefix, in order.
std::vector<std::string> lines_starting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    at = end + 1;
  }
  return found;
}

// The engine makes Black's first move by "play -d 2", then the game is
// started and the person mates while the engine's one legal reply comes
// from its search.
TEST(ConsoleGame, GameAgainstTheSearchingEngineBegunWithPlay) {
  engine_run r = run_engine("play_depth",
                            "setboard 7k/8/6K1/8/8/8/8/1R6 b - - 0 1\n"
                            "play -d 2\n"
                            "start\n"
                            "b1f1\n"
                            "f1f8\n"
                            "f1f2\n"
                            "quit\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // what play and the engine's reply print, in order: one search each
  EXPECT_EQ(lines_starting(r.out, "Visited nodes tot = ").size(), 2u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "Value = ").size(), 2u) << r.out;
  std::vector<std::string> clocks = lines_starting(r.out, "White: ");
  ASSERT_EQ(clocks.size(), 4u) << r.out;
  // play sets 1000 seconds on both clocks
  int white = 0, black = 0;
  ASSERT_TRUE(read_clock_line(clocks[0], white, black)) << clocks[0];
  EXPECT_GE(white, 999) << clocks[0];
  EXPECT_LE(white, 1000) << clocks[0];
  EXPECT_GE(black, 999) << clocks[0];
  EXPECT_LE(black, 1000) << clocks[0];

  const std::string set_up =
      diagram(".......k" "........" "......K." "........" "........" "........" "........" ".R......");
  const std::string after_play =
      diagram("......k." "........" "......K." "........" "........" "........" "........" ".R......");
  const std::string after_b1f1 =
      diagram("......k." "........" "......K." "........" "........" "........" "........" ".....R..");
  const std::string after_reply =
      diagram(".......k" "........" "......K." "........" "........" "........" "........" ".....R..");
  const std::string mated =
      diagram(".....R.k" "........" "......K." "........" "........" "........" "........" "........");
  std::size_t at = 0;
  for (const std::string* board : {&set_up, &after_play, &after_b1f1, &after_reply, &mated}) {
    std::size_t found = r.out.find(*board, at);
    ASSERT_NE(found, std::string::npos) << "board missing or out of order:\n" << *board << "\n" << r.out;
    at = found + board->size();
  }
  EXPECT_EQ(mask_clocks(r.out.substr(at), 5),
            "<clocks>\n"
            "1-0 {White mates}\n"
            "Illegal move (No game started): f1f2\n");

  std::string info = read_file(r.dir / "log.info");
  EXPECT_NE(info.find("engine's move: move h8g8\n"
                      "Opponent's move: b1f1\n"
                      "engine's move: move g8h8\n"
                      "Opponent's move: f1f8\n"),
            std::string::npos)
      << info;
  EXPECT_EQ(read_file(r.dir / "log.result"), "tulvaren 3.08 QX lost.\n");
}

}  // namespace
