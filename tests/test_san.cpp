// SAN move reading: piece, target, disambiguation, captures, castling and
// promotions are matched against the legal moves of the position, and the
// text is cut at its first annotation character.
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct san_case {
  const char* fen;
  const char* text;
  const char* found;  // coordinate text of the move, nullptr when none fits
  int type;
};

constexpr const char* CASTLE_FEN = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
constexpr const char* CASTLE_BLACK_FEN = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
constexpr const char* EXD5_FEN = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
constexpr const char* PASSANT_FEN = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3";
constexpr const char* PROMOTE_FEN = "3r4/4P2k/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* TWO_KNIGHTS_FEN = "rnbqkbnr/pppppppp/8/8/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1";
constexpr const char* PINNED_FEN = "4k3/8/8/8/8/4r3/4N3/4K3 w - - 0 1";
constexpr const char* AFTER_E4_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* ROOKS_FEN = "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1";
constexpr const char* ROOKS_TAKE_FEN = "4k3/8/8/R7/8/p7/8/R3K3 w - - 0 1";

TEST(San, FindsTheMoveThatFitsTheText) {
  const std::vector<san_case> cases = {
      {INITIAL_FEN, "e4", "e2e4", NORMAL_MOVE},
      {INITIAL_FEN, "e3", "e2e3", NORMAL_MOVE},
      {INITIAL_FEN, "Nf3", "g1f3", NORMAL_MOVE},
      {INITIAL_FEN, "Nxf3", nullptr, 0},  // nothing to take there
      {INITIAL_FEN, "e5", nullptr, 0},    // no white pawn reaches e5
      {INITIAL_FEN, "Ke2", nullptr, 0},   // own pawn on e2
      {INITIAL_FEN, "Xe4", nullptr, 0},   // no such piece letter
      {INITIAL_FEN, "e", nullptr, 0},     // too short
      {INITIAL_FEN, "Ng1xf3+!", nullptr, 0},  // eight characters: too long
      {AFTER_E4_FEN, "e5", "e7e5", NORMAL_MOVE},
      {AFTER_E4_FEN, "Nc6", "b8c6", NORMAL_MOVE},
      {CASTLE_FEN, "O-O", "e1g1", CASTLING_MOVE},
      {CASTLE_FEN, "O-O-O", "e1c1", CASTLING_MOVE},
      {CASTLE_FEN, "0-0", nullptr, 0},  // digit zero is not castling
      {CASTLE_FEN, "O-O-", nullptr, 0},
      {CASTLE_BLACK_FEN, "O-O", "e8g8", CASTLING_MOVE},
      {CASTLE_BLACK_FEN, "O-O-O", "e8c8", CASTLING_MOVE},
      {EXD5_FEN, "exd5", "e4d5", CAPTURE_MOVE},
      {EXD5_FEN, "xd5", "e4d5", CAPTURE_MOVE},
      {EXD5_FEN, "ed5", nullptr, 0},    // a capture needs its "x"
      {EXD5_FEN, "`xd5", nullptr, 0},   // the character before "a" is no file
      {EXD5_FEN, "d5", nullptr, 0},
      {EXD5_FEN, "Qh5", "d1h5", NORMAL_MOVE},
      {EXD5_FEN, "Qxh5", nullptr, 0},   // a quiet move written as a capture
      {PASSANT_FEN, "exd6", "e5d6", PASSANT_MOVE | CAPTURE_MOVE},
      {PASSANT_FEN, "exf6", nullptr, 0},  // the en-passant square is d6
      {PROMOTE_FEN, "e8", "e7e8q", QUEEN_PROMOTION_MOVE | NORMAL_MOVE},
      {PROMOTE_FEN, "e8=Q", "e7e8q", QUEEN_PROMOTION_MOVE | NORMAL_MOVE},
      {PROMOTE_FEN, "e8=R", "e7e8r", ROOK_PROMOTION_MOVE | NORMAL_MOVE},
      {PROMOTE_FEN, "e8=B", "e7e8b", BISHOP_PROMOTION_MOVE | NORMAL_MOVE},
      {PROMOTE_FEN, "e8=N", "e7e8n", KNIGHT_PROMOTION_MOVE | NORMAL_MOVE},
      {PROMOTE_FEN, "e8=K", nullptr, 0},
      {PROMOTE_FEN, "e8=", nullptr, 0},
      {PROMOTE_FEN, "exd8=N+", "e7d8n", KNIGHT_PROMOTION_MOVE | CAPTURE_MOVE},
      {PROMOTE_FEN, "Kd2=Q", nullptr, 0},  // five characters: read as a from-square
      {TWO_KNIGHTS_FEN, "Nbd2", "b1d2", NORMAL_MOVE},
      {TWO_KNIGHTS_FEN, "Nfd2", "f3d2", NORMAL_MOVE},
      {TWO_KNIGHTS_FEN, "N1d2", "b1d2", NORMAL_MOVE},
      {TWO_KNIGHTS_FEN, "Nf3d2", "f3d2", NORMAL_MOVE},
      {TWO_KNIGHTS_FEN, "Nd2", "f3d2", NORMAL_MOVE},  // the generator lists f3 (lower square) first
      {TWO_KNIGHTS_FEN, "Nzd2", nullptr, 0},
      {TWO_KNIGHTS_FEN, "Nbxd2", nullptr, 0},
      {ROOKS_FEN, "R1a3", "a1a3", NORMAL_MOVE},
      {ROOKS_FEN, "R5a3", "a5a3", NORMAL_MOVE},
      {ROOKS_FEN, "Ra5a3", "a5a3", NORMAL_MOVE},
      {ROOKS_TAKE_FEN, "R1xa3", "a1a3", CAPTURE_MOVE},
      {ROOKS_TAKE_FEN, "R5xa3", "a5a3", CAPTURE_MOVE},
      {ROOKS_TAKE_FEN, "Ra1xa3+", "a1a3", CAPTURE_MOVE},  // from-square, seven characters
      {ROOKS_TAKE_FEN, "R1a3", nullptr, 0},    // a capture written without "x"
      {ROOKS_TAKE_FEN, "Ra1a3x", nullptr, 0},  // "x" in no place a capture may have it
      {ROOKS_TAKE_FEN, "R9xa3", nullptr, 0},   // no rank 9
      {ROOKS_TAKE_FEN, "Rxa9", nullptr, 0},
      {PINNED_FEN, "Nc3", nullptr, 0},  // the knight is pinned
      {PINNED_FEN, "Kxe2", nullptr, 0},
      {PINNED_FEN, "Kd2", "e1d2", NORMAL_MOVE},
      {PINNED_FEN, "Kf1", "e1f1", NORMAL_MOVE},
  };
  for (const san_case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.fen);
    const board b = board_from_fen(c.fen);
    char text[16];
    std::snprintf(text, sizeof text, "%s", c.text);
    move m{};
    const int found = san2move(text, b, m);
    ASSERT_EQ(found, c.found != nullptr ? 1 : 0);
    if (c.found == nullptr) continue;
    EXPECT_EQ(coordinates(m), c.found);
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.piece, b.piece_at[static_cast<std::size_t>(m.from_square)]);
  }
}

TEST(San, CutsTheTextAtTheFirstAnnotation) {
  const board b = board_from_fen(INITIAL_FEN);
  for (const char* written : {"e4+", "e4!?", "e4#", "e4?!+"}) {
    SCOPED_TRACE(written);
    char text[16];
    std::snprintf(text, sizeof text, "%s", written);
    move m{};
    ASSERT_EQ(san2move(text, b, m), 1);
    EXPECT_EQ(coordinates(m), "e2e4");
    EXPECT_STREQ(text, "e4");
  }
}

TEST(San, LeavesThePositionAsItWas) {
  const board b = board_from_fen(CASTLE_FEN);
  const board before = b;
  char text[] = "O-O";
  move m{};
  ASSERT_EQ(san2move(text, b, m), 1);
  EXPECT_TRUE(b == before);
}

}  // namespace
