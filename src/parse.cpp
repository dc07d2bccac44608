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
#include "datafiles.h"
#include "defs.h"
#include "display.h"
#include "eval.h"
#include "genmoves.h"
#include "hash.h"
#include "input.h"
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

namespace {
// The listener the engine's own searches hear their input with (the xboard
// loop sets it; the console has none), and whether the last such search was
// ended without a move (the interface abandoned it, or quit).
search_listener engine_turn_listener = nullptr;
bool engine_turn_abandoned = false;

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
}  // namespace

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
  CMD_MOVE_NOW,
  CMD_UNDO,
  CMD_REMOVE,
  CMD_ANALYZE,
  CMD_EXIT,
  CMD_STATUS,
  CMD_HINT,
  CMD_BOOK,
  CMD_HARD,
  CMD_EASY,
  CMD_MEMORY,
  CMD_USERMOVE,
  CMD_XBOARD,
  CMD_UCI,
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
  CMD_BENCH,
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
    {"?", EXACT, CMD_MOVE_NOW},
    {"undo", EXACT, CMD_UNDO},
    {"remove", EXACT, CMD_REMOVE},
    {"analyze", EXACT, CMD_ANALYZE},
    {"exit", EXACT, CMD_EXIT},
    {".", EXACT, CMD_STATUS},
    {"hint", EXACT, CMD_HINT},
    {"bk", EXACT, CMD_BOOK},
    {"hard", EXACT, CMD_HARD},
    {"easy", EXACT, CMD_EASY},
    {"memory", PREFIX, CMD_MEMORY},
    {"usermove", PREFIX, CMD_USERMOVE},
});

