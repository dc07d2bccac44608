// Game end and the legality tests, a root entry's move, the game history
// and repetitions, the logs, the draw score and the debug printers.
#pragma once

#include <vector>

#include "defs.h"

// Appends text and a line end to "log.info". Before a line would take the
// log past its size bound (16 MB), the log becomes "log.info.old" (replacing
// an older one) and a fresh "log.info" is begun.
void infolog(const char* text);
// Appends text unchanged to the log file_name. Only a regular file is
// written; any other file, or a failed open, write or close, gets "Could not
// open <name>" on standard error the first time in a run, and the text is
// dropped.
void append_to_log(const char* file_name, const char* text);
void resultlog(int code, int color_at_move, int white_player, int black_player);

int legal_move(move m, board& b);
// Makes m (its undo bytes are filled here), tells whether the mover's king is
// safe, and takes it back: the position is as it was.
bool leaves_king_safe(board& b, move m);
// Whether one of the moves of the generated sets is legal.
bool has_legal_move(board& b, const move_set* sets, int count);
// Whether the side to move has a legal move, generating the moves itself;
// false too where the side to move could take the enemy king.
bool has_a_legal_move(board& b);
// The move a root-list entry stands for (squares, piece and type; no undo state).
move move_of(const root_move& r);
int game_ended(board& b);
// No sequence of legal moves can lead to mate (bare kings, a lone minor
// piece, bishops all on squares of one colour): drawn at once.
bool is_dead_position(const board& b);
int is_draw_by_repetition(const board& b);
// A position that no sequence of legal moves can turn into a mate for
// either side, as the search counts it: no pawns, and one side with a bare
// king against a bare king or a king and a single minor piece.
bool material_draw_in_search(const board& b);
// The search's repetition test for b, a position of the search line whose
// root stood at root_ply: a third occurrence, or any return to a position
// the game itself went through before the root. A side that is winning
// must make progress: a line back to where the game already was gains
// nothing the shorter way did not, and only brings the fifty-move rule
// and the real repetition nearer.
int is_search_repetition(const board& b, int root_ply);
// The keys of the positions the game went through since its last
// irreversible move before root, oldest first, from the game history.
std::vector<u64> game_keys_before(const board& root);
// A helper search thread's own repetition record (the main thread keeps
// its line in the game history and the open counts): begun at the root with
// the game's keys before it, a position recorded as each full-width node of
// the line is entered (after_pass: the move into it was a pass).
void start_line_record(const board& root, const std::vector<u64>& game_keys);
void record_line_position(const board& b, bool after_pass);
// The helper's repetition test, with the rule of is_search_repetition: a
// third occurrence on its line, or a return to a game position before the
// root. Positions before a pass on the line do not count.
int is_line_repetition(const board& b);
void move2history(const board& b, const move& m, int null_move);
// move2history for a later move from the position the last one recorded at
// this ply (the next move of a search node): only the move is written, the
// position is already there.
void move2history_same_position(const board& b, const move& m, int null_move);
// The position move2history recorded for a ply (the one the ply's move was
// played from), or nullptr when that entry holds no position of that ply.
const board* recorded_position(int ply);
int change_list_size(history_holder* holder, int new_size);
void init_history();   // allocates historik with hlistsize entries
void free_history();
// Inline: the search asks it for every move it prefetches for.
inline int moves_equal(const move& a, const move& b) {
  return a.from_square == b.from_square && a.to_square == b.to_square && a.piece == b.piece;
}

// A new game begins at b (start-up, "new", "setboard", a test-suite position):
// history entries below b.nbr_plies belong to no game line any more, so the
// repetition scan must never look at them, and the history is grown to hold
// entry b.nbr_plies + 59. Call it right after the position has been set up.
void reset_history_for(const board& b);
// Lowest history index written since the last reset_history_for.
int history_first_ply();
// The repetition record of the game that led to b, made again from the game
// history: the open counts hold exactly the positions since the game's start
// or its last irreversible move, as playing the moves one by one leaves them
// (after a take-back, or after the hash tables were emptied or resized).
void reopen_game_positions(const board& b);
// Takes back the last plies of the game that led to b: the position (side to
// move, rights and counters with it) and the repetition record become what
// they were before those moves. False, and b unchanged, when the game has
// fewer plies to give back.
bool take_back_plies(board& b, int plies);

// Called with a position in which the game has ended: true if this is where
// the current game ended first, and then b's ply is recorded as its end.
// False for positions reached by moves played on after the end (a replay in
// force mode), so that a result is announced and logged once a game.
bool first_end_of_game(const board& b);
// Called after a take-back that led to b: true if b lies before the ply
// where the game ended, which is then forgotten, so that the game goes on
// as if it had never ended (its next end is announced again).
bool game_end_taken_back(const board& b);

void printmove(const move& m);

// Ends the program at once with exit status 1 after an internal failure.
[[noreturn]] void fatal_exit();
