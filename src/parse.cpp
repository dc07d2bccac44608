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

#include <algorithm>
#include <array>
#include <climits>

namespace command_loop {
namespace {

constexpr const char* START_POSITION = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Longer lines are refused whole rather than split into several commands.
constexpr std::size_t MAX_LINE_LENGTH = 4096;
// Depth limits beyond this only size the killer array absurdly.
constexpr int MAX_SEARCH_DEPTH = 100;
// Clock values far inside the int range, so that no later sum can overflow.
constexpr std::int64_t CLOCK_LIMIT = 1000000000;
constexpr std::size_t LOG_TEXT_SIZE = 100;

enum match_kind : int { EXACT, PREFIX };

enum command_code : int {
  CMD_MOVE,  // no command matched: the line is a move
  CMD_NEW,
  CMD_IGNORED,
  CMD_FORCE,
  CMD_LEVEL,
  CMD_PROTOVER,
  CMD_PING,
  CMD_COMPUTER,
  CMD_NAME,
  CMD_RATING,
  CMD_TIME,
  CMD_OTIM,
  CMD_RESULT,
  CMD_POST,
  CMD_NOPOST,
  CMD_DRAW,
  CMD_SHOW,
  CMD_QUIT,
  CMD_WHITE,
  CMD_BLACK,
  CMD_SETBOARD,
  CMD_ST,
  CMD_SD,
  CMD_GO,
  CMD_XBOARD,
  CMD_HELP,
  CMD_ENGINE_WHITE,
  CMD_TESTSUITE,
  CMD_PERFT,
  CMD_PLAY,
  CMD_HUMAN_WHITE,
  CMD_DUMP_ROTATED,
  CMD_ENGINE_BLACK,
  CMD_HUMAN_BLACK,
  CMD_START,
  CMD_SETTINGS,
};

struct command_row {
  const char* name;
  match_kind match;
  command_code code;
};

// Tested in this order, the first match wins: "st" and "sd" take every line
// that begins with them and matched nothing earlier.
constexpr auto xboard_commands = std::to_array<command_row>({
    {"new", EXACT, CMD_NEW},
    {"random", EXACT, CMD_IGNORED},
    {"force", EXACT, CMD_FORCE},
    {"level", PREFIX, CMD_LEVEL},
    {"protover 2", EXACT, CMD_PROTOVER},
    {"accepted", PREFIX, CMD_IGNORED},
    {"rejected", PREFIX, CMD_IGNORED},
    {"ping", PREFIX, CMD_PING},
    {"computer", EXACT, CMD_COMPUTER},
    {"name", PREFIX, CMD_NAME},
    {"rating", PREFIX, CMD_RATING},
    {"time", PREFIX, CMD_TIME},
    {"otim", PREFIX, CMD_OTIM},
    {"result", PREFIX, CMD_RESULT},
    {"post", EXACT, CMD_POST},
    {"nopost", EXACT, CMD_NOPOST},
    {"draw", EXACT, CMD_DRAW},
    {"dumpa", EXACT, CMD_SHOW},
    {"quit", EXACT, CMD_QUIT},
    {"white", EXACT, CMD_WHITE},
    {"black", EXACT, CMD_BLACK},
    {"setboard", PREFIX, CMD_SETBOARD},
    {"st", PREFIX, CMD_ST},
    {"sd", PREFIX, CMD_SD},
    {"go", EXACT, CMD_GO},
});

constexpr auto console_commands = std::to_array<command_row>({
    {"xboard", EXACT, CMD_XBOARD},
    {"hist", EXACT, CMD_IGNORED},
    {"quit", EXACT, CMD_QUIT},
    {"help", EXACT, CMD_HELP},
    {"?", EXACT, CMD_HELP},
    {"show", EXACT, CMD_SHOW},
    {"enginewhite", EXACT, CMD_ENGINE_WHITE},
    {"testsuite", PREFIX, CMD_TESTSUITE},
    {"perft", PREFIX, CMD_PERFT},
    {"setboard", PREFIX, CMD_SETBOARD},
    {"play", PREFIX, CMD_PLAY},
    {"humanwhite", EXACT, CMD_HUMAN_WHITE},
    {"dumpa", EXACT, CMD_DUMP_ROTATED},
    {"engineblack", EXACT, CMD_ENGINE_BLACK},
    {"humanblack", EXACT, CMD_HUMAN_BLACK},
    {"start", EXACT, CMD_START},
    {"set", EXACT, CMD_SETTINGS},
    {"", EXACT, CMD_IGNORED},  // an empty line does nothing in the console
});

template <std::size_t N>
command_code find_command(const std::array<command_row, N>& table, const char* line) {
  for (const command_row& row : table) {
    const bool hit = row.match == EXACT ? std::strcmp(line, row.name) == 0
                                        : std::strncmp(line, row.name, std::strlen(row.name)) == 0;
    if (hit) return row.code;
  }
  return CMD_MOVE;
}

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int clamp_clock(std::int64_t ms) { return static_cast<int>(clamp64(ms, -CLOCK_LIMIT, CLOCK_LIMIT)); }
int clamp_depth(int depth) { return static_cast<int>(clamp64(depth, 1, MAX_SEARCH_DEPTH)); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One integer as "%d" reads it (blanks skipped, optional sign), but an
// out-of-range value saturates instead of being undefined.
bool read_int(const char*& p, int& value) {
  const char* q = p;
  while (is_blank(*q)) q++;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') q++;
  if (!is_digit(*q)) return false;
  std::int64_t v = 0;
  for (; is_digit(*q); q++) v = std::min<std::int64_t>(v * 10 + (*q - '0'), std::int64_t{1} << 40);
  if (negative) v = -v;
  value = static_cast<int>(clamp64(v, INT_MIN, INT_MAX));
  p = q;
  return true;
}

// Up to count integers in a row; reading stops at the first that is not
// one. Returns how many were read.
int read_ints(const char* text, int count, std::array<int, 3>& values) {
  int n = 0;
  while (n < count && read_int(text, values[n])) n++;
  return n;
}

bool read_one_int(const char* text, int& value) { return read_int(text, value); }

// One word as "%s" reads it; false when only blanks are left.
bool read_word(const char*& p, std::string& word) {
  while (is_blank(*p)) p++;
  if (*p == '\0') return false;
  const char* start = p;
  while (*p != '\0' && !is_blank(*p)) p++;
  word.assign(start, p);
  return true;
}

// The text from a given character on, or the empty text for a shorter line.
const char* text_from(const char* line, std::size_t offset) {
  const std::size_t len = std::strlen(line);
  return line + (offset < len ? offset : len);
}

void log_with_word(const char* label, const std::string& word) {
  std::array<char, LOG_TEXT_SIZE> text;
  std::snprintf(text.data(), text.size(), "%s%s", label, word.c_str());
  infolog(text.data());
}

void stop_both_clocks() {
  stop_own_clock();
  stop_opp_clock();
}

void engine_turn(game_state& g) {
  start_own_clock();
  computer_make_move(g, g.max_depth, g.in_book);
  stop_own_clock();
  start_opp_clock();
}

void typed_move(game_state& g, const char* line) {
  if (parsemove(line, g) != 0) {
    stop_opp_clock();
    engine_turn(g);
  }
}

void new_game(game_state& g) {
  set_fen_board(*g.pos, START_POSITION);
  g.game_started = 1;
  white = HUMAN;
  black = ENGINE;
  g.in_book = 1;
  stop_both_clocks();
  own_time = opp_time = 300000;
  non_reversible_move();
  g.max_depth = MAX_DEPTH_DEFAULT;
  g.from_initial_position = 1;
}

void force_mode(game_state& g) {
  g.game_started = 0;
  stop_both_clocks();
}

// "level MPS BASE INC": base in minutes, increment in seconds. A base such
// as 2:30 stops the reading at the colon.
void set_level(const char* line) {
  std::array<int, 3> v{};
  const int n = read_ints(line + std::strlen("level"), 3, v);
  if (n >= 1) moves_per_timecontrol = v[0];
  if (n >= 2) base = clamp_clock(static_cast<std::int64_t>(v[1]) * 60000);
  if (n >= 3) increment = clamp_clock(static_cast<std::int64_t>(v[2]) * 1000);
  set_clock_mode(0);
  if (moves_per_timecontrol > 0)
    timectrl = 1;
  else if (increment > 0)
    timectrl = 2;
  else
    timectrl = 3;
  std::array<char, LOG_TEXT_SIZE> text;
  std::snprintf(text.data(), text.size(), "timectrl = %d", timectrl);
  infolog(text.data());
}

void answer_protover() {
  std::printf("feature ping=1 setboard=1 variants=\"normal\" analyze=0 myname=\"%s\" colors=1 done=1\n",
              PROGRAM_FULL_NAME);
}

void answer_ping(const char* line) {
  int n;
  if (read_one_int(line + std::strlen("ping"), n)) std::printf("pong %d\n", n);
}

void log_opponent_name(const char* line) {
  const char* p = line + std::strlen("name");
  std::string word;
  if (read_word(p, word)) log_with_word("Opponent's name: ", word);
}

void log_ratings(const char* line) {
  const char* p = line + std::strlen("rating");
  std::string word;
  if (read_word(p, word)) log_with_word("Own rating: ", word);
  else return;
  if (read_word(p, word)) log_with_word("Opponent rating: ", word);
}

// "time" and "otim" give centiseconds.
void set_clock_from(const char* line, int& clock) {
  int cs;
  if (read_one_int(line + 4, cs)) clock = clamp_clock(static_cast<std::int64_t>(cs) * 10);
}

// The engine accepts a draw offer only when it stands no better than a draw.
void answer_draw_offer(game_state& g) {
  const std::int8_t saved = g.pos->color_at_move;
  g.pos->color_at_move = static_cast<std::int8_t>(white == ENGINE ? WHITE : BLACK);
  if (eval(*g.pos) > draw_score()) {
    infolog("draw declined");
  } else {
    std::puts("offer draw");
    infolog("draw accepted");
  }
  g.pos->color_at_move = saved;
}

void put_on_move(game_state& g, int colour) { g.pos->color_at_move = static_cast<std::int8_t>(colour); }

void set_board(game_state& g, const char* line) {
  set_fen_board(*g.pos, text_from(line, std::strlen("setboard ")));
  g.from_initial_position = 0;
  showboard(*g.pos);
}

// "st N": N seconds a move, half a second kept in hand.
void set_fixed_time(const char* line) {
  int seconds;
  if (!read_one_int(line + 2, seconds)) return;
  set_clock_mode(1);
  set_fixed_thinking_time(static_cast<int>(clamp64(static_cast<std::int64_t>(seconds) * 1000 - 500, 0, CLOCK_LIMIT)));
}

void set_depth_limit(game_state& g, const char* line) {
  int depth;
  if (read_one_int(line + 2, depth)) g.max_depth = clamp_depth(depth);
}

// With Black on move at the very start the interface means the engine to
// play Black after White's first move, so White is put on move.
void go(game_state& g) {
  g.in_book = 1;
  g.game_started = 1;
  if (g.pos->color_at_move == BLACK) {
    black = ENGINE;
    white = HUMAN;
  } else {
    white = ENGINE;
    black = HUMAN;
  }
  if (g.pos->color_at_move == BLACK && g.pos->nbr_plies == 0) {
    put_on_move(g, WHITE);
    start_opp_clock();
    return;
  }
  engine_turn(g);
}

void enter_xboard_mode() {
  mode = 1;
  std::printf("\n");
  // An interface may send interrupts; they must not end the engine.
  std::signal(SIGINT, SIG_IGN);
  infolog("xboard");
}

void run_perft_command(game_state& g, const char* line) {
  int depth;
  if (!read_one_int(text_from(line, std::strlen("perft ")), depth) || depth <= 0) {
    std::puts("Faulty depth specified.");
  } else if (depth > g.max_depth) {
    std::puts("Cannot run perft to deeper than max_depth.");
  } else {
    std::printf("Running perft to depth %d.\n", depth);
    run_perft(*g.pos, depth, g.max_depth);  // prints the count itself
  }
}

void run_testsuite(game_state& g, const char* line) {
  testsuite(*g.pos, line, g.max_depth);
  g.from_initial_position = 0;  // the position is the suite's last one
}

// One engine move from the current position, whoever is on move, without
// the book and without touching the game state.
void play_once(game_state& g, const char* line) {
  static constexpr const char* usage = "Command takes the form: play [-d depth] [-t time]";
  const int saved_clock_mode = get_clock_mode();
  int depth = g.max_depth;
  if (std::strlen(line) <= 4) {
    std::puts(usage);
    return;
  }
  if (const char* d = std::strstr(line, "-d")) {
    int v;
    if (read_one_int(d + 2, v)) depth = clamp_depth(v);
    own_time = opp_time = base = 1000000;
    increment = 0;
    moves_per_timecontrol = 0;
    timectrl = 3;
  } else if (const char* t = std::strstr(line, "-t")) {
    int seconds;
    set_clock_mode(1);
    if (read_one_int(t + 2, seconds))
      set_fixed_thinking_time(static_cast<int>(clamp64(static_cast<std::int64_t>(seconds) * 1000, 0, CLOCK_LIMIT)));
  } else {
    std::puts(usage);
    return;
  }
  const int saved_post = post;
  post = 1;
  int no_book = 0;
  start_own_clock();
  computer_make_move(g, depth, no_book);
  stop_own_clock();
  set_clock_mode(saved_clock_mode);
  post = saved_post;
}

// The occupancy in the layout of the a8-h1 diagonals, bit 0 first.
void dump_rotated_occupancy(const game_state& g) {
  const u64 occ = g.pos->rotNW_pieces[WHITE] | g.pos->rotNW_pieces[BLACK];
  for (int bit = 0; bit < 64; bit++) {
    std::putchar(((occ >> bit) & 1) != 0 ? '1' : '0');
    if (bit % 8 == 7 && bit != 63) std::putchar('\n');
  }
  std::puts("\n");
}

void start_game(game_state& g) {
  if (g.game_started) return;
  non_reversible_move();
  stop_both_clocks();
  own_time = opp_time = base = 300000;
  increment = 0;
  moves_per_timecontrol = 0;
  timectrl = 3;
  g.game_started = 1;
  g.in_book = 1;
  const int to_move = g.pos->color_at_move;
  if ((white == ENGINE && to_move == WHITE) || (black == ENGINE && to_move == BLACK)) {
    start_own_clock();
    computer_make_move(g, g.max_depth, g.in_book);
    stop_own_clock();
  }
  start_opp_clock();
}

void xboard_command(game_state& g, const char* line) {
  switch (find_command(xboard_commands, line)) {
    case CMD_NEW: new_game(g); break;
    case CMD_IGNORED: break;
    case CMD_FORCE: force_mode(g); break;
    case CMD_LEVEL: set_level(line); break;
    case CMD_PROTOVER: answer_protover(); break;
    case CMD_PING: answer_ping(line); break;
    case CMD_COMPUTER: infolog("Opponent is a computer."); break;
    case CMD_NAME: log_opponent_name(line); break;
    case CMD_RATING: log_ratings(line); break;
    case CMD_TIME: set_clock_from(line, own_time); break;
    case CMD_OTIM: set_clock_from(line, opp_time); break;
    case CMD_RESULT: g.game_started = 0; break;
    case CMD_POST: post = 1; break;
    case CMD_NOPOST: post = 0; break;
    case CMD_DRAW: answer_draw_offer(g); break;
    case CMD_SHOW: showboard(*g.pos); break;
    case CMD_QUIT:
      g.game_started = 0;
      g.quit = 1;
      break;
    case CMD_WHITE:
      put_on_move(g, WHITE);
      white = HUMAN;
      black = ENGINE;
      stop_both_clocks();
      break;
    case CMD_BLACK:
      put_on_move(g, BLACK);
      white = ENGINE;
      black = HUMAN;
      stop_both_clocks();
      break;
    case CMD_SETBOARD: set_board(g, line); break;
    case CMD_ST: set_fixed_time(line); break;
    case CMD_SD: set_depth_limit(g, line); break;
    case CMD_GO: go(g); break;
    default: typed_move(g, line); break;
  }
}

void console_command(game_state& g, const char* line) {
  switch (find_command(console_commands, line)) {
    case CMD_XBOARD: enter_xboard_mode(); break;
    case CMD_IGNORED: break;
    case CMD_QUIT: g.quit = 1; break;
    case CMD_HELP: showhelp(); break;
    case CMD_SHOW: showboard(*g.pos); break;
    case CMD_ENGINE_WHITE:
      white = ENGINE;
      black = HUMAN;
      break;
    case CMD_TESTSUITE: run_testsuite(g, line); break;
    case CMD_PERFT: run_perft_command(g, line); break;
    case CMD_SETBOARD: set_board(g, line); break;
    case CMD_PLAY: play_once(g, line); break;
    case CMD_HUMAN_WHITE:
      white = HUMAN;
      black = ENGINE;
      break;
    case CMD_DUMP_ROTATED: dump_rotated_occupancy(g); break;
    case CMD_ENGINE_BLACK:
      black = ENGINE;
      white = HUMAN;
      break;
    case CMD_HUMAN_BLACK:
      black = HUMAN;
      white = ENGINE;
      put_on_move(g, BLACK);
      break;
    case CMD_START: start_game(g); break;
    case CMD_SETTINGS: showsettings(*g.pos, white, black, g.game_started); break;
    default: typed_move(g, line); break;
  }
}

// Reads one whole line of any length; keeps at most one character more
// than a command may have, so that an overlong line is still recognised.
// False at the end of input when nothing is left to read.
bool read_input_line(std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() <= MAX_LINE_LENGTH) line.push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace
}  // namespace command_loop

void init_game_state(game_state& g) {
  if (historik == nullptr) init_history();
  g.pos = new board{};
  set_fen_board(*g.pos, command_loop::START_POSITION);
  g.game_started = 0;
  g.in_book = 1;
  g.max_depth = MAX_DEPTH_DEFAULT;
  g.from_initial_position = 1;
  g.quit = 0;
}

void free_game_state(game_state& g) {
  delete g.pos;
  g.pos = nullptr;
}

void handle_line(game_state& g, const char* raw_line) {
  using namespace command_loop;
  std::string line(raw_line);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.size() > MAX_LINE_LENGTH) {
    std::puts("Error (line too long)");
    if (mode == 1) infolog("Error (line too long)");
    return;
  }
  if (mode == 1) {
    infolog(line.c_str());
    xboard_command(g, line.c_str());
  } else {
    console_command(g, line.c_str());
  }
}

void parse() {
  game_state g{};
  init_game_state(g);
  std::string line;
  while (!g.quit) {
    if (mode == 0) std::fputs(">", stderr);
    // The end of input ends the program as quit does.
    if (!command_loop::read_input_line(line)) {
      g.game_started = 0;
      break;
    }
    handle_line(g, line.c_str());
  }
  free_hashtables();
  free_history();
  free_game_state(g);
}

// ======================================================================
// Position set-up from FEN
// ======================================================================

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

static bool fen_piece_counts_ok(const board& b) {
  constexpr std::array<int, 6> most = {8, 10, 10, 10, 10, 1};
  for (int c = WHITE; c <= BLACK; c++) {
    if (bitcount(b.pieces[c][KING]) != 1) return false;
    for (int k = PAWN; k < KING; k++)
      if (bitcount(b.pieces[c][k]) > most[k]) return false;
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

static bool read_fen_clocks_and_side(board& b, const fen_fields& f) {
  long clock = 0;
  if (!read_fen_number(f.text[4], clock) || clock < 0 || clock > 99) return false;
  b.fifty_count = static_cast<std::uint8_t>(100 - clock);
  long move_number = 0;
  if (!read_fen_number(f.text[5], move_number) || move_number < 1 || move_number > FEN_MAX_MOVE_NUMBER)
    return false;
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
  }
  b.piece_at.fill(static_cast<std::int8_t>(EMPTY));
  for (int c = WHITE; c <= BLACK; c++)
    for (int k = PAWN; k <= KING; k++)
      for (u64 set = b.pieces[c][k]; set; set &= set - 1)
        b.piece_at[get_first_bitpos(set)] = static_cast<std::int8_t>(k);
}

// A castling right needs the king and that rook still on their home squares.
static bool fen_castling_consistent(const board& b) {
  struct home {
    int colour, right, king_sq, rook_sq;
  };
  constexpr std::array<home, 4> homes = {{
      {WHITE, LONG_CASTLING_OK, 60, 56},
      {WHITE, SHORT_CASTLING_OK, 60, 63},
      {BLACK, LONG_CASTLING_OK, 4, 0},
      {BLACK, SHORT_CASTLING_OK, 4, 7},
  }};
  for (const home& h : homes) {
    if (!(b.castling[h.colour] & h.right)) continue;
    if (!(b.pieces[h.colour][KING] & square[h.king_sq])) return false;
    if (!(b.pieces[h.colour][ROOK] & square[h.rook_sq])) return false;
  }
  return true;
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
  if (!fen_piece_counts_ok(b)) return false;
  set_fen_occupancy(b);
  read_fen_castling(b, f.text[2]);
  if (!read_fen_passant(b, f.text[3])) return false;
  b.capture_bonus.fill(0);
  if (!read_fen_clocks_and_side(b, f)) return false;
  b.zobrist_key = get_zobrist_key_for_board(b);
  b.zobrist_pawn_key = get_zobrist_pawn_key_for_board(b);
  set_fen_material(b);
  return fen_castling_consistent(b);
}

void set_fen_board(board& b, const char* fen) {
  const board saved = b;
  if (!read_fen_into(b, fen)) {
    std::printf("%s\n", mode == 1 ? "tellusererror Illegal position" : "Illegal position.");
    b = saved;
  }
  // Whatever happened, no earlier game position stays open for repetitions.
  non_reversible_move();
  new_position_on_board(b);
}

// ======================================================================
// Moves in coordinate notation
// ======================================================================

#include <bit>
#include <cmath>
#include <fstream>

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

// Prints and logs the result line of a game that has just ended.
void announce_result(int code, const board& b) {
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
    case REPETITION:
      std::printf("1/2-1/2 {Draw by repetition}\n");
      infolog("Draw according to the draw by repetition rule claimed");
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
  // The engine, now to move, claims a repetition only if it is not better off.
  if (code == REPETITION && draw_score() < eval(b)) code = GAME_GOES_ON;
  if (code != GAME_GOES_ON) {
    g.game_started = 0;
    announce_result(code, b);
    resultlog(code, b.color_at_move, white, black);
  }
  return g.game_started != 0 ? 1 : 0;
}

// ======================================================================
// Engine turn
// ======================================================================

namespace {

void reset_search_counters() {
  visited_nodes = quiescence_nodes = fpruned_moves = 0;
  probes = sc_hits = m_hits = b_hits = an_hits = misses = 0;
  node_count_at_last_check = 0;
  pawn_probes = pawn_hits = pawn_misses = 0;
}

void set_presearch_material(const board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    const auto& p = b.pieces[c];
    presearch_pawnval[c] = 100 * std::popcount(p[PAWN]);
    presearch_pieceval[c] = 10000 * std::popcount(p[KING]) + 900 * std::popcount(p[QUEEN]) +
                            500 * std::popcount(p[ROOK]) +
                            300 * (std::popcount(p[KNIGHT]) + std::popcount(p[BISHOP]));
  }
}

// Pawns do not count: a lone rook or queen against a bare king is driven to
// mate by its own rules whatever pawns remain.
int classify_endgame(const board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    int o = 1 - c;
    if (b.nbr_pieces[o] == 0 && b.nbr_pieces[c] == 1) {
      if (b.pieces[c][ROOK]) return KRK_ENDGAME;
      if (b.pieces[c][QUEEN]) return KQK_ENDGAME;
    }
  }
  if (b.material_pieces[WHITE] + b.material_pieces[BLACK] <= 21800 || b.material_pieces[WHITE] <= 10500 ||
      b.material_pieces[BLACK] <= 10500)
    return OTHER_ENDGAME;
  return NO_ENDGAME;
}

// Ratios of the statistics: a zero divisor gives inf or nan, which is printed as it is.
double ratio(std::int64_t a, std::int64_t b) { return static_cast<double>(a) / static_cast<double>(b); }
long long ll(std::int64_t v) { return static_cast<long long>(v); }

double nth_root(int n, double a) {
  double x = 10.0;
  for (int i = 0; i < 10; i++) x = ((n - 1) * x + a * std::pow(x, -(n - 1))) / n;
  return x;
}

void print_statistics(int depth) {
  std::printf("\n");
  std::printf("Visited nodes tot = %lld\n", ll(visited_nodes));
  std::printf("Futility pruned moves = %lld\n", ll(fpruned_moves));
  std::printf("Average K-Nodes per second = %f\n", ratio(tot_visited_nodes, tot_elapsed_time));
  std::printf("Hash: probes=%lld, score=%lld, move=%lld, bound=%lld\n", ll(probes), ll(sc_hits), ll(m_hits),
              ll(b_hits));
  std::int64_t hits = sc_hits + m_hits + b_hits + an_hits;
  std::printf("      avoid null=%lld, misses=%lld, rate=%f\n", ll(an_hits), ll(misses), ratio(hits, probes));
  tot_probes += probes;
  tot_hits += hits;
  std::printf("Total hashrate = %f\n", ratio(tot_hits, tot_probes));
  std::printf("Visited nodes quies = %lld\n", ll(quiescence_nodes));
  std::printf("P-hash: probes=%lld, hits=%lld, rate = %f\n", ll(pawn_probes), ll(pawn_hits),
              ratio(pawn_hits, pawn_probes));
  std::printf("Cutoff rate: %f (%lld/%lld)\n", ratio(cutoffs_first, cutoffs), ll(cutoffs_first), ll(cutoffs));
  std::printf("Nullmove rate: %f (%lld/%lld)\n", ratio(nullmove_cutoffs, nullmoves_tried), ll(nullmove_cutoffs),
              ll(nullmoves_tried));
  std::printf("Late move reduction rate: %f (%lld/%lld)\n", ratio(lmr_reductions, lmr_reductions_tried),
              ll(lmr_reductions), ll(lmr_reductions_tried));
  std::printf("Avg. depth: %f\n", ratio(search_depth, searches));
  std::printf("Avg. branching factor: %f\n",
              nth_root(depth, static_cast<double>(visited_nodes - quiescence_nodes)));
  std::printf("Vain thinking (sec): %f\n", static_cast<double>(vain_thinking) * 0.001);
  std::printf("Aborts: %f\n", ratio(total_time_aborts, searches));
}

move move_of(const root_move& r) {
  move m{};
  m.from_square = static_cast<std::int8_t>(std::countr_zero(r.from));
  m.to_square = static_cast<std::int8_t>(std::countr_zero(r.to));
  m.piece = static_cast<std::int8_t>(r.piece);
  m.type = static_cast<std::uint8_t>(r.type);
  return m;
}

// The moves of list that share its highest value, in list order.
std::vector<root_move> best_of(const std::vector<root_move>& list) {
  int best = list.front().value;
  for (const root_move& r : list) best = maxval(best, r.value);
  std::vector<root_move> ties;
  for (const root_move& r : list)
    if (r.value == best) ties.push_back(r);
  return ties;
}

// Equal root values are told apart by one more ply from each move, and a
// random pick among those still equal keeps the engine's play varied.
root_move break_tie(board& b, std::vector<root_move>& ties) {
  allocate_killers(1);
  abort_search = 0;
  for (root_move& r : ties) {
    move m = move_of(r);
    save_undo_state(b, m);
    move2history(b, m, 0);
    makemove_new(b, m, 2);
    r.value = -alphabeta(b, -INFINITY_VALUE, INFINITY_VALUE, 1, 1, 1, 0, 0, 0, 1);
    unmakemove_new(b, m, 2);
  }
  free_killers();
  std::vector<root_move> still_tied = best_of(ties);
  int pick = get_random_number(static_cast<int>(still_tied.size()) - 1);
  return still_tied[static_cast<std::size_t>(pick)];
}

}  // namespace

