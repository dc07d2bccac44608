// Game end: each game-end code and their precedence, the repetition rule
// with and without the engine's claim, and the result lines printed and
// appended to "log.result".
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "engine_process.h"
#include "genmoves.h"
#include "iterdeep.h"
#include "makemove.h"
#include "misc.h"
#include "game_support.h"
#include "search.h"
#include "test_support.h"

namespace {

// Each test runs in an empty working directory, so the logs are its own.
class GameEndTest : public game_layer_test {
 protected:
  GameEndTest() : game_layer_test("gameend_") {}

  game_state game_at(const char* fen) {
    pos_ = board_from_fen(fen);
    reset_history_for(pos_);
    non_reversible_move();
    new_position_on_board(pos_);
    return game_on(pos_, 1);
  }

  // Types one move; returns what parsemove printed.
  std::string type_move(game_state& g, const char* text, int expected_rc) {
    ::testing::internal::CaptureStdout();
    int rc = parsemove(text, g);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, expected_rc) << text;
    return out;
  }

  board pos_{};
};

// The text printed last, after the board and the clocks.
std::string last_line(const std::string& out) {
  if (out.empty()) return "";
  std::size_t end = out.size() - 1;
  std::size_t start = out.rfind('\n', end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(GameEndTest, EachCodeAndItsPrecedence) {
  struct {
    const char* fen;
    const char* move;  // played first when not empty
    int code;
    const char* why;
  } cases[] = {
      {INITIAL_FEN, "", GAME_GOES_ON, "game goes on"},
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "", CHECKMATE, "queen mate"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", STALEMATE, "king has no square and is not in check"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "a1a2", FIFTY_MOVE_RULE, "countdown spent, Black can move"},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 99 80", "", GAME_GOES_ON, "one half-move left"},
      {"7k/8/6K1/8/8/8/8/1Q6 w - - 99 80", "b1b8", CHECKMATE, "mate beats the fifty-move rule"},
      {"7k/4Q3/6K1/8/8/8/8/8 w - - 99 80", "e7f7", STALEMATE, "stalemate beats the fifty-move rule"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", INSUFFICIENT_MATERIAL, "bare kings"},
      {"4k3/8/8/8/8/8/8/1NN1K3 b - - 0 1", "", GAME_GOES_ON, "two knights can mate a king that helps"},
      {"4k3/8/8/2n5/8/8/8/2B1K3 w - - 0 1", "", GAME_GOES_ON, "bishop against knight can mate"},
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", "", INSUFFICIENT_MATERIAL, "a bishop each, one square colour"},
      {"4k3/8/8/8/8/8/8/1NB1K3 b - - 0 1", "", GAME_GOES_ON, "bishop and knight can mate"},
      {"4k3/8/8/8/8/8/8/2BBK3 b - - 0 1", "", GAME_GOES_ON, "two bishops can mate"},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "", GAME_GOES_ON, "a pawn may promote"},
      {"4k3/8/8/8/8/8/8/3RK3 b - - 0 1", "", GAME_GOES_ON, "a rook can mate"},
      {"k7/2K5/1B6/8/8/8/8/8 b - - 0 1", "", INSUFFICIENT_MATERIAL, "insufficient material beats stalemate"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 99 80", "e1e2", INSUFFICIENT_MATERIAL, "insufficient material beats fifty moves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.fen);
    board b = board_from_fen(c.fen);
    reset_history_for(b);
    if (*c.move) play_recorded(b, c.move);
    board before = b;
    EXPECT_EQ(game_ended(b), c.code);
    EXPECT_TRUE(b == before);
  }
}

// Insufficient material ends the game only where no sequence of legal
// moves can lead to mate; wherever a mate can still be built (with the
// loser's help) the game goes on, and a claim there would be false.
TEST_F(GameEndTest, OnlyDeadPositionsLackMatingMaterial) {
  struct {
    const char* fen;
    int code;
    const char* why;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", INSUFFICIENT_MATERIAL, "bare kings"},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", INSUFFICIENT_MATERIAL, "king and knight against king"},
      {"1n2k3/8/8/8/8/8/8/4K3 w - - 0 1", INSUFFICIENT_MATERIAL, "king against king and knight"},
      {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", INSUFFICIENT_MATERIAL, "king and bishop against king"},
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", INSUFFICIENT_MATERIAL, "a bishop each, both on dark squares"},
      {"2b1k3/8/8/8/8/8/8/4KB2 w - - 0 1", INSUFFICIENT_MATERIAL, "a bishop each, both on light squares"},
      {"4kb2/8/8/8/8/4B3/8/2B1K3 b - - 0 1", INSUFFICIENT_MATERIAL, "three bishops, all on dark squares"},
      {"8/1N4k1/8/8/6K1/8/7n/8 w - - 0 78", GAME_GOES_ON, "a knight each"},
      {"4k3/8/8/2n5/8/8/8/2B1K3 w - - 0 1", GAME_GOES_ON, "bishop against knight"},
      {"4k3/8/8/8/8/8/8/1NN1K3 b - - 0 1", GAME_GOES_ON, "two knights against king"},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", GAME_GOES_ON, "a bishop each, on squares of both colours"},
      {"4k3/8/8/8/8/8/8/2BBK3 b - - 0 1", GAME_GOES_ON, "two bishops on squares of both colours"},
      {"4k3/8/8/8/8/8/8/1NB1K3 b - - 0 1", GAME_GOES_ON, "bishop and knight"},
      {"4k3/8/8/8/8/8/7p/2B1K3 w - - 0 1", GAME_GOES_ON, "a pawn against the bishop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.fen);
    board b = board_from_fen(c.fen);
    reset_history_for(b);
    EXPECT_EQ(game_ended(b), c.code);
  }
}

// The result line after a typed move that ends the game, in both modes,
// and what the logs keep of it.
TEST_F(GameEndTest, TypedMoveThatEndsTheGamePrintsAndLogsItsResult) {
  struct {
    const char* fen;
    const char* move;
    int engine_colour;
    const char* result;        // printed after the board
    const char* result_log;    // the whole of "log.result"
    const char* info_console;  // expected in "log.info" in both modes, or ""
    const char* info_xboard;   // expected in "log.info" in xboard mode only, or ""
  } cases[] = {
      {"6k1/8/6K1/8/8/8/8/R7 w - - 0 1", "a1a8", BLACK, "1-0 {White mates}", "tulvaren 3.08 QX lost.\n", "",
       "output sent = 1-0 {White mates}\n"},
      {"r7/8/8/8/8/6k1/8/6K1 b - - 0 1", "a8a1", WHITE, "0-1 {Black mates}", "tulvaren 3.08 QX lost.\n", "",
       "output sent = 0-1 {Black mates}\n"},
      {"7k/4Q3/6K1/8/8/8/8/8 w - - 0 1", "e7f7", BLACK, "1/2-1/2 {Stalemate}", "1/2-1/2 {Stalemate}\n", "",
       "output sent = 1/2-1/2 {Stalemate}\nStalemate\n"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "a1a2", BLACK, "1/2-1/2 {50 move rule}", "1/2-1/2 {50 move rule}\n",
       "Draw according to the 50 move rule claimed\n", ""},
      {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e1e2", BLACK, "1/2-1/2 {Insufficient material}",
       "1/2-1/2 {Insufficient material}\n", "Draw because of insufficient material.\n", ""},
  };
  int run = 0;
  for (int m : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(m == 0 ? "console " : "xboard ") + c.fen + " / " + c.move);
      // a fresh directory per game, so each log holds exactly this game's lines
      std::filesystem::current_path(scratch_dir("gameend_typed_" + std::to_string(run++)));
      mode = m;
      white = c.engine_colour == WHITE ? ENGINE : HUMAN;
      black = c.engine_colour == BLACK ? ENGINE : HUMAN;
      game_state g = game_at(c.fen);
      std::string out = type_move(g, c.move, 0);
      EXPECT_EQ(g.game_started, 0);
      EXPECT_EQ(last_line(out), c.result);
      EXPECT_EQ(read_file("log.result"), c.result_log);
      std::string info = read_file("log.info");
      EXPECT_TRUE(contains(info, c.info_console)) << info;
      if (m == 1) {
        EXPECT_TRUE(contains(info, c.info_xboard)) << info;
      } else if (*c.info_xboard) {
        EXPECT_FALSE(contains(info, "output sent")) << info;
      }
      if (m == 0) {
        // once the game is over, moves are refused until a new game starts
        std::string again = type_move(g, "a2a3", 0);
        EXPECT_TRUE(contains(again, "No game started") || contains(again, "Illegal move")) << again;
      }
    }
  }
}

