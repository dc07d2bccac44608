// The opening book: the book lines that continue the game so far, and
// the book move the engine plays, picked among them by their weight.
#include <array>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles.h"
#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "misc.h"
#include "opening_book.h"
#include "parse.h"
#include "parse_internal.h"
#include "slump.h"


namespace {

constexpr int MAX_BOOK_WORDS = 3144;
constexpr std::size_t MAX_BOOK_WORD_LENGTH = 199;

// The game so far as book text: four characters per move, no promotion letter.
std::string game_as_book_text(const board& b) {
  std::string text;
  if (historik == nullptr) return text;
  int n = b.nbr_plies;
  if (n > static_cast<int>(historik->list.size())) return text;
  for (int k = 0; k < n; k++) {
    char move_text[6];
    move2str(historik->list[static_cast<std::size_t>(k)].move, move_text);
    text.append(move_text, 4);
  }
  return text;
}

// A word fits when it begins with the game's moves and its next move can be
// read and played here; a word whose next move is unreadable or illegal is
// never chosen.
// Book moves carry no promotion letter, so a pawn move onto its last row
// cannot be read from the book; it is passed over without the error that a
// typed move would get.
bool is_pawn_to_last_row(const std::string& text, const board& b) {
  if (!is_file_letter(text[0]) || !is_rank_digit(text[1]) || !is_file_letter(text[2]) ||
      !is_rank_digit(text[3]))
    return false;
  const int c = b.color_at_move;
  return (b.pieces[c][PAWN] & square[square_of(text[0], text[1])]) != 0 &&
         (pawn_lastrow[c] & square[square_of(text[2], text[3])]) != 0;
}

enum book_word_kind : int { BOOK_WORD, BOOK_WORD_TOO_LONG, BOOK_WORD_WITHOUT_END, NO_MORE_BOOK_WORDS };

bool is_book_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next word of the book, at most MAX_BOOK_WORD_LENGTH characters of it
// kept: a longer word is no line the book was built with.
book_word_kind read_book_word(std::istream& book, std::string& word) {
  word.clear();
  constexpr int end = std::char_traits<char>::eof();
  int c = book.get();
  while (c != end && is_book_blank(c)) c = book.get();
  if (c == end) return NO_MORE_BOOK_WORDS;
  std::size_t length = 0;
  for (; c != end && !is_book_blank(c); c = book.get()) {
    if (++length > MAX_FILE_LINE) return BOOK_WORD_WITHOUT_END;
    if (length <= MAX_BOOK_WORD_LENGTH) word.push_back(static_cast<char>(c));
  }
  return length > MAX_BOOK_WORD_LENGTH ? BOOK_WORD_TOO_LONG : BOOK_WORD;
}

// Said once a run in "log.info", since the book is read at every move.
void report_bad_book_word(book_word_kind kind) {
  static std::array<bool, NO_MORE_BOOK_WORDS> reported{};
  if (reported[kind]) return;
  reported[kind] = true;
  if (kind == BOOK_WORD_TOO_LONG)
    infolog(("A book line longer than " + std::to_string(MAX_BOOK_WORD_LENGTH) + " characters is skipped.").c_str());
  else
    infolog(("A book line without an end within " + std::to_string(MAX_FILE_LINE) +
             " characters: the rest of the book is not read.")
                .c_str());
}

bool book_word_fits(const std::string& word, const std::string& game, board& position, move& next) {
  if (word.size() < game.size() + 4 || word.compare(0, game.size(), game) != 0) return false;
  std::string text = word.substr(game.size(), 4);
  if (is_pawn_to_last_row(text, position)) return false;
  move m{};
  if (!str2move(text.c_str(), position, m) || !legal_move(m, position)) return false;
  next = m;
  return true;
}

}  // namespace

bool book_candidates(const board& b, std::vector<move>& candidates) {
  candidates.clear();
  // Without a book of its own the working directory borrows the installed
  // one; "log.info" says which book is used, or that there is none.
  std::ifstream book(locate_data_file(BOOK_FILE));
  if (!book) return false;
  std::string game = game_as_book_text(b);
  if (static_cast<int>(game.size()) != 4 * b.nbr_plies) return true;  // the game's moves are not all known
  board position = b;
  std::string word;
  book_word_kind kind;
  for (int words = 0; words < MAX_BOOK_WORDS && (kind = read_book_word(book, word)) != NO_MORE_BOOK_WORDS; words++) {
    if (kind != BOOK_WORD) report_bad_book_word(kind);
    if (kind == BOOK_WORD_WITHOUT_END) break;
    if (kind == BOOK_WORD_TOO_LONG) continue;
    move next{};
    if (book_word_fits(word, game, position, next)) candidates.push_back(next);
  }
  return true;
}

int bookmove(int& in_book, const board& b, move& m) {
  std::vector<move> candidates;
  if (!book_candidates(b, candidates)) {
    in_book = 0;
    return 0;
  }
  if (candidates.empty()) {
    in_book = 0;
    return 0;
  }
  int r = get_random_number(static_cast<int>(candidates.size()) - 1);
  const move& chosen = candidates[static_cast<std::size_t>(r)];
  m.from_square = chosen.from_square;
  m.to_square = chosen.to_square;
  m.piece = chosen.piece;
  m.type = chosen.type;
  return 1;
}

bool most_played_book_move(const board& b, move& m) {
  std::vector<move> candidates;
  if (!book_candidates(b, candidates) || candidates.empty()) return false;
  // Book moves carry no promotion, so a move is its two squares.
  std::array<int, 64 * 64> lines_through{};
  int most = 0;
  for (const move& c : candidates) {
    const int count = ++lines_through[static_cast<std::size_t>(c.from_square * 64 + c.to_square)];
    if (count > most) most = count;
  }
  for (const move& c : candidates)
    if (lines_through[static_cast<std::size_t>(c.from_square * 64 + c.to_square)] == most) {
      m = c;
      break;
    }
  return true;
}
