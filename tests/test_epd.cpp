// EPD records: the four position fields of a test-suite line and the list
// of operations after them, with the messages that reject a malformed line
// and the rule that a rejected position leaves the board as it was.
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct op_case {
  const char* name;
  std::string text;
  bool ok;
  // Expected operations, each written "name:operand|operand".
  std::vector<std::string> ops;
  std::string message;  // expected standard output
};

std::string describe(const epd_operations& ops) {
  std::string s;
  for (const epd_operation& op : ops.operations) {
    s += op.op_code + ":";
    for (std::size_t i = 0; i < op.operands.size(); i++) s += (i ? "|" : "") + op.operands[i];
    s += "\n";
  }
  return s;
}

std::string joined(const std::vector<std::string>& ops) {
  std::string s;
  for (const std::string& op : ops) s += op + "\n";
  return s;
}

const std::string long_operand(std::size_t n) { return std::string(n, 'x'); }

TEST(EpdOperations, ParsesOrRejectsEachForm) {
  const std::vector<op_case> cases = {
      {"move and quoted id", " bm e5; id \"test 1\";", true, {"bm:e5", "id:test 1"}, ""},
      {"no operands", " bm;", true, {"bm:"}, ""},
      {"several operands", " bm e4 d4 Nf3; D5 4865609;", true, {"bm:e4|d4|Nf3", "D5:4865609"}, ""},
      {"leading semicolon skipped", " ; am Qxh7;", true, {"am:Qxh7"}, ""},
      {"line end", " bm e4;\n", true, {"bm:e4"}, ""},
      {"line end with return", " bm e4; id x;\r\n", true, {"bm:e4", "id:x"}, ""},
      {"empty quoted operand", " c0 \"\";", true, {"c0:"}, ""},
      {"15-letter name", " abcdefghijklmno x;", true, {"abcdefghijklmno:x"}, ""},
      {"longest operand", " id " + long_operand(255) + ";", true, {"id:" + long_operand(255)}, ""},
      {"no final semicolon", " bm e5", false, {}, "EPD operation not ended with semicolon.\n"},
      {"nothing after the fields", "", false, {}, "No operations for EPD entry.\n"},
      {"only blanks", "   ", false, {}, "No operations for EPD entry.\n"},
      {"16-letter name", " abcdefghijklmnop e4;", false, {}, "EPD op_code to large.\n"},
      {"name with a digit first", " 1bm e4;", false, {}, "Malformed EPD entry (op_pos = 1, row = 1bm e4;).\n"},
      {"two blanks between operands", " bm e4  d4;", false, {}, "Malformed EPD entry.\n"},
      {"blank before semicolon", " bm e4 ;", false, {}, "Malformed EPD entry.\n"},
      {"empty operation", " bm e4;; id x;", false, {}, "Malformed EPD entry.\n"},
      {"empty operation after blanks", " bm e4; ; id x;", false, {}, "Malformed EPD entry.\n"},
      {"text after a line end", " bm e4;\n id x;", false, {}, "Malformed EPD entry.\n"},
      {"unterminated quote", " id \"abc;", false, {}, "Malformed EPD entry.\n"},
      {"semicolon inside quotes", " id \"a;b\";", false, {}, "Malformed EPD entry.\n"},
      {"text after a closing quote", " id \"a\"b;", false, {}, "Malformed EPD entry.\n"},
      {"operand too long", " id " + long_operand(256) + ";", false, {}, "EPD format error: Operand too long.\n"},
  };
  for (const op_case& c : cases) {
    SCOPED_TRACE(c.name);
    epd_operations ops;
    testing::internal::CaptureStdout();
    const bool ok = get_epd_operations(c.text.c_str(), ops);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(describe(ops), joined(c.ops));  // a rejected line leaves no operations
  }
}

constexpr const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";

TEST(EpdBoard, SetsPositionLikeFenWithFreshCounters) {
  board fen = board_from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  fen.nbr_plies = 0;  // EPD has no move number
  board b = board_from_fen(INITIAL_FEN);
  epd_operations ops;
  ASSERT_TRUE(set_epd_board(b, (std::string(AFTER_E4) + " bm e5; id \"test 1\";").c_str(), ops));
  EXPECT_EQ(b.color_at_move, BLACK);
  EXPECT_EQ(b.passant, 44);
  EXPECT_EQ(b.fifty_count, 100);
  EXPECT_EQ(b.nbr_plies, 0);
  EXPECT_TRUE(b == fen);  // every derived field: keys, rotations, material, piece_at
  EXPECT_EQ(describe(ops), "bm:e5\nid:test 1\n");
}

TEST(EpdBoard, LineEndsDoNotMatter) {
  const std::string base = std::string(AFTER_E4) + " bm e5;";
  board reference = board_from_fen(INITIAL_FEN);
  epd_operations expected;
  ASSERT_TRUE(set_epd_board(reference, base.c_str(), expected));
  for (const char* end : {"\n", "\r\n"}) {
    board b = board_from_fen(INITIAL_FEN);
    epd_operations ops;
    ASSERT_TRUE(set_epd_board(b, (base + end).c_str(), ops)) << "ending " << (end[0] == '\r' ? "CRLF" : "LF");
    EXPECT_TRUE(b == reference);
    EXPECT_EQ(describe(ops), describe(expected));
  }
  // The en-passant field may be the last thing before a line end.
  board b = board_from_fen(INITIAL_FEN);
  epd_operations ops;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(set_epd_board(b, (std::string(AFTER_E4) + "\r\n").c_str(), ops));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No operations for EPD entry.\n");
  EXPECT_EQ(b.passant, 44);
}

