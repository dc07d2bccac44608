// The game history: growth in steps of 60 entries with room for 59 more
// plies, positions set up at a high move number, entries of an earlier game
// never taken for this one, and the repetition scan itself.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine_process.h"
#include "genmoves.h"
#include "makemove.h"
#include "misc.h"
#include "game_support.h"
#include "test_support.h"

namespace {

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    init_engine_once();
    // The growth message goes to the information log of the working directory.
    home_ = enter_test_scratch_dir("history_");
    dir_ = std::filesystem::current_path();
    fresh_game_history();
  }
  void TearDown() override {
    free_history();
    hlistsize = 100;
    std::filesystem::current_path(home_);
  }

  std::string info_log() const { return read_file(dir_ / "log.info"); }

  // Records the position and plays the move, as a game move is played.
  static void play(board& b, const char* from, const char* to) {
    record_and_make(b, build_move(b, sq(from), sq(to), b.piece_at[sq(from)]));
  }

  // Knights out and back: the starting placement recurs every four plies.
  static void shuffle_knights(board& b, int plies) {
    for (int i = 0; i < plies; i++) {
      const bool white = b.color_at_move == WHITE;
      const char* home = white ? "g1" : "g8";
      const char* out = white ? "f3" : "f6";
      if (b.piece_at[sq(home)] == KNIGHT)
        play(b, home, out);
      else
        play(b, out, home);
    }
  }

  std::filesystem::path home_, dir_;
};

constexpr const char* GROWTH_LINE = "Increasing size of game history.\n\n";

TEST_F(History, GrowsInStepsOf60KeepingRoomFor59MorePlies) {
  board b = board_from_fen(INITIAL_FEN);
  shuffle_knights(b, 41);  // entries 0 to 40
  EXPECT_EQ(hlistsize, 100);
  EXPECT_EQ(info_log(), "");
  shuffle_knights(b, 1);  // entry 41
  EXPECT_EQ(hlistsize, 160);
  EXPECT_EQ(info_log(), GROWTH_LINE);
  shuffle_knights(b, 60);  // entries 42 to 101: the next growth at 101
  EXPECT_EQ(hlistsize, 220);
  EXPECT_EQ(info_log(), std::string(GROWTH_LINE) + GROWTH_LINE);
  EXPECT_GE(static_cast<int>(historik->list.size()), hlistsize);
  // The recorded line is intact across the reallocations.
  EXPECT_EQ(historik->list[41].position.nbr_plies, 41);
  EXPECT_EQ(historik->list[0].position.pieces, board_from_fen(INITIAL_FEN).pieces);
}

// A game set up at move 250 has room for its next 59 plies at once, and the
// first entry it stores is not preceded by hundreds of growth steps.
TEST_F(History, SetUpAtAHighMoveNumberHasRoomFromTheStart) {
  board b = board_from_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 250");
  ASSERT_EQ(b.nbr_plies, 498);
  reset_history_for(b);
  EXPECT_GT(hlistsize, b.nbr_plies + 59);
  EXPECT_EQ((hlistsize - 100) % 60, 0);
  EXPECT_GE(static_cast<int>(historik->list.size()), b.nbr_plies + 60);
  EXPECT_EQ(history_first_ply(), 498);
  EXPECT_EQ(info_log(), GROWTH_LINE);

  fresh_game_history();
  play(b, "h1", "h2");
  EXPECT_GT(hlistsize, 498 + 59);
  EXPECT_EQ(historik->list[498].position.nbr_plies, 498);
}

// A move number no game reaches is not recorded at all, rather than
// allocating an entry for every ply before it.
TEST_F(History, AbsurdPlyIsNotRecorded) {
  board b = board_from_fen("4k3/8/8/8/8/8/8/4K2R b K - 0 900000000");
  ASSERT_EQ(b.nbr_plies, 1799999999);
  play(b, "e8", "d8");
  EXPECT_EQ(hlistsize, 100);
  EXPECT_EQ(is_draw_by_repetition(b), 0);
  reset_history_for(b);
  EXPECT_EQ(hlistsize, 100);
}

// ---------------------------------------------------------------- repetition

TEST_F(History, ThirdOccurrenceOfThePlacementIsADraw) {
  board b = board_from_fen(INITIAL_FEN);
  shuffle_knights(b, 4);
  EXPECT_EQ(is_draw_by_repetition(b), 0) << "second occurrence";
  shuffle_knights(b, 2);
  EXPECT_EQ(is_draw_by_repetition(b), 0) << "knights out, second time";
  shuffle_knights(b, 2);
  EXPECT_EQ(is_draw_by_repetition(b), 1) << "third occurrence of the start";
  shuffle_knights(b, 2);
  EXPECT_EQ(is_draw_by_repetition(b), 1) << "knights out, third time";
}

