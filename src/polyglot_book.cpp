// Polyglot opening books: the key of a position, the check of a named book
// file, the lookup of a position's entries by binary search over the file,
// the translation of the book's moves into legal moves, and the choice of
// the engine's book move between such a book and the shipped one.
#include "polyglot_book.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bitboards.h"
#include "coordinate_move.h"
#include "misc.h"
#include "opening_book.h"
#include "slump.h"
#include "variant.h"

namespace {

// Entries read one after another for a position: more than any book holds
// for one position, so that a file of one repeated key cannot hold us up.
constexpr int MAX_ENTRIES_PER_POSITION = 256;
// Entries looked at when a book is named: the first ones in a row, then
// ones spread evenly over the file; noise is out of order among them at once.
constexpr std::int64_t CHECKED_FIRST_ENTRIES = 1024;
constexpr std::int64_t CHECKED_SPREAD_ENTRIES = 4096;

struct polyglot_entry {
  u64 key;
  std::uint16_t move;
  std::uint16_t weight;
};

struct named_book {
  std::string path;
  polyglot_book_state state = POLYGLOT_NO_FILE_NAMED;
  std::int64_t entries = 0;
  bool read_failure_said = false;
};
named_book book;

// Squares here run a8 = 0 ... h1 = 63; the book counts rows from White's side.
int book_row(int sq) { return 7 - sq / 8; }
int book_file(int sq) { return sq % 8; }
int square_at(int file, int row) { return (7 - row) * 8 + file; }

u64 piece_keys(const board& b) {
  u64 key = 0;
  for (int colour = WHITE; colour <= BLACK; ++colour)
    for (int kind = PAWN; kind <= KING; ++kind) {
      const int book_kind = 2 * kind + (colour == WHITE ? 1 : 0);
      u64 pieces = b.pieces[colour][kind];
      while (pieces != 0) {
        const int sq = std::countr_zero(pieces);
        pieces &= pieces - 1;
        key ^= POLYGLOT_RANDOMS[static_cast<std::size_t>(64 * book_kind + 8 * book_row(sq) + book_file(sq))];
      }
    }
  return key;
}

u64 castle_keys(const board& b) {
  u64 key = 0;
  const std::array<std::array<int, 2>, 2> offsets = {{{0, 1}, {2, 3}}};  // [colour][short, long]
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    if (b.castling[colour] & SHORT_CASTLING_OK)
      key ^= POLYGLOT_RANDOMS[static_cast<std::size_t>(POLYGLOT_CASTLE_OFFSET + offsets[colour][0])];
    if (b.castling[colour] & LONG_CASTLING_OK)
      key ^= POLYGLOT_RANDOMS[static_cast<std::size_t>(POLYGLOT_CASTLE_OFFSET + offsets[colour][1])];
  }
  return key;
}

// The file counts only where a pawn of the side to move could take: next
// to the pawn that went two squares, whether or not the capture is legal.
u64 passant_key(const board& b) {
  if (b.passant <= 0 || b.passant > 63) return 0;
  const int mover = b.color_at_move;
  const int pushed = b.passant + (mover == WHITE ? 8 : -8);  // the pawn stands behind its target square
  if (pushed < 0 || pushed > 63) return 0;
  const int file = book_file(pushed);
  u64 beside = 0;
  if (file > 0) beside |= square[static_cast<std::size_t>(pushed - 1)];
  if (file < 7) beside |= square[static_cast<std::size_t>(pushed + 1)];
  if ((b.pieces[mover][PAWN] & beside) == 0) return 0;
  return POLYGLOT_RANDOMS[static_cast<std::size_t>(POLYGLOT_PASSANT_OFFSET + file)];
}

// ---------------------------------------------------------------- the file

u64 read_big_endian(const unsigned char* bytes, int count) {
  u64 v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | bytes[i];
  return v;
}

bool read_entry(std::ifstream& file, std::int64_t index, polyglot_entry& e) {
  std::array<unsigned char, POLYGLOT_ENTRY_SIZE> bytes{};
  file.clear();
  file.seekg(index * POLYGLOT_ENTRY_SIZE);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), POLYGLOT_ENTRY_SIZE)) return false;
  e.key = read_big_endian(bytes.data(), 8);
  e.move = static_cast<std::uint16_t>(read_big_endian(bytes.data() + 8, 2));
  e.weight = static_cast<std::uint16_t>(read_big_endian(bytes.data() + 10, 2));
  return true;
}

// A move some board could have: two different squares and a promotion
// code from none (0) to queen (4); 0 itself is an empty move, ignored.
bool is_move_code(std::uint16_t code) {
  if (code == 0) return true;
  const int to = code & 63;
  const int from = (code >> 6) & 63;
  const int promotion = (code >> 12) & 7;
  return from != to && promotion <= 4 && (code >> 15) == 0;
}