TEST(EpdBoard, BadPositionFieldsAreRefusedSilentlyAndChangeNothing) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no kings", "8/8/8/8/8/8/8/8 w - - bm e4;"},
      {"two white kings", "4k3/8/8/8/8/8/8/3KK3 w - - bm Kc2;"},
      {"nine pawns", "4k3/8/8/8/8/8/PPPPPPPP/P3K3 w - - bm Kd2;"},
      {"placement too short", "8/8/8/8 w - - bm e4;"},
      {"placement number too big", "4k3/88/8/8/8/8/8/4K3 w - - bm e4;"},
      {"en passant off the board", "4k3/8/8/8/8/8/8/4K3 w - a0 bm Kd2;"},
      {"en passant of one character", "4k3/8/8/8/8/8/8/4K3 w - e bm Kd2;"},
      {"three fields", "4k3/8/8/8/8/8/8/4K3 w -"},
      {"field ends the line", "4k3/8/8/8/8/8/8/4K3 w "},
      {"field too long", "4k3/8/8/8/8/8/8/4K3 w " + std::string(95, 'x') + " - bm Kd2;"},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    board b = board_from_fen(INITIAL_FEN);
    const board before = b;
    epd_operations ops;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(set_epd_board(b, line.c_str(), ops));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(b == before);
    EXPECT_TRUE(ops.operations.empty());
  }
}

TEST(EpdBoard, OddButAcceptedPositionFields) {
  // Placement without separators, letters beyond h in the en-passant field
  // running on into the next row, and any side other than "w" meaning Black.
  board b = board_from_fen(INITIAL_FEN);
  epd_operations ops;
  ASSERT_TRUE(set_epd_board(b, "rnbqkbnrpppppppp/8/8/8/8/PPPPPPPPRNBQKBNR x Kq i2 id a;", ops));
  EXPECT_EQ(b.color_at_move, BLACK);
  EXPECT_EQ(b.passant, 56);
  EXPECT_EQ(b.castling[WHITE], SHORT_CASTLING_OK);
  EXPECT_EQ(b.castling[BLACK], LONG_CASTLING_OK);
  EXPECT_EQ(b.material_pieces[WHITE], 13100);
  EXPECT_EQ(b.nbr_pieces[BLACK], 7);
  EXPECT_EQ(b.pieces, board_from_fen(INITIAL_FEN).pieces);
}

// As in FEN, a castling right whose king or rook has left its square can
// never be used: it is dropped and the position read without it.
TEST(EpdBoard, ImpossibleCastlingRightsAreDropped) {
  const struct {
    const char* line;
    const char* meant;  // the same position as FEN
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w K - bm Kd2;", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"r3k2r/8/8/8/8/8/5K2/R6R w Qkq - bm Kg2;", "r3k2r/8/8/8/8/8/5K2/R6R w kq - 0 1"},
      {"1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - bm e4;",
       "1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qk - 0 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    board b = board_from_fen(INITIAL_FEN);
    epd_operations ops;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(set_epd_board(b, c.line, ops));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(b == board_from_fen(c.meant));
    ASSERT_EQ(ops.operations.size(), 1u);
  }
}

// EPD lines read Chess960 rights like FEN: Shredder-FEN and X-FEN.
TEST(EpdBoard, ChessNineSixtyRightsReadAsInFen) {
  const struct {
    const char* line;
    const char* meant;
  } cases[] = {
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - bm Rh7;", "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"},
      {"1r3kr1/8/8/8/8/8/8/RR3KR1 b KBk - bm Rg2;", "1r3kr1/8/8/8/8/8/8/RR3KR1 b GBg - 0 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    board b = board_from_fen(INITIAL_FEN);
    epd_operations ops;
    ASSERT_TRUE(set_epd_board(b, c.line, ops));
    const board meant = board_from_fen(c.meant);
    EXPECT_EQ(b.pieces, meant.pieces);
    EXPECT_EQ(b.castling, meant.castling);
    EXPECT_TRUE(b.castling_rooks == meant.castling_rooks);
    EXPECT_EQ(b.chess960, 1);
  }
}

// A test-suite line has no length limit of its own; only each field,
// name and operand has.
TEST(EpdBoard, LongLinesParseWhole) {
  std::string line = std::string(AFTER_E4) + " bm e5;";
  std::string expected = "bm:e5\n";
  for (int i = 0; i < 300; i++) {
    const std::string name(1, static_cast<char>('a' + i % 26));
    const std::string operand(200, static_cast<char>('a' + i % 26));
    line.append(" ").append(name).append(" \"").append(operand).append("\";");
    expected.append(name).append(":").append(operand).append("\n");
  }
  board b = board_from_fen(INITIAL_FEN);
  epd_operations ops;
  ASSERT_TRUE(set_epd_board(b, line.c_str(), ops));
  EXPECT_EQ(describe(ops), expected);
}

TEST(EpdBoard, GoodPositionWithBadOperationsKeepsThePosition) {
  board b = board_from_fen(INITIAL_FEN);
  epd_operations ops;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(set_epd_board(b, "4k3/8/8/8/8/8/8/4K2R w K - bm O-O", ops));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "EPD operation not ended with semicolon.\n");
  EXPECT_EQ(b.piece_at[sq("h1")], ROOK);
  EXPECT_EQ(b.castling[WHITE], SHORT_CASTLING_OK);
  EXPECT_TRUE(ops.operations.empty());
}

}  // namespace
