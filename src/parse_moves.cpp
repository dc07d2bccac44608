// Moves in coordinate notation and in SAN, the typed move made on the
// board, and the result line that a game's end is announced with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitboards.h"
#include "coordinate_move.h"
#include "defs.h"
#include "display.h"
#include "eval.h"
#include "genmoves.h"
#include "hash.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "parse_internal.h"
#include "timectrl.h"
#include "variant.h"

namespace command_loop {

// After a capture, castling or a pawn move no earlier position can recur.
void register_game_move(const board& b, const move& m) {
  if (!(m.type & NORMAL_MOVE) || m.piece == PAWN) non_reversible_move();
  new_position_on_board(b);
}

void log_line(const char* format, const char* text) {
  char line[100];
  std::snprintf(line, sizeof line, format, text);
  infolog(line);
}

}  // namespace command_loop

namespace {

int promotion_bit(char letter) {
  switch (letter) {
    case 'q': return QUEEN_PROMOTION_MOVE;
    case 'r': return ROOK_PROMOTION_MOVE;
    case 'b': return BISHOP_PROMOTION_MOVE;
    case 'n': return KNIGHT_PROMOTION_MOVE;
    default: return 0;
  }
}

void report_move_error(const char* format, const char* text) {
  char line[100];
  std::snprintf(line, sizeof line, format, text);
  std::printf("%s\n", line);
  infolog(line);
}

}  // namespace

using command_loop::log_line;
using command_loop::register_game_move;

// A from-square without a piece of the side to move gives piece EMPTY: the
// text is a move, but one that never passes legal_move, so it is refused as
// illegal and never made on the board.
int str2move(const char* text, const board& b, move& m) {
  std::size_t length = std::strlen(text);
  if (length != 4 && length != 5) return 0;
  if (!is_file_letter(text[0]) || !is_rank_digit(text[1]) || !is_file_letter(text[2]) ||
      !is_rank_digit(text[3]))
    return 0;
  int c = b.color_at_move;
  int from = square_of(text[0], text[1]);
  int to = square_of(text[2], text[3]);
  m.from_square = static_cast<std::int8_t>(from);
  m.to_square = static_cast<std::int8_t>(to);
  int piece = EMPTY;
  for (int k = PAWN; k <= KING; k++)
    if (b.pieces[c][k] & square[from]) piece = k;
  m.piece = static_cast<std::int8_t>(piece);
  int type = (b.all_pieces[1 - c] & square[to]) ? CAPTURE_MOVE : NORMAL_MOVE;
  // A pawn stepping diagonally onto an empty square can only be capturing en passant.
  if (piece == PAWN && (attack.pawn[c][from] & square[to]) && !(b.all_pieces[1 - c] & square[to]))
    type = PASSANT_MOVE | CAPTURE_MOVE;
  if (piece == KING &&
      ((c == WHITE && from == 60 && (to == 62 || to == 58)) || (c == BLACK && from == 4 && (to == 6 || to == 2))))
    type = CASTLING_MOVE;
  // The king onto its own rook is how a Chess960 castling is encoded.
  if (piece == KING && (b.pieces[c][ROOK] & square[to])) type = CASTLING_MOVE;
  if (piece != PAWN || !(pawn_lastrow[c] & square[to])) {
    m.type = static_cast<std::uint8_t>(type);
    return 1;  // a fifth character is ignored
  }
  if (length == 4) {
    report_move_error("Error (invalid move format): %s", text);
    return 0;
  }
  int promotion = promotion_bit(text[4]);
  if (promotion == 0) {
    report_move_error("Error (invalid piece): %s", text);
    return 0;
  }
  m.type = static_cast<std::uint8_t>(type + promotion);
  return 1;
}

namespace {

// The result line of a game that has just ended, and what is logged with it.
struct result_announcement {
  const char* line;
  const char* info;  // for log.info; null: nothing
  bool logged_as_sent;  // xboard mode logs "output sent = " with the line
};

result_announcement result_of(int code, const board& b) {
  switch (code) {
    case CHECKMATE:
      return {b.color_at_move == BLACK ? "1-0 {White mates}" : "0-1 {Black mates}", nullptr, true};
    case STALEMATE:
      return {"1/2-1/2 {Stalemate}", "Stalemate", true};
    case FIFTY_MOVE_RULE:
      return {"1/2-1/2 {50 move rule}", "Draw according to the 50 move rule claimed", false};
    case INSUFFICIENT_MATERIAL:
      return {"1/2-1/2 {Insufficient material}", "Draw because of insufficient material.", false};
    case REPETITION:
      return {"1/2-1/2 {Draw by repetition}", "Draw according to the draw by repetition rule claimed", false};
    default:
      return {nullptr, nullptr, false};
  }
}

// Prints and logs the result line of a game that has just ended, after
// `before` (the engine's move line, or nothing) in the same write.
void announce_result(int code, const board& b, const char* before) {
  const result_announcement r = result_of(code, b);
  if (r.line == nullptr) {
    std::fputs(before, stdout);
    return;
  }
  std::printf("%s%s\n", before, r.line);
  if (r.logged_as_sent && mode == XBOARD_MODE) log_line("output sent = %s", r.line);
  if (r.info != nullptr && (!r.logged_as_sent || mode == XBOARD_MODE)) infolog(r.info);
}

}  // namespace

