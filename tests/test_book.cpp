// The opening book: which words are candidates for the game so far, a
// random choice among them, the end of the book, a missing file, words
// that can never be played, and no book for games set up from a FEN.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datafiles.h"
#include "engine_process.h"
#include "makemove.h"
#include "misc.h"
#include "game_support.h"
#include "test_support.h"

namespace {

const std::filesystem::path DATA = TULVAREN_TEST_DATA;

// Each test runs in an empty working directory holding its own book, and
// like a fresh program has said nothing yet about where its book is; the
// places after the working directory are put back afterwards.
class BookTest : public game_layer_test {
 protected:
  BookTest() : game_layer_test("book_") {}
  void SetUp() override {
    game_layer_test::SetUp();
    data_file_reports.clear();
    saved_dirs_ = data_dirs;
  }
  void TearDown() override {
    data_dirs = saved_dirs_;
    game_layer_test::TearDown();
  }

  void use_book(const char* fixture) {
    std::filesystem::copy_file(DATA / fixture, "openings.bok", std::filesystem::copy_options::overwrite_existing);
  }

  // The initial position after the given moves, recorded as the game does.
  board game_after(const std::vector<const char*>& moves) {
    board b = board_from_fen(INITIAL_FEN);
    reset_history_for(b);
    for (const char* text : moves) play_recorded(b, text);
    return b;
  }

  // How often each book move is chosen in n calls; "" counts "no move".
  std::map<std::string, int> choices(const board& b, int n) {
    std::map<std::string, int> seen;
    for (int i = 0; i < n; i++) {
      int in_book = 1;
      move m{};
      int rc = bookmove(in_book, b, m);
      if (rc == 0) {
        EXPECT_EQ(in_book, 0);
        seen[""]++;
        continue;
      }
      EXPECT_EQ(in_book, 1);  // the flag stays set while the book has moves
      char text[6];
      move2str(m, text);
      seen[text]++;
      // the move is the one str2move makes of the text for the side to move
      move expected{};
      EXPECT_EQ(str2move(text, b, expected), 1);
      EXPECT_EQ(m.piece, expected.piece);
      EXPECT_EQ(m.type, expected.type);
    }
    return seen;
  }

