// Moves in coordinate notation: reading and writing the text, the legality
// test, and how a typed move is answered in console and xboard mode.
#include <filesystem>
#include <string>

#include "engine_process.h"
#include "misc.h"
#include "game_support.h"
#include "test_support.h"

namespace {

// Runs each test in an empty working directory, so the logs are its own.
class MovesTest : public game_layer_test {
 protected:
  MovesTest() : game_layer_test("") {}

  // A game in progress (or not) from fen.
  game_state game_at(const char* fen, int started) {
    pos_ = board_from_fen(fen);
    reset_history_for(pos_);
    return game_on(pos_, started);
  }

  // parsemove's answer and printed text.
  std::pair<int, std::string> type_move(game_state& g, const char* text) {
    ::testing::internal::CaptureStdout();
    int rc = parsemove(text, g);
    return {rc, ::testing::internal::GetCapturedStdout()};
  }

  board pos_{};
};

// e8 is empty, so e7e8 is a quiet promotion and e7d8 a capturing one.
constexpr const char* PROMOTION_FEN = "3q1k2/4P3/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* PASSANT_FEN = "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1";
constexpr const char* CASTLING_FEN = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

struct text_case {
  const char* fen;
  const char* text;
  int result;
  const char* from;
  const char* to;
  int piece;
  int type;
  const char* message;  // printed (and logged) by str2move itself, or ""
};

const text_case text_cases[] = {
    {INITIAL_FEN, "e2e4", 1, "e2", "e4", PAWN, NORMAL_MOVE, ""},
    // the fifth character of a move that is no promotion is ignored
    {INITIAL_FEN, "e2e4q", 1, "e2", "e4", PAWN, NORMAL_MOVE, ""},
    {INITIAL_FEN, "g1f3", 1, "g1", "f3", KNIGHT, NORMAL_MOVE, ""},
    {INITIAL_FEN, "i2i4", 0, "", "", 0, 0, ""},
    {INITIAL_FEN, "e9e4", 0, "", "", 0, 0, ""},
    {INITIAL_FEN, "e2e", 0, "", "", 0, 0, ""},
    {INITIAL_FEN, "e2e4qq", 0, "", "", 0, 0, ""},
    {INITIAL_FEN, "E2E4", 0, "", "", 0, 0, ""},
    {INITIAL_FEN, "", 0, "", "", 0, 0, ""},
    {PROMOTION_FEN, "e7e8", 0, "", "", 0, 0, "Error (invalid move format): e7e8\n"},
    {PROMOTION_FEN, "e7e8k", 0, "", "", 0, 0, "Error (invalid piece): e7e8k\n"},
    {PROMOTION_FEN, "e7e8n", 1, "e7", "e8", PAWN, NORMAL_MOVE | KNIGHT_PROMOTION_MOVE, ""},
    {PROMOTION_FEN, "e7d8q", 1, "e7", "d8", PAWN, CAPTURE_MOVE | QUEEN_PROMOTION_MOVE, ""},
    {PROMOTION_FEN, "e7d8b", 1, "e7", "d8", PAWN, CAPTURE_MOVE | BISHOP_PROMOTION_MOVE, ""},
    // a diagonal step onto an empty square is en passant, the en-passant square is not consulted
    {PASSANT_FEN, "e5d6", 1, "e5", "d6", PAWN, PASSANT_MOVE | CAPTURE_MOVE, ""},
    {PASSANT_FEN, "e5f6", 1, "e5", "f6", PAWN, PASSANT_MOVE | CAPTURE_MOVE, ""},
    {CASTLING_FEN, "e1g1", 1, "e1", "g1", KING, CASTLING_MOVE, ""},
    {CASTLING_FEN, "e1c1", 1, "e1", "c1", KING, CASTLING_MOVE, ""},
    {CASTLING_FEN, "a1a8", 1, "a1", "a8", ROOK, CAPTURE_MOVE, ""},
    // no piece of the side to move on the from-square: a move, but never a legal one
    {INITIAL_FEN, "e3e4", 1, "e3", "e4", EMPTY, NORMAL_MOVE, ""},
    {INITIAL_FEN, "e7e5", 1, "e7", "e5", EMPTY, NORMAL_MOVE, ""},
};

TEST_F(MovesTest, TextIsReadIntoMoveForSideToMove) {
  for (const text_case& c : text_cases) {
    SCOPED_TRACE(std::string(c.fen) + " / " + c.text);
    board b = board_from_fen(c.fen);
    move m{};
    ::testing::internal::CaptureStdout();
    int rc = str2move(c.text, b, m);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(out, c.message);
    if (c.result == 1) {
      EXPECT_EQ(m.from_square, sq(c.from));
      EXPECT_EQ(m.to_square, sq(c.to));
      EXPECT_EQ(m.piece, c.piece);
      EXPECT_EQ(m.type, c.type);
    }
  }
  std::string log = read_file("log.info");
  EXPECT_NE(log.find("Error (invalid move format): e7e8\n"), std::string::npos);
  EXPECT_NE(log.find("Error (invalid piece): e7e8k\n"), std::string::npos);
}

TEST_F(MovesTest, MoveIsWrittenWithPromotionLetterOnlyForPawns) {
  struct {
    int from, to, piece, type;
    const char* text;
  } cases[] = {
      {sq("e2"), sq("e4"), PAWN, NORMAL_MOVE, "e2e4"},
      {sq("a7"), sq("a8"), PAWN, NORMAL_MOVE | QUEEN_PROMOTION_MOVE, "a7a8q"},
      {sq("a7"), sq("b8"), PAWN, CAPTURE_MOVE | ROOK_PROMOTION_MOVE, "a7b8r"},
      {sq("h2"), sq("h1"), PAWN, NORMAL_MOVE | BISHOP_PROMOTION_MOVE, "h2h1b"},
      {sq("h2"), sq("g1"), PAWN, CAPTURE_MOVE | KNIGHT_PROMOTION_MOVE, "h2g1n"},
      {sq("e1"), sq("g1"), KING, CASTLING_MOVE, "e1g1"},
      // promotion bits on a piece that is no pawn write no letter
      {sq("a7"), sq("a8"), ROOK, NORMAL_MOVE | QUEEN_PROMOTION_MOVE, "a7a8"},
      {sq("a8"), sq("h1"), BISHOP, CAPTURE_MOVE, "a8h1"},
  };
  for (const auto& c : cases) {
    move m{};
    m.from_square = static_cast<std::int8_t>(c.from);
    m.to_square = static_cast<std::int8_t>(c.to);
    m.piece = static_cast<std::int8_t>(c.piece);
    m.type = static_cast<std::uint8_t>(c.type);
    char text[6] = "xxxxx";
    move2str(m, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(MovesTest, LegalMoveRefusesPinsChecksAndImpossibleMovesAndKeepsThePosition) {
  struct {
    const char* fen;
    const char* text;
    int legal;
  } cases[] = {
      {INITIAL_FEN, "e2e4", 1},
      {INITIAL_FEN, "e2e5", 0},
      {INITIAL_FEN, "e3e4", 0},  // empty from-square
      {INITIAL_FEN, "b1d2", 0},  // own piece on the target
      // a knight pinned to its king may not move
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", 0},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e1d1", 1},
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", 0},  // onto the rook's rank
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", 1},  // captures the rook
      // castling through an attacked square
      {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1g1", 0},
      {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1c1", 1},
      // under-promotions pass: every promotion is compared as a queen promotion
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 1},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8r", 1},
      // en passant only right after the double step
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 1},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", "e5d6", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " / " + c.text);
    board b = board_from_fen(c.fen);
    board before = b;
    move m{};
    ASSERT_EQ(str2move(c.text, b, m), 1);
    EXPECT_EQ(legal_move(m, b), c.legal);
    EXPECT_TRUE(b == before);
  }
}

TEST_F(MovesTest, ConsoleMoveBeforeStartIsRefused) {
  game_state g = game_at(INITIAL_FEN, 0);
  board before = pos_;
  auto [rc, out] = type_move(g, "e2e4");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Illegal move (No game started): e2e4\n");
  EXPECT_TRUE(pos_ == before);
}

TEST_F(MovesTest, ConsoleMoveAfterStartIsPlayedShownAndLogged) {
  game_state g = game_at(INITIAL_FEN, 1);
  auto [rc, out] = type_move(g, "e2e4");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(g.game_started, 1);
  EXPECT_EQ(pos_.piece_at[sq("e4")], PAWN);
  EXPECT_EQ(pos_.color_at_move, BLACK);
  EXPECT_NE(out.find("  ---------------------------------"), std::string::npos);
  EXPECT_NE(out.find("White: "), std::string::npos);
  EXPECT_NE(read_file("log.info").find("Opponent's move: e2e4\n"), std::string::npos);
  // the position before the move is the history entry of ply 0
  EXPECT_EQ(historik->list[0].position.nbr_plies, 0);
  EXPECT_EQ(historik->list[0].move.to_square, sq("e4"));
}

TEST_F(MovesTest, IllegalMoveIsAnsweredInBothModesAndPositionStays) {
  for (int m : {0, 1}) {
    SCOPED_TRACE(m == 0 ? "console" : "xboard");
    mode = m;
    game_state g = game_at(INITIAL_FEN, 1);
    board before = pos_;
    for (const char* text : {"e2e5", "e3e4", "e7e5"}) {
      auto [rc, out] = type_move(g, text);
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(out, std::string("Illegal move: ") + text + "\n");
      EXPECT_TRUE(pos_ == before);
    }
    EXPECT_NE(read_file("log.info").find("Illegal move: e2e5\n"), std::string::npos);
  }
}

TEST_F(MovesTest, TextThatIsNoMoveGetsTheModesAnswer) {
  game_state g = game_at(INITIAL_FEN, 1);
  auto [rc, out] = type_move(g, "hello");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Command could not be interpreted. Press '?' for help.\n");
  mode = 1;
  auto [rc2, out2] = type_move(g, "e2e");
  EXPECT_EQ(rc2, 0);
  EXPECT_EQ(out2, "Error (unknown command): e2e\n");
  auto [rc3, out3] = type_move(g, "");
  EXPECT_EQ(rc3, 0);
  EXPECT_EQ(out3, "Error (unknown command): \n");
}

TEST_F(MovesTest, BadPromotionLetterPrintsItsErrorThenTheModesAnswer) {
  mode = 1;
  game_state g = game_at(PROMOTION_FEN, 1);
  auto [rc, out] = type_move(g, "e7e8");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Error (invalid move format): e7e8\nError (unknown command): e7e8\n");
}

TEST_F(MovesTest, XboardKnightPromotionIsPlayedAsKnight) {
  mode = 1;
  // Black's pawn keeps material on the board, so the game goes on after the promotion.
  game_state g = game_at("4k3/P6p/8/8/8/8/8/4K3 w - - 0 1", 1);
  auto [rc, out] = type_move(g, "a7a8n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out, "");  // no board in xboard mode
  EXPECT_EQ(pos_.piece_at[sq("a8")], KNIGHT);
  EXPECT_EQ(pos_.pieces[WHITE][PAWN], 0u);
  EXPECT_EQ(pos_.pieces[WHITE][QUEEN], 0u);
}

TEST_F(MovesTest, XboardMoveInForceModeIsPlayedButNotAnswered) {
  mode = 1;
  game_state g = game_at(INITIAL_FEN, 0);
  auto [rc, out] = type_move(g, "e2e4");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(pos_.piece_at[sq("e4")], PAWN);
}

}  // namespace
