// The console display: the framed board diagram (White's pieces in reverse
// video, both colours with the same letters), the help text and the
// settings of the current game; the engine's report lines in every mode.
#include "display.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

void print_console_report(const char* text) { std::fputs(text, stdout); }

// In one write, so that no other output comes between its lines.
void print_xboard_comment(const char* text) {
  const std::string whole(text);
  std::string comment;
  for (std::size_t start = 0; start < whole.size();) {
    std::size_t end = whole.find('\n', start);
    if (end == std::string::npos) end = whole.size();
    comment += end > start ? "# " : "#";
    comment.append(whole, start, end - start);
    comment += '\n';
    start = end + 1;
  }
  std::fwrite(comment.data(), 1, comment.size(), stdout);
}

namespace {

// The board in the form of the protocol in use.
void write_report(const std::string& text) {
  if (mode == XBOARD_MODE)
    print_xboard_comment(text.c_str());
  else
    print_console_report(text.c_str());
}

}  // namespace

// The board is an answer the user asked for, sent whatever "nopost" said.
void showboard(const board& b) {
  const std::array<int, 64> types = piece_types_by_square(b);
  std::string text = std::string(BOARD_EDGE) + "\n";
  for (int row = 0; row < 8; row++) {
    std::string line = std::to_string(8 - row) + " ";
    for (int col = 0; col < 8; col++) {
      const int s = row * 8 + col;
      line += "|";
      if (types[s] != EMPTY && (b.pieces[WHITE][types[s]] & square[s])) line += REVERSE_VIDEO;
      line += {' ', getPieceLetter(types[s]), ' '};
      line += NORMAL_VIDEO;
    }
    text += line + "|\n";
    if (row < 7) text += std::string(RANK_SEPARATOR) + "\n";
  }
  text += std::string(BOARD_EDGE) + "\n" + FILE_LETTERS + "\n";
  write_report(text);
}

void showhelp() {
  static constexpr std::array<const char*, 23> lines = {
      "\nCommand:                 Meaning:\n",
      "show                      Draw the board",
      "start                     Start a new game",
      "hist                      Show move history",
      "set                       Show settings",
      "testsuite filename.epd    Play a testsuite",
      "perft depth               Run perft to a specified depth",
      "bookfile FILE             Take book moves from that Polyglot book (no FILE: the shipped book)\n"
      "threads N                 Search with N threads (cores) from the next search on",
      "egtpath KIND DIR          Endgame tables (syzygy or gaviota) from DIR (DIR:DIR..., empty: none)",
      "play [-d depth] [-t time] Let the engine play a move from the current position",
      "setboard FEN              Set up a position according to a FEN string.",
      "variant fischerandom [N]  Chess960: start position N (0-959), at random without N",
      "variant normal            Orthodox chess from its start position",
      "enginewhite               Computer plays white",
      "humanwhite                Human plays white (default)",
      "engineblack               Computer plays black (default)",
      "humanblack                Human plays black",
      "xboard                    Enter xboard mode\n",
      "?                         Show help",
      "help                      Show help",
      "quit                      Quit the program\n",
      "If you make a move, it should be written in the form",
      "e2e4 for normal moves, a7a8[q|r|b|n] for pawn promotions, and e1g1,\n"
      "O-O, O-O-O or the king taking its own rook (e1h1) for castling.",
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

namespace {
bool prompt_shown = false;
}  // namespace

void show_prompt() {
  static const bool merged_with_output = [] {
    struct stat out, err;
    if (::isatty(STDERR_FILENO) || ::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0)
      return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
  }();
  if (!merged_with_output) {
    std::fputs(">", stderr);
    prompt_shown = true;
  }
}

bool console_prompt_shown() { return prompt_shown; }

std::string formatted_text(const char* format, std::va_list args) {
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::va_list write;
  va_copy(write, args);
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, write);
  va_end(write);
  return text;
}

void move2str(const move& m, char* text) {
  text[0] = static_cast<char>('a' + m.from_square % 8);
  text[1] = static_cast<char>('8' - m.from_square / 8);
  text[2] = static_cast<char>('a' + m.to_square % 8);
  text[3] = static_cast<char>('8' - m.to_square / 8);
  int n = 4;
  if (m.piece == PAWN) {
    if (m.type & QUEEN_PROMOTION_MOVE) text[n++] = 'q';
    else if (m.type & ROOK_PROMOTION_MOVE) text[n++] = 'r';
    else if (m.type & KNIGHT_PROMOTION_MOVE) text[n++] = 'n';
    else if (m.type & BISHOP_PROMOTION_MOVE) text[n++] = 'b';
  }
  text[n] = '\0';
}
