// Polyglot books: the published keys of the format, a book made here by
// polyglot's own make-book from games the shipped book never plays (its
// moves, its weights over many draws, Book Best Move, a position set up by
// FEN), Debian's large gnuchess book, and books that cannot be used, all
// through the real program in UCI, xboard and at the console.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"
#include "makemove.h"
#include "polyglot_book.h"
#include "slump.h"
#include "test_support.h"
#include "uci_talk.h"

namespace {

namespace fs = std::filesystem;

struct known_key {
  const char* label;
  const char* fen;
  u64 key;
};

// The format's own test positions (each after the moves named).
const std::array<known_key, 9> KNOWN_KEYS = {{
    {"start", INITIAL_FEN, 0x463b96181691fc9cULL},
    {"e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
    {"e4_d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
    {"e4_d5_e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
    {"e4_d5_e5_f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ULL},
    {"e4_d5_e5_f5_Ke2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
    {"e4_d5_e5_f5_Ke2_Kf7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ULL},
    {"a4_b5_h4_b4_c4", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ULL},
    {"a4_b5_h4_b4_c4_bxc3_Ra3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
     0x5c3f9b829b279560ULL},
}};

TEST(PolyglotKey, TheFormatsTestPositions) {
  for (const known_key& k : KNOWN_KEYS) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(polyglot_key(board_from_fen(k.fen)), k.key);
  }
}

// The key made move by move agrees with the key of the FEN: the en-passant
// file of a double step with no pawn beside it is left out, as are rights
// that a king or rook move lost.
TEST(PolyglotKey, MovesPlayedGiveTheKeyOfTheirFen) {
  board b = board_from_fen(START_POSITION);
  for (const char* text : {"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}) {
    move m{};
    ASSERT_TRUE(str2move(text, b, m));
    save_undo_state(b, m);
    makemove_new(b, m, 1);
  }
  EXPECT_EQ(polyglot_key(b), KNOWN_KEYS[8].key);
}

// A castling right of a rook that is not the outermost on its wing has no
// key of its own: such a Chess960 position is asked of no book.
TEST(PolyglotKey, Chess960PositionsServedUnlessARightIsAnInnerRooks) {
  struct served_case {
    const char* label;
    const char* fen;
    bool served;
  };
  const std::array<served_case, 4> cases = {{
      {"orthodox", START_POSITION, true},
      {"chess960_outer_rooks", "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1", true},
      {"inner_rook_right", "1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/1R2K1RR w GBgb - 0 1", false},
      {"inner_rook_without_right", "1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/1R2K1RR w HBhb - 0 1", true},
  }};
  for (const served_case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(polyglot_serves_position(board_from_fen(c.fen)), c.served);
  }
}

// ---------------------------------------------------------------- books made here

// Games of first moves the shipped book never plays (it opens with 1.e4,
// 1.d4, 1.c4 and 1.Nf3 only). make-book weighs a move by 2 a win and 1 a
// draw of its side: 1.b3 gets 6, 1.g3 1; after 1.b3 e5 White has Bb2 (4).
const char* BOOK_GAMES =
    "[Result \"1-0\"]\n\n1. b3 e5 2. Bb2 Nc6 1-0\n\n"
    "[Result \"1-0\"]\n\n1. b3 e5 2. Bb2 d6 1-0\n\n"
    "[Result \"1/2-1/2\"]\n\n1. g3 d5 2. Bg2 Nf6 1/2-1/2\n\n"
    "[Result \"1-0\"]\n\n1. b3 d5 2. Bb2 Nf6 1-0\n";

std::string polyglot_program() {
  for (const char* p : {"/usr/games/polyglot", "/usr/bin/polyglot"})
    if (fs::exists(p)) return p;
  return "";
}

// The book made in dir from BOOK_GAMES; empty when polyglot is missing.
fs::path made_book(const fs::path& dir) {
  const std::string polyglot = polyglot_program();
  if (polyglot.empty()) return {};
  write_file(dir / "games.pgn", BOOK_GAMES);
  const std::string command = "cd '" + dir.string() + "' && " + polyglot +
                              " make-book -pgn games.pgn -bin made.bin -min-game 1 > make-book.txt 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return dir / "made.bin";
}

const std::string CLOCKS = "go wtime 60000 btime 60000";

TEST(PolyglotBook, MovesOfTheMadeBookByTheirWeightsAndTheHeaviestWhenAsked) {
  const fs::path dir = scratch_dir("polyglot_made_book");
  const fs::path book = made_book(dir);
  if (book.empty()) GTEST_SKIP() << "polyglot (Debian: polyglot) is needed to make the book";
  uci_talk t;
  start_talk(t, dir);
  const std::vector<std::string> set = talk(t, {"setoption name BookFile value " + book.string(), "isready"}, "readyok");
  EXPECT_EQ(set, (std::vector<std::string>{"info string Polyglot book " + book.string() + ": 7 entries", "readyok"}));
  // 1.b3 6 times in 7: 140 draws give 120 on average, 4 the deviation.
  std::map<std::string, int> drawn;
  for (int i = 0; i < 140; ++i) drawn[best_move(talk(t, {"position startpos", CLOCKS}, "bestmove"))]++;
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_GE(drawn["b2b3"], 100);
  EXPECT_GE(drawn["g2g3"], 4);
  // The heaviest move always; the book's later moves too, also for Black;
  // a position set up by FEN is served as well.
  talk(t, {"setoption name Book Best Move value true", "isready"}, "readyok");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(best_move(talk(t, {"position startpos", CLOCKS}, "bestmove")), "b2b3");
  EXPECT_EQ(best_move(talk(t, {"position startpos moves b2b3 e7e5", CLOCKS}, "bestmove")), "c1b2");
  EXPECT_EQ(best_move(talk(t, {"position fen rnbqkbnr/pppp1ppp/8/4p3/8/1P6/P1PPPPPP/RNBQKBNR w KQkq - 0 2", CLOCKS},
                           "bestmove")),
            "c1b2");
  // Out of the book the search plays; with OwnBook off the book is not asked.
  const std::vector<std::string> searched = talk(t, {"position startpos moves b2b3 e7e5 c1b2 b8c6", CLOCKS}, "bestmove");
  EXPECT_GT(search_lines(searched), 0);
  const std::vector<std::string> off =
      talk(t, {"setoption name OwnBook value false", "position startpos", "go depth 2"}, "bestmove");
  EXPECT_GT(search_lines(off), 0);
  // An empty BookFile is the shipped book again (here the test's empty one).
  const std::vector<std::string> shipped = talk(
      t, {"setoption name OwnBook value true", "setoption name BookFile value <empty>", "position startpos", CLOCKS},
      "bestmove");
  EXPECT_GT(search_lines(shipped), 0);
  end_talk(t);
}

// Castling stored as the king taking its rook is played as castling, in
// the notation of the game: e1g1 in orthodox chess, e1h1 in Chess960,
// where a Polyglot book still serves (the shipped book never does).
TEST(PolyglotBook, CastlingFromTheBookInOrthodoxChessAndChess960) {
  const fs::path dir = scratch_dir("polyglot_castling");
  const std::string polyglot = polyglot_program();
  if (polyglot.empty()) GTEST_SKIP() << "polyglot (Debian: polyglot) is needed to make the book";
  write_file(dir / "castling.pgn", "[Result \"1-0\"]\n\n1. g3 g6 2. Bg2 Bg7 3. Nh3 Nh6 4. O-O O-O 1-0\n");
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + polyglot +
                         " make-book -pgn castling.pgn -bin castling.bin -min-game 1 > make-book.txt 2>&1")
                            .c_str()),
            0);
  uci_talk t;
  start_talk(t, dir);
  talk(t, {"setoption name BookFile value " + (dir / "castling.bin").string(), "isready"}, "readyok");
  const std::string before_castling = "position startpos moves g2g3 g7g6 f1g2 f8g7 g1h3 g8h6";
  EXPECT_EQ(best_move(talk(t, {before_castling, CLOCKS}, "bestmove")), "e1g1");
  talk(t, {"setoption name UCI_Chess960 value true", "isready"}, "readyok");
  EXPECT_EQ(best_move(talk(t, {before_castling, CLOCKS}, "bestmove")), "e1h1");
  EXPECT_EQ(best_move(talk(t, {"position startpos", CLOCKS}, "bestmove")), "g2g3");
  end_talk(t);
}

// Each book that cannot be used is said once, in the log and as an info
// string, and the search plays; none of them ever gives a move.
TEST(PolyglotBook, BooksThatCannotBeUsedAreSaidAndTheSearchPlays) {
  const fs::path dir = scratch_dir("polyglot_broken_books");
  write_file(dir / "empty.bin", "");
  write_file(dir / "odd.bin", std::string(17, 'x'));
  std::string noise;
  std::uint64_t state = 12345;
  for (int i = 0; i < 1600; ++i) noise.push_back(static_cast<char>(next_fixed_number(state) & 0xff));
  write_file(dir / "noise.bin", noise);
  struct broken {
    const char* file;
    const char* word;
  };
  const std::array<broken, 5> books = {{
      {"missing.bin", "cannot be read"},
      {"empty.bin", "is empty"},
      {"odd.bin", "is no whole number of 16-byte entries"},
      {"noise.bin", "has entries out of order or moves no board has"},
      {".", "cannot be read"},  // a directory
  }};
  uci_talk t;
  start_talk(t, dir);
  for (const broken& b : books) {
    SCOPED_TRACE(b.file);
    const std::string path = (dir / b.file).string();
    const std::vector<std::string> set = talk(t, {"setoption name BookFile value " + path, "isready"}, "readyok");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0], "info string Polyglot book " + path + " " + b.word + ": no book, the search plays");
    const std::vector<std::string> played = talk(t, {"position startpos", "go wtime 2000 btime 2000"}, "bestmove");
    EXPECT_GT(search_lines(played), 0);
    EXPECT_EQ(count_prefix(played, "info string"), 0);
    EXPECT_NE(best_move(played), "0000");
    EXPECT_NE(read_file(dir / "log.info").find(set[0].substr(12)), std::string::npos);
  }
  end_talk(t);
}

// xboard announces the file option and takes it; the console has its command.
TEST(PolyglotBook, XboardOptionAndConsoleCommand) {
  const fs::path dir = scratch_dir("polyglot_xboard");
  const fs::path book = made_book(dir);
  if (book.empty()) GTEST_SKIP() << "polyglot (Debian: polyglot) is needed to make the book";
  const engine_run x = run_engine_paced(
      "polyglot_xboard_run", "xboard\nprotover 2\noption BookFile=" + book.string() +
                                 "\noption Book Best Move=1\nnew\nbk\nwhite\ngo\noption BookFile=" +
                                 (dir / "missing.bin").string() + "\nquit\n");
  EXPECT_NE(x.out.find("option=\"BookFile -file \""), std::string::npos) << x.out;
  EXPECT_NE(x.out.find("option=\"Book Best Move -check 0\""), std::string::npos) << x.out;
  EXPECT_NE(x.out.find("# Polyglot book " + book.string() + ": 7 entries\n"), std::string::npos) << x.out;
  EXPECT_NE(x.out.find("\tb2b3 85%\n\tg2g3 14%\n\n"), std::string::npos) << x.out;  // bk: 6 and 1 of 7
  EXPECT_NE(x.out.find("\nmove b2b3\n"), std::string::npos) << x.out;
  EXPECT_NE(x.out.find("# Polyglot book " + (dir / "missing.bin").string() +
                       " cannot be read: no book, the search plays\n"),
            std::string::npos)
      << x.out;
  const engine_run c = run_engine_in(dir, "bookfile " + book.string() + "\nbookfile\nquit\n");
  EXPECT_NE(c.out.find("Polyglot book " + book.string() + ": 7 entries\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("No book file: the shipped book is used.\n"), std::string::npos) << c.out;
}

// Debian's gnuchess book, some hundred thousand entries, read by binary
// search: a legal move from the start and after 1.e4 e5.
TEST(PolyglotBook, GnuchessBookAnswersTheOpening) {
  const fs::path book = "/usr/share/games/gnuchess/book.bin";
  if (!fs::exists(book)) GTEST_SKIP() << "gnuchess-book is not installed";
  const fs::path dir = scratch_dir("polyglot_gnuchess");
  uci_talk t;
  start_talk(t, dir);
  const std::vector<std::string> set = talk(t, {"setoption name BookFile value " + book.string(), "isready"}, "readyok");
  ASSERT_EQ(set.size(), 2u);
  EXPECT_NE(set[0].find(": "), std::string::npos);
  EXPECT_EQ(set[0].find("no book"), std::string::npos) << set[0];
  for (const std::string& position : {std::string("position startpos"), std::string("position startpos moves e2e4 e7e5")}) {
    SCOPED_TRACE(position);
    const std::vector<std::string> answer = talk(t, {position, CLOCKS}, "bestmove");
    EXPECT_EQ(search_lines(answer), 0) << "searched instead of the book";
    EXPECT_EQ(count_prefix(answer, "info string book move"), 1);
    const std::string m = best_move(answer);
    ASSERT_EQ(m.size(), 4u);
    // The move is legal in the position.
    board b = board_from_fen(START_POSITION);
    if (position.find("e2e4") != std::string::npos)
      for (const char* text : {"e2e4", "e7e5"}) {
        move played{};
        ASSERT_TRUE(str2move(text, b, played));
        save_undo_state(b, played);
        makemove_new(b, played, 1);
      }
    move found{};
    ASSERT_TRUE(str2move(m.c_str(), b, found));
    EXPECT_EQ(legal_move(found, b), 1) << m;
  }
  end_talk(t);
}

}  // namespace