TEST_F(GameEndTest, ResultLogLinesByCode) {
  resultlog(GAME_GOES_ON, WHITE, HUMAN, ENGINE);  // nothing to record
  resultlog(STALEMATE, WHITE, HUMAN, ENGINE);
  resultlog(CHECKMATE, BLACK, HUMAN, ENGINE);  // the engine's side is mated
  resultlog(CHECKMATE, WHITE, HUMAN, ENGINE);  // the person's side is mated
  resultlog(CHECKMATE, WHITE, ENGINE, HUMAN);
  resultlog(CHECKMATE, BLACK, ENGINE, HUMAN);
  resultlog(FIFTY_MOVE_RULE, WHITE, HUMAN, ENGINE);
  resultlog(INSUFFICIENT_MATERIAL, BLACK, HUMAN, ENGINE);
  resultlog(REPETITION, WHITE, HUMAN, ENGINE);
  resultlog(STALEMATE, BLACK, HUMAN, ENGINE);
  EXPECT_EQ(read_file("log.result"),
            "1/2-1/2 {Stalemate}\n"
            "tulvaren 3.08 QX lost.\n"
            "tulvaren 3.08 QX won.\n"
            "tulvaren 3.08 QX lost.\n"
            "tulvaren 3.08 QX won.\n"
            "1/2-1/2 {50 move rule}\n"
            "1/2-1/2 {Insufficient material}\n"
            "1/2-1/2 {Draw by repetition}\n"
            "\n"
            "1/2-1/2 {Stalemate}\n");
}

