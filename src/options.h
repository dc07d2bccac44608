// The engine options an interface sets by name, alike in UCI and xboard:
// one row each (kind, range, default, where the value lives), the lines
// that announce them in each protocol, and setting one from its text.
#pragma once

#include <span>
#include <string>

#include "defs.h"
#include "levels.h"

enum option_kind : int { OPTION_SPIN, OPTION_CHECK, OPTION_BUTTON, OPTION_STRING };

struct option_row {
  const char* name;
  option_kind kind;
  int min_value;  // spin only
  int max_value;
  int default_value;  // a check's is 0 or 1
  int* value;  // spin and check (0 or 1); nullptr for a button
  // A button's action. The position is the game's: tables the action
  // empties get its open positions back, so that repetitions are still seen.
  void (*pressed)(const board& game_position);
  // For a value another module owns (value is nullptr): its one setter.
  void (*set)(int value);
  bool uci_only = false;  // offered to UCI interfaces only (UCI_ names)
  // A string (a file name): its default as announced, and its setter, which
  // answers with the word it has said about the value (never a refusal).
  const char* default_text = nullptr;
  std::string (*set_text)(const std::string& value) = nullptr;
  // Offered only where this says so (a capability of the build); nullptr: always.
  bool (*offered)() = nullptr;
};

// The values the options hold, read by the protocol loops.
struct engine_option_values {
  int own_book = 1;  // book moves while the game began at the initial position
  int multipv = 1;  // best lines each iteration finds and reports
  int skill_level = MAX_SKILL_LEVEL;  // 20: full strength
  int limit_strength = 0;  // 1: the level comes from elo
  int elo = MAX_LEVEL_ELO;
  int show_wdl = 0;  // UCI: win/draw/loss figures beside each score
  int book_best_move = 0;  // 1: a Polyglot book's heaviest move, not a weighted draw
  int analyse_mode = 0;  // 1: the interface analyses; every position is searched, the book never asked
  // The threads each search uses, the main one included (UCI's Threads,
  // xboard's cores, the console's threads): 1 to MAX_SEARCH_THREADS.
  int threads = 1;
};
extern engine_option_values option_values;

std::span<const option_row> engine_options();
// The row of that name, whatever its case; nullptr when there is none.
const option_row* find_engine_option(const std::string& name);

// "option name N type spin default D min A max B" and the like.
std::string uci_option_line(const option_row& o);
// What xboard's feature option="..." holds: "N -spin D A B" and the like.
std::string xboard_option_text(const option_row& o);

// Sets the option from its text (a spin's decimal number within its range,
// a check's true/false or 1/0, nothing for a button, any text for a string,
// where "<empty>" is the empty text): an empty answer, or the reason it was
// refused, with nothing changed.
std::string set_engine_option(const option_row& o, const std::string& value, const board& game_position);