 private:
  std::vector<std::string> saved_dirs_;
};

using counts = std::map<std::string, int>;

TEST_F(BookTest, AtTheStartEveryWordIsACandidate) {
  use_book("book_lines.bok");
  counts seen = choices(game_after({}), 600);
  ASSERT_EQ(seen.size(), 2u);
  // three of the four words begin with e2e4, so it comes three times as often
  EXPECT_GT(seen["e2e4"], 2 * seen["d2d4"]);
  EXPECT_GT(seen["d2d4"], 0);
}

TEST_F(BookTest, OnlyWordsBeginningWithTheGameAndLongerThanItAreCandidates) {
  use_book("book_lines.bok");
  // after 1. e4 two words go on with e7e5, one with c7c5
  counts after_e4 = choices(game_after({"e2e4"}), 300);
  EXPECT_EQ(after_e4.size(), 2u);
  EXPECT_GT(after_e4["e7e5"], after_e4["c7c5"]);
  EXPECT_GT(after_e4["c7c5"], 0);
  // after 1. e4 e5 the word of exactly these two moves has nothing more to give
  EXPECT_EQ(choices(game_after({"e2e4", "e7e5"}), 20), (counts{{"g1f3", 20}}));
  EXPECT_EQ(choices(game_after({"e2e4", "c7c5"}), 20), (counts{{"g1f3", 20}}));
}

TEST_F(BookTest, GameThatLeavesTheBookClearsTheFlag) {
  use_book("book_lines.bok");
  struct {
    std::vector<const char*> game;
    const char* why;
  } cases[] = {
      {{"e2e4", "e7e5", "g1f3", "b8c6"}, "the longest line is played out"},
      {{"d2d4", "d7d5", "c2c4"}, "a line is played out"},
      {{"a2a3"}, "no line begins so"},
      {{"e2e4", "e7e6"}, "the game turns off every line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(choices(game_after(c.game), 3), (counts{{"", 3}}));
  }
}

// With no book anywhere the engine searches: the flag is cleared, and only
// "log.info" says, once, where a book was looked for.
TEST_F(BookTest, NoBookAnywhereClearsTheFlagAndIsLoggedOnce) {
  std::filesystem::create_directory("no_book_here");
  data_dirs = {"no_book_here", "nor_here"};
  board b = game_after({});
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  for (int game = 0; game < 2; game++) {
    int in_book = 1;
    move m{};
    EXPECT_EQ(bookmove(in_book, b, m), 0);
    EXPECT_EQ(in_book, 0);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file("log.info"), "No openings.bok in the working directory, no_book_here, nor_here\n");
}

// The working directory's book comes first, then the data directories in
// their order; a directory named openings.bok is no book. Each change of the
// book used is logged when it is first used.
TEST_F(BookTest, BookIsLookedForInTheWorkingDirectoryThenInTheDataDirectories) {
  std::filesystem::create_directories("first/openings.bok");
  std::filesystem::create_directories("second");
  std::filesystem::create_directories("third");
  write_file("second/openings.bok", "d2d4\n");
  write_file("third/openings.bok", "c2c4\n");
  data_dirs = {"first", "second", "third"};
  const board b = game_after({});
  EXPECT_EQ(choices(b, 2), (counts{{"d2d4", 2}}));
  use_book("book_lines.bok");
  EXPECT_EQ(choices(b, 1).count(""), 0u);
  EXPECT_EQ(read_file("log.info"),
            "Using second/openings.bok\n"
            "Using openings.bok in the working directory\n");
  EXPECT_EQ(find_data_file("openings.bok"), "openings.bok");
  std::filesystem::remove("openings.bok");
  EXPECT_EQ(find_data_file("openings.bok"), "second/openings.bok");
  EXPECT_EQ(find_data_file("no_such_file"), "");
}

// A word whose next move cannot be read, or is not legal here, is never
// played; the choice falls on the words that can be.
TEST_F(BookTest, UnreadableOrIllegalNextMoveIsNeverPlayed) {
  use_book("book_bad.bok");
  ::testing::internal::CaptureStdout();
  // e2e5 and b1d2 are impossible, e2 and x2x4 no moves, a7a8 Black's pawn
  counts at_start = choices(game_after({}), 200);
  // after 1. e4: e7e4 and e8e7 are impossible, e7 is half a move
  counts after_e4 = choices(game_after({"e2e4"}), 5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(at_start.size(), 2u);
  EXPECT_GT(at_start["e2e4"], 0);
  EXPECT_GT(at_start["a2a3"], 0);
  EXPECT_EQ(after_e4, (counts{{"", 5}}));
}

TEST_F(BookTest, PawnMoveToTheLastRowIsPassedOverQuietly) {
  use_book("book_bad.bok");
  // book words carry no promotion letter, so a7a8 cannot be read here
  board b = board_from_fen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  reset_history_for(b);
  ::testing::internal::CaptureStdout();
  counts seen = choices(b, 3);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(seen, (counts{{"", 3}}));
  EXPECT_EQ(read_file("log.info"), "Using openings.bok in the working directory\n");
}

TEST_F(BookTest, WordsBeyondTheFirst3144AreNotRead) {
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    std::string book;
    for (int i = 0; i < 3143 + extra; i++) book += "h2h5\n";  // never legal
    book += "e2e4\n";
    write_file("openings.bok", book);
    counts seen = choices(game_after({}), 2);
    EXPECT_EQ(seen, extra == 0 ? (counts{{"e2e4", 2}}) : (counts{{"", 2}}));
  }
}

// A word used to be read whole, however long (a book without blanks grew
// the program by its size); a word longer than the book's lines is skipped
// now, and one without an end within the file reader's limit ends the
// reading of the book. Each is said once in "log.info".
TEST_F(BookTest, OverlongAndEndlessWordsAreSkipped) {
  std::string overlong;
  while (overlong.size() < 300) overlong += "d2d4";
  const struct {
    std::string book;
    counts expected;
    const char* logged;
  } cases[] = {
      {"e2e4\n" + overlong + "\ng1f3\n", {{"e2e4", 1}, {"g1f3", 1}},
       "A book line longer than 199 characters is skipped.\n"},
      {"e2e4\n" + std::string(2 << 20, 'x') + "\ng1f3\n", {{"e2e4", 1}},
       "A book line without an end within 1048576 characters: the rest of the book is not read.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    write_file("openings.bok", c.book);
    counts seen = choices(game_after({}), 40);
    counts moves;
    for (const auto& [text, n] : seen) moves[text] = n > 0 ? 1 : 0;
    EXPECT_EQ(moves, c.expected);
    EXPECT_NE(read_file("log.info").find(c.logged), std::string::npos) << read_file("log.info");
  }
}

// Through the program: a game from the initial position takes its first
// move from the book, a set-up position never does, even the initial one,
// in the console, in xboard mode and in UCI alike.
struct engine_case {
  const char* name;
  std::string input;
  bool book_used;     // no search statistics or UCI search lines are printed for a book move
  const char* reply;  // found in the output
};

std::string mate_in_one_fen() { return "6k1/8/6K1/8/8/8/8/R7 w - - 0 1"; }

TEST(BookThroughProgram, BookOnlyForGamesFromTheInitialPosition) {
  const std::string fen = mate_in_one_fen();
  const std::string initial = INITIAL_FEN;
  // book_setboard.bok holds e2e4e7e5 and g6f6: in the set-up position only
  // g6f6 could come from the book, and the search mates with a1a8 instead
  const engine_case cases[] = {
      {"book_new_go", "xboard\nnew\ngo\nquit\n", true, "move e2e4\n"},
      {"book_setboard_go", "xboard\nsetboard " + fen + "\nsd 3\ngo\nquit\n", false, "move a1a8\n"},
      {"book_setboard_start", "enginewhite\nsetboard " + fen + "\nstart\nquit\n", false,
       "1-0 {White mates}\n"},
      // the initial position set up from a FEN (after another one, so the set-up changes the board)
      {"book_setboard_initial", "xboard\nsetboard " + fen + "\nsetboard " + initial + "\nsd 1\ngo\nquit\n", false,
       "move "},
      {"book_setboard_then_new", "xboard\nsetboard " + fen + "\nnew\ngo\nquit\n", true, "move e2e4\n"},
      // the initial position set up over itself, at start-up and after "new": the
      // book used to be played, as if no position had been set up
      {"book_setboard_initial_at_start", "xboard\nsetboard " + initial + "\nsd 1\ngo\nquit\n", false, "move "},
      {"book_new_setboard_initial", "xboard\nnew\nsetboard " + initial + "\nsd 1\ngo\nquit\n", false, "move "},
      {"book_uci_startpos", "uci\nposition startpos\ngo wtime 2000 btime 2000\nquit\n", true, "bestmove e2e4"},
      // (the search has begun when "quit" ends it)
      {"book_uci_fen_initial", "uci\nposition fen " + initial + "\ngo wtime 2000 btime 2000\nquit\n", false,
       "info depth "},
      // Chess960 games never use the (orthodox) book, not even from the
      // orthodox array; a new game without a variant does again.
      {"book_uci_chess960_startpos",
       "uci\nsetoption name UCI_Chess960 value true\nposition startpos\ngo wtime 2000 btime 2000\nquit\n", false,
       "info depth "},
      {"book_xboard_fischerandom", "xboard\nnew\nvariant fischerandom\nsd 1\ngo\nquit\n", false, "move "},
      {"book_xboard_fischerandom_then_new", "xboard\nnew\nvariant fischerandom\nnew\ngo\nquit\n", true,
       "move e2e4\n"},
  };
  for (const engine_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = scratch_dir(c.name);
    std::filesystem::copy_file(DATA / "book_setboard.bok", dir / "openings.bok");
    engine_run r = run_engine_in(dir, c.input);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.reply), std::string::npos) << r.out;
    // (a book move's UCI line is one of depth 0)
    const bool searched = r.out.find("Visited nodes tot") != std::string::npos ||
                          r.out.find("info depth 1") != std::string::npos ||
                          r.out.find("info depth 2") != std::string::npos;
    EXPECT_EQ(searched, !c.book_used) << r.out;
    EXPECT_EQ(r.err.find("Could not open book file."), std::string::npos);
  }
}

}  // namespace

