// The console display: the framed board diagram (White's pieces in reverse
// video, both colours with the same letters), the help text and the
// settings of the current game.
#include "display.h"

#include <array>
#include <cstdio>

#include "defs.h"

namespace {

constexpr const char* BOARD_EDGE = "  ---------------------------------";
constexpr const char* RANK_SEPARATOR = "  |---+---+---+---+---+---+---+---|";
constexpr const char* FILE_LETTERS = "    A   B   C   D   E   F   G   H";
constexpr const char* REVERSE_VIDEO = "\033[7m";
constexpr const char* NORMAL_VIDEO = "\033[0m";

std::array<int, 64> piece_types_by_square(const board& b) {
  std::array<int, 64> types;
  types.fill(EMPTY);
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int kind = PAWN; kind <= KING; kind++)
      for (int s = 0; s < 64; s++)
        if (b.pieces[colour][kind] & square[s]) types[s] = kind;
  return types;
}

const char* player_name(int player) { return player == ENGINE ? "engine" : "human"; }

}  // namespace

void showboard(const board& b) {
  const std::array<int, 64> types = piece_types_by_square(b);
  std::puts(BOARD_EDGE);
  for (int row = 0; row < 8; row++) {
    std::printf("%d ", 8 - row);
    for (int col = 0; col < 8; col++) {
      const int s = row * 8 + col;
      std::fputs("|", stdout);
      if (types[s] != EMPTY && (b.pieces[WHITE][types[s]] & square[s])) std::fputs(REVERSE_VIDEO, stdout);
      std::printf(" %c ", getPieceLetter(types[s]));
      std::fputs(NORMAL_VIDEO, stdout);
    }
    std::puts("|");
    if (row < 7) std::puts(RANK_SEPARATOR);
  }
  std::puts(BOARD_EDGE);
  std::puts(FILE_LETTERS);
}

void showhelp() {
  static constexpr std::array<const char*, 19> lines = {
      "\nCommand:                 Meaning:\n",
      "show                      Draw the board",
      "start                     Start a new game",
      "hist                      Show move history",
      "set                       Show settings",
      "testsuite filename.epd    Play a testsuite",
      "perft depth               Run perft to a specified depth",
      "play [-d depth] [-t time] Let the engine play a move from the current position",
      "setboard FEN              Set up a position according to a FEN string.",
      "enginewhite               Computer plays white",
      "humanwhite                Human plays white (default)",
      "engineblack               Computer plays black (default)",
      "humanblack                Human plays black",
      "xboard                    Enter xboard mode\n",
      "?                         Show help",
      "help                      Show help",
      "quit                      Quit the program\n",
      "If you make a move, it should be written in the form",
      "e2e4 for normal moves, and a7a8[q|r|b|n] for pawn promotions.",
  };
  for (const char* line : lines) std::puts(line);
}

void showsettings(const board& b, int white_player, int black_player, int game_started) {
  std::printf("White     : %s\n", player_name(white_player));
  std::printf("Black   : %s\n", player_name(black_player));
  std::printf("Whose turn: %s\n", b.color_at_move == WHITE ? "white" : "black");
  if (game_started == 0) std::puts("\nGame not started.");
}

char getPieceLetter(int piece) {
  switch (piece) {
    case PAWN: return 'p';
    case KNIGHT: return 'N';
    case BISHOP: return 'B';
    case ROOK: return 'R';
    case QUEEN: return 'Q';
    case KING: return 'K';
    case EMPTY: return ' ';
    default: return '?';
  }
}
