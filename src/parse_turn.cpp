// The engine's turn: the position searched (or the book asked), the chosen
// move played and announced, and the reply it expects noted as the hint;
// the console's and the xboard thinking lines and announcers of the move.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "hash.h"
#include "iterdeep.h"
#include "makemove.h"
#include "misc.h"
#include "options.h"
#include "polyglot_book.h"
#include "parse.h"
#include "parse_internal.h"
#include "report.h"
#include "search.h"
#include "timectrl.h"
#include "variant.h"

namespace command_loop {

// The listener the engine's own searches hear their input with (the xboard
// loop sets it; the console has none), and whether the last such search was
// ended without a move (the interface abandoned it, or quit).
search_listener engine_turn_listener = nullptr;
bool engine_turn_abandoned = false;

}  // namespace command_loop

using command_loop::engine_turn_abandoned;
using command_loop::engine_turn_listener;
using command_loop::log_line;
using command_loop::register_game_move;
using command_loop::report_game_end;

namespace {

// "depth score 0 0" and every root move that reached the best score, in
// list order.
void print_console_thinking_line(int depth, int best, const root_move* moves, int count) {
  std::printf("%d %d 0 0 ", depth, best);
  for (int i = 0; i < count; ++i) {
    const root_move& r = moves[i];
    if (r.value != best) continue;
    std::printf("%s ", xboard_move_text(move_of(r)).c_str());
  }
  std::printf("\n");
}

// "ply score time nodes pv": the time in centiseconds and the nodes of this
// search, the line the search found.
void print_protocol_thinking_line(const search_progress& p) {
  const move* line = p.line_length > 0 ? p.line : &p.best;
  const int n = p.line_length > 0 ? p.line_length : 1;
  std::printf("%d %d %d %lld", p.depth, protocol_score(p.score), search_elapsed_ms() / 10,
              static_cast<long long>(nodes_of_all_threads()));
  for (int i = 0; i < n; ++i) std::printf(" %s", xboard_move_text(line[i]).c_str());
  std::printf("\n");
}

// The console's thinking line after each finished iteration: the best
// line's only, when several are searched.
void report_console_progress(const board&, const search_progress& p) {
  if (p.iteration_done && p.multipv <= 1) print_console_thinking_line(p.depth, p.score, p.moves, p.move_count);
}

// The xboard thinking line at every report: one for each of the several
// best lines (MultiPV), best first.
void report_xboard_progress(const board&, const search_progress& p) { print_protocol_thinking_line(p); }

}  // namespace

// The account and the notices go out as the engine's own report lines: as
// they are at the console, as comment lines to an xboard interface, and
// after "nopost" not at all (an interface shows every line it gets,
// comments too).
const search_reporter CONSOLE_REPORTER{report_console_progress, print_console_report, nullptr, false,
                                       print_console_report, false};
const search_reporter CONSOLE_POST_REPORTER{report_console_progress, print_console_report, nullptr, false,
                                            print_console_report, true};
const search_reporter XBOARD_REPORTER{report_xboard_progress, print_xboard_comment, nullptr, false,
                                      print_xboard_comment, false};
const search_reporter XBOARD_POST_REPORTER{report_xboard_progress, print_xboard_comment, nullptr, false,
                                           print_xboard_comment, true};
const search_reporter XBOARD_NOPOST_REPORTER{report_xboard_progress, nullptr, nullptr, false, nullptr, false};

namespace {

void announce_console_move(const board& b, const char*) {
  showboard(b);
  showtime(1 - b.color_at_move);
}

constexpr const char* XBOARD_MOVE_WORD = "move";

void announce_xboard_move(const board&, const char* text) { std::printf("%s %s\n", XBOARD_MOVE_WORD, text); }

}  // namespace

const move_announcer CONSOLE_ANNOUNCER{announce_console_move, true};
const move_announcer XBOARD_ANNOUNCER{announce_xboard_move, false, XBOARD_MOVE_WORD};

