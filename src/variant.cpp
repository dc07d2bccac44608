// Chess960 at the protocols' side: the variant in play, castling written
// and read in each protocol's notation (found among the position's legal
// castlings, so every form names a move the rules allow).
#include "variant.h"

#include <array>
#include <cstdlib>
#include <string>

#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "misc.h"

namespace {

// Set by the interface (UCI_Chess960, "variant") and by the console.
bool chess960_in_play = false;

int mover_of(const move& m) { return row_of(m.from_square) == 7 ? WHITE : BLACK; }

// The wing a castling move goes to, in either of its encodings (the king's
// destination, or the king taking its own rook).
int wing_of(const move& m) { return castling_wing_of(m.from_square, m.to_square); }

int king_target(const move& m) { return castling_king_destination(mover_of(m), wing_of(m)); }

// The square of the rook that castling move m takes along, as the position
// was set up. The mover is told by the king's rank, so that a move of a
// line read further down than b is named too.
int castling_rook_square(const board& b, const move& m) {
  return b.castling_rooks.square[static_cast<std::size_t>(mover_of(m))][static_cast<std::size_t>(wing_of(m))];
}

std::string square_name(int sq) {
  return {static_cast<char>('a' + col_of(sq)), static_cast<char>('8' - row_of(sq))};
}

// The legal castlings of the side to move (at most one a wing).
int legal_castlings(const board& b, std::array<move, 2>& found) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int set_count = 0;
  if (generate_moves(b, sets.data(), set_count) != 0) return 0;
  listed_moves moves;
  const int n = expand_move_sets(b, sets.data(), set_count, moves);
  board scratch = b;  // legal_move makes and takes back on it
  int count = 0;
  for (int i = 0; i < n && count < 2; i++) {
    const move& m = moves[static_cast<std::size_t>(i)];
    if ((m.type & CASTLING_MOVE) && legal_move(m, scratch)) found[static_cast<std::size_t>(count++)] = m;
  }
  return count;
}

// "O-O" 0, "O-O-O" 1 (a check or mate sign after it), anything else -1;
// zeros for the letters are no castling in SAN.
int castling_sign_wing(std::string text) {
  while (!text.empty() && (text.back() == '+' || text.back() == '#')) text.pop_back();
  if (text == "O-O") return SHORT_WING;
  if (text == "O-O-O") return LONG_WING;
  return -1;
}

bool is_square_text(const std::string& text, std::size_t at) {
  return is_file_letter(text[at]) && is_rank_digit(text[at + 1]);
}

}  // namespace

bool chess960_game() { return chess960_in_play; }

void set_chess960_game(bool on) { chess960_in_play = on; }

std::string uci_move_text(const board& b, const move& m) {
  if ((m.type & CASTLING_MOVE) && chess960_game()) {
    const int rook = castling_rook_square(b, m);
    if (rook != NO_CASTLING_ROOK) return square_name(m.from_square) + square_name(rook);
  }
  // Otherwise the move's own squares: e1g1 for orthodox castling, the king
  // taking its rook for any other (which the king's squares cannot say).
  char text[8] = {};
  move2str(m, text);
  return text;
}

std::string xboard_move_text(const move& m) {
  if ((m.type & CASTLING_MOVE) && chess960_game()) return wing_of(m) == SHORT_WING ? "O-O" : "O-O-O";
  char text[8] = {};
  move2str(m, text);
  return text;
}

bool is_castling_sign(const std::string& text) { return castling_sign_wing(text) >= 0; }

bool read_castling_text(const std::string& text, const board& b, move& m) {
  const int sign_wing = castling_sign_wing(text);
  int from = -1;
  int to = -1;
  if (sign_wing < 0) {
    if (text.size() != 4 || !is_square_text(text, 0) || !is_square_text(text, 2)) return false;
    from = square_of(text[0], text[1]);
    to = square_of(text[2], text[3]);
    if (!(b.pieces[b.color_at_move][KING] & bit(from))) return false;
  }
  std::array<move, 2> castlings{};
  const int count = legal_castlings(b, castlings);
  for (int i = 0; i < count; i++) {
    const move& c = castlings[static_cast<std::size_t>(i)];
    const bool named = sign_wing >= 0 ? wing_of(c) == sign_wing
                                      : from == c.from_square &&
                                            (to == castling_rook_square(b, c) ||
                                             (to == king_target(c) && std::abs(col_of(to) - col_of(from)) >= 2));
    if (named) {
      m = c;
      return true;
    }
  }
  return false;
}