TEST_F(GameEndTest, UnwritableResultLogIsReportedAndPlayGoesOn) {
  std::filesystem::create_directory("log.result");  // a directory cannot be opened for appending
  ::testing::internal::CaptureStderr();
  resultlog(STALEMATE, WHITE, HUMAN, ENGINE);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not open log.result\n");
}

// White's rook shuffles f1-f2 while Black's king goes g8-h8 and back: the
// starting position returns after every four half-moves, first for the
// third time after Black's fourth move. White stands far better.
constexpr const char* WHITE_UP_A_ROOK = "6k1/8/6K1/8/8/8/8/5R2 w - - 0 1";
const std::vector<const char*> ROOK_SHUFFLE = {"f1f2", "g8h8", "f2f1", "h8g8", "f1f2", "g8h8", "f2f1", "h8g8"};
// The same with colours reversed: Black's rook shuffles, White's bare king
// walks; White, to move at the third repetition, stands far worse.
constexpr const char* WHITE_DOWN_A_ROOK = "5r2/8/8/8/8/6k1/8/6K1 w - - 0 1";
const std::vector<const char*> KING_WALK = {"g1h1", "f8f7", "h1g1", "f7f8", "g1h1", "f8f7", "h1g1", "f7f8"};

TEST_F(GameEndTest, ThirdOccurrenceOfThePlacementIsARepetition) {
  game_at(WHITE_UP_A_ROOK);
  for (std::size_t i = 0; i < ROOK_SHUFFLE.size(); i++) {
    play_recorded(pos_, ROOK_SHUFFLE[i]);
    // the start returns at half-moves 4 and 8; only the third time counts
    EXPECT_EQ(game_ended(pos_), i + 1 == ROOK_SHUFFLE.size() ? REPETITION : GAME_GOES_ON) << "after " << i + 1;
  }
}

