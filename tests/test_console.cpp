// The console through the real program: start-up banner, board diagram,
// help and settings, command messages, overlong lines and the end of
// input; and the clock and game settings of console commands in-process.
#include <gtest/gtest.h>

#include <string>

#include "defs.h"
#include "engine_process.h"
#include "parse.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

// White's pieces stand in reverse video; every square ends with a reset.
const std::string INITIAL_DIAGRAM =
    "  ---------------------------------\n"
    "8 | R \x1b[0m| N \x1b[0m| B \x1b[0m| Q \x1b[0m| K \x1b[0m| B \x1b[0m| N \x1b[0m| R \x1b[0m|\n"
    "  |---+---+---+---+---+---+---+---|\n"
    "7 | p \x1b[0m| p \x1b[0m| p \x1b[0m| p \x1b[0m| p \x1b[0m| p \x1b[0m| p \x1b[0m| p \x1b[0m|\n"
    "  |---+---+---+---+---+---+---+---|\n"
    "6 |   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|\n"
    "  |---+---+---+---+---+---+---+---|\n"
    "5 |   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|\n"
    "  |---+---+---+---+---+---+---+---|\n"
    "4 |   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|\n"
    "  |---+---+---+---+---+---+---+---|\n"
    "3 |   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|\n"
    "  |---+---+---+---+---+---+---+---|\n"
    "2 |\x1b[7m p \x1b[0m|\x1b[7m p \x1b[0m|\x1b[7m p \x1b[0m|\x1b[7m p \x1b[0m|\x1b[7m p \x1b[0m|\x1b[7m p "
    "\x1b[0m|\x1b[7m p \x1b[0m|\x1b[7m p \x1b[0m|\n"
    "  |---+---+---+---+---+---+---+---|\n"
    "1 |\x1b[7m R \x1b[0m|\x1b[7m N \x1b[0m|\x1b[7m B \x1b[0m|\x1b[7m Q \x1b[0m|\x1b[7m K \x1b[0m|\x1b[7m B "
    "\x1b[0m|\x1b[7m N \x1b[0m|\x1b[7m R \x1b[0m|\n"
    "  ---------------------------------\n"
    "    A   B   C   D   E   F   G   H\n";

const std::string HELP =
    "\nCommand:                 Meaning:\n\n"
    "show                      Draw the board\n"
    "start                     Start a new game\n"
    "hist                      Show move history\n"
    "set                       Show settings\n"
    "testsuite filename.epd    Play a testsuite\n"
    "perft depth               Run perft to a specified depth\n"
    "bookfile FILE             Take book moves from that Polyglot book (no FILE: the shipped book)\n"
    "threads N                 Search with N threads (cores) from the next search on\n"
    "egtpath KIND DIR          Endgame tables (syzygy or gaviota) from DIR (DIR:DIR..., empty: none)\n"
    "play [-d depth] [-t time] Let the engine play a move from the current position\n"
    "setboard FEN              Set up a position according to a FEN string.\n"
    "variant fischerandom [N]  Chess960: start position N (0-959), at random without N\n"
    "variant normal            Orthodox chess from its start position\n"
    "enginewhite               Computer plays white\n"
    "humanwhite                Human plays white (default)\n"
    "engineblack               Computer plays black (default)\n"
    "humanblack                Human plays black\n"
    "xboard                    Enter xboard mode\n\n"
    "?                         Show help\n"
    "help                      Show help\n"
    "quit                      Quit the program\n\n"
    "If you make a move, it should be written in the form\n"
    "e2e4 for normal moves, a7a8[q|r|b|n] for pawn promotions, and e1g1,\n"
    "O-O, O-O-O or the king taking its own rook (e1h1) for castling.\n";

