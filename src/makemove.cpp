// Making and unmaking moves and null moves on the position record: every
// field is updated from the squares that change and restored exactly, with
// the undo state carried in the move record. Also the fields a set-up
// derives from the piece boards, and the debug check against them.
#include "makemove.h"

#include <cstdio>

#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "eval.h"
#include "hash.h"
#include "misc.h"

// ---------------------------------------------------------------- pieces on and off squares

void add_piece(board& b, int colour, int kind, int sq) {
  b.pieces[colour][kind] |= square[sq];
  b.all_pieces[colour] |= square[sq];
  b.rot90_pieces[colour] |= square90[sq];
  b.rotNE_pieces[colour] |= squareNE[sq];
  b.rotNW_pieces[colour] |= squareNW[sq];
  b.zobrist_key ^= zobrist[kind][colour][sq];
  if (kind == PAWN) {
    b.zobrist_pawn_key ^= zobrist[PAWN][colour][sq];
    b.material_pawns[colour] += 100;
  } else {
    b.material_pieces[colour] += pieceval[kind];
    b.nbr_pieces[colour] += 1;
    b.piece_square[colour] += piece_square_value[kind][sq];
  }
  b.piece_at[sq] = static_cast<std::int8_t>(kind);
}

void remove_piece(board& b, int colour, int kind, int sq) {
  b.pieces[colour][kind] &= ~square[sq];
  b.all_pieces[colour] &= ~square[sq];
  b.rot90_pieces[colour] &= ~square90[sq];
  b.rotNE_pieces[colour] &= ~squareNE[sq];
  b.rotNW_pieces[colour] &= ~squareNW[sq];
  b.zobrist_key ^= zobrist[kind][colour][sq];
  if (kind == PAWN) {
    b.zobrist_pawn_key ^= zobrist[PAWN][colour][sq];
    b.material_pawns[colour] -= 100;
  } else {
    b.material_pieces[colour] -= pieceval[kind];
    b.nbr_pieces[colour] -= 1;
    b.piece_square[colour] -= piece_square_value[kind][sq];
  }
  b.piece_at[sq] = static_cast<std::int8_t>(EMPTY);
}

namespace {

// remove_piece from `from` and add_piece on `to` of the same piece, with
// each board, key and square written once instead of twice: `to` is empty
// on the mover's boards, so one exclusive-or takes the piece off and puts it on.
inline void move_piece(board& b, int colour, int kind, int from, int to) {
  const u64 both = square[from] | square[to];
  b.pieces[colour][kind] ^= both;
  b.all_pieces[colour] ^= both;
  b.rot90_pieces[colour] ^= square90[from] | square90[to];
  b.rotNE_pieces[colour] ^= squareNE[from] | squareNE[to];
  b.rotNW_pieces[colour] ^= squareNW[from] | squareNW[to];
  const u64 toggle = zobrist[kind][colour][from] ^ zobrist[kind][colour][to];
  b.zobrist_key ^= toggle;
  if (kind == PAWN) b.zobrist_pawn_key ^= toggle;
  b.piece_square[colour] += piece_square_value[kind][to] - piece_square_value[kind][from];
  b.piece_at[from] = static_cast<std::int8_t>(EMPTY);
  b.piece_at[to] = static_cast<std::int8_t>(kind);
}

}  // namespace

// ---------------------------------------------------------------- castling rights