constexpr auto console_commands = std::to_array<command_row>({
    {"xboard", EXACT, CMD_XBOARD},
    {"uci", EXACT, CMD_UCI},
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
    {"bench", EXACT, CMD_BENCH},
    {"bench ", PREFIX, CMD_BENCH},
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

// ---------------------------------------------------------------- searches that listen (xboard)

// What the engine is searching for while it listens to its input: its own
// move, the move it expects from the opponent (pondering), or an analysis.
enum search_kind : int { NOT_SEARCHING, THINKING, PONDERING, ANALYSING };
// How the interface ended a search: play the best move now, abandon the
// search (the line that did so is kept and carried out afterwards), or quit.
enum interruption : int { NOT_INTERRUPTED, MOVE_NOW, ABANDONED, QUIT_NOW };

struct listening_search {
  search_kind kind = NOT_SEARCHING;
  interruption interrupted = NOT_INTERRUPTED;
  game_state* game = nullptr;
  board root{};           // the position searched: the live board is the search's
  board before_ponder{};  // pondering: the position before the expected reply
  move ponder_move{};
  bool ponder_hit = false;
};
listening_search listening;

bool xboard_listener(const std::string& line);
void xboard_command(game_state& g, const char* line);

void begin_listening(game_state& g, search_kind kind) {
  listening.kind = kind;
  listening.interrupted = NOT_INTERRUPTED;
  listening.game = &g;
  listening.root = *g.pos;
  listening.ponder_hit = false;
}

void end_listening() { listening.kind = NOT_SEARCHING; }

// Asked directly rather than through the game-end test, which answers
// "insufficient material" first even where the side to move is stalemated.
bool has_a_legal_move(board& b) {
  move_set sets[MAX_MOVE_SETS];
  int set_count = 0;
  if (generate_moves(b, sets, set_count) == -1) return false;
  return has_legal_move(b, sets, set_count);
}

// A position set up by hand may leave the engine nothing to search: refuse
// then with a clear answer instead of ending the program.
bool engine_can_move(game_state& g) {
  board& b = *g.pos;
  if (g.no_position) {
    std::puts("Error (illegal position): go");
    return false;
  }
  if (king_attacked(b, 1 - b.color_at_move)) {
    std::puts(mode == 1 ? "Error (illegal position): go" : "Illegal position: the side not on move is in check.");
    return false;
  }
  if (!has_a_legal_move(b)) {
    std::puts(mode == 1 ? "Error (no legal move): go" : "There is no legal move in this position.");
    return false;
  }
  return true;
}

// In xboard mode the engine listens while it thinks: "?" plays the best
// move so far, some commands end the search without a move.
void engine_turn(game_state& g) {
  if (!engine_can_move(g)) return;
  start_own_clock();
  if (mode == 1) {
    begin_listening(g, THINKING);
    engine_turn_listener = xboard_listener;
  }
  computer_make_move(g, g.max_depth, g.in_book);
  engine_turn_listener = nullptr;
  end_listening();
  stop_own_clock();
  if (!engine_turn_abandoned) start_opp_clock();
}

// In analysis a move only changes the position analysed.
void typed_move(game_state& g, const char* line) {
  const int plies_before = g.pos->nbr_plies;
  if (parsemove(line, g) != 0 && !g.analysing) {
    stop_opp_clock();
    engine_turn(g);
  }
  if (g.analysing && g.pos->nbr_plies != plies_before) g.analysis_pending = 1;
}

void new_game(game_state& g) {
  set_fen_board(*g.pos, START_POSITION);
  reset_history_for(*g.pos);
  g.game_started = 1;
  white = HUMAN;
  black = ENGINE;
  g.in_book = 1;
  stop_both_clocks();
  own_time = opp_time = 300000;
  non_reversible_move();
  g.max_depth = MAX_DEPTH_DEFAULT;
  g.from_initial_position = 1;
  g.has_hint = 0;  // nothing is expected, nor pondered on, in a new game
  g.no_position = 0;
  // In analysis a new game is analysed from its start.
  if (g.analysing) g.analysis_pending = 1;
}

void force_mode(game_state& g) {
  g.game_started = 0;
  g.game_on_at_end = 0;  // a game taken back past its end stays in force mode
  stop_both_clocks();
}

// The base of a "level" line: minutes, or minutes and seconds as in "0:30"
// (xboard writes a base under a minute that way). Milliseconds.
bool read_level_base(const char*& p, std::int64_t& ms) {
  int minutes;
  if (!read_int(p, minutes)) return false;
  ms = static_cast<std::int64_t>(minutes) * 60000;
  if (*p == ':' && is_digit(p[1])) {
    p++;
    int seconds;
    read_int(p, seconds);
    ms += static_cast<std::int64_t>(seconds) * 1000 * (minutes < 0 ? -1 : 1);
  }
  return true;
}

// "level MPS BASE INC": base in minutes (or minutes:seconds), increment in
// seconds. A number that cannot be read leaves its value and the rest alone.
void set_level(const char* line) {
  const char* p = line + std::strlen("level");
  int moves, inc;
  std::int64_t base_ms;
  if (read_int(p, moves)) {
    moves_per_timecontrol = moves;
    if (read_level_base(p, base_ms)) {
      base = clamp_clock(base_ms);
      if (read_int(p, inc)) increment = clamp_clock(static_cast<std::int64_t>(inc) * 1000);
    }
  }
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

// Moves come as "usermove MOVE", so that no move is ever taken for a
// command; plain moves are still read.
void answer_protover() {
  std::printf(
      "feature ping=1 setboard=1 usermove=1 variants=\"normal\" analyze=1 memory=1 myname=\"%s\" colors=1 "
      "debug=1 done=1\n",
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

// A placement of pieces without either king: what some interfaces send as
// a blank board before the position they mean.
bool is_board_without_kings(const char* fen) {
  const std::size_t length = std::strcspn(fen, " ");
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; i++)
    if (std::strchr("PNBRQpnbrq12345678/", fen[i]) == nullptr) return false;
  return true;
}

// A position in which the side to move could take the enemy king can never
// arise in a game, and no search or move in it makes sense: it is refused
// like any other malformed FEN. In xboard mode a refused board leaves no
// position to move from until "new" or a good "setboard": moves are refused
// and "go" is answered with an error. A blank board outside a game (in force
// mode or analysis) is a placeholder, not a user's mistake: it is answered
// with an error line, which interfaces log, instead of a message to the user.
void set_board(game_state& g, const char* line) {
  const char* fen = text_from(line, std::strlen("setboard "));
  if (mode == 1 && (!g.game_started || g.analysing) && is_board_without_kings(fen)) {
    std::printf("Error (illegal position): %s\n", line);
    g.no_position = 1;
    g.has_hint = 0;
    return;
  }
  const board before = *g.pos;
  bool usable = set_fen_board(*g.pos, fen);
  if (usable) {
    if (king_attacked(*g.pos, 1 - g.pos->color_at_move)) {
      std::puts(mode == 1 ? "tellusererror Illegal position" : "Illegal position.");
      *g.pos = before;
      non_reversible_move();
      new_position_on_board(*g.pos);
      usable = false;
    } else {
      reset_history_for(*g.pos);
      // The book is for games played from the start, never for a set-up
      // position, even the initial one (an interface that sets up the start
      // to analyse it wants a search).
      g.from_initial_position = 0;
    }
  }
  if (mode == 1) g.no_position = usable ? 0 : 1;
  g.has_hint = 0;
  if (g.analysing) g.analysis_pending = 1;
  // An interface that sets up every position wants no diagram of it.
  if (mode != XBOARD_MODE) showboard(*g.pos);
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
  g.analysing = 0;  // "go" ends an analysis
  g.analysis_pending = 0;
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

// xboard mode starts as after "new": an interface may send moves (and
// expect answers) before it ever sends "new".
void enter_xboard_mode(game_state& g) {
  mode = 1;
  std::printf("\n");
  // An interface may send interrupts; they must not end the engine.
  std::signal(SIGINT, SIG_IGN);
  infolog("xboard");
  new_game(g);
}

void run_perft_command(game_state& g, const char* line) {
  int depth;
  if (!read_one_int(text_from(line, std::strlen("perft ")), depth) || depth <= 0) {
    std::puts("Faulty depth specified.");
  } else if (depth > g.max_depth) {
    std::puts("Cannot run perft to deeper than max_depth.");
  } else {
    std::printf("Running perft to depth %d.\n", depth);
    // run_perft reports the count as it finishes; the command repeats it as
    // its own answer, which scripts read from the last line.
    const std::int64_t leaves = run_perft(*g.pos, depth, g.max_depth);
    std::printf("Perft to depth %d: %" PRId64 " nodes.\n", depth, leaves);
  }
}

void run_testsuite(game_state& g, const char* line) {
  testsuite(*g.pos, line, g.max_depth);
  // The position is the suite's last one: a game from here has no past.
  g.from_initial_position = 0;
  reset_history_for(*g.pos);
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
  if (!engine_can_move(g)) {
    set_clock_mode(saved_clock_mode);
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

// The bench is no part of the command loop: main runs it with the words
// after "bench" and then starts the loop afresh.
void hand_over_to_bench(game_state& g, const char* line) {
  g.quit = 1;
  g.handover = LOOP_BENCH;
  g.handover_text = text_from(line, std::strlen("bench"));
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
  if (((white == ENGINE && to_move == WHITE) || (black == ENGINE && to_move == BLACK)) && engine_can_move(g)) {
    start_own_clock();
    computer_make_move(g, g.max_depth, g.in_book);
    stop_own_clock();
  }
  start_opp_clock();
}


// ---------------------------------------------------------------- take-back

bool take_back(game_state& g, int plies) { return take_back_plies(*g.pos, plies); }

// "undo" takes back one ply, "remove" two (a move of each side): the engine
// keeps its colour; with a game on, the opponent's clock runs again.
void take_back_command(game_state& g, int plies, const char* line) {
  if (!take_back(g, plies)) {
    std::printf("Error (nothing to undo): %s\n", line);
    return;
  }
  // Taken back past its end, the game goes on as though it had never ended.
  if (game_end_taken_back(*g.pos) && g.game_on_at_end) g.game_started = 1;
  // The book may fit the shorter game again.
  g.in_book = g.from_initial_position;
  stop_both_clocks();
  const int engine_colour = white == ENGINE ? WHITE : BLACK;
  if (g.game_started && !g.analysing && g.pos->color_at_move != engine_colour) start_opp_clock();
  if (g.analysing) g.analysis_pending = 1;
}

// ---------------------------------------------------------------- hint, book, memory, status

bool hint_fits(const game_state& g, const board& b) {
  return g.has_hint && g.hint_key == b.zobrist_key && g.hint_plies == b.nbr_plies;
}

void answer_hint(const game_state& g, const board& b) {
  if (!hint_fits(g, b)) return;
  char text[8] = {};
  move2str(g.hint_move, text);
  std::printf("Hint: %s\n", text);
}

// Each book move of the position with its weight, the share of the book's
// lines that continue with it; lines begin with a tab, an empty line ends.
void show_book_moves(const game_state& g, const board& b) {
  std::vector<move> candidates;
  if (!g.from_initial_position || !book_candidates(b, candidates)) candidates.clear();
  std::vector<std::pair<std::string, int>> moves;
  for (const move& m : candidates) {
    char text[8] = {};
    move2str(m, text);
    auto at = std::find_if(moves.begin(), moves.end(), [&](const auto& e) { return e.first == text; });
    if (at == moves.end())
      moves.emplace_back(text, 1);
    else
      at->second++;
  }
  if (moves.empty()) std::printf("\tno book moves\n");
  for (const auto& [text, count] : moves)
    std::printf("\t%s %d%%\n", text.c_str(), static_cast<int>(100 * count / static_cast<int>(candidates.size())));
  std::printf("\n");
}

// "memory N": the transposition and refutation tables get N MB together.
void set_memory(game_state& g, const char* line) {
  int megabytes;
  if (!read_one_int(line + std::strlen("memory"), megabytes)) {
    std::printf("Error (no size given): %s\n", line);
    return;
  }
  if (megabytes <= 0) {
    std::printf("Error (invalid size): %s\n", line);
    return;
  }
  const bool resized = resize_hashtables(megabytes);
  // New tables (of the old size after a failed allocation) are empty: the game's positions are opened again.
  reopen_game_positions(*g.pos);
  if (!resized) {
    std::printf("Error (cannot allocate that much memory): %s\n", line);
    return;
  }
  std::array<char, LOG_TEXT_SIZE> text;
  std::snprintf(text.data(), text.size(), "Hash tables: %d MB", megabytes);
  infolog(text.data());
}

// "stat01: time nodes ply mvleft mvtot mvname" of the analysis.
void print_search_status() {
  const search_status st = current_search_status();
  std::printf("stat01: %d %lld %d %d %d", search_elapsed_ms() / 10, static_cast<long long>(visited_nodes), st.depth,
              st.moves_left, st.moves_total);
  if (st.has_current && listening.kind == ANALYSING) {
    char text[8] = {};
    move2str(st.current, text);
    std::printf(" %s", text);
  }
  std::printf("\n");
}

// ---------------------------------------------------------------- the listener

// The move a line names in b (a "usermove" prefix taken off), if it is one.
bool line_names_move(const std::string& line, const board& b, move& m) {
  std::string text = line;
  if (text.rfind("usermove", 0) == 0) {
    text.erase(0, std::strlen("usermove"));
    while (!text.empty() && is_blank(text.front())) text.erase(text.begin());
  }
  if (text.size() > 5) return false;
  char buffer[8] = {};
  std::copy(text.begin(), text.end(), buffer);
  // str2move reports bad promotion letters; such a line is simply no hit.
  const int length = static_cast<int>(text.size());
  if (length < 4) return false;
  return str2move(buffer, b, m) != 0;
}

void take_ponder_hit(game_state& g, const std::string& line) {
  infolog(line.c_str());
  std::string text = line;
  if (text.rfind("usermove", 0) == 0) text.erase(0, text.find_first_not_of(" \t", std::strlen("usermove")));
  log_line("Opponent's move: %s", text.c_str());
  stop_opp_clock();
  // The position the search runs on is the one after the expected reply.
  board after = listening.before_ponder;
  move m = listening.ponder_move;
  save_undo_state(after, m);
  makemove_new(after, m, 0);
  ponder_hit(after);
  listening.kind = THINKING;
  listening.ponder_hit = true;
  g.has_hint = 0;
}

bool abandon_with(const std::string& line) {
  keep_line(line);
  listening.interrupted = ABANDONED;
  if (listening.kind == THINKING) engine_turn_abandoned = true;
  return true;
}

// Lines that end the engine's own search without a move.
bool ends_thinking(command_code code) {
  return code == CMD_NEW || code == CMD_FORCE || code == CMD_RESULT || code == CMD_SETBOARD || code == CMD_UNDO ||
         code == CMD_REMOVE;
}

// Heard at the search's clock checks. While the engine thinks on its own
// move, "?" plays the best move so far, a few commands end the search
// without a move and everything else waits until the move is out (a ping is
// answered right after it). While it ponders or analyses, pings, hints,
// status lines and settings are answered at once, the expected reply turns
// pondering into thinking, and anything else ends the search and is then
// carried out.
bool xboard_listener(const std::string& line) {
  game_state& g = *listening.game;
  if (line.size() > MAX_LINE_LENGTH) {
    keep_line(line);
    return false;
  }
  const char* text = line.c_str();
  const command_code code = find_command(xboard_commands, text);
  const bool thinking = listening.kind == THINKING;
  auto handle_now = [&] {
    handle_line(g, text);
    return false;
  };
  switch (code) {
    case CMD_QUIT:
      infolog(text);
      g.game_started = 0;
      g.quit = 1;
      listening.interrupted = QUIT_NOW;
      if (thinking) engine_turn_abandoned = true;
      return true;
    case CMD_MOVE_NOW:
      infolog(text);
      if (!thinking) return false;
      listening.interrupted = MOVE_NOW;
      return true;
    case CMD_TIME:
    case CMD_OTIM:
    case CMD_POST:
    case CMD_NOPOST:
    case CMD_HARD:
      return handle_now();
    case CMD_EASY:
      handle_now();
      return listening.kind == PONDERING ? (listening.interrupted = ABANDONED, true) : false;
    case CMD_STATUS:
      infolog(text);
      if (listening.kind == ANALYSING) print_search_status();
      return false;
    case CMD_PING:
    case CMD_HINT:
    case CMD_BOOK:
    case CMD_IGNORED:
    case CMD_COMPUTER:
    case CMD_NAME:
    case CMD_RATING:
      if (thinking) {
        keep_line(line);
        return false;
      }
      infolog(text);
      if (code == CMD_HINT) {
        // Pondering: the reply the engine expects; analysing: its best move so far.
        if (listening.kind == PONDERING) {
          answer_hint(g, listening.before_ponder);
        } else if (current_search_status().has_best) {
          char hint[8] = {};
          move2str(current_search_status().best, hint);
          std::printf("Hint: %s\n", hint);
        }
      } else if (code == CMD_BOOK) {
        show_book_moves(g, listening.kind == PONDERING ? listening.before_ponder : listening.root);
      } else {
        xboard_command(g, text);
      }
      return false;
    case CMD_MOVE:
    case CMD_USERMOVE: {
      move m{};
      if (listening.kind == PONDERING && line_names_move(line, listening.before_ponder, m) &&
          m.from_square == listening.ponder_move.from_square && m.to_square == listening.ponder_move.to_square &&
          (m.type & PROMOTION_MASK) == (listening.ponder_move.type & PROMOTION_MASK)) {
        take_ponder_hit(g, line);
        return false;
      }
      if (thinking) {
        keep_line(line);
        return false;
      }
      return abandon_with(line);
    }
    default:
      if (thinking && !ends_thinking(code)) {
        keep_line(line);
        return false;
      }
      return abandon_with(line);
  }
}

// ---------------------------------------------------------------- analysis and pondering

// The best legal move of a scored root list, or false if the list holds none.
bool best_listed_move(const std::vector<root_move>& list, move& best) {
  int value = -INFINITY_VALUE - 1;
  for (const root_move& r : list) {
    if (r.value == KING_TAKEN_VALUE || r.value <= value) continue;
    value = r.value;
    best = move{};
    best.from_square = static_cast<std::int8_t>(std::countr_zero(r.from));
    best.to_square = static_cast<std::int8_t>(std::countr_zero(r.to));
    best.piece = static_cast<std::int8_t>(r.piece);
    best.type = static_cast<std::uint8_t>(r.type);
  }
  return value > -INFINITY_VALUE - 1;
}

// Searches the position without a clock until the depth limit or until a
// line ends it; its best move becomes the hint. An interrupted analysis is
// begun again once the line that interrupted it has been carried out.
void analyse(game_state& g) {
  g.analysis_pending = 0;
  board& b = *g.pos;
  if (g.no_position || king_attacked(b, 1 - b.color_at_move) || !has_a_legal_move(b)) return;
  begin_listening(g, ANALYSING);
  const int saved_clock_mode = get_clock_mode();
  set_clock_mode(CLOCK_UNLIMITED);
  std::vector<root_move> list;
  int count = 0;
  preanalysis(b, list, count);
  listen_during_search(xboard_listener);
  const int depth = iterative_deepening_aspiration_search(b, list.data(), count, g.max_depth);
  listen_during_search(nullptr);
  set_clock_mode(saved_clock_mode);
  move best{};
  if (depth >= 2 && best_listed_move(list, best)) {
    g.has_hint = 1;
    g.hint_move = best;
    g.hint_key = b.zobrist_key;
    g.hint_plies = b.nbr_plies;
  }
  if (listening.interrupted != NOT_INTERRUPTED) g.analysis_pending = 1;
  end_listening();
}

// The engine's colour, the one `white` and `black` give to ENGINE.
int engine_colour() { return white == ENGINE ? WHITE : BLACK; }

// After its move the engine ponders when pondering is on, the game goes on
// with the opponent to move, and the tables gave the reply it expects.
bool should_ponder(const game_state& g) {
  const board& b = *g.pos;
  return g.ponder && g.game_started && !g.analysing && !g.in_book && b.color_at_move != engine_colour() &&
         hint_fits(g, b);
}

// The search ended on its own before the opponent moved: the next lines
// decide, as they would have during the search.
void wait_for_the_reply(game_state& g) {
  std::string line;
  while (listening.interrupted == NOT_INTERRUPTED && !listening.ponder_hit) {
    if (!read_line(line)) {
      g.quit = 1;
      listening.interrupted = QUIT_NOW;
      return;
    }
    if (xboard_listener(line)) return;
  }
}

// Plays the expected reply on the board, as the opponent would, and searches
// the position after it without a clock. The real reply then either matches
// (the search goes on as the engine's own, the time already spent counted)
// or not (the reply is taken back and the real one is carried out).
void ponder(game_state& g) {
  board& b = *g.pos;
  move reply = g.hint_move;
  if (!legal_move(reply, b)) {
    g.has_hint = 0;
    return;
  }
  listening.before_ponder = b;
  save_undo_state(b, reply);
  move2history(b, reply, 0);
  makemove_new(b, reply, 0);
  register_game_move(b, reply);
  if (game_ended(b) != GAME_GOES_ON || !has_a_legal_move(b)) {
    take_back(g, 1);
    g.has_hint = 0;
    return;
  }
  if (post) {
    char text[8] = {};
    move2str(reply, text);
    std::printf("Hint: %s\n", text);
  }
  begin_listening(g, PONDERING);
  listening.ponder_move = reply;
  const int saved_clock_mode = get_clock_mode();
  set_clock_mode(CLOCK_UNLIMITED);
  std::vector<root_move> list;
  int count = 0;
  preanalysis(b, list, count);
  engine_turn_abandoned = false;
  listen_during_search(xboard_listener);
  const int depth = iterative_deepening_aspiration_search(b, list.data(), count, g.max_depth);
  listen_during_search(nullptr);
  if (listening.interrupted == NOT_INTERRUPTED && !listening.ponder_hit) wait_for_the_reply(g);
  const bool hit = listening.ponder_hit;
  const interruption how = listening.interrupted;
  end_listening();
  if (!hit) {
    set_clock_mode(saved_clock_mode);
    if (!g.quit) take_back(g, 1);
    return;
  }
  if (how == ABANDONED || how == QUIT_NOW) {
    // The reply was real; the line that came after it ends the engine's turn.
    stop_own_clock();
    return;
  }
  move m{};
  postanalysis(b, list, count, m, depth);
  play_engine_move(g, m);
  stop_own_clock();
  start_opp_clock();
}

// Between lines of input, the engine analyses or ponders when it should;
// never while lines wait to be read, which come first. A ponder hit ends
// with the engine's move, on whose expected reply it ponders again.
void search_in_background(game_state& g) {
  while (mode == XBOARD_MODE && !g.quit && !lines_kept() && !line_waiting()) {
    if (g.analysing && g.analysis_pending) analyse(g);
    else if (!g.analysing && should_ponder(g)) ponder(g);
    else return;
  }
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
    case CMD_MOVE_NOW: break;  // nothing to hurry: the engine is not thinking
    case CMD_UNDO: take_back_command(g, 1, line); break;
    case CMD_REMOVE: take_back_command(g, 2, line); break;
    case CMD_ANALYZE:
      stop_both_clocks();
      g.analysing = 1;
      g.analysis_pending = 1;
      break;
    case CMD_EXIT:
      g.analysing = 0;
      g.analysis_pending = 0;
      break;
    case CMD_STATUS:
      if (g.analysing) print_search_status();
      break;
    case CMD_HINT: answer_hint(g, *g.pos); break;
    case CMD_BOOK: show_book_moves(g, *g.pos); break;
    case CMD_HARD: g.ponder = 1; break;
    case CMD_EASY: g.ponder = 0; break;
    case CMD_MEMORY: set_memory(g, line); break;
    case CMD_USERMOVE: {
      const char* p = line + std::strlen("usermove");
      while (is_blank(*p)) p++;
      typed_move(g, p);
      break;
    }
    default: typed_move(g, line); break;
  }
}

void console_command(game_state& g, const char* line) {
  switch (find_command(console_commands, line)) {
    case CMD_XBOARD: enter_xboard_mode(g); break;
    case CMD_UCI:  // the UCI loop answers it and reads on
      g.quit = 1;
      g.handover = LOOP_UCI;
      break;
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
    case CMD_BENCH: hand_over_to_bench(g, line); break;
    default: typed_move(g, line); break;
  }
}

}  // namespace
}  // namespace command_loop

void init_game_state(game_state& g) {
  if (historik == nullptr) init_history();
  g.pos = new board{};
  set_fen_board(*g.pos, command_loop::START_POSITION);
  reset_history_for(*g.pos);
  g.game_started = 0;
  g.game_on_at_end = 0;
  g.in_book = 1;
  g.max_depth = MAX_DEPTH_DEFAULT;
  g.from_initial_position = 1;
  g.quit = 0;
  g.handover = LOOP_QUIT;
  g.handover_text.clear();
  g.ponder = 0;
  g.analysing = 0;
  g.analysis_pending = 0;
  g.has_hint = 0;
  g.hint_move = move{};
  g.hint_key = 0;
  g.hint_plies = 0;
  g.no_position = 0;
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

loop_handover parse() {
  game_state g{};
  init_game_state(g);
  std::string line;
  while (!g.quit) {
    command_loop::search_in_background(g);
    if (g.quit) break;
    if (mode == 0) show_prompt();
    // The end of input ends the program as quit does.
    if (!read_line(line)) {
      g.game_started = 0;
      break;
    }
    handle_line(g, line.c_str());
  }
  const loop_handover next{static_cast<loop_exit>(g.handover), g.handover_text};
  free_game_state(g);
  return next;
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

// A game's result is printed and logged once, at the move that ended it.
// "log.result" keeps the games the engine took part in: not one whose moves
// were all entered in force mode.
// True when the end was announced here.
bool report_game_end(int code, const board& b, bool engine_in_game) {
  if (!first_end_of_game(b)) return false;
  announce_result(code, b);
  if (engine_in_game) resultlog(code, b.color_at_move, white, black);
  return true;
}

}  // namespace

// Every typed move is tested for legality, at the console as well as in
// xboard mode; an illegal one leaves the position as it was.
int parsemove(const char* text, game_state& g) {
  board& b = *g.pos;
  const bool engine_in_game = g.game_started != 0;  // not in force mode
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
  if (g.no_position) {
    std::printf("Illegal move (no position set up): %s\n", text);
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
  save_undo_state(b, m);
  move2history(b, m, 0);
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
    if (report_game_end(code, b, engine_in_game)) g.game_on_at_end = engine_in_game ? 1 : 0;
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
  seldepth = 0;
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

void print_endgame_class(int kind) {
  if (kind == KRK_ENDGAME) print_diagnostic("KRK-endgame\n");
  else if (kind == KQK_ENDGAME) print_diagnostic("KQK-endgame\n");
  else if (kind == OTHER_ENDGAME) print_diagnostic("UNKNOWN_ENDGAME\n");
}

// The running hash totals are kept in every mode; a UCI interface reads
// nothing but protocol lines. The speed counts a run within one millisecond
// as lasting one.
void print_statistics(int depth) {
  const std::int64_t hits = sc_hits + m_hits + b_hits + an_hits;
  tot_probes += probes;
  tot_hits += hits;
  if (mode == UCI_MODE) return;
  print_diagnostic("\n");
  print_diagnostic("Visited nodes tot = %lld\n", ll(visited_nodes));
  print_diagnostic("Futility pruned moves = %lld\n", ll(fpruned_moves));
  print_diagnostic("Average K-Nodes per second = %f\n",
                   ratio(tot_visited_nodes, tot_elapsed_time > 0 ? tot_elapsed_time : 1));
  print_diagnostic("Hash: probes=%lld, score=%lld, move=%lld, bound=%lld\n", ll(probes), ll(sc_hits), ll(m_hits),
                   ll(b_hits));
  print_diagnostic("      avoid null=%lld, misses=%lld, rate=%f\n", ll(an_hits), ll(misses), ratio(hits, probes));
  print_diagnostic("Total hashrate = %f\n", ratio(tot_hits, tot_probes));
  print_diagnostic("Visited nodes quies = %lld\n", ll(quiescence_nodes));
  print_diagnostic("P-hash: probes=%lld, hits=%lld, rate = %f\n", ll(pawn_probes), ll(pawn_hits),
                   ratio(pawn_hits, pawn_probes));
  print_diagnostic("Cutoff rate: %f (%lld/%lld)\n", ratio(cutoffs_first, cutoffs), ll(cutoffs_first), ll(cutoffs));
  print_diagnostic("Nullmove rate: %f (%lld/%lld)\n", ratio(nullmove_cutoffs, nullmoves_tried),
                   ll(nullmove_cutoffs), ll(nullmoves_tried));
  print_diagnostic("Late move reduction rate: %f (%lld/%lld)\n", ratio(lmr_reductions, lmr_reductions_tried),
                   ll(lmr_reductions), ll(lmr_reductions_tried));
  print_diagnostic("Avg. depth: %f\n", ratio(search_depth, searches));
  print_diagnostic("Avg. branching factor: %f\n",
                   nth_root(depth, static_cast<double>(visited_nodes - quiescence_nodes)));
  print_diagnostic("Vain thinking (sec): %f\n", static_cast<double>(vain_thinking) * 0.001);
  print_diagnostic("Aborts: %f\n", ratio(total_time_aborts, searches));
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
// random pick among those still equal keeps the engine's play varied. The
// tie-break is the end of the search: every limit and every stop that ends
// the search ends it too, and a search already stopped gets none. The tied
// moves were all searched, so it may end at any point: a move it did not
// get to, or whose search was cut short, keeps its value from the search.
root_move break_tie(board& b, std::vector<root_move>& ties) {
  allocate_killers(1);
  abort_search = 0;
  for (root_move& r : ties) {
    if (search_stopped || search_limit_reached()) break;
    move m = move_of(r);
    save_undo_state(b, m);
    move2history(b, m, 0);
    makemove_new(b, m, 2);
    const int v = -alphabeta(b, -INFINITY_VALUE, INFINITY_VALUE, 1, 1, 1, 0, 0, 0, 1);
    unmakemove_new(b, m, 2);
    if (abort_search) break;
    r.value = v;
  }
  abort_search = 0;
  free_killers();
  std::vector<root_move> still_tied = best_of(ties);
  int pick = get_random_number(static_cast<int>(still_tied.size()) - 1);
  return still_tied[static_cast<std::size_t>(pick)];
}

// The search had to end before it scored a single legal root move (a stop
// at once, a nearly empty clock): instead of a blind pick, the move the
// tables hold for the position, else the first of the root list's order.
root_move unsearched_choice(board& b, const std::vector<root_move>& moves) {
  move stored{};
  if (table_move(b, stored))
    for (const root_move& r : moves)
      if (std::countr_zero(r.from) == stored.from_square && std::countr_zero(r.to) == stored.to_square) return r;
  return moves.front();
}

root_move choose_among(board& b, std::vector<root_move>& ties) {
  if (ties.size() == 1) return ties.front();
  if (ties.front().value == -INFINITY_VALUE) return unsearched_choice(b, ties);
  return break_tie(b, ties);
}

}  // namespace

void preanalysis(board& b, std::vector<root_move>& list, int& count) {
  reset_search_counters();
  set_presearch_material(b);
  endgame = classify_endgame(b);
  if (mode != UCI_MODE) print_endgame_class(endgame);
  move_set sets[MAX_MOVE_SETS];
  int nsets = 0;
  if (generate_moves(b, sets, nsets) == -1) {
    infolog("ERROR!!! ILLEGAL MOVES SHOULD NOT BE FOUND HERE!");
    print_diagnostic("ERROR!!! ILLEGAL MOVES SHOULD NOT BE FOUND HERE!\n");
    fatal_exit();
  }
  list.clear();
  listed_moves moves;
  const int n = expand_move_sets(b, sets, nsets, moves);
  for (int i = 0; i < n; i++) {
    const move& m = moves[static_cast<std::size_t>(i)];
    root_move r{};
    r.from = square[m.from_square];
    r.to = square[m.to_square];
    r.piece = m.piece;
    r.type = m.type;
    r.value = 0;
    list.push_back(r);
    count++;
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
    print_diagnostic("ERROR, NO LEGAL MOVE FOUND!\n");
    infolog("ERROR, NO LEGAL MOVE FOUND!\n");
    fatal_exit();
  }
  std::vector<root_move> ties = best_of(legal);
  root_move choice = choose_among(b, ties);
  move m = move_of(choice);
  chosen.from_square = m.from_square;
  chosen.to_square = m.to_square;
  chosen.piece = m.piece;
  chosen.type = m.type;
  list.clear();
  turn_on_hash();
  if (mode != UCI_MODE) print_diagnostic("Value = %d\n", choice.value);
}

double nroot(int n, int a) { return nth_root(n, static_cast<double>(a)); }

namespace {

// The engine's turn ends without a move when a line heard during the search
// abandoned it, or when nobody is left to read a move: the end of input
// then ends the program.
bool engine_turn_ended(game_state& g) {
  if (engine_turn_listener != nullptr && !engine_turn_abandoned && input_exhausted()) {
    engine_turn_abandoned = true;
    g.quit = 1;
  }
  return engine_turn_abandoned;
}

}  // namespace

// The book is consulted only for games that began at the initial position:
// its lines are move sequences from there.
void computer_make_move(game_state& g, int max_depth, int& in_book) {
  board& b = *g.pos;
  move m{};
  engine_turn_abandoned = false;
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
    listen_during_search(engine_turn_listener);
    int depth = iterative_deepening_aspiration_search(b, list.data(), count, max_depth);
    // The tie-break after the search hears the input as the search does.
    if (!engine_turn_ended(g)) postanalysis(b, list, count, m, depth);
    listen_during_search(nullptr);
    if (engine_turn_ended(g)) return;
  }
  play_engine_move(g, m);
}

void play_engine_move(game_state& g, move m) {
  board& b = *g.pos;
  char text[6];
  save_undo_state(b, m);
  // The reply the engine expects: the search's line if it begins with this
  // move, else what the tables hold.
  std::array<move, 2> line{};
  bool expects_reply = last_principal_variation(b.zobrist_key, line.data(), 2) == 2 &&
                       line[0].from_square == m.from_square && line[0].to_square == m.to_square;
  if (!expects_reply) expects_reply = principal_variation(b, m, line.data(), 2) == 2;
  move2history(b, m, 0);
  move2str(m, text);
  makemove_new(b, m, 0);
  register_game_move(b, m);
  g.has_hint = expects_reply ? 1 : 0;
  g.hint_move = line[1];
  g.hint_key = b.zobrist_key;
  g.hint_plies = b.nbr_plies;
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
  const int game_on = g.game_started;
  if (mode == 0) g.game_started = 0;
  if (report_game_end(code, b, true)) g.game_on_at_end = game_on;
}

// ======================================================================
// Opening book
// ======================================================================

namespace {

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
// Book moves carry no promotion letter, so a pawn move onto its last row
// cannot be read from the book; it is passed over without the error that a
// typed move would get.
bool is_pawn_to_last_row(const std::string& text, const board& b) {
  if (!is_file_letter(text[0]) || !is_rank_digit(text[1]) || !is_file_letter(text[2]) ||
      !is_rank_digit(text[3]))
    return false;
  const int c = b.color_at_move;
  return (b.pieces[c][PAWN] & square[square_of(text[0], text[1])]) != 0 &&
         (pawn_lastrow[c] & square[square_of(text[2], text[3])]) != 0;
}

enum book_word_kind : int { BOOK_WORD, BOOK_WORD_TOO_LONG, BOOK_WORD_WITHOUT_END, NO_MORE_BOOK_WORDS };

bool is_book_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next word of the book, at most MAX_BOOK_WORD_LENGTH characters of it
// kept: a longer word is no line the book was built with.
book_word_kind read_book_word(std::istream& book, std::string& word) {
  word.clear();
  constexpr int end = std::char_traits<char>::eof();
  int c = book.get();
  while (c != end && is_book_blank(c)) c = book.get();
  if (c == end) return NO_MORE_BOOK_WORDS;
  std::size_t length = 0;
  for (; c != end && !is_book_blank(c); c = book.get()) {
    if (++length > MAX_FILE_LINE) return BOOK_WORD_WITHOUT_END;
    if (length <= MAX_BOOK_WORD_LENGTH) word.push_back(static_cast<char>(c));
  }
  return length > MAX_BOOK_WORD_LENGTH ? BOOK_WORD_TOO_LONG : BOOK_WORD;
}

// Said once a run in "log.info", since the book is read at every move.
void report_bad_book_word(book_word_kind kind) {
  static std::array<bool, NO_MORE_BOOK_WORDS> reported{};
  if (reported[kind]) return;
  reported[kind] = true;
  if (kind == BOOK_WORD_TOO_LONG)
    infolog(("A book line longer than " + std::to_string(MAX_BOOK_WORD_LENGTH) + " characters is skipped.").c_str());
  else
    infolog(("A book line without an end within " + std::to_string(MAX_FILE_LINE) +
             " characters: the rest of the book is not read.")
                .c_str());
}

bool book_word_fits(const std::string& word, const std::string& game, board& position, move& next) {
  if (word.size() < game.size() + 4 || word.compare(0, game.size(), game) != 0) return false;
  std::string text = word.substr(game.size(), 4);
  if (is_pawn_to_last_row(text, position)) return false;
  move m{};
  if (!str2move(text.c_str(), position, m) || !legal_move(m, position)) return false;
  next = m;
  return true;
}

}  // namespace

bool book_candidates(const board& b, std::vector<move>& candidates) {
  candidates.clear();
  // Without a book of its own the working directory borrows the installed
  // one; "log.info" says which book is used, or that there is none.
  std::ifstream book(locate_data_file(BOOK_FILE));
  if (!book) return false;
  std::string game = game_as_book_text(b);
  if (static_cast<int>(game.size()) != 4 * b.nbr_plies) return true;  // the game's moves are not all known
  board position = b;
  std::string word;
  book_word_kind kind;
  for (int words = 0; words < MAX_BOOK_WORDS && (kind = read_book_word(book, word)) != NO_MORE_BOOK_WORDS; words++) {
    if (kind != BOOK_WORD) report_bad_book_word(kind);
    if (kind == BOOK_WORD_WITHOUT_END) break;
    if (kind == BOOK_WORD_TOO_LONG) continue;
    move next{};
    if (book_word_fits(word, game, position, next)) candidates.push_back(next);
  }
  return true;
}

int bookmove(int& in_book, const board& b, move& m) {
  std::vector<move> candidates;
  if (!book_candidates(b, candidates)) {
    in_book = 0;
    return 0;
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

static bool king_can_be_captured(const board& b) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int set_count = 0;
  return generate_moves(b, sets.data(), set_count) != 0;
}

// Makes one root move, counts its subtree and takes it back.
static void perft_root_move(board& b, move& m, int depth) {
  makemove_new(b, m, depth);
  perft(b, -INFINITY_VALUE, INFINITY_VALUE, depth - 1, 1);
  unmakemove_new(b, m, depth);
}

std::int64_t run_perft(board& b, int depth, int max_depth) {
  if (depth < 1) {
    // Callers check the depth; a zero or negative one has no tree to count.
    visited_nodes = 0;
    std::printf("Perft to depth %d: %" PRId64 " nodes.\n", depth, visited_nodes);
    return 0;
  }
  // A position reached at (or, after moves forced past it, beyond) the end
  // of the fifty-move countdown is drawn: it is not expanded, just as perft
  // treats such a node below the root, where a capture or pawn move on the
  // root moves would otherwise restart the countdown and count a subtree.
  if (b.fifty_count <= 0) {
    visited_nodes = 0;
    std::printf("Perft to depth %d: %" PRId64 " nodes.\n", depth, visited_nodes);
    return 0;
  }
  // Where the side to move could take the king the position cannot arise;
  // the root list would refuse it and end the program, so say so instead.
  if (king_can_be_captured(b)) {
    std::printf("Illegal position: the side to move can capture the king.\n");
    visited_nodes = 0;
    return 0;
  }
  std::vector<root_move> list;
  int count = 0;
  preanalysis(b, list, count);
  // The killer array is indexed by remaining depth, so it must cover the
  // perft depth even if a caller asks for more than the search limit.
  allocate_killers(maxval(max_depth, depth));
  std::memset(historymovestable, 0, sizeof historymovestable);
  std::vector<int> searched(static_cast<std::size_t>(count), 0);
  visited_nodes = 0;

  move m{};
  save_undo_state(b, m);  // unmake restores the position, so this stays valid
  for (int i = 0; i < count; i++) {
    int a = get_next_root_move(b, list.data(), count, searched.data());
    if (a == -1) {
      infolog("BEST == -1");
      std::printf("BEST == -1\n");
      fatal_exit();
    }
    const root_move& r = list[static_cast<std::size_t>(a)];
    m.from_square = static_cast<std::int8_t>(get_first_bitpos(r.from));
    m.to_square = static_cast<std::int8_t>(get_first_bitpos(r.to));
    m.piece = static_cast<std::int8_t>(r.piece);
    m.type = static_cast<std::uint8_t>(r.type);
    perft_root_move(b, m, depth);
    if (m.type & QUEEN_PROMOTION_MOVE) {
      // The generator hands out queen promotions only; the other three
      // pieces are counted by swapping the promotion bit.
      const std::uint8_t kind = m.type & ~PROMOTION_MASK & 0xff;
      for (int promo : {ROOK_PROMOTION_MOVE, BISHOP_PROMOTION_MOVE, KNIGHT_PROMOTION_MOVE}) {
        m.type = static_cast<std::uint8_t>(kind | promo);
        perft_root_move(b, m, depth);
      }
    }
    searched[static_cast<std::size_t>(a)] = 1;
  }

  b.capture_bonus = {0, 0};
  free_killers();
  std::printf("Perft to depth %d: %" PRId64 " nodes.\n", depth, visited_nodes);
  return visited_nodes;
}

// ======================================================================
// EPD records, SAN moves and the test-suite runner
// ======================================================================

// An EPD position field may hold at most this many characters.
static constexpr std::size_t EPD_MAX_FIELD = 94;
static constexpr std::size_t EPD_MAX_OP_CODE = 15;
static constexpr std::size_t EPD_MAX_OPERAND = 255;
// Longer test-suite lines are refused whole rather than split in two.
static constexpr std::size_t EPD_MAX_LINE = 1023;
static constexpr const char* TESTSUITE_LOG = "log.testsuite";

static bool epd_is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

// ---------------------------------------------------------------- SAN

// Marks a square coordinate that the text does not give; no character can
// be read as it (a bad file or rank character gives another value off the board).
static constexpr int SAN_NOT_GIVEN = 1000;

// The move that a SAN text describes.
struct san_wanted {
  int piece = PAWN;
  int to_file = SAN_NOT_GIVEN, to_row = SAN_NOT_GIVEN;
  int from_file = SAN_NOT_GIVEN, from_row = SAN_NOT_GIVEN;
  int promotion = 0;  // a promotion bit, 0 when none is asked for
  bool capture = false;
};

// Character i of the text counted from 0, or NUL beyond its end.
static char san_char(const char* text, std::size_t length, std::size_t i) { return i < length ? text[i] : '\0'; }

static int san_file(char c) { return c - 'a'; }
static int san_row(char c) { return '8' - c; }
static bool san_in_board(int v) { return v >= 0 && v <= 7; }

static void san_target(const char* text, std::size_t length, std::size_t i, san_wanted& w) {
  w.to_file = san_file(san_char(text, length, i));
  w.to_row = san_row(san_char(text, length, i + 1));
}

// A single disambiguation character: a file if it is a-h, else a rank.
static void san_from_file_or_rank(char c, san_wanted& w) {
  if (c >= 'a' && c <= 'h')
    w.from_file = san_file(c);
  else
    w.from_row = san_row(c);
}

static bool san_read_pawn(const char* text, std::size_t length, san_wanted& w) {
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

static bool san_read_castling(const char* text, const board& b, san_wanted& w) {
  if (std::strcmp(text, "O-O") == 0)
    w.to_file = 6;
  else if (std::strcmp(text, "O-O-O") == 0)
    w.to_file = 2;
  else
    return false;
  w.piece = KING;
  w.from_file = 4;
  w.from_row = w.to_row = b.color_at_move == WHITE ? 7 : 0;
  return true;
}

static bool san_read_piece(const char* text, std::size_t length, int piece, san_wanted& w) {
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

static bool san_read(const char* text, const board& b, san_wanted& w) {
  const std::size_t length = std::strlen(text);
  switch (text[0]) {
    case 'K': return san_read_piece(text, length, KING, w);
    case 'Q': return san_read_piece(text, length, QUEEN, w);
    case 'R': return san_read_piece(text, length, ROOK, w);
    case 'B': return san_read_piece(text, length, BISHOP, w);
    case 'N': return san_read_piece(text, length, KNIGHT, w);
    case 'O': return san_read_castling(text, b, w);
    default:
      if (text[0] >= 'A' && text[0] <= 'Z') return false;
      return san_read_pawn(text, length, w);
  }
}

static bool san_wanted_valid(const san_wanted& w) {
  return san_in_board(w.to_file) && san_in_board(w.to_row) &&
         (w.from_file == SAN_NOT_GIVEN || san_in_board(w.from_file)) &&
         (w.from_row == SAN_NOT_GIVEN || san_in_board(w.from_row));
}

static bool san_fits(const san_wanted& w, move& cand) {
  if (cand.piece != w.piece) return false;
  if (square2col[cand.to_square] != w.to_file || square2row[cand.to_square] != w.to_row) return false;
  if (w.from_file != SAN_NOT_GIVEN && square2col[cand.from_square] != w.from_file) return false;
  if (w.from_row != SAN_NOT_GIVEN && square2row[cand.from_square] != w.from_row) return false;
  if (w.promotion != 0 && (cand.type & QUEEN_PROMOTION_MOVE))
    cand.type = static_cast<std::uint8_t>((cand.type & ~QUEEN_PROMOTION_MOVE) | w.promotion);
  return ((cand.type & CAPTURE_MOVE) != 0) == w.capture;
}

int san2move(char* text, const board& b, move& m) {
  const std::size_t length = std::strlen(text);
  if (length < 2 || length > 7) return 0;
  text[std::strcspn(text, "+!?#")] = '\0';
  san_wanted w;
  if (!san_read(text, b, w) || !san_wanted_valid(w)) return 0;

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

// ---------------------------------------------------------------- test-suite runner

void testsuitelog(const char* text) { append_to_log(TESTSUITE_LOG, text); }

static void suite_log(const std::string& text) { testsuitelog(text.c_str()); }

// The summary counters of one run.
struct suite_counts {
  int positions = 0;
  int solved = 0;
  int unsolved = 0;
  int parse_errors = 0;
};

enum suite_verdict { SUITE_SOLVED, SUITE_UNSOLVED, SUITE_PARSE_ERROR, SUITE_NO_VERDICT };

static void suite_count(suite_verdict v, suite_counts& n) {
  switch (v) {
    case SUITE_SOLVED:
      testsuitelog("Solved.\n");
      n.solved++;
      break;
    case SUITE_UNSOLVED:
      testsuitelog("Unsolved.\n");
      n.unsolved++;
      break;
    case SUITE_PARSE_ERROR: n.parse_errors++; break;
    case SUITE_NO_VERDICT: break;
  }
}

static void suite_summary(const suite_counts& n) {
  std::printf("positions = %d\n", n.positions);
  testsuitelog("\nSummary:\n--------\n");
  suite_log("Total positions: " + std::to_string(n.positions) + "\n");
  suite_log("Solved positions: " + std::to_string(n.solved) + "\n");
  suite_log("Unsolved positions: " + std::to_string(n.unsolved) + "\n");
  if (n.parse_errors > 0) suite_log("Parse errors: " + std::to_string(n.parse_errors) + "\n");
  testsuitelog("---------------------------------------------\n\n\n");
}

// One line of the file as a single record, without its "\n". A line
// longer than a record may be is kept only so far that it is known to be
// too long (the rest is read past, never taken for a record of its own).
struct suite_line {
  std::string text;
  std::size_t length = 0;  // in the file, its line end included
  bool without_end = false;  // no line end within MAX_FILE_LINE characters
};

// bytes_left bounds the reading to the file as it stood when the run began
// (negative: no bound), since the runner appends to its logs while it reads
// and a suite named after one of them would otherwise never end.
static bool suite_read_line(std::FILE* f, suite_line& line, long& bytes_left) {
  line.text.clear();
  line.length = 0;
  line.without_end = false;
  int c;
  while (bytes_left != 0 && (c = std::getc(f)) != EOF) {
    if (bytes_left > 0) bytes_left--;
    line.length++;
    if (c == '\n') return true;
    if (line.length > MAX_FILE_LINE) {
      line.without_end = true;
      return true;
    }
    if (line.text.size() <= EPD_MAX_LINE) line.text.push_back(static_cast<char>(c));
  }
  return line.length > 0;
}

static void suite_log_ids(const epd_operations& ops) {
  for (const epd_operation& op : ops.operations)
    if (op.op_code == "id" && !op.operands.empty()) suite_log(op.operands[0] + ": ");
}

// "D" followed by decimal digits only, read as the perft depth.
static bool suite_perft_depth(const std::string& name, int& depth) {
  if (name.size() < 2 || name.size() > 10 || name[0] != 'D') return false;
  depth = 0;
  for (std::size_t i = 1; i < name.size(); i++) {
    if (name[i] < '0' || name[i] > '9') return false;
    depth = depth * 10 + (name[i] - '0');
  }
  return true;
}

// A non-negative decimal count and nothing else.
static bool suite_read_count(const std::string& text, std::int64_t& count) {
  if (text.empty() || text.size() > 18) return false;
  count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  return true;
}

// A move of the file, in SAN or else in coordinates.
// Coordinates only say which squares are meant, so such a move must also be
// legal here: a move that cannot be played is no verdict on the engine.
static bool suite_read_move(const std::string& operand, const board& b, move& m) {
  std::array<char, EPD_MAX_OPERAND + 1> text{};
  operand.copy(text.data(), EPD_MAX_OPERAND);
  if (san2move(text.data(), b, m)) return true;
  board scratch = b;  // legal_move makes and unmakes on it
  return str2move(text.data(), b, m) && m.piece != EMPTY && legal_move(m, scratch);
}

// Whether the side to move could take the enemy king, and whether it has a
// legal move: a search from such a position would end the program.
static bool suite_has_legal_move(board& b, bool& illegal_position) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int set_count = 0;
  illegal_position = generate_moves(b, sets.data(), set_count) != 0;
  if (illegal_position) return false;
  return has_legal_move(b, sets.data(), set_count);
}

static move suite_engine_move(board& b, int max_depth) {
  std::vector<root_move> list;
  int count = 0;
  preanalysis(b, list, count);
  start_own_clock();
  const int depth = iterative_deepening_aspiration_search(b, list.data(), count, max_depth);
  stop_own_clock();
  move chosen{};
  postanalysis(b, list, count, chosen, depth);
  return chosen;
}

// An operand names its move with the promotion piece (e8=N is not e8=Q):
// the squares, the piece and the piece promoted to must all agree.
static bool suite_same_move(const move& operand, const move& chosen) {
  return moves_equal(operand, chosen) && (operand.type & PROMOTION_MASK) == (chosen.type & PROMOTION_MASK);
}

// bm: solved when the engine plays one of the operands.
// am: solved when it plays none of them.
static suite_verdict suite_judge_moves(const epd_operation& op, const board& b, const move& chosen) {
  const bool best = op.op_code == "bm";
  for (const std::string& operand : op.operands) {
    move m{};
    if (!suite_read_move(operand, b, m)) {
      testsuitelog("Unparsable move.\n");
      return SUITE_PARSE_ERROR;
    }
    char text[8];
    move2str(m, text);
    std::printf(best ? "Best move according to epd: %s\n" : "Avoid move according to epd: %s\n", text);
    if (suite_same_move(m, chosen)) return best ? SUITE_SOLVED : SUITE_UNSOLVED;
  }
  return best ? SUITE_UNSOLVED : SUITE_SOLVED;
}

static suite_verdict suite_search_test(board& b, const epd_operations& ops, int max_depth) {
  showboard(b);
  std::printf("Thinking...\n");
  bool illegal_position = false;
  if (!suite_has_legal_move(b, illegal_position)) {
    suite_log_ids(ops);
    testsuitelog(illegal_position ? "Illegal position.\n" : "No legal move.\n");
    return SUITE_PARSE_ERROR;
  }
  const move chosen = suite_engine_move(b, max_depth);
  char text[8];
  move2str(chosen, text);
  std::printf("Best move according to search: %s\n", text);
  suite_log_ids(ops);
  for (const epd_operation& op : ops.operations)
    if (op.op_code == "bm" || op.op_code == "am") return suite_judge_moves(op, b, chosen);
  testsuitelog("No move operations found.\n");
  return SUITE_NO_VERDICT;
}

// Every D operation must match the count of its depth; the deeper ones
// are skipped so that a suite stays quick.
static suite_verdict suite_perft_test(board& b, const epd_operations& ops, int max_depth) {
  showboard(b);
  suite_log_ids(ops);
  if (king_can_be_captured(b)) {
    testsuitelog("Illegal position.\n");
    return SUITE_PARSE_ERROR;
  }
  for (const epd_operation& op : ops.operations) {
    int depth = 0;
    std::int64_t expected = 0;
    if (!suite_perft_depth(op.op_code, depth) || depth < 1) {
      testsuitelog("Unparsable operation.\n");
      return SUITE_PARSE_ERROR;
    }
    if (op.operands.empty()) {
      testsuitelog("No operands.\n");
      return SUITE_PARSE_ERROR;
    }
    if (!suite_read_count(op.operands[0], expected)) {
      testsuitelog("Unparsable operand.\n");
      return SUITE_PARSE_ERROR;
    }
    std::printf("Perft to depth %d ...", depth);
    if (depth <= 3) {
      const std::int64_t found = run_perft(b, depth, max_depth);
      std::printf("done.\n");
      if (found != expected) return SUITE_UNSOLVED;
    } else {
      std::printf("skipped (limited depth).\n");
    }
  }
  return SUITE_SOLVED;
}

// The line as printed and logged: without its line end.
static std::string suite_printable(const std::string& line) {
  std::string s = line;
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

static suite_verdict suite_run_line(board& b, const suite_line& line, int max_depth) {
  epd_operations ops;
  bool parsed = false;
  if (line.text.size() > EPD_MAX_LINE)
    std::printf("EPD entry longer than %zu characters.\n", EPD_MAX_LINE);
  else
    parsed = set_epd_board(b, line.text.c_str(), ops);
  if (!parsed) {
    const std::string shown = suite_printable(line.text);
    std::printf("EPD entry not parsable (%s).\n", shown.c_str());
    testsuitelog("EPD entry not parsable.\n");
    infolog(shown.c_str());
    return SUITE_PARSE_ERROR;
  }
  // Each position starts a game of its own: positions of an earlier game
  // must not count as repetitions in its search.
  non_reversible_move();
  new_position_on_board(b);
  reset_history_for(b);
  int depth = 0;
  if (suite_perft_depth(ops.operations[0].op_code, depth)) return suite_perft_test(b, ops, max_depth);
  return suite_search_test(b, ops, max_depth);
}

void testsuite(board& b, const char* line, int max_depth) {
  // The name starts after "testsuite "; a shorter line names no file. A
  // line end left on the command is no part of the name.
  constexpr std::size_t name_start = 10;
  std::string file_name;
  if (std::strlen(line) > name_start) file_name = suite_printable(line + name_start);
  if (file_name.empty()) {
    std::printf("No test-suite file given. Usage: testsuite filename.epd\n");
    return;
  }
  const char* name = file_name.c_str();
  set_clock_mode(1);
  set_fixed_thinking_time(10000);
  std::printf("Opening file %s\n", name);
  suite_log(std::string("Testsuite: ") + name + " (" + PROGRAM_VERSION + ")\n");

  suite_counts n;
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr) {
    std::printf("File could not be opened.\n");
    testsuitelog("File could not be opened.\n");
    suite_summary(n);
    return;
  }
  long bytes_left = -1;  // a file that cannot tell its size is read to its end
  if (std::fseek(f, 0, SEEK_END) == 0) {
    bytes_left = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) bytes_left = 0;
  }
  suite_line text;
  while (suite_read_line(f, text, bytes_left)) {
    if (text.without_end) {
      std::printf("EPD entry without a line end within %zu characters: the rest of the file is not read.\n",
                  MAX_FILE_LINE);
      testsuitelog("EPD entry without a line end: the rest of the file is not read.\n");
      break;
    }
    // Lines of five characters or fewer, their line end included, are blank
    // or debris between records.
    if (text.length <= 5) continue;
    suite_count(suite_run_line(b, text, max_depth), n);
    n.positions++;
  }
  // A name that opens but cannot be read (a directory) must not pass for
  // an empty suite.
  if (std::ferror(f)) {
    std::printf("File could not be read.\n");
    testsuitelog("File could not be read.\n");
  }
  std::fclose(f);
  suite_summary(n);
}
