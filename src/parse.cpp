#include "parse.h"

#include "defs.h"

int mode = 0;
int white = HUMAN;
int black = ENGINE;
int post = 0;

void parse() {}  // not yet built
void init_game_state(game_state& g) {}  // not yet built
void handle_line(game_state& g, const char* line) {}  // not yet built
void set_fen_board(board& b, const char* fen) {}  // not yet built
int str2move(const char* text, const board& b, move& m) { return 0; }  // not yet built
void move2str(const move& m, char* text) {}  // not yet built
int parsemove(const char* text, game_state& g) { return 0; }  // not yet built
void computer_make_move(game_state& g, int max_depth, int& in_book) {}  // not yet built
void preanalysis(board& b, std::vector<root_move>& list, int& count) {}  // not yet built
void postanalysis(board& b, std::vector<root_move>& list, int count, move& chosen, int depth) {}  // not yet built
double nroot(int n, int a) { return 0.0; }  // not yet built
int bookmove(int& in_book, const board& b, move& m) { return 0; }  // not yet built
int run_perft(board& b, int depth, int max_depth) { return 0; }  // not yet built
bool set_epd_board(board& b, const char* line, epd_operations& ops) { return false; }  // not yet built
bool get_epd_operations(const char* text, epd_operations& ops) { return false; }  // not yet built
int san2move(char* text, const board& b, move& m) { return 0; }  // not yet built
void testsuite(board& b, const char* line, int max_depth) {}  // not yet built
void testsuitelog(const char* text) {}  // not yet built