namespace {

// The engine's turn ends without a move when a line heard during the search
// abandoned it, or when nobody is left to read a move: the end of input
// then ends the program.
bool engine_turn_over() { return engine_turn_abandoned || (engine_turn_listener != nullptr && input_exhausted()); }

bool engine_turn_ended(game_state& g) {
  if (engine_turn_listener != nullptr && !engine_turn_abandoned && input_exhausted()) {
    engine_turn_abandoned = true;
    g.quit = 1;
  }
  return engine_turn_abandoned;
}

}  // namespace

// The shipped book is consulted only for games that began at the initial
// position (its lines are move sequences from there); a Polyglot book
// knows positions and serves set-up ones too.
bool choose_book_move(const game_state& g, int& in_book, const board& b, move& m) {
  if (!in_book) return false;
  // The shipped book holds orthodox games only (engine_book_move sees to
  // it); a Polyglot book knows Chess960 positions by their keys.
  if (option_values.own_book == 0) {
    in_book = 0;
    return false;
  }
  return engine_book_move(b, g.from_initial_position != 0, option_values.book_best_move != 0, in_book, m);
}

// As after a searched move, the engine expects a reply: the book's likeliest
// one, else what the tables hold.
void play_book_move(game_state& g, move m) {
  play_engine_move(g, m);
  move reply{};
  if (!expected_book_reply(*g.pos, g.from_initial_position != 0, reply)) return;
  g.has_hint = 1;
  g.hint_move = reply;
  g.hint_key = g.pos->zobrist_key;
  g.hint_plies = g.pos->nbr_plies;
}

void computer_make_move(game_state& g, int max_depth, int& in_book, const search_reporter* reporter,
                        const clock_plan* clock) {
  board& b = *g.pos;
  move m{};
  engine_turn_abandoned = false;
  if (choose_book_move(g, in_book, b, m)) {
    play_book_move(g, m);
    return;
  }
  search_request request{max_depth};
  request.threads = option_values.threads;
  request.reporter = reporter;
  request.clock = clock != nullptr ? *clock : g.clock;
  request.listener = engine_turn_listener;
  request.multipv = option_values.multipv;
  request.skill = playing_skill(option_values.skill_level, option_values.limit_strength != 0, option_values.elo);
  request.choose_move = true;
  request.abandoned = engine_turn_over;
  const search_result r = search_position(b, request);
  if (engine_turn_ended(g)) return;
  report_level_choice(b, r);
  play_engine_move(g, r.best);
}

void play_engine_move(game_state& g, move m) {
  board& b = *g.pos;
  save_undo_state(b, m);
  // The reply the engine expects: the search's line if it begins with this
  // move, else what the tables hold.
  std::array<move, 2> line{};
  bool expects_reply = last_principal_variation(b.zobrist_key, line.data(), 2) == 2 &&
                       line[0].from_square == m.from_square && line[0].to_square == m.to_square;
  if (!expects_reply) expects_reply = principal_variation(b, m, 2, line.data(), 2) == 2;
  move2history(b, m, 0);
  const std::string written = xboard_move_text(m);
  const char* text = written.c_str();
  makemove_new(b, m, 0);
  register_game_move(b, m);
  g.has_hint = expects_reply ? 1 : 0;
  g.hint_move = line[1];
  g.hint_key = b.zobrist_key;
  g.hint_plies = b.nbr_plies;
  // After its own move the engine claims a repetition without weighing the position.
  const int code = game_ended(b);
  const bool line_with_claim = code != GAME_GOES_ON && g.announcer != nullptr && g.announcer->move_word != nullptr;
  char move_line[16] = "";
  if (line_with_claim)
    std::snprintf(move_line, sizeof move_line, "%s %s\n", g.announcer->move_word, text);
  else if (g.announcer != nullptr)
    g.announcer->announce(b, text);
  log_line("engine's move: move %s", text);
  if (code == GAME_GOES_ON) return;
  const int game_on = g.game_started;
  if (g.announcer != nullptr && g.announcer->game_end_stops_play) g.game_started = 0;
  if (report_game_end(code, b, true, move_line)) g.game_on_at_end = game_on;
}
