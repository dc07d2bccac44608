// The command loop: the console's commands, each line handed to the
// console or to the xboard commands, the game state's set-up and the
// globals of the protocol in use and the players.
#include "parse.h"

#include <array>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "display.h"
#include "hash.h"
#include "input.h"
#include "misc.h"
#include "options.h"
#include "parse_internal.h"
#include "polyglot_book.h"
#include "tablebases.h"
#include "threads.h"
#include "timectrl.h"
#include "variant.h"

int mode = CONSOLE_MODE;
int white = HUMAN;
int black = ENGINE;

namespace command_loop {
namespace {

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
    {"threads", PREFIX, CMD_THREADS},
    {"bookfile", PREFIX, CMD_BOOKFILE},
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
    {"variant", PREFIX, CMD_VARIANT},
    {"egtpath", PREFIX, CMD_EGTPATH},
    {"", EXACT, CMD_IGNORED},  // an empty line does nothing in the console
});

// xboard mode starts as after "new": an interface may send moves (and
// expect answers) before it ever sends "new".
void enter_xboard_mode(game_state& g) {
  mode = XBOARD_MODE;
  g.announcer = &XBOARD_ANNOUNCER;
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
    // run_perft prints the count as it finishes: the command's answer, the
    // last line, which scripts read.
    run_perft(*g.pos, depth, g.max_depth);
  }
}

// "threads N": the searches from the next one on use N threads.
void set_threads(const char* line) {
  int threads;
  if (!read_one_int(text_from(line, std::strlen("threads")), threads) || threads < 1 || threads > MAX_SEARCH_THREADS) {
    std::printf("Faulty number of threads (1 to %d): threads N\n", MAX_SEARCH_THREADS);
    return;
  }
  prepare_search_threads(threads);
  option_values.threads = threads;
  std::printf("Searching with %d thread%s.\n", threads, threads == 1 ? "" : "s");
}

// "bookfile FILE": book moves from that Polyglot book; "bookfile" alone:
// from the shipped book again.
void set_book_file(const char* line) {
  std::string path = text_from(line, std::strlen("bookfile"));
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.front()))) path.erase(0, 1);
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
  set_polyglot_book_file(path);
  if (path.empty()) std::puts("No book file: the shipped book is used.");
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
  int depth = g.max_depth;
  clock_plan clock = g.clock;
  if (std::strlen(line) <= 4) {
    std::puts(usage);
    return;
  }
  if (const char* d = std::strstr(line, "-d")) {
    int v;
    if (read_one_int(d + 2, v)) depth = clamp_depth(v);
    set_time_control(CONTROL_SUDDEN_DEATH, 0, 1000000, 0);
    set_clocks(1000000, 1000000);
  } else if (const char* t = std::strstr(line, "-t")) {
    int seconds;
    // A time that cannot be read leaves the console's own fixed time.
    clock.kind = CLOCK_FIXED;
    if (read_one_int(t + 2, seconds))
      clock.fixed_ms = static_cast<int>(clamp64(static_cast<std::int64_t>(seconds) * 1000, 0, CLOCK_LIMIT));
  } else {
    std::puts(usage);
    return;
  }
  if (!engine_can_move(g)) return;
  int no_book = 0;
  start_own_clock();
  computer_make_move(g, depth, no_book, &CONSOLE_POST_REPORTER, &clock);
  stop_own_clock();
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
  set_time_control(CONTROL_SUDDEN_DEATH, 0, 300000, 0);
  set_clocks(300000, 300000);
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
    case CMD_THREADS: set_threads(line); break;
    case CMD_BOOKFILE: set_book_file(line); break;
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
    case CMD_VARIANT: console_variant_command(g, line); break;
    case CMD_EGTPATH: {
      std::string said;
      set_table_path_of_kind(line + std::strlen("egtpath"), said);
      std::puts(said.c_str());
      break;
    }
    default: typed_move(g, line); break;
  }
}

}  // namespace
}  // namespace command_loop

void init_game_state(game_state& g) {
  if (historik == nullptr) init_history();
  g.pos = new board{};
  set_fen_board(*g.pos, START_POSITION);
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
  g.announcer = &CONSOLE_ANNOUNCER;
  g.xboard_reporter = &XBOARD_REPORTER;
  g.clock = clock_plan{};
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
    if (mode == XBOARD_MODE) infolog("Error (line too long)");
    return;
  }
  // The searches a line starts report, and the engine's moves it makes are
  // announced, in the protocol the line came in.
  if (mode == XBOARD_MODE) {
    install_search_reporter(*g.xboard_reporter);
    g.announcer = &XBOARD_ANNOUNCER;
    infolog(line.c_str());
    xboard_command(g, line.c_str());
  } else {
    install_search_reporter(CONSOLE_REPORTER);
    g.announcer = &CONSOLE_ANNOUNCER;
    console_command(g, line.c_str());
  }
}

namespace {

// How long the console waits for a first line already on its way (an
// interface writes "uci" as it starts the engine) before it shows its prompt.
constexpr int FIRST_LINE_WAIT_MS = 100;

// The console's prompt, once a line each. A line already there is read
// before its prompt is shown, so that the line that hands the input to the
// UCI loop gets none: an interface that reads standard error too never
// sees a console prompt. A person at the console sees every prompt.
bool read_console_line(std::string& line, bool first) {
  const bool ahead = lines_kept() || line_arrives_within(first ? FIRST_LINE_WAIT_MS : 0);
  if (!ahead) show_prompt();
  const bool read = read_line(line);
  const bool hands_over =
      read && command_loop::find_command(command_loop::console_commands, line.c_str()) == command_loop::CMD_UCI;
  if (ahead && !hands_over) show_prompt();
  return read;
}

}  // namespace

loop_handover parse() {
  game_state g{};
  init_game_state(g);
  std::string line;
  bool first = true;
  while (!g.quit) {
    command_loop::search_in_background(g);
    if (g.quit) break;
    const bool read = mode == CONSOLE_MODE ? read_console_line(line, first) : read_line(line);
    first = false;
    // The end of input ends the program as quit does.
    if (!read) {
      g.game_started = 0;
      break;
    }
    handle_line(g, line.c_str());
  }
  const loop_handover next{static_cast<loop_exit>(g.handover), g.handover_text};
  free_game_state(g);
  return next;
}