// The search scores a line that goes back to where the game already was
// before the root as a draw: the winning side must not shuffle. A return to
// the root, or to a position of the line itself, counts as before: a draw
// the third time.
TEST_F(History, ASearchLineBackToAGamePositionBeforeTheRootIsARepetition) {
  struct row {
    int plies;      // knight moves out and back from the start, the last of them the search line's
    int root_ply;   // where the search began
    int repeated;
  };
  const row rows[] = {
      {4, 2, 1},  // the start again: the game stood there before the root
      {4, 1, 1},
      {4, 0, 0},  // back to the root, a second time only
      {6, 4, 1},  // knights out again, as at ply 2
      {6, 2, 0},  // ... and that was the root
      {6, 1, 0},  // ... and the line's own, after the root
      {8, 0, 1},  // the start a third time
  };
  for (const row& r : rows) {
    fresh_game_history();
    board b = board_from_fen(INITIAL_FEN);
    shuffle_knights(b, r.plies);
    EXPECT_EQ(is_search_repetition(b, r.root_ply), r.repeated) << r.plies << " plies, root at " << r.root_ply;
  }
}

// Each pawn move starts the count afresh: the placement before it is gone.
TEST_F(History, PawnMovesStartTheCountAfresh) {
  board b = board_from_fen("4k3/p7/8/8/8/8/P7/4K3 w - - 0 1");
  const char* line[][2] = {{"e1", "d1"}, {"e8", "d8"}, {"d1", "e1"}, {"d8", "e8"}, {"a2", "a3"}, {"a7", "a6"},
                           {"e1", "d1"}, {"e8", "d8"}, {"d1", "e1"}, {"d8", "e8"}};
  for (const auto& [from, to] : line) play(b, from, to);
  EXPECT_EQ(is_draw_by_repetition(b), 0);
  const char* again[][2] = {{"e1", "d1"}, {"e8", "d8"}, {"d1", "e1"}, {"d8", "e8"}};
  for (const auto& [from, to] : again) play(b, from, to);
  EXPECT_EQ(is_draw_by_repetition(b), 1);
}

// The same placement with the other side to move is another position: an
// interface that tests the claim would call a draw counted so false.
TEST_F(History, TheSideToMoveIsPartOfThePosition) {
  board b = board_from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  // The rook loses a tempo (a1-a2-a3-a1) while the black king steps to and fro.
  const char* line[][2] = {{"a1", "a2"}, {"e8", "d8"}, {"a2", "a3"}, {"d8", "e8"}, {"a3", "a1"}};
  for (const auto& [from, to] : line) play(b, from, to);
  ASSERT_EQ(b.color_at_move, BLACK);
  EXPECT_EQ(is_draw_by_repetition(b), 0) << "the start placement a second time, Black to move";
  const char* more[][2] = {{"e8", "d8"}, {"a1", "b1"}, {"d8", "e8"}, {"b1", "a1"}};
  for (const auto& [from, to] : more) play(b, from, to);
  EXPECT_EQ(is_draw_by_repetition(b), 0) << "third placement: once with White, twice with Black to move";
  for (const auto& [from, to] : more) play(b, from, to);
  EXPECT_EQ(is_draw_by_repetition(b), 1) << "third time with Black to move";
}

// Entries of an earlier game that do not lead to the current position are
// never compared, even when their placements match it.
TEST_F(History, EntriesOfAnEarlierGameAreNotCountedAfterASetUp) {
  board a = board_from_fen(INITIAL_FEN);
  shuffle_knights(a, 18);  // the start placement at plies 0, 4, 8, 12, 16
  board b = board_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 30 10");
  ASSERT_EQ(b.nbr_plies, 18);
  EXPECT_EQ(is_draw_by_repetition(b), 0);
}

// A game set up at a high move number never reads the entries below it, even
// when an earlier game left there a line that leads exactly to the new
// position: once the set-up has reset the history it is a new game.
TEST_F(History, SetUpAtAHighMoveNumberNeverReadsBelowIt) {
  board a = board_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 2");
  shuffle_knights(a, 80);  // the start placement at plies 2, 6, ..., 78, 82
  board b = board_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 75 40");
  ASSERT_EQ(b.nbr_plies, 78);
  ASSERT_LE(b.fifty_count, historik->list[77].position.fifty_count);
  reset_history_for(b);
  EXPECT_EQ(history_first_ply(), 78);
  EXPECT_EQ(is_draw_by_repetition(b), 0);
  shuffle_knights(b, 4);
  EXPECT_EQ(is_draw_by_repetition(b), 0) << "second time in this game";
  shuffle_knights(b, 4);
  EXPECT_EQ(is_draw_by_repetition(b), 1) << "third time in this game";
}

TEST_F(History, ListSizeChangeKeepsEntriesAndAddsOne) {
  board b = board_from_fen(INITIAL_FEN);
  shuffle_knights(b, 3);
  EXPECT_EQ(change_list_size(historik, 400), 400);
  EXPECT_EQ(historik->list.size(), 401u);
  EXPECT_EQ(historik->list[2].position.nbr_plies, 2);
  EXPECT_EQ(historik->list[2].move.from_square, sq("f3"));
}

}  // namespace
