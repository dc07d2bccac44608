#include "misc.h"

#include <cstdlib>
#include "defs.h"

history_holder* historik = nullptr;
int hlistsize = 100;

void infolog(const char* text) {}  // not yet built
void resultlog(int code, int color_at_move, int white_player, int black_player) {}  // not yet built
int draw_score() { return 0; }  // not yet built
int legal_move(move m, board& b) { return 0; }  // not yet built
int game_ended(board& b) { return 0; }  // not yet built
int is_draw_by_repetition(const board& b) { return 0; }  // not yet built
void move2history(const board& b, const move& m, int null_move) {}  // not yet built
int change_list_size(history_holder* holder, int new_size) { return 0; }  // not yet built
void init_history() {}  // not yet built
void free_history() {}  // not yet built
int moves_equal(const move& a, const move& b) { return 0; }  // not yet built
void printchar(unsigned char c) {}  // not yet built
void printbitboard(u64 b) {}  // not yet built
void printmove(const move& m) {}  // not yet built
int compare_boards_quick(const board& a, const board& b) { return 0; }  // not yet built
[[noreturn]] void fatal_exit() { std::exit(1); }  // not yet built
