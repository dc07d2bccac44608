// Tests of position set-up from FEN: the fields each accepted string sets,
// every kind of rejection leaving the record exactly as it was, the two
// messages, the position keys and the registration for repetitions.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bitboards.h"
#include "hash.h"
#include "parse.h"
#include "test_support.h"

namespace {

constexpr const char* E3_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 12 30";

class Fen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_engine_once(); }
  void TearDown() override { mode = 0; }

  // Sets b from fen and returns what was printed.
  static std::string set_and_capture(board& b, const char* fen) {
    ::testing::internal::CaptureStdout();
    set_fen_board(b, fen);
    return ::testing::internal::GetCapturedStdout();
  }
};

transp_fields slot_of(const board& b) { return unpack_transp(transp_table[get_hashkey(b.zobrist_key, TRANSP_TABLE_SIZE)]); }

// ---------------------------------------------------------------- accepted strings

TEST_F(Fen, InitialPosition) {
  board b = board_from_fen(INITIAL_FEN);
  EXPECT_EQ(b.color_at_move, WHITE);
  EXPECT_EQ(b.castling[WHITE], LONG_CASTLING_OK | SHORT_CASTLING_OK);
  EXPECT_EQ(b.castling[BLACK], LONG_CASTLING_OK | SHORT_CASTLING_OK);
  EXPECT_EQ(b.passant, 0);
  EXPECT_EQ(b.fifty_count, 100);
  EXPECT_EQ(b.nbr_plies, 0);
  for (int c : {WHITE, BLACK}) {
    EXPECT_EQ(b.material_pieces[c], 13100);
    EXPECT_EQ(b.material_pawns[c], 800);
    EXPECT_EQ(b.nbr_pieces[c], 7);
    EXPECT_EQ(b.capture_bonus[c], 0);
  }
  EXPECT_EQ(b.pieces[WHITE][KING], square[sq("e1")]);
  EXPECT_EQ(b.pieces[BLACK][QUEEN], square[sq("d8")]);
  EXPECT_EQ(b.pieces[WHITE][PAWN], u64{0xff} << 48);
  EXPECT_EQ(b.all_pieces[BLACK], u64{0xffff});
  EXPECT_EQ(b.piece_at[sq("g8")], KNIGHT);
  EXPECT_EQ(b.piece_at[sq("c1")], BISHOP);
  EXPECT_EQ(b.piece_at[sq("e4")], EMPTY);
  EXPECT_EQ(b.zobrist_key, get_zobrist_key_for_board(b));
  EXPECT_EQ(b.zobrist_pawn_key, get_zobrist_pawn_key_for_board(b));
}

TEST_F(Fen, RotatedBoardsFollowTheMaps) {
  board b = board_from_fen("r3k2r/1p3p2/8/3Pp3/8/2N5/PPP2PPP/R3K2R w KQkq e6 0 1");
  for (int c : {WHITE, BLACK}) {
    u64 r90 = 0, ne = 0, nw = 0;
    for (int s = 0; s < 64; s++) {
      if (!(b.all_pieces[c] & square[s])) continue;
      r90 |= square[rotate0to90[s]];
      ne |= square[rotate0toNE[s]];
      nw |= square[rotate0toNW[s]];
    }
    EXPECT_EQ(b.rot90_pieces[c], r90);
    EXPECT_EQ(b.rotNE_pieces[c], ne);
    EXPECT_EQ(b.rotNW_pieces[c], nw);
  }
  EXPECT_EQ(b.passant, sq("e6"));
}

