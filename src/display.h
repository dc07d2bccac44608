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

// A report of the engine's own (search statistics, its word about the
// search; whole lines), in the form of the protocol it goes to: at the
// console as it is; to an xboard interface each line a comment ("# ..."),
// which the protocol lets the interface ignore.
void print_console_report(const char* text);
void print_xboard_comment(const char* text);
// The text a printf format and its arguments make (args is left as it was).
std::string formatted_text(const char* format, std::va_list args);