namespace command_loop {

// A game's result is printed and logged once, at the move that ended it.
// "log.result" keeps the games the engine took part in: not one whose moves
// were all entered in force mode.
// True when the end was announced here.
bool report_game_end(int code, const board& b, bool engine_in_game, const char* before) {
  if (!first_end_of_game(b)) {
    std::fputs(before, stdout);
    return false;
  }
  announce_result(code, b, before);
  if (engine_in_game) resultlog(code, b.color_at_move, white, black);
  return true;
}

}  // namespace command_loop

using command_loop::report_game_end;

// Every typed move is tested for legality, at the console as well as in
// xboard mode; an illegal one leaves the position as it was.
int parsemove(const char* text, game_state& g) {
  board& b = *g.pos;
  const bool engine_in_game = g.game_started != 0;  // not in force mode
  move m{};
  // "O-O" is a move whether or not castling is legal here.
  const bool castling_sign = is_castling_sign(text);
  const bool castling = read_castling_text(text, b, m);
  if (!castling && !castling_sign && !str2move(text, b, m)) {
    if (mode == XBOARD_MODE)
      std::printf("Error (unknown command): %s\n", text);
    else
      std::printf("Command could not be interpreted. Press '?' for help.\n");
    return 0;
  }
  if (mode == CONSOLE_MODE && g.game_started == 0) {
    std::printf("Illegal move (No game started): %s\n", text);
    return 0;
  }
  if (g.no_position) {
    std::printf("Illegal move (no position set up): %s\n", text);
    return 0;
  }
  log_line("Opponent's move: %s", text);
  if ((castling_sign && !castling) || !legal_move(m, b)) {
    char line[100];
    std::snprintf(line, sizeof line, "Illegal move: %s", text);
    std::printf("%s\n", line);
    infolog(line);
    return 0;
  }
  save_undo_state(b, m);
  move2history(b, m, 0);
  makemove_new(b, m, 0);
  register_game_move(b, m);
  if (mode == CONSOLE_MODE) {
    showboard(b);
    showtime(black == ENGINE ? BLACK : WHITE);
  }
  int code = game_ended(b);
  // The engine, now to move, claims a repetition only if it is not better off.
  if (code == REPETITION && draw_score() < eval(b)) code = GAME_GOES_ON;
  if (code != GAME_GOES_ON) {
    g.game_started = 0;
    if (report_game_end(code, b, engine_in_game)) g.game_on_at_end = engine_in_game ? 1 : 0;
  }
  return g.game_started != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- SAN

namespace {

// Marks a square coordinate that the text does not give; no character can
// be read as it (a bad file or rank character gives another value off the board).
constexpr int SAN_NOT_GIVEN = 1000;

// The move that a SAN text describes.
struct san_wanted {
  int piece = PAWN;
  int to_file = SAN_NOT_GIVEN, to_row = SAN_NOT_GIVEN;
  int from_file = SAN_NOT_GIVEN, from_row = SAN_NOT_GIVEN;
  int promotion = 0;  // a promotion bit, 0 when none is asked for
  bool capture = false;
};

// Character i of the text counted from 0, or NUL beyond its end.
char san_char(const char* text, std::size_t length, std::size_t i) { return i < length ? text[i] : '\0'; }

int san_file(char c) { return c - 'a'; }
int san_row(char c) { return '8' - c; }
bool san_in_board(int v) { return v >= 0 && v <= 7; }

void san_target(const char* text, std::size_t length, std::size_t i, san_wanted& w) {
  w.to_file = san_file(san_char(text, length, i));
  w.to_row = san_row(san_char(text, length, i + 1));
}

// A single disambiguation character: a file if it is a-h, else a rank.
void san_from_file_or_rank(char c, san_wanted& w) {
  if (c >= 'a' && c <= 'h')
    w.from_file = san_file(c);
  else
    w.from_row = san_row(c);
}

bool san_read_pawn(const char* text, std::size_t length, san_wanted& w) {
  w.piece = PAWN;
  if (std::strchr(text, 'x') != nullptr) {
    w.capture = true;
    if (text[0] == 'x') {
      san_target(text, length, 1, w);
    } else {
      w.from_file = san_file(text[0]);
      san_target(text, length, 2, w);
    }
  } else {
    san_target(text, length, 0, w);
  }
  if (const char* eq = std::strchr(text, '=')) {
    switch (eq[1]) {
      case 'Q': w.promotion = QUEEN_PROMOTION_MOVE; break;
      case 'R': w.promotion = ROOK_PROMOTION_MOVE; break;
      case 'B': w.promotion = BISHOP_PROMOTION_MOVE; break;
      case 'N': w.promotion = KNIGHT_PROMOTION_MOVE; break;
      default: return false;
    }
  }
  return true;
}

bool san_read_piece(const char* text, std::size_t length, int piece, san_wanted& w) {
  w.piece = piece;
  if (const char* x = std::strchr(text, 'x')) {
    w.capture = true;
    switch (x - text) {
      case 1: break;
      case 2: san_from_file_or_rank(text[1], w); break;
      case 3:
        w.from_file = san_file(text[1]);
        w.from_row = san_row(text[2]);
        break;
      default: return false;
    }
    san_target(text, length, static_cast<std::size_t>(x - text) + 1, w);
    return true;
  }
  switch (length) {
    case 3: break;
    case 4: san_from_file_or_rank(text[1], w); break;
    case 5:
      w.from_file = san_file(text[1]);
      w.from_row = san_row(text[2]);
      break;
    default: return false;
  }
  san_target(text, length, length - 2, w);
  return true;
}

bool san_read(const char* text, san_wanted& w) {
  const std::size_t length = std::strlen(text);
  switch (text[0]) {
    case 'K': return san_read_piece(text, length, KING, w);
    case 'Q': return san_read_piece(text, length, QUEEN, w);
    case 'R': return san_read_piece(text, length, ROOK, w);
    case 'B': return san_read_piece(text, length, BISHOP, w);
    case 'N': return san_read_piece(text, length, KNIGHT, w);
    default:
      if (text[0] >= 'A' && text[0] <= 'Z') return false;
      return san_read_pawn(text, length, w);
  }
}

bool san_wanted_valid(const san_wanted& w) {
  return san_in_board(w.to_file) && san_in_board(w.to_row) &&
         (w.from_file == SAN_NOT_GIVEN || san_in_board(w.from_file)) &&
         (w.from_row == SAN_NOT_GIVEN || san_in_board(w.from_row));
}

bool san_fits(const san_wanted& w, move& cand) {
  if (cand.piece != w.piece) return false;
  if (square2col[cand.to_square] != w.to_file || square2row[cand.to_square] != w.to_row) return false;
  if (w.from_file != SAN_NOT_GIVEN && square2col[cand.from_square] != w.from_file) return false;
  if (w.from_row != SAN_NOT_GIVEN && square2row[cand.from_square] != w.from_row) return false;
  if (w.promotion != 0 && (cand.type & QUEEN_PROMOTION_MOVE))
    cand.type = static_cast<std::uint8_t>((cand.type & ~QUEEN_PROMOTION_MOVE) | w.promotion);
  return ((cand.type & CAPTURE_MOVE) != 0) == w.capture;
}

}  // namespace

int san2move(char* text, const board& b, move& m) {
  const std::size_t length = std::strlen(text);
  if (length < 2 || length > 7) return 0;
  text[std::strcspn(text, "+!?#")] = '\0';
  // Castling by its wing, wherever king and rook began (Chess960 too).
  if (text[0] == 'O') return read_castling_text(text, b, m) ? 1 : 0;
  san_wanted w;
  if (!san_read(text, w) || !san_wanted_valid(w)) return 0;

  std::array<move_set, MAX_MOVE_SETS> sets;
  int set_count = 0;
  if (generate_moves(b, sets.data(), set_count) != 0) return 0;
  board scratch = b;  // legal_move makes and unmakes on it
  listed_moves moves;
  const int n = expand_move_sets(b, sets.data(), set_count, moves);
  for (int i = 0; i < n; i++) {
    move cand = moves[static_cast<std::size_t>(i)];
    if (san_fits(w, cand) && legal_move(cand, scratch)) {
      m.from_square = cand.from_square;
      m.to_square = cand.to_square;
      m.piece = cand.piece;
      m.type = cand.type;
      return 1;
    }
  }
  return 0;
}
