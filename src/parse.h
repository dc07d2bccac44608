// The command loop, moves in coordinate notation, the engine's turn, FEN
// and EPD set-up, SAN reading, the perft driver, the test-suite runner and
// the opening book.
#pragma once

#include <cstdint>
#include <string>

#include "coordinate_move.h"
#include "defs.h"
#include "fen.h"
#include "opening_book.h"
#include "report.h"
#include "timectrl.h"

// How the engine's move is announced, as the protocol loop installs it: the
// move's text once it is made in b, and whether a game's end stops the
// engine playing (the console) or waits for the interface's word (xboard).
// An interface that gets the move as a line (xboard's "move ") gets the
// claim of a game's end by that move in the same write: it judges a claim
// on the position it has when the claim arrives, and the opponent's reply
// must not come between.
struct move_announcer {
  void (*announce)(const board& b, const char* text);
  bool game_end_stops_play;
  const char* move_word = nullptr;  // the move line's first word; none: the console's board
};

// What the command loop owns for the whole run.
struct game_state {
  board* pos;
  int game_started;
  int game_on_at_end;  // the engine played a side when the announced end came: a take-back before it plays on
  int in_book;
  int max_depth;
  int from_initial_position;  // 0 after setboard: the opening book only fits games from the start
  int quit;  // set by "quit", the end of input or a command that hands over to another loop
  int handover;  // a loop_exit code: what follows the command loop
  std::string handover_text;  // the words after the command that handed over
  int ponder;  // "hard": after its move the engine thinks on the opponent's time; "easy": not
  int analysing;  // between "analyze" and "exit"
  int analysis_pending;  // the position under analysis has not been searched to the depth limit
  int has_hint;  // hint_move is the move expected in the position of hint_key and hint_plies
  move hint_move;
  u64 hint_key;
  int hint_plies;
  int no_position;  // xboard: a refused setboard left no position to move from until the next one
  const move_announcer* announcer;  // null: the engine's move is announced nowhere and play goes on
  // The reporter of xboard's searches: XBOARD_REPORTER until "post" or "nopost".
  const search_reporter* xboard_reporter;
  // The clock plan of the engine's moves in the game (xboard's level and
  // st); analysis and pondering search without a clock until a ponder hit.
  clock_plan clock;
};

// How the command loop ended: the program ends, or another loop takes over
// standard input with the words that followed its command.
enum loop_exit : int { LOOP_QUIT, LOOP_UCI, LOOP_BENCH };
struct loop_handover {
  loop_exit code;
  std::string text;
};

loop_handover parse();
void free_game_state(game_state& g);  // frees the position that init_game_state made
void init_game_state(game_state& g);
void handle_line(game_state& g, const char* line);

int parsemove(const char* text, game_state& g);

// The console's and the xboard reporters of the search: the thinking lines
// (shown by the POST ones: the console's play, xboard after "post"), the
// search's account and its notices as the engine's report lines, in the
// console's and in xboard's form. XBOARD_REPORTER is xboard's before
// "post" or "nopost"; after "nopost" the account and the notices are
// silent too.
extern const search_reporter CONSOLE_REPORTER;
extern const search_reporter CONSOLE_POST_REPORTER;
extern const search_reporter XBOARD_REPORTER;
extern const search_reporter XBOARD_POST_REPORTER;
extern const search_reporter XBOARD_NOPOST_REPORTER;

// The console shows the board and the clocks after the engine's move and
// stops at a game's end; xboard hears "move X" and says itself what follows.
extern const move_announcer CONSOLE_ANNOUNCER;
extern const move_announcer XBOARD_ANNOUNCER;

// The engine's move from the book or a search, reported to `reporter`
// (nullptr: the one installed), under `clock` (nullptr: the game's plan).
void computer_make_move(game_state& g, int max_depth, int& in_book, const search_reporter* reporter = nullptr,
                        const clock_plan* clock = nullptr);
// The engine's one decision to play from the book: a move for b when the
// game fits the book (in_book cleared once the book has nothing more).
bool choose_book_move(const game_state& g, int& in_book, const board& b, move& m);
// Plays a book move as play_engine_move does, with the book's expected
// reply as the hint.
void play_book_move(game_state& g, move m);
// Plays the move the engine chose: records, makes and announces it, notes
// the reply it expects (the hint), and ends the game if it is over.
void play_engine_move(game_state& g, move m);

std::int64_t run_perft(board& b, int depth, int max_depth);  // leaves, counted in 64 bits

struct epd_operation {
  std::string op_code;
  std::vector<std::string> operands;
};
struct epd_operations {
  std::vector<epd_operation> operations;
};
// Returns false when the position fields or the operations are malformed.
bool set_epd_board(board& b, const char* line, epd_operations& ops);
bool get_epd_operations(const char* text, epd_operations& ops);
int san2move(char* text, const board& b, move& m);
void testsuite(board& b, const char* line, int max_depth);
void testsuitelog(const char* text);