TEST_F(GameEndTest, FiftyMoveRuleBeatsARepetitionOnTheSameMove) {
  // eight half-moves before the countdown runs out, as the shuffle repeats for the third time
  game_at("6k1/8/6K1/8/8/8/8/5R2 w - - 92 60");
  for (const char* m : ROOK_SHUFFLE) play_recorded(pos_, m);
  EXPECT_EQ(pos_.fifty_count, 0);
  EXPECT_EQ(game_ended(pos_), FIFTY_MOVE_RULE);
}

// After the opponent's move the engine, now to move, claims the draw only
// when it stands no better than a draw.
TEST_F(GameEndTest, RepetitionAfterTypedMoveIsClaimedOnlyByAnEngineNoBetterThanADraw) {
  struct {
    const char* fen;
    const std::vector<const char*>* line;
    bool claimed;
  } cases[] = {
      {WHITE_DOWN_A_ROOK, &KING_WALK, true},
      {WHITE_UP_A_ROOK, &ROOK_SHUFFLE, false},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    std::filesystem::current_path(scratch_dir("gameend_claim_" + std::to_string(run++)));
    // the engine plays White, the side to move at the third occurrence
    white = ENGINE;
    black = HUMAN;
    game_state g = game_at(c.fen);
    const std::vector<const char*>& line = *c.line;
    for (std::size_t i = 0; i + 1 < line.size(); i++) type_move(g, line[i], 1);
    std::string out = type_move(g, line.back(), c.claimed ? 0 : 1);
    EXPECT_EQ(g.game_started, c.claimed ? 0 : 1);
    if (c.claimed) {
      EXPECT_EQ(last_line(out), "1/2-1/2 {Draw by repetition}");
      EXPECT_EQ(read_file("log.result"), "1/2-1/2 {Draw by repetition}\n\n");
      EXPECT_TRUE(contains(read_file("log.info"), "Draw according to the draw by repetition rule claimed\n"));
    } else {
      EXPECT_FALSE(contains(out, "repetition"));
      EXPECT_FALSE(std::filesystem::exists("log.result"));
    }
  }
}

// After its own move the engine claims a repetition without weighing the
// position, even one it would play on from after the opponent's move.
TEST_F(GameEndTest, RepetitionAfterEnginesOwnMoveIsClaimedWithoutEvaluation) {
  white = HUMAN;
  black = ENGINE;
  game_state g = game_at(WHITE_UP_A_ROOK);
  std::string out;
  for (std::size_t i = 0; i < ROOK_SHUFFLE.size(); i += 2) {
    type_move(g, ROOK_SHUFFLE[i], 1);
    // Black's king has one legal move each time, so the engine's reply is forced
    ::testing::internal::CaptureStdout();
    computer_make_move(g, 2, g.in_book);
    out = ::testing::internal::GetCapturedStdout();
    char text[6];
    move2str(historik->list[static_cast<std::size_t>(pos_.nbr_plies - 1)].move, text);
    EXPECT_STREQ(text, ROOK_SHUFFLE[i + 1]);
    if (i + 2 < ROOK_SHUFFLE.size()) {
      EXPECT_FALSE(contains(out, "repetition")) << "after " << i + 2;
    }
  }
  EXPECT_EQ(last_line(out), "1/2-1/2 {Draw by repetition}");
  EXPECT_EQ(g.game_started, 0);
  EXPECT_EQ(read_file("log.result"), "1/2-1/2 {Draw by repetition}\n\n");
  EXPECT_TRUE(contains(read_file("log.info"), "Draw according to the draw by repetition rule claimed\n"));
}

