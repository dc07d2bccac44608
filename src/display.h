// The console display: board diagram, help text and settings, and the
// engine's own report lines in every mode.
#pragma once

#include <cstdarg>
#include <string>

#include "defs.h"

void showboard(const board& b);
void showhelp();
void showsettings(const board& b, int white_player, int black_player, int game_started);
char getPieceLetter(int piece);
void move2str(const move& m, char* text);  // text holds at least 6 bytes

// The console prompt ">" on standard error, for a person at the console:
// left out when standard error is merged into a standard output that is
// no terminal, as an interface that starts the engine may arrange, since
// the prompt would then arrive inside the interface's lines.
void show_prompt();
// Some prompt has gone to standard error in this run.
bool console_prompt_shown();

// Prints a report of the engine's own (search statistics, the board, the
// search's progress; whole lines, printf-style). At the console it is
// printed as it is; to an xboard interface each line goes as a comment
// ("# ..."), which the protocol lets the interface ignore.
// Nothing at all to an xboard interface that said "nopost" (until "post").
[[gnu::format(printf, 1, 2)]] void print_diagnostic(const char* format, ...);
// xboard's "nopost": the interface shows every line it gets, comments too.
extern bool diagnostics_silenced;
// The text a printf format and its arguments make (args is left as it was).
std::string formatted_text(const char* format, std::va_list args);
