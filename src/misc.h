// Game end and the legality test, the game history and repetitions, the
// logs, the draw score and the debug printers.
#pragma once

#include "defs.h"

void infolog(const char* text);
void resultlog(int code, int color_at_move, int white_player, int black_player);
int draw_score();

int legal_move(move m, board& b);
int game_ended(board& b);
int is_draw_by_repetition(const board& b);
void move2history(const board& b, const move& m, int null_move);
int change_list_size(history_holder* holder, int new_size);
void init_history();   // allocates historik with hlistsize entries
void free_history();
int moves_equal(const move& a, const move& b);

void printchar(unsigned char c);
void printbitboard(u64 b);
void printmove(const move& m);
int compare_boards_quick(const board& a, const board& b);

// Ends the program at once with exit status 1 after an internal failure.
[[noreturn]] void fatal_exit();