namespace {

// Castling numbers of colour c: 5c + 1 long right, 5c + 2 short right, 5c + 4 castled.
u64 castling_number(int colour, int entry) { return zobrist_castling[5 * colour + entry]; }

// 1 to 3: at least one right is still held (neither none nor castled).
bool holds_rights(int state) { return state != 0 && state != CASTLED; }

// The key of one held right: its castling number, and for a rook off the
// corner (Chess960) that file's number too, so that rights of different
// rooks on one placement key apart. Corner rooks add nothing: orthodox
// positions keep their keys.
u64 right_key(const board& b, int colour, int wing) {
  const int rook_sq = b.castling_rooks.square[colour][wing];
  return castling_number(colour, castling_right_of_wing(wing)) ^
         zobrist_castling_rook[colour][wing][col_of(rook_sq)];
}

// The key part of the rights in a state of 1 to 3.
u64 rights_key(const board& b, int colour, int rights) {
  u64 key = 0;
  if (rights & LONG_CASTLING_OK) key ^= right_key(b, colour, LONG_WING);
  if (rights & SHORT_CASTLING_OK) key ^= right_key(b, colour, SHORT_WING);
  return key;
}

// The wing whose castling right belongs to the rook on sq, or -1. The
// record is read only for a right still held.
int wing_of_rook(const board& b, int colour, int state, int sq) {
  if ((state & SHORT_CASTLING_OK) && b.castling_rooks.square[colour][SHORT_WING] == sq) return SHORT_WING;
  if ((state & LONG_CASTLING_OK) && b.castling_rooks.square[colour][LONG_WING] == sq) return LONG_WING;
  return -1;
}

// A rook of a castling right that leaves its square, or is taken there,
// loses the right.
void lose_right_of_rook(board& b, int colour, int sq) {
  const int state = b.castling[colour];
  if (!holds_rights(state)) return;
  const int wing = wing_of_rook(b, colour, state, sq);
  if (wing < 0) return;
  b.zobrist_key ^= right_key(b, colour, wing);
  b.castling[colour] = static_cast<std::int8_t>(state & ~castling_right_of_wing(wing));
}

// The right a rook on sq held before the move (old_state) and has lost
// since, given back with its key.
void restore_right_of_rook(board& b, int colour, int sq, int old_state) {
  if (!holds_rights(old_state)) return;
  const int wing = wing_of_rook(b, colour, old_state, sq);
  if (wing < 0 || (b.castling[colour] & castling_right_of_wing(wing))) return;
  b.zobrist_key ^= right_key(b, colour, wing);
  b.castling[colour] = static_cast<std::int8_t>(b.castling[colour] | castling_right_of_wing(wing));
}

// The pawn taken en passant stands beside the capturer: its row, the target's column.
int passant_victim_square(const move& m) { return (m.from_square & ~7) | (m.to_square & 7); }

[[noreturn]] void corrupt_unmake(const board& b, const move& m) {
  infolog("Error, move->old_to_square is faulty.");
  std::printf("Error, move->old_to_square = %d\n", m.old_to_square);
  showboard(b);
  printmove(m);
  fatal_exit();
}

// ---------------------------------------------------------------- king moves

// The rook a castling moves: the right's own, or for a castling made
// without a right (a move forced on the board) the one the move names, in
// its corner in the orthodox encoding.
int castling_rook_of_move(const board& b, int c, int wing, int move_to) {
  const int recorded = b.castling_rooks.square[c][wing];
  if (recorded >= 0) return recorded;
  if (move_to != castling_king_destination(c, wing)) return move_to;
  return back_rank_square(c, wing == SHORT_WING ? 7 : 0);
}

// The king and its rook to their castling squares (the move's to-square
// only says which wing): either may already stand on its destination, and
// the king may land where the rook stood or the rook where the king stood,
// so each moves only if it leaves its square and the king's square is
// written last.
void castle_pieces(board& b, int c, int king_sq, int wing, int move_to) {
  const int rook_sq = castling_rook_of_move(b, c, wing, move_to);
  const int king_to = castling_king_destination(c, wing);
  const int rook_to = castling_rook_destination(c, wing);
  if (king_sq != king_to) move_piece(b, c, KING, king_sq, king_to);
  if (rook_sq != rook_to) move_piece(b, c, ROOK, rook_sq, rook_to);
  b.piece_at[king_to] = static_cast<std::int8_t>(KING);
}

// castle_pieces taken back, the rook's square written last.
void uncastle_pieces(board& b, int c, int king_sq, int wing, int move_to) {
  const int rook_sq = castling_rook_of_move(b, c, wing, move_to);
  const int king_to = castling_king_destination(c, wing);
  const int rook_to = castling_rook_destination(c, wing);
  if (king_sq != king_to) move_piece(b, c, KING, king_to, king_sq);
  if (rook_sq != rook_to) move_piece(b, c, ROOK, rook_to, rook_sq);
  b.piece_at[king_sq] = static_cast<std::int8_t>(KING);
}

// Castling puts the king on its destination and the rook beside it; any
// other king move loses both rights.
void make_king_move(board& b, const move& m, int c) {
  int state = b.castling[c];
  if (m.type & CASTLING_MOVE) {
    const int wing = castling_wing_of(m.from_square, m.to_square);
    if (holds_rights(state)) b.zobrist_key ^= rights_key(b, c, state);
    b.zobrist_key ^= castling_number(c, CASTLED);
    b.castling[c] = static_cast<std::int8_t>(CASTLED);
    castle_pieces(b, c, m.from_square, wing, m.to_square);
  } else if (holds_rights(state)) {
    b.zobrist_key ^= rights_key(b, c, state);
    b.castling[c] = 0;
  }
}

void unmake_king_move(board& b, const move& m, int c) {
  int old_state = m.old_castling[c];
  if (m.type & CASTLING_MOVE) {
    b.zobrist_key ^= castling_number(c, CASTLED);
    b.castling[c] = static_cast<std::int8_t>(old_state);
    if (holds_rights(old_state)) b.zobrist_key ^= rights_key(b, c, old_state);
    uncastle_pieces(b, c, m.from_square, castling_wing_of(m.from_square, m.to_square), m.to_square);
    return;
  }
  if (holds_rights(old_state)) b.zobrist_key ^= rights_key(b, c, (old_state ^ b.castling[c]) & 3);
  b.castling[c] = static_cast<std::int8_t>(old_state);
}

}  // namespace