void preanalysis(board& b, std::vector<root_move>& list, int& count) {
  reset_search_counters();
  set_presearch_material(b);
  endgame = classify_endgame(b);
  if (endgame == KRK_ENDGAME) std::printf("KRK-endgame\n");
  else if (endgame == KQK_ENDGAME) std::printf("KQK-endgame\n");
  else if (endgame == OTHER_ENDGAME) std::printf("UNKNOWN_ENDGAME\n");
  move_set sets[MAX_MOVE_SETS];
  int nsets = 0;
  if (generate_moves(b, sets, nsets) == -1) {
    infolog("ERROR!!! ILLEGAL MOVES SHOULD NOT BE FOUND HERE!");
    std::printf("ERROR!!! ILLEGAL MOVES SHOULD NOT BE FOUND HERE!\n");
    fatal_exit();
  }
  list.clear();
  for (int i = 0; i < nsets; i++) {
    u64 targets = sets[i].to;
    while (targets) {
      root_move r{};
      r.from = sets[i].from;
      r.to = targets & (~targets + 1);
      targets &= targets - 1;
      r.piece = sets[i].piece;
      r.type = get_movetype(b, move_of(r));
      r.value = 0;
      list.push_back(r);
      count++;
    }
  }
}

void postanalysis(board& b, std::vector<root_move>& list, int count, move& chosen, int depth) {
  print_statistics(depth);
  std::vector<root_move> legal;
  for (int i = 0; i < count && i < static_cast<int>(list.size()); i++)
    if (list[static_cast<std::size_t>(i)].value != KING_TAKEN_VALUE) legal.push_back(list[static_cast<std::size_t>(i)]);
  save_undo_state(b, chosen);
  turn_off_hash();
  if (legal.empty()) {
    std::printf("ERROR, NO LEGAL MOVE FOUND!\n");
    infolog("ERROR, NO LEGAL MOVE FOUND!\n");
    fatal_exit();
  }
  std::vector<root_move> ties = best_of(legal);
  root_move choice = ties.size() == 1 ? ties.front() : break_tie(b, ties);
  move m = move_of(choice);
  chosen.from_square = m.from_square;
  chosen.to_square = m.to_square;
  chosen.piece = m.piece;
  chosen.type = m.type;
  list.clear();
  turn_on_hash();
  std::printf("Value = %d\n", choice.value);
}

