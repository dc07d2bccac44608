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
#include "defs.h"
#include "display.h"
#include "eval.h"
#include "genmoves.h"
#include "hash.h"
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

void parse() {}  // not yet built
void init_game_state(game_state&) {}  // not yet built
void handle_line(game_state&, const char*) {}  // not yet built

// ======================================================================
// Position set-up from FEN
// ======================================================================

void set_fen_board(board&, const char*) {}  // not yet built

// ======================================================================
// Moves in coordinate notation
// ======================================================================

int str2move(const char*, const board&, move&) { return 0; }  // not yet built
void move2str(const move&, char* text) { text[0] = '\0'; }  // not yet built
int parsemove(const char*, game_state&) { return 0; }  // not yet built

// ======================================================================
// Engine turn
// ======================================================================

void computer_make_move(game_state&, int, int&) {}  // not yet built
void preanalysis(board&, std::vector<root_move>&, int&) {}  // not yet built
void postanalysis(board&, std::vector<root_move>&, int, move&, int) {}  // not yet built
double nroot(int, int) { return 0.0; }  // not yet built

// ======================================================================
// Opening book
// ======================================================================

int bookmove(int&, const board&, move&) { return 0; }  // not yet built

// ======================================================================
// Perft driver
// ======================================================================

std::int64_t run_perft(board&, int, int) { return 0; }  // not yet built

// ======================================================================
// EPD records, SAN moves and the test-suite runner
// ======================================================================

bool set_epd_board(board&, const char*, epd_operations&) { return false; }  // not yet built
bool get_epd_operations(const char*, epd_operations&) { return false; }  // not yet built
int san2move(char*, const board&, move&) { return 0; }  // not yet built
void testsuite(board&, const char*, int) {}  // not yet built
void testsuitelog(const char*) {}  // not yet built
