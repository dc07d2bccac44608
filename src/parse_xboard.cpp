// The xboard commands and the game commands the console shares with them,
// take-back, hint, book and memory. The searches that listen to the
// interface (the engine's own move, analysis, pondering) are in
// parse_xboard_search.cpp.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "defs.h"
#include "display.h"
#include "eval.h"
#include "genmoves.h"
#include "hash.h"
#include "iterdeep.h"
#include "makemove.h"
#include "misc.h"
#include "options.h"
#include "polyglot_book.h"
#include "tablebases.h"
#include "parse.h"
#include "parse_internal.h"
#include "search.h"
#include "swap.h"
#include "threads.h"
#include "timectrl.h"
#include "variant.h"

namespace command_loop {

namespace {

// Depth limits beyond this only size the killer array absurdly.
constexpr int MAX_SEARCH_DEPTH = 100;
constexpr std::size_t LOG_TEXT_SIZE = 100;

// "post" and "nopost": the searches report to that reporter from now on,
// the one running included.
void use_xboard_reporter(game_state& g, const search_reporter& r) {
  g.xboard_reporter = &r;
  install_search_reporter(r);
}

}  // namespace

namespace {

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
    {"nps", PREFIX, CMD_NPS},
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
    // What some interfaces (scid) send for "hard" and "easy".
    {"ponder on", EXACT, CMD_HARD},
    {"ponder off", EXACT, CMD_EASY},
    {"memory", PREFIX, CMD_MEMORY},
    {"cores", PREFIX, CMD_CORES},
    {"usermove", PREFIX, CMD_USERMOVE},
    {"option", PREFIX, CMD_OPTION},
    {"exclude", PREFIX, CMD_EXCLUDE},
    {"include", PREFIX, CMD_INCLUDE},
    {"variant", PREFIX, CMD_VARIANT},
    {"egtpath", PREFIX, CMD_EGTPATH},
});

}  // namespace

int clamp_depth(int depth) { return static_cast<int>(clamp64(depth, 1, MAX_SEARCH_DEPTH)); }