void say(const std::string& text) {
  infolog(text.c_str());
  if (mode == UCI_MODE)
    std::printf("info string %s\n", text.c_str());
  else if (mode == XBOARD_MODE)
    std::printf("# %s\n", text.c_str());
  else
    std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Keys in order and sound moves among the entries looked at.
bool looks_like_a_book(std::ifstream& file, std::int64_t entries) {
  u64 last_key = 0;
  auto in_order = [&](std::int64_t index) {
    polyglot_entry e{};
    if (!read_entry(file, index, e) || e.key < last_key || !is_move_code(e.move)) return false;
    last_key = e.key;
    return true;
  };
  const std::int64_t first = std::min(entries, CHECKED_FIRST_ENTRIES);
  for (std::int64_t i = 0; i < first; ++i)
    if (!in_order(i)) return false;
  if (entries > first) {
    const std::int64_t spread = std::min(entries - first, CHECKED_SPREAD_ENTRIES);
    for (std::int64_t k = 1; k <= spread; ++k)
      if (!in_order(first - 1 + (entries - first) * k / spread)) return false;
  }
  return true;
}

polyglot_book_state check_book(const std::string& path, std::int64_t& entries) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return POLYGLOT_BOOK_MISSING;  // also a directory
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return POLYGLOT_BOOK_MISSING;
  const std::streamoff size = file.tellg();
  if (size < 0) return POLYGLOT_BOOK_MISSING;
  if (size == 0) return POLYGLOT_BOOK_EMPTY;
  if (size % POLYGLOT_ENTRY_SIZE != 0) return POLYGLOT_BOOK_BAD_SIZE;
  entries = size / POLYGLOT_ENTRY_SIZE;
  return looks_like_a_book(file, entries) ? POLYGLOT_BOOK_READY : POLYGLOT_BOOK_NOISE;
}

std::string word_about(polyglot_book_state state, const std::string& path, std::int64_t entries) {
  switch (state) {
    case POLYGLOT_NO_FILE_NAMED: return {};
    case POLYGLOT_BOOK_READY:
      return "Polyglot book " + path + ": " + std::to_string(entries) + " entries";
    case POLYGLOT_BOOK_MISSING: return "Polyglot book " + path + " cannot be read: no book, the search plays";
    case POLYGLOT_BOOK_EMPTY: return "Polyglot book " + path + " is empty: no book, the search plays";
    case POLYGLOT_BOOK_BAD_SIZE:
      return "Polyglot book " + path + " is no whole number of 16-byte entries: no book, the search plays";
    case POLYGLOT_BOOK_NOISE:
      return "Polyglot book " + path + " has entries out of order or moves no board has: no book, the search plays";
  }
  return {};
}

// The position's entries: a binary search for the first entry of the key,
// then the entries that follow with it.
bool find_entries(const u64 key, std::vector<polyglot_entry>& found) {
  std::ifstream file(book.path, std::ios::binary);
  if (!file) return false;
  std::int64_t low = 0, high = book.entries;  // the first entry with this key lies in [low, high]
  while (low < high) {
    const std::int64_t mid = low + (high - low) / 2;
    polyglot_entry e{};
    if (!read_entry(file, mid, e)) return false;
    if (e.key < key)
      low = mid + 1;
    else
      high = mid;
  }
  for (std::int64_t i = low; i < book.entries && i < low + MAX_ENTRIES_PER_POSITION; ++i) {
    polyglot_entry e{};
    if (!read_entry(file, i, e)) return i > low;  // the file shrank: keep what was read
    if (e.key != key) break;
    found.push_back(e);
  }
  return true;
}

// The book's move as the engine's legal move in b. Castling is written as
// the king taking its own rook; a move the position does not allow (a
// wrong key, a damaged entry) is none.
bool legal_book_move(const board& b, std::uint16_t code, move& m) {
  if (code == 0 || !is_move_code(code)) return false;
  const int from = square_at((code >> 6) & 7, (code >> 9) & 7);
  const int to = square_at(code & 7, (code >> 3) & 7);
  const int promotion = (code >> 12) & 7;
  const int mover = b.color_at_move;
  const bool king_takes_own_rook = (b.pieces[mover][KING] & square[static_cast<std::size_t>(from)]) != 0 &&
                                   (b.pieces[mover][ROOK] & square[static_cast<std::size_t>(to)]) != 0;
  const bool pawn_to_last_row = (b.pieces[mover][PAWN] & square[static_cast<std::size_t>(from)]) != 0 &&
                                (pawn_lastrow[mover] & square[static_cast<std::size_t>(to)]) != 0;
  if (pawn_to_last_row != (promotion != 0)) return false;
  char text[8] = {};
  const char promotion_letters[] = " nbrq";
  std::snprintf(text, sizeof text, "%c%d%c%d", 'a' + book_file(from), book_row(from) + 1, 'a' + book_file(to),
                book_row(to) + 1);
  if (promotion != 0) text[4] = promotion_letters[promotion];
  // Castling, orthodox or Chess960, only where the position allows it.
  if (king_takes_own_rook) return read_castling_text(text, b, m);
  board position = b;
  move found{};
  if (!str2move(text, position, found) || !legal_move(found, position)) return false;
  m = found;
  return true;
}

