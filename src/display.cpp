#include "display.h"

#include "defs.h"

void showboard(const board& b) {}  // not yet built
void showhelp() {}  // not yet built
void showsettings(const board& b, int white_player, int black_player, int game_started) {}  // not yet built
char getPieceLetter(int piece) { return ' '; }  // not yet built
