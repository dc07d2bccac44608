// Positions set up from FEN, field by field, and from the position fields
// of an EPD line, with the reader of the EPD operations that follow them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitboards.h"
#include "defs.h"
#include "eval.h"
#include "hash.h"
#include "misc.h"
#include "parse.h"
#include "parse_internal.h"

// A FEN text split into its six fields, each NUL-terminated so that the
// number readers stop at the field's end.
struct fen_fields {
  char text[6][95];
};

static constexpr int FEN_MAX_LENGTH = 95;
static constexpr int FEN_FIELD_MAX = 94;

// Each of the first five fields must be followed by a space and at least
// one more character; two spaces in a row give an empty field.
static bool split_fen_fields(const char* fen, fen_fields& f) {
  const char* p = fen;
  for (int i = 0; i < 6; i++) {
    const char* end = std::strchr(p, ' ');
    if (end == nullptr) {
      if (i < 5) return false;
      end = p + std::strlen(p);
    }
    auto length = static_cast<std::size_t>(end - p);
    if (length > FEN_FIELD_MAX) return false;
    std::memcpy(f.text[i], p, length);
    f.text[i][length] = '\0';
    if (i < 5) {
      if (end[1] == '\0') return false;
      p = end + 1;
    }
  }
  return true;
}

static bool fen_piece_letter(char ch, int& colour, int& kind) {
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
static bool read_fen_placement(board& b, const char* field) {
  int counter = 0;
  for (const char* p = field; counter <= 63; p++) {
    if (*p == '\0') return false;
    int colour = 0;
    int kind = 0;
    if (fen_piece_letter(*p, colour, kind)) {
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
static constexpr int MAX_MEN_PER_SIDE = 16;

static bool piece_counts_ok(const board& b) {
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

static void set_fen_occupancy(board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    b.all_pieces[c] = 0;
    for (int k = PAWN; k <= KING; k++) b.all_pieces[c] |= b.pieces[c][k];
    b.rot90_pieces[c] = 0;
    b.rotNE_pieces[c] = 0;
    b.rotNW_pieces[c] = 0;
    for (int r = 0; r < 64; r++) {
      if (b.all_pieces[c] & square[rotate90to0[r]]) b.rot90_pieces[c] |= square[r];
      if (b.all_pieces[c] & square[rotateNEto0[r]]) b.rotNE_pieces[c] |= square[r];
      if (b.all_pieces[c] & square[rotateNWto0[r]]) b.rotNW_pieces[c] |= square[r];
    }
  }
}

static void read_fen_castling(board& b, const char* field) {
  b.castling[WHITE] = 0;
  b.castling[BLACK] = 0;
  if (std::strchr(field, 'K')) b.castling[WHITE] |= SHORT_CASTLING_OK;
  if (std::strchr(field, 'Q')) b.castling[WHITE] |= LONG_CASTLING_OK;
  if (std::strchr(field, 'k')) b.castling[BLACK] |= SHORT_CASTLING_OK;
  if (std::strchr(field, 'q')) b.castling[BLACK] |= LONG_CASTLING_OK;
}

// The square is computed in 8-bit arithmetic, so a letter beyond 'h' runs
// on into the next rows; neither rank nor pawn is checked. An empty field
// has no square to read and is refused.
static bool read_fen_passant(board& b, const char* field) {
  if (field[0] == '\0') return false;
  if (field[0] == '-') {
    b.passant = 0;
    return true;
  }
  int file_part = static_cast<unsigned char>(field[0]) - 'a';
  int row_part = 8 * ('8' - static_cast<unsigned char>(field[1]));
  int s = (file_part + row_part) & 0xff;
  if (s > 63) return false;
  b.passant = static_cast<std::int8_t>(s);
  return true;
}

static bool read_fen_number(const char* field, long& number) {
  char* end = nullptr;
  number = std::strtol(field, &end, 10);
  return end != field;
}

// Move numbers beyond this would overflow the ply counter.
static constexpr long FEN_MAX_MOVE_NUMBER = 1000000000L;

// A clock of 100 or more is a game nobody claimed drawn yet: the countdown
// is spent, and either side may claim at once. Move number 0, which some
// interfaces write, is taken as 1.
static bool read_fen_clocks_and_side(board& b, const fen_fields& f) {
  long clock = 0;
  if (!read_fen_number(f.text[4], clock) || clock < 0) return false;
  b.fifty_count = static_cast<std::int8_t>(clock >= 100 ? 0 : 100 - clock);
  long move_number = 0;
  if (!read_fen_number(f.text[5], move_number) || move_number < 0 || move_number > FEN_MAX_MOVE_NUMBER)
    return false;
  if (move_number == 0) move_number = 1;
  int colour = std::strcmp(f.text[1], "w") == 0 ? WHITE : BLACK;
  b.nbr_plies = static_cast<std::int32_t>(2 * move_number - (colour == WHITE ? 2 : 1));
  b.color_at_move = static_cast<std::int8_t>(colour);
  return true;
}

static void set_fen_material(board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    const auto& p = b.pieces[c];
    b.nbr_pieces[c] = bitcount(p[KNIGHT]) + bitcount(p[BISHOP]) + bitcount(p[ROOK]) + bitcount(p[QUEEN]);
    b.material_pieces[c] = 10000 * bitcount(p[KING]) + 500 * bitcount(p[ROOK]) + 900 * bitcount(p[QUEEN]) +
                           300 * (bitcount(p[KNIGHT]) + bitcount(p[BISHOP]));
    b.material_pawns[c] = 100 * bitcount(p[PAWN]);
    b.piece_square[c] = piece_square_total(b, c);
  }
  b.piece_at.fill(static_cast<std::int8_t>(EMPTY));
  for (int c = WHITE; c <= BLACK; c++)
    for (int k = PAWN; k <= KING; k++)
      for (u64 set = b.pieces[c][k]; set; set &= set - 1)
        b.piece_at[get_first_bitpos(set)] = static_cast<std::int8_t>(k);
}

// A castling right needs the king and that rook still on their home squares.
// Interfaces write rights that the pieces no longer allow; such a right
// could never be used, so it is dropped (and the log says so) rather than
// the whole position refused.
static void drop_impossible_castling(board& b) {
  struct home {
    int colour, right, king_sq, rook_sq;
    char letter;
  };
  constexpr std::array<home, 4> homes = {{
      {WHITE, LONG_CASTLING_OK, 60, 56, 'Q'},
      {WHITE, SHORT_CASTLING_OK, 60, 63, 'K'},
      {BLACK, LONG_CASTLING_OK, 4, 0, 'q'},
      {BLACK, SHORT_CASTLING_OK, 4, 7, 'k'},
  }};
  for (const home& h : homes) {
    if (!(b.castling[h.colour] & h.right)) continue;
    const bool king_home = (b.pieces[h.colour][KING] & square[h.king_sq]) != 0;
    const bool rook_home = (b.pieces[h.colour][ROOK] & square[h.rook_sq]) != 0;
    if (king_home && rook_home) continue;
    b.castling[h.colour] = static_cast<std::int8_t>(b.castling[h.colour] & ~h.right);
    char text[100];
    std::snprintf(text, sizeof text, "FEN castling right %c dropped: no %s on its home square", h.letter,
                  king_home ? "rook" : "king");
    infolog(text);
  }
}

static bool read_fen_into(board& b, const char* fen) {
  if (std::strlen(fen) > FEN_MAX_LENGTH) return false;
  for (auto& colour : b.pieces) colour.fill(0);
  b.all_pieces.fill(0);
  b.rot90_pieces.fill(0);
  b.rotNE_pieces.fill(0);
  b.rotNW_pieces.fill(0);
  fen_fields f;
  if (!split_fen_fields(fen, f)) return false;
  if (!read_fen_placement(b, f.text[0])) return false;
  if (!piece_counts_ok(b)) return false;
  set_fen_occupancy(b);
  read_fen_castling(b, f.text[2]);
  if (!read_fen_passant(b, f.text[3])) return false;
  b.capture_bonus.fill(0);
  if (!read_fen_clocks_and_side(b, f)) return false;
  drop_impossible_castling(b);
  b.zobrist_key = get_zobrist_key_for_board(b);
  b.zobrist_pawn_key = get_zobrist_pawn_key_for_board(b);
  set_fen_material(b);
  return true;
}

bool set_fen_board(board& b, const char* fen) {
  const board saved = b;
  const bool read = read_fen_into(b, fen);
  if (!read) {
    // The UCI loop answers a refused FEN itself, as an info string.
    if (mode != UCI_MODE) std::printf("%s\n", mode == 1 ? "tellusererror Illegal position" : "Illegal position.");
    b = saved;
  }
  // Whatever happened, no earlier game position stays open for repetitions.
  non_reversible_move();
  new_position_on_board(b);
  return read;
}

// An EPD position field may hold at most this many characters.
static constexpr std::size_t EPD_MAX_FIELD = 94;
static constexpr std::size_t EPD_MAX_OP_CODE = 15;

static bool epd_is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

using command_loop::EPD_MAX_OPERAND;

// The four position fields of an EPD line, and where the operations start.
struct epd_fields {
  std::array<std::string, 4> field;
  const char* rest;
};

// Fields are split at single blanks; each of the first three must be
// followed by a blank and at least one more character.
static bool epd_split_fields(const char* line, epd_fields& f) {
  const char* p = line;
  for (int i = 0; i < 3; i++) {
    const char* blank = std::strchr(p, ' ');
    if (blank == nullptr || blank[1] == '\0') return false;
    f.field[static_cast<std::size_t>(i)].assign(p, blank);
    p = blank + 1;
  }
  // The last field also ends at a line end, so "\r\n" lines read the same.
  const char* end = p + std::strcspn(p, " \r\n");
  f.field[3].assign(p, end);
  f.rest = end;
  for (const std::string& s : f.field)
    if (s.size() > EPD_MAX_FIELD) return false;
  return true;
}

static bool epd_piece_code(char c, int& colour, int& kind) {
  static constexpr const char* letters = "PNBRQK";
  const char* hit = std::strchr(letters, c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (c == '\0' || hit == nullptr) return false;
  colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
  kind = static_cast<int>(hit - letters);
  return true;
}

// Placement from a8 onwards; '/' is only skipped, the ranks are counted
// through the 64 squares, and digits are read as a number of empty squares.
static bool epd_read_placement(const std::string& field, board& b) {
  int counter = 0;
  const char* text = field.c_str();
  for (std::size_t i = 0; i < field.size(); i++) {
    const char c = text[i];
    int colour = 0, kind = 0;
    if (epd_piece_code(c, colour, kind)) {
      b.pieces[static_cast<std::size_t>(colour)][static_cast<std::size_t>(kind)] |= square[counter];
      counter++;
    } else if (c != '/') {
      char* after = nullptr;
      const long n = std::strtol(text + i, &after, 10);
      if (after == text + i || n < 1 || n > 8) return false;
      counter += static_cast<int>(n);
    }
    if (counter > 63) return true;
  }
  return false;
}

static void epd_derive_occupancy(board& b) {
  for (std::size_t c = 0; c < 2; c++) {
    b.all_pieces[c] = 0;
    for (u64 set : b.pieces[c]) b.all_pieces[c] |= set;
    b.rot90_pieces[c] = b.rotNE_pieces[c] = b.rotNW_pieces[c] = 0;
    u64 occupied = b.all_pieces[c];
    while (occupied) {
      const int s = pop_first(occupied);
      b.rot90_pieces[c] |= square[rotate0to90[s]];
      b.rotNE_pieces[c] |= square[rotate0toNE[s]];
      b.rotNW_pieces[c] |= square[rotate0toNW[s]];
    }
  }
}

static void epd_read_castling(const std::string& field, board& b) {
  b.castling = {0, 0};
  for (char c : field) {
    if (c == 'K') b.castling[WHITE] |= SHORT_CASTLING_OK;
    if (c == 'Q') b.castling[WHITE] |= LONG_CASTLING_OK;
    if (c == 'k') b.castling[BLACK] |= SHORT_CASTLING_OK;
    if (c == 'q') b.castling[BLACK] |= LONG_CASTLING_OK;
  }
}

// "-" is no square; a file letter beyond h runs on into the next rows,
// as in FEN set-up. A field too short to name a square is refused.
static bool epd_read_passant(const std::string& field, board& b) {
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

static void epd_derive_material(board& b) {
  for (std::size_t c = 0; c < 2; c++) {
    const auto& p = b.pieces[c];
    const int minors = bitcount(p[KNIGHT]) + bitcount(p[BISHOP]);
    b.nbr_pieces[c] = minors + bitcount(p[ROOK]) + bitcount(p[QUEEN]);
    b.material_pieces[c] =
        10000 * bitcount(p[KING]) + 500 * bitcount(p[ROOK]) + 900 * bitcount(p[QUEEN]) + 300 * minors;
    b.material_pawns[c] = 100 * bitcount(p[PAWN]);
    b.piece_square[c] = piece_square_total(b, static_cast<int>(c));
  }
  b.piece_at.fill(EMPTY);
  for (std::size_t c = 0; c < 2; c++)
    for (int k = PAWN; k <= KING; k++) {
      u64 set = b.pieces[c][static_cast<std::size_t>(k)];
      while (set) b.piece_at[static_cast<std::size_t>(pop_first(set))] = static_cast<std::int8_t>(k);
    }
}

// A castling right needs the king and that rook on their home squares.
static bool epd_castling_consistent(const board& b) {
  struct right { int colour, bit, king_sq, rook_sq; };
  static constexpr std::array<right, 4> rights = {{{WHITE, LONG_CASTLING_OK, 60, 56},
                                                   {WHITE, SHORT_CASTLING_OK, 60, 63},
                                                   {BLACK, LONG_CASTLING_OK, 4, 0},
                                                   {BLACK, SHORT_CASTLING_OK, 4, 7}}};
  for (const right& r : rights) {
    const auto c = static_cast<std::size_t>(r.colour);
    if (!(b.castling[c] & r.bit)) continue;
    if (!(b.pieces[c][KING] & square[r.king_sq]) || !(b.pieces[c][ROOK] & square[r.rook_sq])) return false;
  }
  return true;
}

static bool epd_set_position(const epd_fields& f, board& b) {
  if (!epd_read_placement(f.field[0], b) || !piece_counts_ok(b)) return false;
  epd_derive_occupancy(b);
  epd_read_castling(f.field[2], b);
  if (!epd_read_passant(f.field[3], b)) return false;
  b.capture_bonus = {0, 0};
  // EPD carries no clocks: the fifty-move count starts afresh.
  b.fifty_count = 100;
  b.nbr_plies = 0;
  b.color_at_move = static_cast<std::int8_t>(f.field[1] == "w" ? WHITE : BLACK);
  b.zobrist_key = get_zobrist_key_for_board(b);
  b.zobrist_pawn_key = get_zobrist_pawn_key_for_board(b);
  epd_derive_material(b);
  return epd_castling_consistent(b);
}

bool set_epd_board(board& b, const char* line, epd_operations& ops) {
  ops.operations.clear();
  epd_fields f;
  if (!epd_split_fields(line, f)) return false;
  // Built aside, so that a rejected line leaves the position untouched.
  board fresh{};
  if (!epd_set_position(f, fresh)) return false;
  b = fresh;
  return get_epd_operations(f.rest, ops);
}

static const char* epd_skip_blanks(const char* p) {
  while (*p == ' ') p++;
  return p;
}

// Counts the operations as the text is split at semicolons; -1 after a
// message when the text cannot hold any.
static int epd_count_operations(const char* start) {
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

static bool epd_malformed() {
  std::printf("Malformed EPD entry.\n");
  return false;
}

// One operand at p: a quoted text or a word. On success p is left on the
// character after it.
static bool epd_read_operand(const char*& p, std::string& operand) {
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
static bool epd_read_operation(const char* text, const char*& p, epd_operation& op) {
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
