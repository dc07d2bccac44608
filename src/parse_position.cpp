// Positions set up from FEN and from an EPD line by one reader of the fields
// they share (placement, side, castling, en passant), each format with its
// own splitting and counters; and the reader of the EPD operations.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitboards.h"
#include "defs.h"
#include "fen.h"
#include "hash.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "parse_internal.h"

// ---------------------------------------------------------------- the fields FEN and EPD share

namespace {

// Placement, side, castling and en passant as the line split them; each
// format splits its own way and reads its own counters after them.
struct position_fields {
  std::string placement, side, castling, passant;
};

bool piece_letter(char ch, int& colour, int& kind) {
  static constexpr const char* letters = "PNBRQKpnbrqk";
  if (ch == '\0') return false;
  const char* at = std::strchr(letters, ch);
  if (at == nullptr) return false;
  int index = static_cast<int>(at - letters);
  colour = index < 6 ? WHITE : BLACK;
  kind = index % 6;
  return true;
}

// Ranks are counted only through the 64 squares; '/' is skipped unchecked
// and anything after the 64th square is ignored.
bool read_placement(board& b, const std::string& field) {
  int counter = 0;
  for (const char* p = field.c_str(); counter <= 63; p++) {
    if (*p == '\0') return false;
    int colour = 0;
    int kind = 0;
    if (piece_letter(*p, colour, kind)) {
      b.pieces[colour][kind] |= square[counter];
      counter++;
    } else if (*p != '/') {
      char* end = nullptr;
      long run = std::strtol(p, &end, 10);
      if (end == p || run < 1 || run > 8) return false;
      counter += static_cast<int>(run);
    }
  }
  return true;
}

// A side has sixteen men at the most, however many of them are promoted:
// the move lists hold one entry per man.
constexpr int MAX_MEN_PER_SIDE = 16;

bool piece_counts_ok(const board& b) {
  constexpr std::array<int, 6> most = {8, 10, 10, 10, 10, 1};
  for (int c = WHITE; c <= BLACK; c++) {
    if (bitcount(b.pieces[c][KING]) != 1) return false;
    int men = 1;
    for (int k = PAWN; k < KING; k++) {
      if (bitcount(b.pieces[c][k]) > most[k]) return false;
      men += bitcount(b.pieces[c][k]);
    }
    if (men > MAX_MEN_PER_SIDE) return false;
  }
  return true;
}

// ---------------------------------------------------------------- castling rights

// The rook of each right as the castling field named it, read before the
// right is checked against the pieces; letter is the field's own, for the log.
struct castling_wanted {
  std::array<std::array<char, 2>, 2> letter{};  // '\0': no right
  std::array<std::array<int, 2>, 2> rook{};
};

int king_file_on_back_rank(const board& b, int colour) {
  const u64 king = b.pieces[colour][KING];
  if (king == 0 || row_of(std::countr_zero(king)) != row_of(back_rank_square(colour, 0))) return -1;
  return col_of(std::countr_zero(king));
}

// KQkq (X-FEN) name the outermost rook on that wing of the king; orthodox
// chess has it in the corner, which is also where a right is looked for when
// no king or rook stands where one could castle (the right is then dropped).
int outermost_rook(const board& b, int colour, int wing) {
  const int king_file = king_file_on_back_rank(b, colour);
  const int corner = back_rank_square(colour, wing == SHORT_WING ? 7 : 0);
  if (king_file < 0) return corner;
  const int step = wing == SHORT_WING ? -1 : 1;
  for (int sq = corner; col_of(sq) != king_file; sq += step)
    if (b.pieces[colour][ROOK] & square[sq]) return sq;
  return corner;
}

// A file letter (Shredder-FEN, or X-FEN for an inner rook) names the rook's
// file; the king's side of it gives the wing.
void want_rook_on_file(const board& b, int colour, int file, char letter, castling_wanted& w) {
  const int king_file = king_file_on_back_rank(b, colour);
  const int wing = file > (king_file < 0 ? 4 : king_file) ? SHORT_WING : LONG_WING;
  if (w.letter[colour][wing] != '\0') return;  // the first right named for a wing counts
  w.letter[colour][wing] = letter;
  w.rook[colour][wing] = back_rank_square(colour, file);
}

void want_outermost_rook(const board& b, int colour, int wing, char letter, castling_wanted& w) {
  if (w.letter[colour][wing] != '\0') return;
  w.letter[colour][wing] = letter;
  w.rook[colour][wing] = outermost_rook(b, colour, wing);
}

// Other characters ('-', anything unknown) give no right, as they always did.
castling_wanted read_castling(const board& b, const std::string& field) {
  castling_wanted w;
  for (char ch : field) {
    if (ch == 'K') want_outermost_rook(b, WHITE, SHORT_WING, ch, w);
    if (ch == 'Q') want_outermost_rook(b, WHITE, LONG_WING, ch, w);
    if (ch == 'k') want_outermost_rook(b, BLACK, SHORT_WING, ch, w);
    if (ch == 'q') want_outermost_rook(b, BLACK, LONG_WING, ch, w);
    if (ch >= 'A' && ch <= 'H') want_rook_on_file(b, WHITE, ch - 'A', ch, w);
    if (ch >= 'a' && ch <= 'h') want_rook_on_file(b, BLACK, ch - 'a', ch, w);
  }
  return w;
}

// A castling right needs the king on its back rank and that rook on its
// square, on the right's side of the king. Interfaces write rights that the
// pieces no longer allow; such a right could never be used, so it is
// dropped (and the log says so) rather than the whole position refused.
void set_castling_rights(board& b, const castling_wanted& w, const char* format) {
  b.castling = {0, 0};
  for (auto& wings : b.castling_rooks.square) wings = {NO_CASTLING_ROOK, NO_CASTLING_ROOK};
  bool named_by_file = false;
  for (int c = WHITE; c <= BLACK; c++) {
    for (int wing : {SHORT_WING, LONG_WING}) {
      const char letter = w.letter[c][wing];
      if (letter == '\0') continue;
      const int king_file = king_file_on_back_rank(b, c);
      const int rook_sq = w.rook[c][wing];
      const bool on_its_wing = wing == SHORT_WING ? col_of(rook_sq) > king_file : col_of(rook_sq) < king_file;
      const bool rook_there = (b.pieces[c][ROOK] & square[rook_sq]) != 0 && (king_file < 0 || on_its_wing);
      if (king_file >= 0 && rook_there) {
        b.castling[c] = static_cast<std::int8_t>(b.castling[c] | castling_right_of_wing(wing));
        b.castling_rooks.square[c][wing] = static_cast<std::int8_t>(rook_sq);
        named_by_file |= std::strchr("KQkq", letter) == nullptr;
        continue;
      }
      char text[100];
      std::snprintf(text, sizeof text, "%s castling right %c dropped: no %s on its home square", format, letter,
                    king_file >= 0 ? "rook" : "king");
      infolog(text);
    }
  }
  // Rights named by file come from a Chess960 interface even where they
  // happen to be orthodox ones (HAha).
  b.chess960 = static_cast<std::int8_t>(named_by_file || !castling_is_orthodox(b));
}

// "-" is no square; a field too short to name a square is refused. The
// square is computed in 8-bit arithmetic, so a letter beyond 'h' runs on
// into the next rows; neither rank nor pawn is checked.
bool read_passant(board& b, const std::string& field) {
  if (!field.empty() && field[0] == '-') {
    b.passant = 0;
    return true;
  }
  if (field.size() < 2) return false;
  const auto s = static_cast<std::uint8_t>((field[0] - 'a') + 8 * ('8' - field[1]));
  if (s > 63) return false;
  b.passant = static_cast<std::int8_t>(s);
  return true;
}

// Reads the shared fields into a board whose pieces are empty; the counters
// are left to the format.
bool read_position_fields(board& b, const position_fields& f) {
  if (!read_placement(b, f.placement) || !piece_counts_ok(b)) return false;
  if (!read_passant(b, f.passant)) return false;
  b.color_at_move = static_cast<std::int8_t>(f.side == "w" ? WHITE : BLACK);
  b.capture_bonus = {0, 0};
  return true;
}

// Once the fields and counters are read: the rights the pieces allow, and
// everything the piece boards decide.
void complete_position(board& b, const position_fields& f, const char* format) {
  set_castling_rights(b, read_castling(b, f.castling), format);
  derive_position_fields(b);
  check_board(b, "set-up");
}

// ---------------------------------------------------------------- FEN

constexpr std::size_t FEN_MAX_LENGTH = 95;
constexpr std::size_t FEN_FIELD_MAX = 94;

// A FEN text split into its six fields.
struct fen_fields {
  position_fields position;
  std::string half_move_clock, move_number;
};

// Each of the first five fields must be followed by a space and at least
// one more character; two spaces in a row give an empty field.
bool split_fen_fields(const char* fen, fen_fields& f) {
  std::array<std::string*, 6> field = {&f.position.placement, &f.position.side, &f.position.castling,
                                       &f.position.passant,   &f.half_move_clock, &f.move_number};
  const char* p = fen;
  for (std::size_t i = 0; i < field.size(); i++) {
    const char* end = std::strchr(p, ' ');
    if (end == nullptr) {
      if (i < 5) return false;
      end = p + std::strlen(p);
    }
    if (static_cast<std::size_t>(end - p) > FEN_FIELD_MAX) return false;
    field[i]->assign(p, end);
    if (i < 5) {
      if (end[1] == '\0') return false;
      p = end + 1;
    }
  }
  return true;
}

bool read_fen_number(const std::string& field, long& number) {
  char* end = nullptr;
  number = std::strtol(field.c_str(), &end, 10);
  return end != field.c_str();
}

// Move numbers beyond this would overflow the ply counter.
constexpr long FEN_MAX_MOVE_NUMBER = 1000000000L;

// A clock of 100 or more is a game nobody claimed drawn yet: the countdown
// is spent, and either side may claim at once. Move number 0, which some
// interfaces write, is taken as 1.
bool read_fen_clocks(board& b, const fen_fields& f) {
  long clock = 0;
  if (!read_fen_number(f.half_move_clock, clock) || clock < 0) return false;
  b.fifty_count = static_cast<std::int8_t>(clock >= 100 ? 0 : 100 - clock);
  long move_number = 0;
  if (!read_fen_number(f.move_number, move_number) || move_number < 0 || move_number > FEN_MAX_MOVE_NUMBER)
    return false;
  if (move_number == 0) move_number = 1;
  b.nbr_plies = static_cast<std::int32_t>(2 * move_number - (b.color_at_move == WHITE ? 2 : 1));
  return true;
}

bool read_fen(board& b, const char* fen) {
  if (std::strlen(fen) > FEN_MAX_LENGTH) return false;
  fen_fields f;
  if (!split_fen_fields(fen, f)) return false;
  if (!read_position_fields(b, f.position) || !read_fen_clocks(b, f)) return false;
  complete_position(b, f.position, "FEN");
  return true;
}

}  // namespace