// ---------------------------------------------------------------- make and unmake

namespace {

// A pawn, knight, bishop or queen going to an empty square without
// promoting, the most common move: it touches no castling right or capture
// count.
bool is_plain_move(const move& m) { return m.type == NORMAL_MOVE && m.piece != KING && m.piece != ROOK; }

}  // namespace

namespace {

// Every move but a plain one, kept out of line so that the plain move's
// path needs no stack frame.
[[gnu::noinline]] void make_other_move(board& b, move& m, int depth) {
  const int c = b.color_at_move;
  const int o = 1 - c;
  const bool capture = (m.type & CAPTURE_MOVE) != 0;

  b.color_at_move = static_cast<std::int8_t>(o);
  b.zobrist_key ^= CHANGE_COLOR;

  if (m.piece == KING) make_king_move(b, m, c);
  if (m.piece == ROOK) lose_right_of_rook(b, c, m.from_square);

  m.old_to_square = static_cast<std::int8_t>(EMPTY);
  if (capture) {
    if (b.piece_at[m.to_square] == ROOK) lose_right_of_rook(b, o, m.to_square);
    if (m.type & PASSANT_MOVE) {
      remove_piece(b, o, PAWN, passant_victim_square(m));
    } else {
      m.old_to_square = b.piece_at[m.to_square];
      // A capture flag on an empty square is caught by the unmake.
      if (m.old_to_square != EMPTY) remove_piece(b, o, m.old_to_square, m.to_square);
    }
  }

  b.passant = 0;
  b.nbr_plies += 1;

  if (m.piece == PAWN) {
    b.fifty_count = 100;
    if (m.type & CAPTURE_OR_PROMOTION) b.capture_bonus[c] = static_cast<std::int16_t>(b.capture_bonus[c] + depth);
    if ((pawn_start[c] & square[m.from_square]) && (pawn_passantrow[c] & square[m.to_square]))
      b.passant = static_cast<std::int8_t>(c == WHITE ? m.from_square - 8 : m.from_square + 8);
  } else if (capture) {
    b.fifty_count = 100;
    b.capture_bonus[c] = static_cast<std::int16_t>(b.capture_bonus[c] + depth);
  } else if (b.fifty_count > 0) {
    // Once the countdown is spent it stays at zero: moves played on past
    // the rule (a replay in force mode) never wrap the count round.
    b.fifty_count = static_cast<std::int8_t>(b.fifty_count - 1);
  }

  if (m.type & PROMOTION_MASK) {
    remove_piece(b, c, m.piece, m.from_square);
    add_piece(b, c, promotion_piece[m.type & PROMOTION_MASK], m.to_square);
  } else if (!(m.type & CASTLING_MOVE)) {  // castling has moved its two pieces already
    move_piece(b, c, m.piece, m.from_square, m.to_square);
  }
}

}  // namespace