// The prompt goes to standard error and the banner to standard output, which is why the single ">"
// is expected apart from START_UP. quit itself prints nothing on either stream.
TEST(ConsoleTranscript, StartUpBannerThenQuit) {
  const engine_run r = run_engine("console_banner", "quit\n");
  EXPECT_EQ(r.out, START_UP);
  EXPECT_EQ(r.err, ">");
  EXPECT_EQ(r.status, 0);
  const std::string log = read_file(r.dir / "log.info");
  // rfind with start position 0 can match only at the very beginning, so this checks a prefix of
  // the log. What follows "Random seed: " is not compared.
  EXPECT_EQ(log.rfind("------------------------------\nRandom seed: ", 0), 0u) << log;
}

TEST(ConsoleTranscript, ShowDrawsTheInitialPosition) {
  const engine_run r = run_engine("console_show", "show\nquit\n");
  EXPECT_EQ(after_start_up(r), INITIAL_DIAGRAM);
  // One prompt for each line read: show, then quit.
  EXPECT_EQ(r.err, ">>");
}

TEST(ConsoleTranscript, HelpAndQuestionMarkPrintTheHelpText) {
  const engine_run r = run_engine("console_help", "help\n?\nquit\n");
  EXPECT_EQ(after_start_up(r), HELP + HELP);
}

// humanblack swaps the players and also gives Black the move, so the second answer says black.
// engineblack swaps the players back but leaves the side to move alone, hence black again in the
// third answer.
TEST(ConsoleTranscript, SettingsFollowThePlayerCommands) {
  const engine_run r = run_engine("console_set", "set\nhumanblack\nset\nengineblack\nset\nquit\n");
  EXPECT_EQ(after_start_up(r),
            "White     : human\nBlack   : engine\nWhose turn: white\n\nGame not started.\n"
            "White     : engine\nBlack   : human\nWhose turn: black\n\nGame not started.\n"
            "White     : human\nBlack   : engine\nWhose turn: black\n\nGame not started.\n");
}

TEST(ConsoleTranscript, IllegalFenLeavesTheBoardAsItWas) {
  const engine_run r = run_engine("console_bad_fen", "setboard 8/8/8/8/8/8/8/8 w - - 0 1\nshow\nquit\n");
  // setboard draws the board even after refusing a position, so the first diagram is its own and
  // the second comes from show. Both must still be the initial position.
  EXPECT_EQ(after_start_up(r), "Illegal position.\n" + INITIAL_DIAGRAM + INITIAL_DIAGRAM);
}

TEST(ConsoleTranscript, PositionWithTheSideNotOnMoveInCheckIsRefused) {
  // White to move could take Black's king at once.
  const engine_run r = run_engine("console_king_en_prise", "setboard 4k3/8/8/8/8/8/8/3KR3 w - - 0 1\nquit\n");
  // The rook on e1 faces the king on e8 along an open file. Only setboard's own diagram follows
  // the message, and it shows the old board.
  EXPECT_EQ(after_start_up(r), "Illegal position.\n" + INITIAL_DIAGRAM);
}

TEST(ConsoleTranscript, NoSearchWithoutALegalMove) {
  // Stalemate with Black on move: neither play nor start has anything to search.
  const engine_run r = run_engine("console_stalemate",
                                  "setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\nplay -d 2\nhumanwhite\nstart\nset\nquit\n");
  const std::string out = after_start_up(r);
  // The row of file letters closes setboard's diagram and is 34 characters long: 4 blanks, 8
  // letters, 7 gaps of 3 blanks and the line end. Cutting after it leaves only what the later
  // commands print.
  const std::string answers = out.substr(out.find("    A   B   C   D   E   F   G   H\n") + 34);
  // One refusal comes from play and one from start, where the engine has Black and Black is on
  // move. The settings then lack the "Game not started." line that a session without start shows.
  EXPECT_EQ(answers,
            "There is no legal move in this position.\n"
            "There is no legal move in this position.\n"
            "White     : human\nBlack   : engine\nWhose turn: black\n");
  EXPECT_EQ(r.status, 0);
}