namespace {

// Every white-space character of the C locale, as an interface may send any.
bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One integer as "%d" reads it (blanks skipped, optional sign), but an
// out-of-range value saturates instead of being undefined.
bool read_int(const char*& p, int& value) {
  const char* q = p;
  while (is_white_space(*q)) q++;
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

}  // namespace

bool read_one_int(const char* text, int& value) { return read_int(text, value); }

namespace {

// One word as "%s" reads it; false when only blanks are left.
bool read_word(const char*& p, std::string& word) {
  while (is_white_space(*p)) p++;
  if (*p == '\0') return false;
  const char* start = p;
  while (*p != '\0' && !is_white_space(*p)) p++;
  word.assign(start, p);
  return true;
}

}  // namespace

// The text from a given character on, or the empty text for a shorter line.
const char* text_from(const char* line, std::size_t offset) {
  const std::size_t len = std::strlen(line);
  return line + (offset < len ? offset : len);
}

namespace {

void log_with_word(const char* label, const std::string& word) {
  std::array<char, LOG_TEXT_SIZE> text;
  std::snprintf(text.data(), text.size(), "%s%s", label, word.c_str());
  infolog(text.data());
}

}  // namespace

void stop_both_clocks() {
  stop_own_clock();
  stop_opp_clock();
}

namespace {

// The root moves the analysis leaves out ("exclude MOVE"), for the position
// on the board; any new position brings them all back.
std::vector<move> excluded_moves;

void clear_exclusions() { excluded_moves.clear(); }

}  // namespace

// A position set up by hand may leave the engine nothing to search: refuse
// then with a clear answer instead of ending the program.
bool engine_can_move(game_state& g) {
  board& b = *g.pos;
  if (g.no_position) {
    std::puts("Error (illegal position): go");
    return false;
  }
  if (king_attacked(b, 1 - b.color_at_move)) {
    std::puts(mode == XBOARD_MODE ? "Error (illegal position): go"
                                  : "Illegal position: the side not on move is in check.");
    return false;
  }
  if (!has_a_legal_move(b)) {
    std::puts(mode == XBOARD_MODE ? "Error (no legal move): go" : "There is no legal move in this position.");
    return false;
  }
  return true;
}

// In analysis a move only changes the position analysed.
void typed_move(game_state& g, const char* line) {
  const int plies_before = g.pos->nbr_plies;
  if (parsemove(line, g) != 0 && !g.analysing) {
    stop_opp_clock();
    engine_turn(g);
  }
  if (g.pos->nbr_plies != plies_before) clear_exclusions();
  if (g.analysing && g.pos->nbr_plies != plies_before) g.analysis_pending = 1;
}

// A game is orthodox unless a "variant" command follows.
void new_game(game_state& g) {
  set_chess960_game(false);
  set_fen_board(*g.pos, START_POSITION);
  reset_history_for(*g.pos);
  g.game_started = 1;
  white = HUMAN;
  black = ENGINE;
  g.in_book = 1;
  stop_both_clocks();
  set_clocks(300000, 300000);
  non_reversible_move();
  g.max_depth = MAX_DEPTH_DEFAULT;
  g.from_initial_position = 1;
  g.has_hint = 0;  // nothing is expected, nor pondered on, in a new game
  g.no_position = 0;
  clear_exclusions();
  set_clock_source(WALL_CLOCK, 0);  // "nps" holds until the next game
  // In analysis a new game is analysed from its start.
  if (g.analysing) g.analysis_pending = 1;
}

namespace {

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
void set_level(game_state& g, const char* line) {
  const char* p = line + std::strlen("level");
  int moves = moves_per_timecontrol, base_time = base, increment_time = increment;
  int read, inc;
  std::int64_t base_ms;
  if (read_int(p, read)) {
    moves = read;
    if (read_level_base(p, base_ms)) {
      base_time = clamp_clock(base_ms);
      if (read_int(p, inc)) increment_time = clamp_clock(static_cast<std::int64_t>(inc) * 1000);
    }
  }
  g.clock.kind = CLOCK_TIME_CONTROL;
  set_time_control(time_control_kind(moves, increment_time), moves, base_time, increment_time);
  std::array<char, LOG_TEXT_SIZE> text;
  std::snprintf(text.data(), text.size(), "timectrl = %d", timectrl);
  infolog(text.data());
}

// Moves come as "usermove MOVE", so that no move is ever taken for a
// command; plain moves are still read.
// The engine's options go in the same one line, before done=1.
void answer_protover() {
  std::string options;
  for (const option_row& o : engine_options())
    if (!o.uci_only) options += " option=\"" + xboard_option_text(o) + "\"";
  const std::string kinds = table_kinds();
  const std::string egt = kinds.empty() ? "" : " egt=\"" + kinds + "\"";
  std::printf(
      "feature ping=1 setboard=1 usermove=1 variants=\"normal,fischerandom\" analyze=1 memory=1 smp=1 myname=\"%s\" "
      "colors=1 debug=1 exclude=1 nps=1%s%s done=1\n",
      PROGRAM_FULL_NAME, egt.c_str(), options.c_str());
}

// "egtpath KIND FOLDERS": what was found goes to the interface as a
// comment; a kind the engine does not read is an error.
void set_table_folders(const char* line) {
  std::string said;
  if (set_table_path_of_kind(line + std::strlen("egtpath"), said))
    std::printf("# %s\n", said.c_str());
  else
    std::printf("Error (%s): %s\n", said.c_str(), line);
}

// "option NAME=VALUE" (a button: "option NAME"): set as UCI sets it.
void set_engine_option_from(game_state& g, const char* line) {
  const char* p = line + std::strlen("option");
  while (is_white_space(*p)) p++;
  std::string text = p;
  while (!text.empty() && is_white_space(text.back())) text.pop_back();
  const std::size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const option_row* o = find_engine_option(name);
  if (o == nullptr || o->uci_only) {
    std::printf("Error (unknown option): %s\n", line);
    return;
  }
  if (o->kind != OPTION_BUTTON && equals == std::string::npos) {
    std::printf("Error (option needs a value): %s\n", line);
    return;
  }
  const std::string refused =
      set_engine_option(*o, equals == std::string::npos ? "" : text.substr(equals + 1), *g.pos);
  if (!refused.empty()) std::printf("Error (bad value): %s\n", line);
}

bool same_root_move(const move& a, const move& b) {
  return a.from_square == b.from_square && a.to_square == b.to_square &&
         (a.type & PROMOTION_MASK) == (b.type & PROMOTION_MASK);
}

// "exclude MOVE", "include MOVE", "exclude all", "include all". A move the
// position does not allow is refused as illegal and changes nothing.
void change_exclusions(game_state& g, const char* line, bool exclude) {
  const char* p = line + std::strlen(exclude ? "exclude" : "include");
  while (is_white_space(*p)) p++;
  std::string word;
  read_word(p, word);
  board& b = *g.pos;
  if (word == "all") {
    clear_exclusions();
    if (exclude) {
      move_set sets[MAX_MOVE_SETS];
      int set_count = 0;
      if (generate_moves(b, sets, set_count) != -1) {
        listed_moves moves;
        const int n = expand_move_sets(b, sets, set_count, moves);
        for (int i = 0; i < n; ++i) excluded_moves.push_back(moves[static_cast<std::size_t>(i)]);
      }
    }
  } else {
    move m{};
    const bool named = !g.no_position && !word.empty() && line_names_move(word, b, m);
    if (named) save_undo_state(b, m);
    if (!named || !legal_move(m, b)) {
      std::printf("Error (illegal move): %s\n", word.empty() ? line : word.c_str());
      return;
    }
    std::erase_if(excluded_moves, [&](const move& e) { return same_root_move(e, m); });
    if (exclude) excluded_moves.push_back(m);
  }
  if (g.analysing) g.analysis_pending = 1;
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

// "time" (the engine's clock) and "otim" (the opponent's) give centiseconds.
void set_clock_from(const char* line, bool own) {
  int cs;
  if (!read_one_int(line + 4, cs)) return;
  const int ms = clamp_clock(static_cast<std::int64_t>(cs) * 10);
  if (own) set_clocks(ms, opp_time);
  else set_clocks(own_time, ms);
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

}  // namespace

void put_on_move(game_state& g, int colour) { g.pos->color_at_move = static_cast<std::int8_t>(colour); }

namespace {

// A placement of pieces without either king: what some interfaces send as
// a blank board before the position they mean.
bool is_board_without_kings(const char* fen) {
  const std::size_t length = std::strcspn(fen, " ");
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; i++)
    if (std::strchr("PNBRQpnbrq12345678/", fen[i]) == nullptr) return false;
  return true;
}

}  // namespace

// A position in which the side to move could take the enemy king can never
// arise in a game, and no search or move in it makes sense: it is refused
// like any other malformed FEN. In xboard mode a refused board leaves no
// position to move from until "new" or a good "setboard": moves are refused
// and "go" is answered with an error. A blank board outside a game (in force
// mode or analysis) is a placeholder, not a user's mistake: it is answered
// with an error line, which interfaces log, instead of a message to the user.
void set_board(game_state& g, const char* line) {
  const char* fen = text_from(line, std::strlen("setboard "));
  if (mode == XBOARD_MODE && (!g.game_started || g.analysing) && is_board_without_kings(fen)) {
    std::printf("Error (illegal position): %s\n", line);
    g.no_position = 1;
    g.has_hint = 0;
    return;
  }
  const board before = *g.pos;
  bool usable = set_fen_board(*g.pos, fen);
  if (!usable) std::puts(mode == XBOARD_MODE ? "tellusererror Illegal position" : "Illegal position.");
  if (usable) {
    if (king_attacked(*g.pos, 1 - g.pos->color_at_move)) {
      std::puts(mode == XBOARD_MODE ? "tellusererror Illegal position" : "Illegal position.");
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
  if (mode == XBOARD_MODE) g.no_position = usable ? 0 : 1;
  g.has_hint = 0;
  clear_exclusions();
  if (g.analysing) g.analysis_pending = 1;
  // An interface that sets up every position wants no diagram of it.
  if (mode != XBOARD_MODE) showboard(*g.pos);
}

namespace {

// "st N": N seconds a move, half a second kept in hand.
void set_fixed_time(game_state& g, const char* line) {
  int seconds;
  if (!read_one_int(line + 2, seconds)) return;
  g.clock.kind = CLOCK_FIXED;
  g.clock.fixed_ms = static_cast<int>(clamp64(static_cast<std::int64_t>(seconds) * 1000 - 500, 0, CLOCK_LIMIT));
}

// "nps N": the engine's clock counts its nodes at N a second, so that a
// search of T seconds is one of T * N nodes; "nps 0": its CPU time.
void set_node_rate(const char* line) {
  int rate;
  if (!read_one_int(line + 3, rate) || rate < 0) {
    std::printf("Error (bad node rate): %s\n", line);
    return;
  }
  set_clock_source(rate == 0 ? CPU_CLOCK : NODE_CLOCK, rate);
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

}  // namespace

// ---------------------------------------------------------------- take-back

bool take_back(game_state& g, int plies) { return take_back_plies(*g.pos, plies); }

namespace {

// "undo" takes back one ply, "remove" two (a move of each side): the engine
// keeps its colour; with a game on, the opponent's clock runs again.
void take_back_command(game_state& g, int plies, const char* line) {
  if (!take_back(g, plies)) {
    std::printf("Error (nothing to undo): %s\n", line);
    return;
  }
  clear_exclusions();
  // Taken back past its end, the game goes on as though it had never ended.
  if (game_end_taken_back(*g.pos) && g.game_on_at_end) g.game_started = 1;
  // The book may fit the shorter game again.
  g.in_book = g.from_initial_position;
  stop_both_clocks();
  const int engine_colour = white == ENGINE ? WHITE : BLACK;
  if (g.game_started && !g.analysing && g.pos->color_at_move != engine_colour) start_opp_clock();
  if (g.analysing) g.analysis_pending = 1;
}

}  // namespace

// ---------------------------------------------------------------- hint, book, memory, status

bool hint_fits(const game_state& g, const board& b) {
  return g.has_hint && g.hint_key == b.zobrist_key && g.hint_plies == b.nbr_plies;
}

void answer_hint(const game_state& g, const board& b) {
  if (!hint_fits(g, b)) return;
  std::printf("Hint: %s\n", xboard_move_text(g.hint_move).c_str());
}

// Each book move of the position with its weight, the share of the book's
// lines that continue with it (of a Polyglot book's weights, when one is
// named); lines begin with a tab, an empty line ends.
void show_book_moves(const game_state& g, const board& b) {
  std::vector<std::pair<move, int>> weighted;
  if (polyglot_book_status() != POLYGLOT_NO_FILE_NAMED) {
    for (const polyglot_book_move& p : polyglot_moves(b)) weighted.emplace_back(p.m, p.weight);
  } else {
    std::vector<move> candidates;
    if (g.from_initial_position && !chess960_game() && book_candidates(b, candidates))
      for (const move& m : candidates) weighted.emplace_back(m, 1);
  }
  std::vector<std::pair<std::string, int>> moves;
  long long total = 0;
  for (const auto& [m, weight] : weighted) {
    const std::string text = xboard_move_text(m);
    total += weight;
    auto at = std::find_if(moves.begin(), moves.end(), [&](const auto& e) { return e.first == text; });
    if (at == moves.end())
      moves.emplace_back(text, weight);
    else
      at->second += weight;
  }
  if (moves.empty()) std::printf("\tno book moves\n");
  for (const auto& [text, weight] : moves)
    std::printf("\t%s %d%%\n", text.c_str(), total > 0 ? static_cast<int>(100 * weight / total) : 0);
  std::printf("\n");
}

namespace {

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

// "cores N": the searches from the next one on use N threads (at most
// MAX_SEARCH_THREADS; an interface offering more gets that many).
void set_cores(const char* line) {
  int cores;
  if (!read_one_int(line + std::strlen("cores"), cores)) {
    std::printf("Error (no number of cores given): %s\n", line);
    return;
  }
  if (cores <= 0) {
    std::printf("Error (invalid number of cores): %s\n", line);
    return;
  }
  option_values.threads = std::min(cores, MAX_SEARCH_THREADS);
  prepare_search_threads(option_values.threads);
  std::array<char, LOG_TEXT_SIZE> text;
  std::snprintf(text.data(), text.size(), "Search threads: %d", option_values.threads);
  infolog(text.data());
}

}  // namespace

// The move a line names in b (a "usermove" prefix taken off), if it is one.
bool line_names_move(const std::string& line, const board& b, move& m) {
  std::string text = line;
  if (text.rfind("usermove", 0) == 0) {
    text.erase(0, std::strlen("usermove"));
    while (!text.empty() && is_white_space(text.front())) text.erase(text.begin());
  }
  if (read_castling_text(text, b, m)) return true;  // "O-O" and the like
  if (text.size() > 5) return false;
  char buffer[8] = {};
  std::copy(text.begin(), text.end(), buffer);
  // str2move reports bad promotion letters; such a line is simply no hit.
  const int length = static_cast<int>(text.size());
  if (length < 4) return false;
  return str2move(buffer, b, m) != 0;
}

command_code xboard_command_code(const char* line) { return find_command(xboard_commands, line); }

const std::vector<move>& excluded_root_moves() { return excluded_moves; }

void xboard_command(game_state& g, const char* line) {
  switch (find_command(xboard_commands, line)) {
    case CMD_NEW: new_game(g); break;
    case CMD_IGNORED: break;
    case CMD_FORCE: force_mode(g); break;
    case CMD_LEVEL: set_level(g, line); break;
    case CMD_PROTOVER: answer_protover(); break;
    case CMD_PING: answer_ping(line); break;
    case CMD_COMPUTER: infolog("Opponent is a computer."); break;
    case CMD_NAME: log_opponent_name(line); break;
    case CMD_RATING: log_ratings(line); break;
    case CMD_TIME: set_clock_from(line, true); break;
    case CMD_OTIM: set_clock_from(line, false); break;
    case CMD_RESULT: g.game_started = 0; break;
    case CMD_POST: use_xboard_reporter(g, XBOARD_POST_REPORTER); break;
    case CMD_NOPOST: use_xboard_reporter(g, XBOARD_NOPOST_REPORTER); break;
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
    case CMD_NPS: set_node_rate(line); break;
    case CMD_ST: set_fixed_time(g, line); break;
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
    case CMD_OPTION: set_engine_option_from(g, line); break;
    case CMD_EXCLUDE: change_exclusions(g, line, true); break;
    case CMD_INCLUDE: change_exclusions(g, line, false); break;
    case CMD_CORES: set_cores(line); break;
    case CMD_VARIANT: xboard_variant_command(g, line); break;
    case CMD_EGTPATH: set_table_folders(line); break;
    case CMD_USERMOVE: {
      const char* p = line + std::strlen("usermove");
      while (is_white_space(*p)) p++;
      typed_move(g, p);
      break;
    }
    default: typed_move(g, line); break;
  }
}

}  // namespace command_loop
