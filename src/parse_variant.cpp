// The console's and xboard's "variant" commands: the variant chosen, and
// the console's start positions of Chess960 by number.
#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "display.h"
#include "fen.h"
#include "misc.h"
#include "parse.h"
#include "parse_internal.h"
#include "start_positions.h"
#include "variant.h"

namespace command_loop {

namespace {

// The board a command set up, as the console shows it.
void show_new_position(game_state& g) {
  reset_history_for(*g.pos);
  g.game_started = 0;
  g.from_initial_position = chess960_game() ? 0 : 1;
  g.in_book = 1;
  g.has_hint = 0;
  showboard(*g.pos);
}

}  // namespace

void xboard_variant_command(game_state& g, const char* line) {
  const std::string name = text_from(line, std::strlen("variant "));
  if (name == "normal") {
    set_chess960_game(false);
  } else if (name == "fischerandom") {
    set_chess960_game(true);
    // The book holds orthodox games: none of its moves fits this one.
    g.from_initial_position = 0;
    g.has_hint = 0;
  } else {
    std::printf("Error (variant not supported): %s\n", name.c_str());
  }
}

void console_variant_command(game_state& g, const char* line) {
  char name[32] = {};
  char number_text[32] = {};
  const int words = std::sscanf(line, "variant %31s %31s", name, number_text);
  static constexpr const char* usage = "Command takes the form: variant normal | variant fischerandom [0-959|random]";
  if (words >= 1 && std::strcmp(name, "normal") == 0 && words == 1) {
    set_chess960_game(false);
    set_fen_board(*g.pos, START_POSITION);
    std::puts("Orthodox chess.");
    show_new_position(g);
    return;
  }
  if (words < 1 || std::strcmp(name, "fischerandom") != 0) {
    std::puts(usage);
    return;
  }
  int number = -1;
  if (words == 1 || std::strcmp(number_text, "random") == 0) {
    number = random_start_number();
  } else {
    int read = 0;
    char rest = '\0';
    if (std::sscanf(number_text, "%d%c", &read, &rest) != 1 || read < 0 || read >= START_POSITION_COUNT) {
      std::puts(usage);
      return;
    }
    number = read;
  }
  set_chess960_game(true);
  set_fen_board(*g.pos, start_position_fen(number).c_str());
  std::printf("Chess960 start position %d: %s.\n", number, start_back_rank(number).c_str());
  std::printf("FEN: %s\n", fen_of_board(*g.pos).c_str());
  show_new_position(g);
}

}  // namespace command_loop