// A uniform number from 0 to n - 1 out of two draws of 16 bits each (a
// position's weights may sum beyond 2^16); a draw past the last whole
// multiple of n is drawn again, so that no move gains by the remainder.
std::int64_t random_below(std::int64_t n) {
  const std::int64_t highs = ((n - 1) >> 16) + 1;
  const std::int64_t range = highs << 16;
  const std::int64_t limit = range - range % n;
  for (;;) {
    const std::int64_t v =
        (static_cast<std::int64_t>(get_random_number(static_cast<int>(highs - 1))) << 16) | get_random_number(0xffff);
    if (v < limit) return v % n;
  }
}

}  // namespace

u64 polyglot_key(const board& b) {
  u64 key = piece_keys(b) ^ castle_keys(b) ^ passant_key(b);
  if (b.color_at_move == WHITE) key ^= POLYGLOT_RANDOMS[POLYGLOT_TURN_OFFSET];
  return key;
}

std::string set_polyglot_book_file(const std::string& path) {
  book = named_book{};
  if (path.empty() || path == "<empty>") {
    infolog("BookFile empty: the shipped book is used");
    return {};
  }
  book.path = path;
  book.state = check_book(path, book.entries);
  const std::string word = word_about(book.state, path, book.entries);
  say(word);
  return word;
}

const std::string& polyglot_book_file() { return book.path; }

polyglot_book_state polyglot_book_status() { return book.state; }

bool polyglot_serves_position(const board& b) {
  // The key tells castling rights by wing only, as those of the outermost
  // rook on each wing; the format's Chess960 convention keeps rights of an
  // inner rook out of books, and the extension that keys them by file has
  // no published numbers. A right of a rook with another of its colour
  // farther out on that wing is therefore a position no book can name.
  for (int colour = WHITE; colour <= BLACK; ++colour)
    for (int wing = SHORT_WING; wing <= LONG_WING; ++wing) {
      const int right = wing == SHORT_WING ? SHORT_CASTLING_OK : LONG_CASTLING_OK;
      const int rook_sq = b.castling_rooks.square[colour][wing];
      if ((b.castling[colour] & right) == 0 || rook_sq == NO_CASTLING_ROOK) continue;
      const int step = wing == SHORT_WING ? 1 : -1;
      for (int file = book_file(rook_sq) + step; file >= 0 && file < 8; file += step)
        if (b.pieces[colour][ROOK] & square[static_cast<std::size_t>(rook_sq - book_file(rook_sq) + file)])
          return false;
    }
  return true;
}

std::vector<polyglot_book_move> polyglot_moves(const board& b) {
  std::vector<polyglot_book_move> moves;
  if (book.state != POLYGLOT_BOOK_READY || !polyglot_serves_position(b)) return moves;
  std::vector<polyglot_entry> entries;
  if (!find_entries(polyglot_key(b), entries)) {
    if (!book.read_failure_said) say("Polyglot book " + book.path + " cannot be read any more: the search plays");
    book.read_failure_said = true;
    return moves;
  }
  for (const polyglot_entry& e : entries) {
    move m{};
    if (legal_book_move(b, e.move, m)) moves.push_back({m, e.weight});
  }
  return moves;
}

bool choose_polyglot_move(const board& b, bool heaviest, move& m) {
  const std::vector<polyglot_book_move> moves = polyglot_moves(b);
  std::int64_t total = 0;
  const polyglot_book_move* best = nullptr;
  for (const polyglot_book_move& c : moves) {
    total += c.weight;
    if (c.weight > 0 && (best == nullptr || c.weight > best->weight)) best = &c;
  }
  if (best == nullptr) return false;
  if (heaviest) {
    m = best->m;
    return true;
  }
  std::int64_t pick = random_below(total);
  for (const polyglot_book_move& c : moves) {
    if (pick < c.weight) {
      m = c.m;
      return true;
    }
    pick -= c.weight;
  }
  m = best->m;
  return true;
}

bool engine_book_move(const board& b, bool from_initial_position, bool heaviest, int& in_book, move& m) {
  if (in_book == 0) return false;
  if (book.state != POLYGLOT_NO_FILE_NAMED) return choose_polyglot_move(b, heaviest, m);
  // The shipped book's lines are orthodox games.
  if (!from_initial_position || chess960_game()) {
    in_book = 0;
    return false;
  }
  return bookmove(in_book, b, m) != 0;
}

bool expected_book_reply(const board& after, bool from_initial_position, move& reply) {
  if (book.state != POLYGLOT_NO_FILE_NAMED) return choose_polyglot_move(after, true, reply);
  return from_initial_position && most_played_book_move(after, reply);
}