TEST(ConsoleTranscript, NoSearchInAStalemateWithoutMatingMaterial) {
  // Black is stalemated by king and knight: the material alone would call it a
  // draw, but the side to move still has nothing to search.
  const engine_run r = run_engine("console_bare_stalemate",
                                  "setboard k7/2K5/2N5/8/8/8/8/8 b - - 0 1\nplay -d 2\nhumanwhite\nstart\nquit\n");
  const std::string out = after_start_up(r);
  const std::string answers = out.substr(out.find("    A   B   C   D   E   F   G   H\n") + 34);
  // The search for a legal move has to come before any verdict on the material, or these answers
  // would differ from those of the stalemate with a queen.
  EXPECT_EQ(answers,
            "There is no legal move in this position.\n"
            "There is no legal move in this position.\n");
  EXPECT_EQ(r.status, 0);
}

TEST(ConsoleTranscript, PlayMovesOnceForTheSideToMove) {
  // Kxg2 is the only legal move.
  const engine_run r = run_engine("console_play_once", "setboard 7k/8/8/8/8/8/6r1/7K w - - 0 1\nplay -d 2\nquit\n");
  const std::string out = after_start_up(r);
  // The king stands on g2, the seventh square of the row, and the rook is gone: the move was
  // played on the board and not merely announced.
  EXPECT_NE(out.find("2 |   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|\x1b[7m K \x1b[0m|   \x1b[0m|\n"),
            std::string::npos)
      << out;
  // 1000 s is 16:40, so the clock still begins with 16: as long as the move takes no more than 40
  // s.
  EXPECT_NE(out.find("\nWhite: 16:"), std::string::npos) << out;  // 1000 s each after -d
}

TEST(ConsoleTranscript, LongestAcceptedFenPassesThroughSetboard) {
  // Leading zeros pad the move number to the 95 characters a FEN may have.
  std::string fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 ";
  // The text so far has 29 characters; 65 zeros and the final 1 bring it to 95, while the move
  // number still reads as 1.
  fen.append(65, '0').push_back('1');
  ASSERT_EQ(fen.size(), 95u);
  const engine_run r = run_engine("console_long_fen", "setboard " + fen + "\nquit\n");
  const std::string out = after_start_up(r);
  EXPECT_EQ(out.find("Illegal position."), std::string::npos) << out;
  EXPECT_NE(out.find("1 |   \x1b[0m|   \x1b[0m|   \x1b[0m|   \x1b[0m|\x1b[7m K \x1b[0m|   \x1b[0m|   \x1b[0m|\x1b[7m R "
                     "\x1b[0m|\n"),
            std::string::npos)
      << out;
  // Two prompts, for setboard and quit: the long line was taken as one line and not split.
  EXPECT_EQ(r.err, ">>");
}

TEST(ConsoleTranscript, PerftDepthMessages) {
  struct perft_case {
    const char* line;
    const char* answer;
  };
  // A missing depth and one that is no number are answered like 0 and -1. Only a depth past the
  // maximum, such as 41, has a message of its own.
  const perft_case cases[] = {
      {"perft 0", "Faulty depth specified.\n"},
      {"perft -1", "Faulty depth specified.\n"},
      {"perft", "Faulty depth specified.\n"},
      {"perft x", "Faulty depth specified.\n"},
      {"perft 41", "Cannot run perft to deeper than max_depth.\n"},
  };
  for (const perft_case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case gets a fresh process, so the whole output after start-up is that one answer and no
    // node count can hide behind it.
    const engine_run r = run_engine("console_perft", std::string(c.line) + "\nquit\n");
    EXPECT_EQ(after_start_up(r), c.answer);
  }
}

TEST(ConsoleTranscript, PerftAnnouncesItsDepthAndItsTotalOnce) {
  const engine_run r = run_engine("console_perft_run", "perft 1\nperft 2\nquit\n");
  EXPECT_EQ(after_start_up(r),
            "Running perft to depth 1.\nPerft to depth 1: 20 nodes.\n"
            "Running perft to depth 2.\nPerft to depth 2: 400 nodes.\n");
}