bool set_fen_board(board& b, const char* fen) {
  // Built aside, so that a refused FEN leaves the position untouched.
  board fresh{};
  const bool read = read_fen(fresh, fen);
  if (read) b = fresh;
  // Whatever happened, no earlier game position stays open for repetitions.
  non_reversible_move();
  new_position_on_board(b);
  return read;
}

// ---------------------------------------------------------------- FEN written

namespace {

void append_placement(const board& b, std::string& fen) {
  static constexpr const char* letters = "PNBRQK";
  for (int row = 0; row < 8; row++) {
    int empty = 0;
    for (int col = 0; col < 8; col++) {
      const int sq = row * 8 + col;
      const int kind = b.piece_at[sq];
      if (kind < PAWN || kind > KING) {
        empty++;
        continue;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      const bool white_piece = (b.all_pieces[WHITE] & square[sq]) != 0;
      fen += white_piece ? letters[kind] : static_cast<char>(letters[kind] - 'A' + 'a');
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (row < 7) fen += '/';
  }
}

void append_castling(const board& b, std::string& fen) {
  const std::size_t before = fen.size();
  for (int c = WHITE; c <= BLACK; c++) {
    for (int wing : {SHORT_WING, LONG_WING}) {
      if (!(b.castling[c] & castling_right_of_wing(wing))) continue;
      const int rook_sq = b.castling_rooks.square[c][wing];
      char letter = wing == SHORT_WING ? 'K' : 'Q';
      if (outermost_rook(b, c, wing) != rook_sq) letter = static_cast<char>('A' + col_of(rook_sq));
      fen += c == WHITE ? letter : static_cast<char>(letter - 'A' + 'a');
    }
  }
  if (fen.size() == before) fen += '-';
}

}  // namespace

std::string fen_of_board(const board& b) {
  std::string fen;
  append_placement(b, fen);
  fen += b.color_at_move == WHITE ? " w " : " b ";
  append_castling(b, fen);
  fen += ' ';
  if (b.passant > 0 && b.passant < 64) {
    fen += static_cast<char>('a' + col_of(b.passant));
    fen += static_cast<char>('8' - row_of(b.passant));
  } else {
    fen += '-';
  }
  const int clock = b.fifty_count >= 0 ? 100 - b.fifty_count : 100;
  fen += ' ' + std::to_string(clock) + ' ' + std::to_string(b.nbr_plies / 2 + 1);
  return fen;
}

// ---------------------------------------------------------------- EPD

namespace {

// An EPD position field may hold at most this many characters.
constexpr std::size_t EPD_MAX_FIELD = 94;
constexpr std::size_t EPD_MAX_OP_CODE = 15;

bool epd_is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

using command_loop::EPD_MAX_OPERAND;

// Fields are split at single blanks; each of the first three must be
// followed by a blank and at least one more character. rest is left where
// the operations start.
bool epd_split_fields(const char* line, position_fields& f, const char*& rest) {
  std::array<std::string*, 4> field = {&f.placement, &f.side, &f.castling, &f.passant};
  const char* p = line;
  for (std::size_t i = 0; i < 3; i++) {
    const char* blank = std::strchr(p, ' ');
    if (blank == nullptr || blank[1] == '\0') return false;
    field[i]->assign(p, blank);
    p = blank + 1;
  }
  // The last field also ends at a line end, so "\r\n" lines read the same.
  const char* end = p + std::strcspn(p, " \r\n");
  f.passant.assign(p, end);
  rest = end;
  for (const std::string* s : field)
    if (s->size() > EPD_MAX_FIELD) return false;
  return true;
}

}  // namespace

bool set_epd_board(board& b, const char* line, epd_operations& ops) {
  ops.operations.clear();
  position_fields f;
  const char* rest = nullptr;
  if (!epd_split_fields(line, f, rest)) return false;
  // Built aside, so that a rejected line leaves the position untouched.
  board fresh{};
  if (!read_position_fields(fresh, f)) return false;
  // EPD carries no clocks: the fifty-move count starts afresh.
  fresh.fifty_count = 100;
  fresh.nbr_plies = 0;
  complete_position(fresh, f, "EPD");
  b = fresh;
  return get_epd_operations(rest, ops);
}

namespace {

const char* epd_skip_blanks(const char* p) {
  while (*p == ' ') p++;
  return p;
}

// Counts the operations as the text is split at semicolons; -1 after a
// message when the text cannot hold any.
int epd_count_operations(const char* start) {
  int counted = 0;
  const char* p = start;
  // A line end counts as the end of the text, so that "\r\n" and "\n"
  // lines read like lines without one.
  while (std::strlen(p) >= 2 && *p != '\n' && *p != '\r') {
    const char* semi = std::strchr(p, ';');
    if (semi == p) break;  // an empty operation ends the count
    if (semi == nullptr) {
      std::printf("EPD operation not ended with semicolon.\n");
      return -1;
    }
    counted++;
    p = epd_skip_blanks(semi + 1);
  }
  if (counted == 0) {
    std::printf("No operations for EPD entry.\n");
    return -1;
  }
  return counted;
}

bool epd_malformed() {
  std::printf("Malformed EPD entry.\n");
  return false;
}

// One operand at p: a quoted text or a word. On success p is left on the
// character after it.
bool epd_read_operand(const char*& p, std::string& operand) {
  const char* end;
  if (*p == '"') {
    end = p + 1 + std::strcspn(p + 1, "\";");
    if (*end != '"') return epd_malformed();
    operand.assign(p + 1, end);
    p = end + 1;
  } else {
    end = p + std::strcspn(p, " ;");
    if (end == p || *end == '\0') return epd_malformed();
    operand.assign(p, end);
    p = end;
  }
  if (operand.size() > EPD_MAX_OPERAND) {
    std::printf("EPD format error: Operand too long.\n");
    return false;
  }
  return true;
}

// One operation at p, up to and including its semicolon.
bool epd_read_operation(const char* text, const char*& p, epd_operation& op) {
  p = epd_skip_blanks(p);
  const char* name_end = p + std::strcspn(p, " ;");
  const std::size_t length = static_cast<std::size_t>(name_end - p);
  if (length > EPD_MAX_OP_CODE) {
    std::printf("EPD op_code to large.\n");
    return false;
  }
  if (length == 0) return epd_malformed();
  if (!epd_is_letter(*p)) {
    std::printf("Malformed EPD entry (op_pos = %d, row = %s).\n", static_cast<int>(p - text), p);
    return false;
  }
  op.op_code.assign(p, name_end);
  p = name_end;
  if (*p == ';') {
    p++;
    return true;
  }
  if (*p != ' ') return epd_malformed();
  p++;
  // A single blank introduces each operand, a semicolon ends the list.
  for (;;) {
    std::string operand;
    if (!epd_read_operand(p, operand)) return false;
    op.operands.push_back(std::move(operand));
    if (*p == ';') {
      p++;
      return true;
    }
    if (*p != ' ') return epd_malformed();
    p++;
  }
}

}  // namespace

bool get_epd_operations(const char* text, epd_operations& ops) {
  ops.operations.clear();
  const char* start = epd_skip_blanks(text);
  if (*start == ';') start = epd_skip_blanks(start + 1);
  const int counted = epd_count_operations(start);
  if (counted < 0) return false;
  int semicolons = 0;
  for (const char* p = start; *p != '\0'; p++)
    if (*p == ';') semicolons++;
  // Also catches empty operations and text after a line end.
  if (semicolons != counted) return epd_malformed();

  ops.operations.resize(static_cast<std::size_t>(counted));
  const char* p = start;
  for (epd_operation& op : ops.operations) {
    if (!epd_read_operation(text, p, op)) {
      ops.operations.clear();
      return false;
    }
  }
  return true;
}