// ---------------------------------------------------------------- long games past the fifty-move point

// Rooks and knights with their kings: room for hundreds of quiet moves.
constexpr const char* ROOKS_AND_KNIGHTS = "r3k3/8/2n5/8/8/5N2/8/R3K3 w - - 0 1";

// A line of `plies` quiet moves from b (no capture, no pawn, no castling),
// each legal and none returning to a position met before, so that no
// repetition and no mate interrupts it. The moves are played on b.
std::vector<move> quiet_line(board& b, int plies) {
  std::vector<move> line;
  std::set<u64> seen{b.zobrist_key};
  for (int ply = 0; ply < plies; ply++) {
    move_set sets[MAX_MOVE_SETS];
    int count = 0;
    EXPECT_EQ(generate_moves(b, sets, count), 0);
    listed_moves moves;
    const int n = expand_move_sets(b, sets, count, moves);
    bool found = false;
    for (int i = 0; i < n && !found; i++) {
      move m = moves[static_cast<std::size_t>(i)];
      if (m.piece == PAWN || (m.type & (CAPTURE_MOVE | CASTLING_MOVE)) || !leaves_king_safe(b, m)) continue;
      save_undo_state(b, m);
      move2history(b, m, 0);
      makemove_new(b, m, 0);
      const int end = game_ended(b);
      if (seen.insert(b.zobrist_key).second && end != CHECKMATE && end != STALEMATE) {
        line.push_back(m);
        found = true;
      } else {
        unmakemove_new(b, m, 0);
      }
    }
    EXPECT_TRUE(found) << "no fresh quiet move at ply " << ply;
    if (!found) break;
  }
  return line;
}