TEST_F(Fen, FieldsOfAcceptedStrings) {
  struct accept_case {
    const char* fen;
    int colour, passant, fifty, plies, white_castling, black_castling;
  };
  const accept_case cases[] = {
      {E3_FEN, BLACK, 44, 88, 59, 3, 3},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", BLACK, 0, 100, 1, 3, 3},
      {"r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", WHITE, 0, 100, 0, SHORT_CASTLING_OK, LONG_CASTLING_OK},
      // Castling letters count wherever they stand; other characters are ignored.
      {"r3k2r/8/8/8/8/8/8/R3K2R w -k?Q - 5 2", WHITE, 0, 95, 2, LONG_CASTLING_OK, SHORT_CASTLING_OK},
      // A letter beyond h runs on into the next row.
      {"4k3/8/8/8/8/8/8/4K3 w - i2 0 1", WHITE, 56, 100, 0, 0, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - e3xyz 99 1", WHITE, 44, 1, 0, 0, 0},
      // Ten queens are still allowed.
      {"QQQQkQQQ/QQQ5/8/8/8/8/8/4K3 w - - 0 1", WHITE, 0, 100, 0, 0, 0},
      // Anything after the sixth field is ignored.
      {"4k3/8/8/8/8/8/8/4K3 b - - 0 7 and more", BLACK, 0, 100, 13, 0, 0},
      // A clock of 100 or more: the countdown is spent, the draw claimable at once.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 1", WHITE, 0, 0, 0, 3, 3},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 250 80", BLACK, 0, 0, 159, 0, 0},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99999999999 1", WHITE, 0, 0, 0, 0, 0},
      // Move number 0 is read as 1.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", WHITE, 0, 100, 0, 0, 0},
      {"4k3/8/8/8/8/8/8/4K3 b - - 3 0", BLACK, 0, 97, 1, 0, 0},
  };
  for (const accept_case& c : cases) {
    board b = board_from_fen(c.fen);
    EXPECT_EQ(b.color_at_move, c.colour) << c.fen;
    EXPECT_EQ(b.passant, c.passant) << c.fen;
    EXPECT_EQ(b.fifty_count, c.fifty) << c.fen;
    EXPECT_EQ(b.nbr_plies, c.plies) << c.fen;
    EXPECT_EQ(b.castling[WHITE], c.white_castling) << c.fen;
    EXPECT_EQ(b.castling[BLACK], c.black_castling) << c.fen;
  }
}

// A right whose king or rook has left its square can never be used: it is
// dropped, and the position is the one without it, key and all.
TEST_F(Fen, ImpossibleCastlingRightsAreDropped) {
  const struct {
    const char* written;
    const char* meant;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPKPPP/RNBQ1BNR w KQkq - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPKPPP/RNBQ1BNR w kq - 0 1"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQ - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Q - 0 1"},
      {"1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w q - 0 1", "1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 b KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"r3k2r/8/8/8/8/8/3K4/R6R w KQkq - 0 1", "r3k2r/8/8/8/8/8/3K4/R6R w kq - 0 1"},
      {"r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/1R2K1R1 w GBkq - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w CFkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqba - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
  };
  for (const auto& c : cases) {
    board b = board_from_fen(INITIAL_FEN);
    EXPECT_EQ(set_and_capture(b, c.written), "") << c.written;
    EXPECT_TRUE(b == board_from_fen(c.meant)) << c.written;
    EXPECT_EQ(b.zobrist_key, get_zobrist_key_for_board(b)) << c.written;
  }
}

// Castling rights by rook file: X-FEN (KQkq for the outermost rook of a
// wing, a file letter for an inner one) and Shredder-FEN (the rooks' files)
// read into the same rights, and written back as X-FEN, which reads back
// into the same position. Orthodox rights are written KQkq.
TEST_F(Fen, ChessNineSixtyRightsReadAndWrittenBack) {
  const struct {
    const char* read;
    const char* written;
    int chess960;
    std::array<std::array<const char*, 2>, 2> rooks;  // [colour][short, long]; "" for none
  } cases[] = {
      {INITIAL_FEN, INITIAL_FEN, 0, {{{"h1", "a1"}, {"h8", "a8"}}}},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", INITIAL_FEN, 1, {{{"h1", "a1"}, {"h8", "a8"}}}},
      {"nrqkbbnr/pppppppp/8/8/8/8/PPPPPPPP/NRQKBBNR w HBhb - 0 1",
       "nrqkbbnr/pppppppp/8/8/8/8/PPPPPPPP/NRQKBBNR w KQkq - 0 1", 1, {{{"h1", "b1"}, {"h8", "b8"}}}},
      {"nrqkbbnr/pppppppp/8/8/8/8/PPPPPPPP/NRQKBBNR w KQkq - 0 1",
       "nrqkbbnr/pppppppp/8/8/8/8/PPPPPPPP/NRQKBBNR w KQkq - 0 1", 1, {{{"h1", "b1"}, {"h8", "b8"}}}},
      // The a1 rook is the outermost on the queen's side: b1's right needs its letter.
      {"1r3kr1/8/8/8/8/8/8/RR3KR1 w GBg - 0 1", "1r3kr1/8/8/8/8/8/8/RR3KR1 w KBk - 0 1", 1,
       {{{"g1", "b1"}, {"g8", ""}}}},
      {"1r3kr1/8/8/8/8/8/8/RR3KR1 w KBk - 0 1", "1r3kr1/8/8/8/8/8/8/RR3KR1 w KBk - 0 1", 1,
       {{{"g1", "b1"}, {"g8", ""}}}},
      // Two rooks on one wing: the first right named for it counts.
      {"r1r1k3/8/8/8/8/8/8/4K1RR b Hca - 3 9", "r1r1k3/8/8/8/8/8/8/4K1RR b Kc - 3 9", 1,
       {{{"h1", ""}, {"", "c8"}}}},
      // Different back ranks (double Chess960), en passant and the counters kept.
      {"1rk3r1/pp3ppp/8/2pPp3/8/8/PPP2PPP/1RK3R1 w GBgb e6 0 5",
       "1rk3r1/pp3ppp/8/2pPp3/8/8/PPP2PPP/1RK3R1 w KQkq e6 0 5", 1, {{{"g1", "b1"}, {"g8", "b8"}}}},
      {"rkr5/8/8/8/8/8/8/5RKR w HFca - 0 1", "rkr5/8/8/8/8/8/8/5RKR w KQkq - 0 1", 1,
       {{{"h1", "f1"}, {"c8", "a8"}}}},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, {{{"", ""}, {"", ""}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    const board b = board_from_fen(c.read);
    EXPECT_EQ(fen_of_board(b), c.written);
    EXPECT_EQ(b.chess960, c.chess960);
    for (int colour = WHITE; colour <= BLACK; colour++)
      for (int wing : {SHORT_WING, LONG_WING}) {
        const std::string rook = c.rooks[colour][wing];
        EXPECT_EQ(b.castling_rooks.square[colour][wing], rook.empty() ? NO_CASTLING_ROOK : sq(rook.c_str()))
            << colour << " " << wing;
        EXPECT_EQ((b.castling[colour] & castling_right_of_wing(wing)) != 0, !rook.empty()) << colour << " " << wing;
      }
    // The flag of rights named by file (HAha) is the game's, not the
    // position's: KQkq written for them reads back as orthodox.
    board back = board_from_fen(fen_of_board(b).c_str());
    back.chess960 = b.chess960;
    EXPECT_TRUE(back == b);
  }
}

TEST_F(Fen, PlacementIsCountedOnlyThroughTheSquares) {
  board usual = board_from_fen(INITIAL_FEN);
  const char* same_as_usual[] = {
      "rnbqkbnrpppppppp/8/8/8/8/PPPPPPPPRNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/extra w KQkq - 0 1",
      "rnbqkbnr//pppppppp/4/4/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
  };
  for (const char* fen : same_as_usual) {
    board b = board_from_fen(fen);
    EXPECT_TRUE(b == usual) << fen;
  }
}

TEST_F(Fen, LongestAcceptedString) {
  std::string fen = INITIAL_FEN;
  fen.push_back(' ');
  fen.append(95 - fen.size(), 'x');
  ASSERT_EQ(fen.size(), 95u);
  board b = board_from_fen(fen.c_str());
  EXPECT_TRUE(b == board_from_fen(INITIAL_FEN));
}

// ---------------------------------------------------------------- rejected strings

TEST_F(Fen, RejectionsLeaveTheRecordUnchanged) {
  std::string too_long = std::string(INITIAL_FEN) + " ";
  too_long.append(96 - too_long.size(), 'x');
  const std::string rejected[] = {
      too_long,
      "8/8/8/8/8/8/8/8 w - - 0 1",                                        // no kings
      "rnbqkbnr/pppppppp/88/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",          // 88 read as one number
      "8/8/8/8 w - - 0 1",                                                // too few squares
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",         // run above 8
      "rnbqkbnr/pppppppp/0/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // run of 0
      "rnbqkbnr/pppppppp/8/8/3x4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // unknown letter
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1",        // negative clock
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",         // no clock
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 z",         // no move number
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 -1",        // negative move number
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 99999999999",  // ply count overflow
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",           // five fields
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 ",          // nothing after the fifth
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq  0 1",          // empty en-passant field
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq a9 0 1",        // square wraps above 63
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z1 0 1",        // square above 63
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e 0 1",         // no rank digit
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq \xA1 0 1",      // one byte names no square
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w - - 0 1",            // two white kings
      "rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w - - 0 1",           // nine pawns
      "QQQQkQQQ/QQQQ4/8/8/8/8/8/4K3 w - - 0 1",                           // eleven queens
      "k7/8/8/NNNNNNNN/8/N7/PPPPPPPP/4K3 w - - 0 1",                      // eighteen white men
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",                    // two fields
      "",
  };
  for (const std::string& fen : rejected) {
    board b = board_from_fen(E3_FEN);
    b.capture_bonus[WHITE] = 7;  // a field set-up would clear
    const board before = b;
    std::string out = set_and_capture(b, fen.c_str());
    EXPECT_TRUE(b == before) << fen;
    // The reader only answers; each protocol says it in its own words.
    EXPECT_EQ(out, "") << fen;
  }
}

TEST_F(Fen, ReaderPrintsNothingInAnyMode) {
  for (int m : {CONSOLE_MODE, XBOARD_MODE, UCI_MODE}) {
    board b = board_from_fen(INITIAL_FEN);
    mode = m;
    EXPECT_EQ(set_and_capture(b, "8/8/8/8/8/8/8/8 w - - 0 1"), "") << m;
    EXPECT_EQ(set_and_capture(b, E3_FEN), "") << m;
  }
}

// ---------------------------------------------------------------- keys

TEST_F(Fen, KeysFollowTheirParts) {
  board white_to_move = board_from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
  board black_to_move = board_from_fen("4k3/8/8/3pP3/8/8/8/4K3 b - - 0 1");
  board with_passant = board_from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  board other_pieces = board_from_fen("3qk3/8/8/3pP3/8/8/8/4K1N1 w - - 0 1");
  // The side to move is not part of the set-up key.
  EXPECT_EQ(white_to_move.zobrist_key, black_to_move.zobrist_key);
  EXPECT_NE(white_to_move.zobrist_key, with_passant.zobrist_key);
  EXPECT_EQ(white_to_move.zobrist_pawn_key, with_passant.zobrist_pawn_key);
  EXPECT_EQ(white_to_move.zobrist_pawn_key, other_pieces.zobrist_pawn_key);
  EXPECT_NE(white_to_move.zobrist_key, other_pieces.zobrist_key);
  u64 pawns = zobrist[PAWN][BLACK][sq("d5")] ^ zobrist[PAWN][WHITE][sq("e5")];
  EXPECT_EQ(white_to_move.zobrist_pawn_key, pawns);
  EXPECT_EQ(with_passant.zobrist_key,
            pawns ^ zobrist[KING][BLACK][sq("e8")] ^ zobrist[KING][WHITE][sq("e1")] ^ zobrist_castling[0] ^
                zobrist_castling[5] ^ zobrist_passant[sq("d6")]);
  board castles = board_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1");
  board no_castles = board_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
  EXPECT_EQ(castles.zobrist_key ^ no_castles.zobrist_key,
            zobrist_castling[0] ^ zobrist_castling[2] ^ zobrist_castling[5] ^ zobrist_castling[6]);
}

// ---------------------------------------------------------------- repetition registration

TEST_F(Fen, SetUpRegistersThePositionAfresh) {
  board b = board_from_fen(INITIAL_FEN);
  EXPECT_EQ(slot_of(b).key, b.zobrist_key);
  EXPECT_EQ(open_count_of(slot_of(b)), 1);
  new_position_on_board(b);
  EXPECT_EQ(open_count_of(slot_of(b)), 2);
  // Even a rejected string clears the counts and registers the unchanged position.
  set_and_capture(b, "8/8/8/8 w - - 0 1");
  EXPECT_EQ(open_count_of(slot_of(b)), 1);
  board other = b;
  set_fen_board(other, E3_FEN);
  EXPECT_EQ(open_count_of(slot_of(b)), 0);
  EXPECT_EQ(open_count_of(slot_of(other)), 1);
}

}  // namespace