void makemove_new(board& b, move& m, int depth) {
  if (!is_plain_move(m)) {
    make_other_move(b, m, depth);
    check_board(b, "make");
    return;
  }
  const int c = b.color_at_move;
  b.color_at_move = static_cast<std::int8_t>(1 - c);
  b.zobrist_key ^= CHANGE_COLOR;
  m.old_to_square = static_cast<std::int8_t>(EMPTY);
  b.passant = 0;
  b.nbr_plies += 1;
  if (m.piece == PAWN) {
    b.fifty_count = 100;
    if ((pawn_start[c] & square[m.from_square]) && (pawn_passantrow[c] & square[m.to_square]))
      b.passant = static_cast<std::int8_t>(c == WHITE ? m.from_square - 8 : m.from_square + 8);
  } else if (b.fifty_count > 0) {
    b.fifty_count = static_cast<std::int8_t>(b.fifty_count - 1);
  }
  move_piece(b, c, m.piece, m.from_square, m.to_square);
  check_board(b, "make");
}

namespace {

[[gnu::noinline]] void unmake_other_move(board& b, move& m, int depth) {
  const int o = b.color_at_move;
  const int c = 1 - o;
  const bool capture = (m.type & CAPTURE_MOVE) != 0;

  b.color_at_move = static_cast<std::int8_t>(c);
  b.zobrist_key ^= CHANGE_COLOR;

  if (m.piece == KING) unmake_king_move(b, m, c);
  if (m.piece == ROOK) restore_right_of_rook(b, c, m.from_square, m.old_castling[c]);
  if (capture && m.old_to_square == ROOK) restore_right_of_rook(b, o, m.to_square, m.old_castling[o]);

  if (m.type & PROMOTION_MASK) {
    remove_piece(b, c, promotion_piece[m.type & PROMOTION_MASK], m.to_square);
    add_piece(b, c, m.piece, m.from_square);
  } else if (!(m.type & CASTLING_MOVE)) {
    move_piece(b, c, m.piece, m.to_square, m.from_square);
  }
  b.nbr_plies -= 1;
  b.passant = m.old_passant;

  if (m.piece == PAWN) {
    b.fifty_count = static_cast<std::int8_t>(m.old_fifty_count);
    if (m.type & CAPTURE_OR_PROMOTION) b.capture_bonus[c] = static_cast<std::int16_t>(b.capture_bonus[c] - depth);
  } else if (capture) {
    b.capture_bonus[c] = static_cast<std::int16_t>(b.capture_bonus[c] - depth);
    b.fifty_count = static_cast<std::int8_t>(m.old_fifty_count);
  } else if (static_cast<std::int8_t>(m.old_fifty_count) <= 0) {
    b.fifty_count = static_cast<std::int8_t>(m.old_fifty_count);  // made on a spent countdown, which it kept
  } else {
    b.fifty_count = static_cast<std::int8_t>(b.fifty_count + 1);
  }

  if (!capture) return;
  if (m.type & PASSANT_MOVE) {
    add_piece(b, o, PAWN, passant_victim_square(m));
    return;
  }
  auto captured = static_cast<std::uint8_t>(m.old_to_square);
  if (captured > QUEEN) corrupt_unmake(b, m);
  add_piece(b, o, captured, m.to_square);
}

}  // namespace

