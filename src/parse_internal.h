// What the pieces of the command loop share: the command codes and the
// reader of the command tables, and the few helpers, records and bounds
// that one piece defines and others use. Each name says where it lives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "defs.h"
#include "input.h"
#include "parse.h"

namespace command_loop {

// Longer lines are refused whole rather than split into several commands.
constexpr std::size_t MAX_LINE_LENGTH = 4096;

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
  CMD_NPS,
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
  CMD_CORES,
  CMD_THREADS,
  CMD_BOOKFILE,
  CMD_USERMOVE,
  CMD_OPTION,
  CMD_EXCLUDE,
  CMD_INCLUDE,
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
  CMD_VARIANT,
  CMD_EGTPATH,
};

struct command_row {
  const char* name;
  match_kind match;
  command_code code;
};

template <std::size_t N>
command_code find_command(const std::array<command_row, N>& table, const char* line) {
  for (const command_row& row : table) {
    const bool hit = row.match == EXACT ? std::strcmp(line, row.name) == 0
                                        : std::strncmp(line, row.name, std::strlen(row.name)) == 0;
    if (hit) return row.code;
  }
  return CMD_MOVE;
}

// parse_xboard.cpp: readers of command words and numbers, and the game
// commands the console shares with the xboard loop.
int clamp_depth(int depth);
bool read_one_int(const char* text, int& value);
const char* text_from(const char* line, std::size_t offset);
void stop_both_clocks();
bool engine_can_move(game_state& g);
void typed_move(game_state& g, const char* line);
void new_game(game_state& g);
void put_on_move(game_state& g, int colour);
void set_board(game_state& g, const char* line);
void xboard_command(game_state& g, const char* line);
// What the xboard table makes of a line (CMD_MOVE: no command, a move).
command_code xboard_command_code(const char* line);
// The move a line names in b ("usermove" taken off), if it is one.
bool line_names_move(const std::string& line, const board& b, move& m);
// The root moves "exclude" leaves out of the analysis of the board's position.
const std::vector<move>& excluded_root_moves();
bool take_back(game_state& g, int plies);
// The hint fits b when it was noted for that very position.
bool hint_fits(const game_state& g, const board& b);
void answer_hint(const game_state& g, const board& b);
void show_book_moves(const game_state& g, const board& b);

// parse_xboard_search.cpp: the searches that listen to the interface. The
// engine's turn (in xboard mode listening for "?" and the commands that
// end it), the analysis's status line, and between lines of input the
// analysis or the pondering that is due.
void engine_turn(game_state& g);
void print_search_status();
void search_in_background(game_state& g);

// parse_turn.cpp: the listener the engine's own searches hear their input
// with, and whether the last such search was ended without a move.
extern search_listener engine_turn_listener;
extern bool engine_turn_abandoned;

// parse_moves.cpp: moves made in the game, log lines and the
// announcement of a game's end.
void register_game_move(const board& b, const move& m);
void log_line(const char* format, const char* text);
// `before`: a line that must reach the interface in the same write as the
// result (the engine's move, whose claim an interface judges on the
// position it has when the claim arrives); printed also when no result is.
bool report_game_end(int code, const board& b, bool engine_in_game, const char* before = "");

// parse_variant.cpp: the variant commands.
// xboard's "variant NAME": "normal" or "fischerandom"; any other name is
// refused with an error line and changes nothing. The board stays as it
// is: the interface sets up the start position with "setboard".
void xboard_variant_command(game_state& g, const char* line);
// The console's "variant fischerandom [NUMBER|random]" (a start position
// by its number 0-959, at random without one) and "variant normal" (the
// orthodox start): the position is set up, its FEN written and the board
// shown; the game is not begun.
void console_variant_command(game_state& g, const char* line);

// parse_position.cpp and parse_suite.cpp: the longest EPD operand read.

static constexpr std::size_t EPD_MAX_OPERAND = 255;

}  // namespace command_loop