// Chess960 positions set up by FEN (Shredder-FEN and X-FEN) count their
// castlings by the Chess960 rule: a rook beside its king with an enemy rook
// behind it, and a king and rook that cross.
TEST(ConsoleTranscript, PerftCountsChessNineSixtyPositions) {
  const engine_run r = run_engine("console_perft_960",
                                  "setboard 4k3/8/8/8/8/8/8/rRK4R w HB - 0 1\nperft 3\n"
                                  "setboard 4rk2/8/8/8/8/8/8/4RK2 w Qq - 0 1\nperft 3\nquit\n");
  EXPECT_NE(r.out.find("Perft to depth 3: 4077 nodes.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Perft to depth 3: 2619 nodes.\n"), std::string::npos) << r.out;
}

// An unknown option is treated like no option at all: the usage line is printed and no move is
// made, since a move would add a board to the output.
TEST(ConsoleTranscript, PlayWithoutOptionsShowsItsUsage) {
  const engine_run r = run_engine("console_play", "play\nplay -x 3\nquit\n");
  EXPECT_EQ(after_start_up(r),
            "Command takes the form: play [-d depth] [-t time]\n"
            "Command takes the form: play [-d depth] [-t time]\n");
}

TEST(ConsoleTranscript, EndOfInputEndsLikeQuit) {
  // The last line has no line end: it runs once and the program ends.
  const engine_run r = run_engine("console_eof", "show");
  EXPECT_EQ(after_start_up(r), INITIAL_DIAGRAM);
  EXPECT_EQ(r.status, 0);
  // The second prompt belongs to the read that meets the end of input.
  EXPECT_EQ(r.err, ">>");
}

TEST(ConsoleTranscript, OverlongLineIsRefusedWhole) {
  // Neither half of the line may run as a command of its own.
  std::string input(5000, ' ');
  // The first "show" ends the overlong line and must be dropped with it; the second is a line of
  // its own and draws the only diagram expected. Two diagrams would mean that the tail had run as
  // a command.
  input.append("show\r\nshow\r\nquit\r\n");
  const engine_run r = run_engine("console_overlong", input);
  EXPECT_EQ(after_start_up(r), "Error (line too long)\n" + INITIAL_DIAGRAM);
}

TEST(ConsoleTranscript, EmptyLineDoesNothing) {
  const engine_run r = run_engine("console_empty", "\n\nquit\n");
  EXPECT_EQ(after_start_up(r), "");
  // Three prompts: an empty line is read and answered with nothing but the next prompt.
  EXPECT_EQ(r.err, ">>>");
}

TEST(ConsoleTranscript, RotatedOccupancyDump) {
  const engine_run r = run_engine("console_dumpa", "setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1\ndumpa\nquit\n");
  const std::string out = after_start_up(r);
  // This finds the letters under setboard's diagram; everything after them was printed by dumpa,
  // as quit adds no output.
  const std::size_t dump = out.find("    A   B   C   D   E   F   G   H\n");
  ASSERT_NE(dump, std::string::npos);
  const std::string rows = out.substr(dump + 34);
  // Eight rows of eight bits, an empty line after them, and one set bit per king.
  ASSERT_EQ(rows.size(), 8u * 9 + 1);
  EXPECT_EQ(rows.substr(rows.size() - 2), "\n\n");
  int set_bits = 0;
  // The comparison adds 1 for each '1' character and 0 for anything else, line ends included.
  for (char c : rows) set_bits += c == '1';
  EXPECT_EQ(set_bits, 2);
}

// In-process: the settings that console commands leave behind.
struct ConsoleGame : testing::Test {
  game_state g{};
  // The mode, players and clocks are globals that outlive a test, so each test sets them afresh:
  // console mode, human White against engine Black. A checkpoint time of -1 marks a clock that is
  // not running.
  void SetUp() override {
    init_engine_once();
    init_game_state(g);
    mode = 0;
    white = HUMAN;
    black = ENGINE;
    own_checkpoint_time = opp_checkpoint_time = -1;
    // Commands draw boards and print messages, which these tests do not look at. The capture must
    // be ended in TearDown, because googletest allows only one capture of standard output at a
    // time.
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    free_game_state(g);
  }
};