std::string line_text(const std::vector<move>& line) {
  std::string text;
  for (const move& m : line) text += coordinates(m) + "\n";
  return text;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// 300 quiet half-moves: the countdown stops at zero instead of running on
// and wrapping round (a signed byte turned from -128 to +127 after 229
// of them and the position counted as fresh). The draw still holds for
// the game end, perft and the search, and unmaking the whole line gives
// the start back bit for bit.
TEST_F(GameEndTest, ThreeHundredQuietPliesKeepTheCountdownSpent) {
  pos_ = board_from_fen(ROOKS_AND_KNIGHTS);
  reset_history_for(pos_);
  const board start = pos_;
  std::vector<board> before;
  board walk = pos_;
  std::vector<move> line = quiet_line(walk, 300);
  ASSERT_EQ(line.size(), 300u);
  walk = start;
  for (std::size_t i = 0; i < line.size(); i++) {
    before.push_back(walk);
    ASSERT_TRUE(line[i].old_fifty_count == static_cast<std::uint8_t>(walk.fifty_count));
    move2history(walk, line[i], 0);
    makemove_new(walk, line[i], 0);
    ASSERT_EQ(walk.fifty_count, i + 1 < 100 ? 99 - static_cast<int>(i) : 0) << "after ply " << i + 1;
    if (i + 1 >= 100) {
      ASSERT_EQ(game_ended(walk), FIFTY_MOVE_RULE) << "after ply " << i + 1;
    }
  }
  EXPECT_EQ(run_perft(walk, 2, MAX_DEPTH_DEFAULT), 0);
  const board spent = walk;
  EXPECT_EQ(alphabeta(walk, -INFINITY_VALUE, INFINITY_VALUE, 3, 1, 1, 0, 0, 0, 1), draw_score());
  EXPECT_TRUE(walk == spent);

  // From the root only a capture (or a pawn move) starts the count afresh:
  // every quiet move is a draw.
  clock_mode = 1;
  fixed_thinking_time = 1000000000;
  own_checkpoint_time = -1;
  std::vector<root_move> list;
  int count = 0;
  ::testing::internal::CaptureStdout();
  preanalysis(walk, list, count);
  const int depth = iterative_deepening_aspiration_search(walk, list.data(), count, 6);
  ::testing::internal::GetCapturedStdout();
  clock_mode = 0;
  EXPECT_GE(depth, 2);
  int quiet = 0;
  for (const root_move& r : list) {
    if (r.value == KING_TAKEN_VALUE || r.piece == PAWN || (r.type & CAPTURE_MOVE)) continue;
    EXPECT_EQ(r.value, 0) << coordinates(r);
    quiet++;
  }
  EXPECT_GT(quiet, 10);

  for (std::size_t i = line.size(); i-- > 0;) {
    unmakemove_new(walk, line[i], 0);
    ASSERT_TRUE(walk == before[i]) << "unmake of ply " << i + 1;
  }
  EXPECT_TRUE(walk == start);
}

// A game replayed in force mode, as an interface loads one, 300 quiet
// half-moves long: the fifty-move rule is announced once, at the hundredth
// (it used to be printed and logged again after every later move), and a
// game the engine plays no side of leaves nothing in "log.result".
TEST_F(GameEndTest, ForceModeReplayPastTheFiftyMovePointAnnouncesOnce) {
  board walk = board_from_fen(ROOKS_AND_KNIGHTS);
  reset_history_for(walk);
  const std::string moves = line_text(quiet_line(walk, 300));
  const std::string set_up = std::string("xboard\nnew\nforce\nsetboard ") + ROOKS_AND_KNIGHTS + "\n";

  const engine_run replay = run_engine("gameend_force_replay", set_up + moves + "quit\n");
  EXPECT_EQ(replay.status, 0);
  EXPECT_EQ(count_of(replay.out, "1/2-1/2"), 1) << replay.out;
  EXPECT_EQ(count_of(replay.out, "1/2-1/2 {50 move rule}\n"), 1);
  EXPECT_EQ(count_of(replay.out, "Illegal move"), 0);
  EXPECT_FALSE(std::filesystem::exists(replay.dir / "log.result"));
  EXPECT_EQ(count_of(read_file(replay.dir / "log.info"), "Draw according to the 50 move rule claimed"), 1);

}

// In a game the engine plays (here its opponent's moves are typed for both
// sides), the move that reaches the fifty-move point ends it: one result
// line, one line in "log.result"; the moves the interface goes on sending
// are played without another.
TEST_F(GameEndTest, MovesPastTheEndOfAGameAddNoResult) {
  board walk = board_from_fen(ROOKS_AND_KNIGHTS);
  reset_history_for(walk);
  const std::vector<move> line = quiet_line(walk, 300);
  ASSERT_EQ(line.size(), 300u);
  mode = 1;
  white = HUMAN;
  black = ENGINE;
  game_state g = game_at(ROOKS_AND_KNIGHTS);
  std::string out;
  for (std::size_t i = 0; i < line.size(); i++) {
    const std::string text = coordinates(line[i]);
    out += type_move(g, text.c_str(), i + 1 < 100 ? 1 : 0);
  }
  EXPECT_EQ(count_of(out, "1/2-1/2"), 1) << out;
  EXPECT_EQ(count_of(out, "Illegal move"), 0);
  EXPECT_EQ(read_file("log.result"), "1/2-1/2 {50 move rule}\n");
  EXPECT_EQ(pos_.nbr_plies, 300);

  // A new game may end again.
  g = game_at("4k3/8/8/8/8/8/8/R3K3 w - - 99 80");
  EXPECT_EQ(last_line(type_move(g, "a1a2", 0)), "1/2-1/2 {50 move rule}");
  EXPECT_EQ(read_file("log.result"), "1/2-1/2 {50 move rule}\n1/2-1/2 {50 move rule}\n");
}

}  // namespace