namespace {

// How often text occurs in s.
std::size_t occurrences(const std::string& s, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) n++;
  return n;
}

// An empty book of the working directory's own is a book without moves: the
// engine searches every move of both games, and nothing is said about it
// but the one line of "log.info" at start-up.
TEST(BookThroughProgram, EmptyBookInTheWorkingDirectoryMeansSearching) {
  engine_run r = run_engine("book_empty", "xboard\nnew\nsd 1\ngo\ne7e5\nnew\nsd 1\ngo\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, ">");  // the one console prompt before "xboard"
  EXPECT_EQ(occurrences(r.out, "Visited nodes tot"), 3u) << r.out;
  const std::string info = read_file(r.dir / "log.info");
  EXPECT_EQ(occurrences(info, "openings.bok"), 1u) << info;
  EXPECT_NE(info.find("\nUsing openings.bok in the working directory\n"), std::string::npos) << info;
}

// Started in an empty directory, as interfaces that cannot set one do, the
// engine of the build tree still opens from the shipped book (or from an
// installed copy of it), and says once in "log.info" which file it uses.
TEST(BookThroughProgram, EmptyWorkingDirectoryBorrowsTheShippedBook) {
  const std::string shipped = read_file(TULVAREN_SOURCE_DIR "/data/openings.bok");
  engine_run r = run_engine_in(scratch_dir("book_borrowed"), "xboard\nnew\ngo\nforce\nnew\ngo\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, ">");
  EXPECT_EQ(r.out.find("Visited nodes tot"), std::string::npos) << r.out;
  std::size_t at = r.out.find("move ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string first_move = r.out.substr(at + 5, 4);
  EXPECT_TRUE(shipped.starts_with(first_move) || shipped.find("\n" + first_move) != std::string::npos) << first_move;
  const std::string info = read_file(r.dir / "log.info");
  EXPECT_EQ(occurrences(info, "openings.bok"), 1u) << info;
  at = info.find("\nUsing /");
  ASSERT_NE(at, std::string::npos) << info;
  const std::string used = info.substr(at + 7, info.find('\n', at + 1) - at - 7);
  EXPECT_TRUE(used.ends_with("/openings.bok")) << used;
  EXPECT_EQ(read_file(used), shipped) << used;
}

}  // namespace
