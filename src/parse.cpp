// The command loop and its commands, moves in coordinate notation, the
// engine's turn, FEN and EPD set-up, SAN reading, the perft driver, the
// test-suite runner and the opening book.
#include "parse.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "eval.h"
#include "genmoves.h"
#include "hash.h"
#include "iterdeep.h"
#include "makemove.h"
#include "misc.h"
#include "slump.h"
#include "swap.h"
#include "timectrl.h"

// ======================================================================
// Command loop
// ======================================================================

int mode = 0;
int white = HUMAN;
int black = ENGINE;
int post = 0;

void parse() {}  // not yet built
void init_game_state(game_state&) {}  // not yet built
void handle_line(game_state&, const char*) {}  // not yet built

// ======================================================================
// Position set-up from FEN
// ======================================================================

void set_fen_board(board&, const char*) {}  // not yet built

// ======================================================================
// Moves in coordinate notation
// ======================================================================

namespace {

bool is_file_letter(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank_digit(char c) { return c >= '1' && c <= '8'; }
int square_of(char file, char rank) { return (8 - (rank - '0')) * 8 + (file - 'a'); }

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

void move2str(const move& m, char* text) {
  text[0] = static_cast<char>('a' + m.from_square % 8);
  text[1] = static_cast<char>('8' - m.from_square / 8);
  text[2] = static_cast<char>('a' + m.to_square % 8);
  text[3] = static_cast<char>('8' - m.to_square / 8);
  int n = 4;
  if (m.piece == PAWN) {
    if (m.type & QUEEN_PROMOTION_MOVE) text[n++] = 'q';
    else if (m.type & ROOK_PROMOTION_MOVE) text[n++] = 'r';
    else if (m.type & KNIGHT_PROMOTION_MOVE) text[n++] = 'n';
    else if (m.type & BISHOP_PROMOTION_MOVE) text[n++] = 'b';
  }
  text[n] = '\0';
}

namespace {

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

// Prints and logs the result of a game that the opponent's move ended.
void announce_opponent_result(int code, const board& b) {
  const char* result = nullptr;
  switch (code) {
    case CHECKMATE:
      result = b.color_at_move == BLACK ? "1-0 {White mates}" : "0-1 {Black mates}";
      std::printf("%s\n", result);
      if (mode == 1) log_line("output sent = %s", result);
      break;
    case STALEMATE:
      result = "1/2-1/2 {Stalemate}";
      std::printf("%s\n", result);
      if (mode == 1) {
        log_line("output sent = %s", result);
        infolog("Stalemate");
      }
      break;
    case FIFTY_MOVE_RULE:
      std::printf("1/2-1/2 {50 move rule}\n");
      infolog("Draw according to the 50 move rule claimed");
      break;
    case INSUFFICIENT_MATERIAL:
      std::printf("1/2-1/2 {Insufficient material}\n");
      infolog("Draw because of insufficient material.");
      break;
    default:
      break;
  }
}

}  // namespace

// Every typed move is tested for legality, at the console as well as in
// xboard mode; an illegal one leaves the position as it was.
int parsemove(const char* text, game_state& g) {
  board& b = *g.pos;
  move m{};
  if (!str2move(text, b, m)) {
    if (mode == 1)
      std::printf("Error (unknown command): %s\n", text);
    else
      std::printf("Command could not be interpreted. Press '?' for help.\n");
    return 0;
  }
  if (mode == 0 && g.game_started == 0) {
    std::printf("Illegal move (No game started): %s\n", text);
    return 0;
  }
  log_line("Opponent's move: %s", text);
  if (!legal_move(m, b)) {
    char line[100];
    std::snprintf(line, sizeof line, "Illegal move: %s", text);
    std::printf("%s\n", line);
    infolog(line);
    return 0;
  }
  move2history(b, m, 0);
  save_undo_state(b, m);
  makemove_new(b, m, 0);
  register_game_move(b, m);
  if (mode == 0) {
    showboard(b);
    showtime(black == ENGINE ? BLACK : WHITE);
  }
  int code = game_ended(b);
  if (code == REPETITION) {
    // The engine, now to move, claims the draw only if it is not better off.
    if (draw_score() >= eval(b)) {
      std::printf("1/2-1/2 {Draw by repetition}\n");
      infolog("Draw according to the draw by repetition rule claimed");
      g.game_started = 0;
      resultlog(code, b.color_at_move, white, black);
    }
  } else if (code != GAME_GOES_ON) {
    g.game_started = 0;
    announce_opponent_result(code, b);
    resultlog(code, b.color_at_move, white, black);
  }
  return g.game_started != 0 ? 1 : 0;
}

// ======================================================================
// Engine turn
// ======================================================================

void computer_make_move(game_state&, int, int&) {}  // not yet built
void preanalysis(board&, std::vector<root_move>&, int&) {}  // not yet built
void postanalysis(board&, std::vector<root_move>&, int, move&, int) {}  // not yet built
double nroot(int, int) { return 0.0; }  // not yet built

// ======================================================================
// Opening book
// ======================================================================

int bookmove(int&, const board&, move&) { return 0; }  // not yet built

// ======================================================================
// Perft driver
// ======================================================================

std::int64_t run_perft(board&, int, int) { return 0; }  // not yet built

// ======================================================================
// EPD records, SAN moves and the test-suite runner
// ======================================================================

bool set_epd_board(board&, const char*, epd_operations&) { return false; }  // not yet built
bool get_epd_operations(const char*, epd_operations&) { return false; }  // not yet built
int san2move(char*, const board&, move&) { return 0; }  // not yet built
void testsuite(board&, const char*, int) {}  // not yet built
void testsuitelog(const char*) {}  // not yet built