void unmakemove_new(board& b, move& m, int depth) {
  if (!is_plain_move(m)) {
    unmake_other_move(b, m, depth);
    check_board(b, "unmake");
    return;
  }
  const int c = 1 - b.color_at_move;
  b.color_at_move = static_cast<std::int8_t>(c);
  b.zobrist_key ^= CHANGE_COLOR;
  move_piece(b, c, m.piece, m.to_square, m.from_square);
  b.nbr_plies -= 1;
  b.passant = m.old_passant;
  if (m.piece == PAWN || static_cast<std::int8_t>(m.old_fifty_count) <= 0)
    b.fifty_count = static_cast<std::int8_t>(m.old_fifty_count);
  else
    b.fifty_count = static_cast<std::int8_t>(b.fifty_count + 1);
  check_board(b, "unmake");
}

// ---------------------------------------------------------------- null move

void make_nullmove_new(board& b) {
  b.color_at_move = static_cast<std::int8_t>(1 - b.color_at_move);
  b.zobrist_key ^= CHANGE_COLOR;
  b.fifty_count = static_cast<std::int8_t>(b.fifty_count - 1);
  b.passant = 0;
  check_board(b, "null move");
}

void unmake_nullmove_new(board& b, int old_passant) {
  b.color_at_move = static_cast<std::int8_t>(1 - b.color_at_move);
  b.zobrist_key ^= CHANGE_COLOR;
  b.fifty_count = static_cast<std::int8_t>(b.fifty_count + 1);
  b.passant = static_cast<std::int8_t>(old_passant);
  check_board(b, "null move taken back");
}

// ---------------------------------------------------------------- derived fields

namespace {

u64 rotated_union(u64 all, const int* rotate_from_0) {
  u64 rotated = 0;
  while (all) rotated |= square[rotate_from_0[pop_first(all)]];
  return rotated;
}

}  // namespace

void derive_position_fields(board& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    const auto& p = b.pieces[c];
    u64 all = 0;
    for (u64 set : p) all |= set;
    b.all_pieces[c] = all;
    b.rot90_pieces[c] = rotated_union(all, rotate0to90);
    b.rotNE_pieces[c] = rotated_union(all, rotate0toNE);
    b.rotNW_pieces[c] = rotated_union(all, rotate0toNW);
    b.nbr_pieces[c] = bitcount(p[KNIGHT]) + bitcount(p[BISHOP]) + bitcount(p[ROOK]) + bitcount(p[QUEEN]);
    b.material_pieces[c] = 0;
    for (int k = KNIGHT; k <= KING; k++) b.material_pieces[c] += pieceval[k] * bitcount(p[k]);
    b.material_pawns[c] = pieceval[PAWN] * bitcount(p[PAWN]);
    b.piece_square[c] = piece_square_total(b, c);
  }
  b.piece_at.fill(static_cast<std::int8_t>(EMPTY));
  for (int c = WHITE; c <= BLACK; c++)
    for (int k = PAWN; k <= KING; k++)
      for (u64 set = b.pieces[c][k]; set;) b.piece_at[pop_first(set)] = static_cast<std::int8_t>(k);
  b.zobrist_key = get_zobrist_key_for_board(b);
  b.zobrist_pawn_key = get_zobrist_pawn_key_for_board(b);
}

// ---------------------------------------------------------------- debug check

// The derived fields must be what derive_position_fields makes of the
// twelve piece boards. The full key is left out: moves key castling and en
// passant differently from a set-up, so it cannot be recomputed after moves.
bool board_is_consistent(const board& b) {
  u64 seen = 0;
  for (int c = WHITE; c <= BLACK; c++) {
    for (u64 set : b.pieces[c]) {
      if (set & seen) return false;
      seen |= set;
    }
    if (bitcount(b.pieces[c][KING]) != 1) return false;
  }
  if (b.color_at_move != WHITE && b.color_at_move != BLACK) return false;
  board derived = b;
  derive_position_fields(derived);
  derived.zobrist_key = b.zobrist_key;
  return derived == b;
}

void inconsistent_board(const board& b, const char* after) {
  char text[100];
  std::snprintf(text, sizeof text, "Error, the board is inconsistent after %s.", after);
  infolog(text);
  std::printf("%s\n", text);
  showboard(b);
  fatal_exit();
}