double nroot(int n, int a) { return nth_root(n, static_cast<double>(a)); }

// The book is consulted only for games that began at the initial position:
// its lines are move sequences from there.
void computer_make_move(game_state& g, int max_depth, int& in_book) {
  board& b = *g.pos;
  move m{};
  bool from_book = false;
  if (in_book) {
    if (g.from_initial_position)
      from_book = bookmove(in_book, b, m) != 0;
    else
      in_book = 0;
  }
  if (!from_book) {
    std::vector<root_move> list;
    int count = 0;
    preanalysis(b, list, count);
    int depth = iterative_deepening_aspiration_search(b, list.data(), count, max_depth);
    postanalysis(b, list, count, m, depth);
  }
  char text[6];
  move2history(b, m, 0);
  move2str(m, text);
  save_undo_state(b, m);
  makemove_new(b, m, 0);
  register_game_move(b, m);
  if (mode == 1) {
    std::printf("move %s\n", text);
  } else {
    showboard(b);
    showtime(1 - b.color_at_move);
  }
  log_line("engine's move: move %s", text);
  // After its own move the engine claims a repetition without weighing the position.
  int code = game_ended(b);
  if (code == GAME_GOES_ON) return;
  if (mode == 0) g.game_started = 0;
  announce_result(code, b);
  resultlog(code, b.color_at_move, white, black);
}

