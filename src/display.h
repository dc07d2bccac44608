// The console display: board diagram, help text and settings.
#pragma once

#include "defs.h"

void showboard(const board& b);
void showhelp();
void showsettings(const board& b, int white_player, int black_player, int game_started);
char getPieceLetter(int piece);