TEST_F(ConsoleGame, StartSetsFiveMinutesSuddenDeathOnce) {
  // These values all differ from what start should leave, so a setting it failed to touch would
  // show. Five minutes are 5 * 60 * 1000 = 300000 ms.
  own_time = 1234;
  timectrl = 1;
  moves_per_timecontrol = 40;
  increment = 5000;
  handle_line(g, "start");
  EXPECT_EQ(g.game_started, 1);
  EXPECT_EQ(g.in_book, 1);
  EXPECT_EQ(own_time, 300000);
  EXPECT_EQ(base, 300000);
  EXPECT_EQ(increment, 0);
  EXPECT_EQ(moves_per_timecontrol, 0);
  EXPECT_EQ(timectrl, 3);
  EXPECT_NE(opp_checkpoint_time, -1);  // the human's clock runs

  own_time = 1234;
  handle_line(g, "start");  // a game is going: ignored
  EXPECT_EQ(own_time, 1234);
}

// Naming the player of one side gives the other side to the opposite kind of player, so every
// command is checked on both. The "\r" after quit stands for a line ended by CRLF and must not
// spoil the command.
TEST_F(ConsoleGame, QuitAndPlayerCommands) {
  handle_line(g, "enginewhite");
  EXPECT_EQ(white, ENGINE);
  EXPECT_EQ(black, HUMAN);
  handle_line(g, "humanwhite");
  EXPECT_EQ(white, HUMAN);
  EXPECT_EQ(black, ENGINE);
  handle_line(g, "humanblack");
  EXPECT_EQ(black, HUMAN);
  EXPECT_EQ(white, ENGINE);
  EXPECT_EQ(g.pos->color_at_move, BLACK);
  EXPECT_EQ(g.quit, 0);
  handle_line(g, "quit\r");
  EXPECT_EQ(g.quit, 1);
}

TEST_F(ConsoleGame, PlayKeepsTheClockModeAndPost) {
  handle_line(g, "setboard 7k/8/8/8/8/8/6r1/7K w - - 0 1");  // one legal move: quick
  handle_line(g, "play -t 5");
  EXPECT_EQ(fixed_thinking_time, 5000);  // the search's, no margin kept, unlike st
  EXPECT_EQ(get_clock_mode(), CLOCK_FIXED);
  EXPECT_EQ(g.clock.kind, CLOCK_TIME_CONTROL);  // the console's own plan
  EXPECT_FALSE(installed_search_reporter().post);  // play's thinking lines were its own
  EXPECT_EQ(g.game_started, 0);
  EXPECT_EQ(g.pos->piece_at[sq("g2")], KING);

  handle_line(g, "setboard 7k/8/8/8/8/8/6r1/7K w - - 0 1");
  handle_line(g, "play -d 3");
  // 1000 s of sudden death stay set; only the engine's clock ran.
  EXPECT_EQ(timectrl, 3);
  EXPECT_EQ(base, 1000000);
  EXPECT_EQ(increment, 0);
  EXPECT_EQ(moves_per_timecontrol, 0);
  EXPECT_EQ(opp_time, 1000000);
  EXPECT_LE(own_time, 1000000);
  EXPECT_EQ(opp_checkpoint_time, -1);
}

TEST_F(ConsoleGame, SetboardMarksAGameNotFromTheStart) {
  EXPECT_EQ(g.from_initial_position, 1);
  handle_line(g, "setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(g.from_initial_position, 0);
  // The king is not counted in nbr_pieces, so a bare king gives 0.
  EXPECT_EQ(g.pos->nbr_pieces[WHITE], 0);
}

// The initial position set up over itself leaves the board as it was; it
// used to leave the game marked as one from the start, and the book on.
TEST_F(ConsoleGame, SetboardOfTheInitialPositionIsASetUpPositionToo) {
  EXPECT_EQ(g.from_initial_position, 1);
  handle_line(g, (std::string("setboard ") + INITIAL_FEN).c_str());
  EXPECT_EQ(g.from_initial_position, 0);
}

}  // namespace