// ======================================================================
// Opening book
// ======================================================================

namespace {

constexpr const char* BOOK_FILE = "openings.bok";
constexpr int MAX_BOOK_WORDS = 3144;
constexpr std::size_t MAX_BOOK_WORD_LENGTH = 199;

// The game so far as book text: four characters per move, no promotion letter.
std::string game_as_book_text(const board& b) {
  std::string text;
  if (historik == nullptr) return text;
  int n = b.nbr_plies;
  if (n > static_cast<int>(historik->list.size())) return text;
  for (int k = 0; k < n; k++) {
    char move_text[6];
    move2str(historik->list[static_cast<std::size_t>(k)].move, move_text);
    text.append(move_text, 4);
  }
  return text;
}

// A word fits when it begins with the game's moves and its next move can be
// read and played here; a word whose next move is unreadable or illegal is
// never chosen.
bool book_word_fits(const std::string& word, const std::string& game, board& position, move& next) {
  if (word.size() < game.size() + 4 || word.compare(0, game.size(), game) != 0) return false;
  std::string text = word.substr(game.size(), 4);
  move m{};
  if (!str2move(text.c_str(), position, m) || !legal_move(m, position)) return false;
  next = m;
  return true;
}

}  // namespace

int bookmove(int& in_book, const board& b, move& m) {
  std::ifstream book(BOOK_FILE);
  if (!book) {
    infolog("Could not open book file.");
    std::fprintf(stderr, "Could not open book file.\n");
    in_book = 0;
    return 0;
  }
  std::string game = game_as_book_text(b);
  if (static_cast<int>(game.size()) != 4 * b.nbr_plies) {
    in_book = 0;  // the game's moves are not all known
    return 0;
  }
  board position = b;
  std::vector<move> candidates;
  std::string word;
  for (int words = 0; words < MAX_BOOK_WORDS && book >> word; words++) {
    if (word.size() > MAX_BOOK_WORD_LENGTH) word.resize(MAX_BOOK_WORD_LENGTH);
    move next{};
    if (book_word_fits(word, game, position, next)) candidates.push_back(next);
  }
  if (candidates.empty()) {
    in_book = 0;
    return 0;
  }
  int r = get_random_number(static_cast<int>(candidates.size()) - 1);
  const move& chosen = candidates[static_cast<std::size_t>(r)];
  m.from_square = chosen.from_square;
  m.to_square = chosen.to_square;
  m.piece = chosen.piece;
  m.type = chosen.type;
  return 1;
}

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
