// Move kinds, pseudo-legal move generation and check evasions; the staged
// pickers that hand these moves out one by one live in move_pickers.cpp.
#include "genmoves.h"

#include <bit>
#include <cstdint>

#include "bitboards.h"
#include "defs.h"
#include "genmoves_internal.h"
#include "swap.h"

using namespace movegen;

// ====================================================================== move kinds

int get_pawnmove_movetype(const board& b, int from_square, int to_square) {
  if (enemy_on(b, to_square))
    return ((pawn_lastrow[b.color_at_move] & square[to_square]) ? QUEEN_PROMOTION_MOVE : 0) | CAPTURE_MOVE;
  return quiet_pawnmove_movetype(b, from_square, to_square);
}

int get_kingmove_movetype(const board& b, int to_square) {
  if (enemy_on(b, to_square)) return CAPTURE_MOVE;
  return quiet_kingmove_movetype(b, to_square);
}

int get_othermove_movetype(const board& b, int to_square) {
  return enemy_on(b, to_square) ? CAPTURE_MOVE : NORMAL_MOVE;
}

int get_movetype(const board& b, const move& m) {
  switch (m.piece) {
    case PAWN: return get_pawnmove_movetype(b, m.from_square, m.to_square);
    case KING: return get_kingmove_movetype(b, m.to_square);
    default: return get_othermove_movetype(b, m.to_square);
  }
}

// ====================================================================== target sets

namespace {

// The en-passant square is taken only where a capture onto it can really
// be made: on the right row for the side to move, empty, with the enemy
// pawn that passed it standing beyond it. A set-up may name any square, and
// a command that puts the other side on move leaves the square of its own
// double step; capturing "en passant" there would take a piece that is not
// a pawn, or nothing at all.
bool passant_square_usable(const board& b) {
  const int p = b.passant;
  if (p <= 0 || p > 63) return false;
  const int c = b.color_at_move;
  if (square2row[p] != (c == WHITE ? 2 : 5)) return false;
  const int victim = c == WHITE ? p + 8 : p - 8;
  return (b.pieces[1 - c][PAWN] & square[victim]) != 0 && (occupancy(b) & square[p]) == 0;
}

}  // namespace

u64 generate_pawnmoves(const board& b, int sq) {
  const int c = b.color_at_move;
  const u64 occupied = occupancy(b);
  u64 targets = 0;
  const int ahead = pawn_forward[c][sq];
  if (ahead >= 0 && !(occupied & square[ahead])) {
    targets |= square[ahead];
    // The double step needs the single step to be free as well.
    if (pawn_start[c] & square[sq]) {
      const int two_ahead = pawn_forward[c][ahead];
      if (!(occupied & square[two_ahead])) targets |= square[two_ahead];
    }
  }
  const u64 attacked = attack.pawn[c][sq];
  targets |= attacked & enemy_pieces(b);
  if (passant_square_usable(b)) targets |= attacked & bit_of(b.passant);
  return targets;
}

u64 generate_knight_moves(const board& b, int sq) { return attack.knight[sq] & ~own_pieces(b); }

namespace {

inline bool attacked_by_enemy(const board& b, int s) { return square_attacked_by(b, s, opponent(b)); }

// The king's destination after castling, with the king and rook on their
// new squares, seen along the back rank: only there can the rook's leaving
// open a line (an enemy rook or queen beyond it, the king's rook standing
// on an inner file).
bool rank_attack_after_castling(const board& b, int king_sq, int rook_sq, int king_to, int rook_to) {
  const int o = opponent(b);
  const u64 straight = b.pieces[o][ROOK] | b.pieces[o][QUEEN];
  const u64 occupied = (occupancy(b) & ~bit(king_sq) & ~bit(rook_sq)) | bit(king_to) | bit(rook_to);
  return (rank_attacks_in(king_to, occupied) & straight) != 0;
}

// Castling on one wing when its right is held: every square between the king
// and its destination and between the rook and its destination is empty but
// for these two; the king passes no attacked square and does not end in
// check. The king stays on its square while the squares it passes are
// tested: every line that moving it would open runs through that square,
// which is tested first (no castling out of check).
bool castling_allowed(const board& b, int king_sq, int wing, int& king_safe) {
  const int c = b.color_at_move;
  const int rook_sq = b.castling_rooks.square[c][wing];
  if (rook_sq < 0) return false;  // a record the set-up never filled
  if (occupancy(b) & castling_paths.must_be_empty[c][wing][col_of(king_sq)][col_of(rook_sq)]) return false;
  if (row_of(rook_sq) != row_of(king_sq)) return false;
  if (king_safe < 0) king_safe = !attacked_by_enemy(b, king_sq);
  if (!king_safe) return false;
  for (u64 passed = castling_paths.king_passes[c][wing][col_of(king_sq)]; passed;)
    if (attacked_by_enemy(b, pop_first(passed))) return false;
  // A rook in the corner leaves no line open behind it.
  if (col_of(rook_sq) == (wing == SHORT_WING ? 7 : 0)) return true;
  return !rank_attack_after_castling(b, king_sq, rook_sq, castling_king_destination(c, wing),
                                     castling_rook_destination(c, wing));
}

u64 castling_targets(const board& b, int king_sq) {
  const int c = b.color_at_move;
  if ((b.castling[c] & (SHORT_CASTLING_OK | LONG_CASTLING_OK)) == 0) return 0;
  u64 targets = 0;
  int king_safe = -1;  // not yet asked
  for (int wing : {SHORT_WING, LONG_WING}) {
    if (!(b.castling[c] & castling_right_of_wing(wing))) continue;
    if (!castling_allowed(b, king_sq, wing, king_safe)) {
      if (king_safe == 0) return 0;
      continue;
    }
    targets |= bit(castling_move_target(king_sq, b.castling_rooks.square[c][wing], c, wing));
  }
  return targets;
}

u64 piece_targets(const board& b, int kind, int sq) {
  switch (kind) {
    case PAWN: return generate_pawnmoves(b, sq);
    case KNIGHT: return generate_knight_moves(b, sq);
    case BISHOP: return bishop_attacks(b, sq) & ~own_pieces(b);
    case ROOK: return rook_attacks(b, sq) & ~own_pieces(b);
    case QUEEN: return queen_attacks(b, sq) & ~own_pieces(b);
    case KING: return generate_kingmoves(b, sq);
    default: return 0;
  }
}

}  // namespace

u64 generate_kingmoves(const board& b, int sq) {
  return (attack.king[sq] & ~own_pieces(b)) | castling_targets(b, sq);
}

u64 generate_move(const board& b, int sq) {
  if (!(own_pieces(b) & bit_of(sq))) return 0;
  return piece_targets(b, b.piece_at[sq], sq);
}

namespace {

// What every piece's targets are read from, gathered once per list.
struct list_context {
  int colour;
  u64 not_own;
  u64 empty;
  u64 pawn_victims;  // enemy pieces and a usable en-passant square
  u64 occ, occ90, occNE, occNW;
};

// generate_pawnmoves, on the gathered boards. A pawn on the first or last
// row (a set-up) has no step.
u64 pawn_targets(const list_context& x, int sq) {
  constexpr u64 MIDDLE_ROWS = 0x00ffffffffffff00;
  const u64 from = square[sq];
  u64 targets = attack.pawn[x.colour][sq] & x.pawn_victims;
  if (from & MIDDLE_ROWS) {
    const u64 one = (x.colour == WHITE ? from >> 8 : from << 8) & x.empty;
    targets |= one;
    if (from & pawn_start[x.colour]) targets |= (x.colour == WHITE ? one >> 8 : one << 8) & x.empty;
  }
  return targets;
}

u64 listed_targets(const board& b, const list_context& x, int kind, int sq) {
  switch (kind) {
    case PAWN: return pawn_targets(x, sq);
    case KNIGHT: return attack.knight[sq] & x.not_own;
    case BISHOP: return (diagNE_attacks_in(sq, x.occNE) | diagNW_attacks_in(sq, x.occNW)) & x.not_own;
    case ROOK: return (rank_attacks_in(sq, x.occ) | file_attacks_in(sq, x.occ90)) & x.not_own;
    case QUEEN:
      return (rank_attacks_in(sq, x.occ) | file_attacks_in(sq, x.occ90) | diagNE_attacks_in(sq, x.occNE) |
              diagNW_attacks_in(sq, x.occNW)) & x.not_own;
    default: return generate_kingmoves(b, sq);
  }
}

}  // namespace

int generate_moves(const board& b, move_set* list, int& count) {
  count = 0;
  const int c = b.color_at_move;
  list_context x;
  x.colour = c;
  x.occ = occupancy(b);
  x.not_own = ~b.all_pieces[c];
  x.empty = ~x.occ;
  x.pawn_victims = b.all_pieces[1 - c] | (passant_square_usable(b) ? square[b.passant] : 0);
  x.occ90 = b.rot90_pieces[WHITE] | b.rot90_pieces[BLACK];
  x.occNE = b.rotNE_pieces[WHITE] | b.rotNE_pieces[BLACK];
  x.occNW = b.rotNW_pieces[WHITE] | b.rotNW_pieces[BLACK];
  const u64 enemy_king = b.pieces[1 - c][KING];
  for (int kind = PAWN; kind <= KING; ++kind) {
    u64 pieces = b.pieces[c][kind];
    while (pieces) {
      const int s = pop_first(pieces);
      const u64 targets = listed_targets(b, x, kind, s);
      // The enemy king can be taken: the last move left it in check.
      if (targets & enemy_king) return -1;
      // More than 16 pieces a side cannot come from a game; such a set-up
      // must still never write past the caller's array.
      if (targets && count < MAX_MOVE_SETS) {
        move_set& element = list[count++];
        element.from = square[s];
        element.to = targets;
        element.piece = kind;
      }
    }
  }
  return 0;
}

move build_move(const board& b, int from_square, int to_square, int piece) {
  move m{};
  write_move(b, m, from_square, to_square, piece);
  return m;
}

int expand_move_sets(const board& b, const move_set* sets, int set_count, listed_moves& moves) {
  int n = 0;
  for (int i = 0; i < set_count; ++i) {
    const int from = lowest_square(sets[i].from);
    u64 targets = sets[i].to;
    while (targets && n < MAX_LISTED_MOVES)
      moves[static_cast<std::size_t>(n++)] = build_move(b, from, pop_first(targets), sets[i].piece);
  }
  return n;
}

// ====================================================================== check evasions

namespace {

enum evasion_stage : int {
  EVASION_FIND_CHECKERS = 0,
  EVASION_CHECKER_CAPTURES = 1,
  EVASION_FIND_PASSANT = 2,
  EVASION_FIRST_PASSANT = 3,
  EVASION_SECOND_PASSANT = 4,
  EVASION_KING_RANGE = 5,
  EVASION_KING_CAPTURES = 6,
  EVASION_KING_MOVES = 7,
  EVASION_BUILD_BLOCKS = 8,
  EVASION_BLOCKS = 9,
  EVASION_DONE = 10,
};

constexpr int LATER_BLOCKER_VALUE = -500;
constexpr int LATER_CAPTURER_VALUE = 10;

inline int own_king_square(const board& b) { return lowest_square(b.pieces[b.color_at_move][KING]); }
inline u64 checkers_of(const board& b, int king_sq) { return get_attacks(b, king_sq) & enemy_pieces(b); }

// The least valuable kind from `first` to the queen among the pieces of
// `candidates` (own pieces only); -1 when there is none.
int cheapest_kind(const board& b, u64 candidates, int first) {
  for (int kind = first; kind <= QUEEN; ++kind)
    if (b.pieces[b.color_at_move][kind] & candidates) return kind;
  return -1;
}

// Own pieces other than the king that can still capture on `to`.
void next_checker_capturer(const board& b, target_entry& t) {
  const u64 candidates = get_attacks(b, lowest_square(t.to)) & own_pieces(b) &
                         ~b.pieces[b.color_at_move][KING] & ~t.tried;
  const int kind = cheapest_kind(b, candidates, PAWN);
  if (kind < 0) {
    t.from = 0;
    return;
  }
  t.from = square[lowest_square(candidates & b.pieces[b.color_at_move][kind])];
  t.piece = kind;
  t.value = LATER_CAPTURER_VALUE;
}

void find_checker_capture(const board& b, target_entry* targets, int& target_count) {
  target_count = 0;
  const int c = b.color_at_move;
  const u64 checkers = checkers_of(b, own_king_square(b));
  if (!checkers || more_than_one(checkers)) return;
  const int checker = lowest_square(checkers);
  const int kind = b.piece_at[checker];
  const int value = pieceval[kind <= ROOK ? kind : QUEEN];
  int from = 0, piece = 0;
  const int r = swap_avoid(b, checker, value, from, piece, b.pieces[c][KING]);
  if (r == NO_ATTACKER || r == KING_TAKEN_VALUE) return;
  targets[0] = {square[from], square[checker], piece, r, 0, 0};
  target_count = 1;
}

// The own pawn that can step onto the empty square `to`, or -1.
int pawn_blocker(const board& b, int to) {
  const int c = b.color_at_move;
  const u64 pawns = b.pieces[c][PAWN];
  const int step = c == WHITE ? 8 : -8;
  const int one_back = to + step, two_back = to + 2 * step;
  if (one_back < 0 || one_back > 63) return -1;
  if (pawns & square[one_back]) return one_back;
  if (two_back >= 0 && two_back <= 63 && (pawn_start[c] & square[two_back]) &&
      !(occupancy(b) & square[one_back]) && (pawns & square[two_back]))
    return two_back;
  return -1;
}

// Value for the mover of putting the piece from `from` on the empty square
// `to`: the piece is lifted for the exchange and set back, so the position
// is bit-for-bit as before. A pawn leaves only its piece and file boards.
int block_value(board& b, int from, int to, int kind) {
  const int c = b.color_at_move;
  u64& kind_board = b.pieces[c][kind];
  const u64 file_bit = square[rotate0to90[from]];
  const u64 all_bit = kind == PAWN ? 0 : square[from];
  const u64 ne_bit = kind == PAWN ? 0 : square[rotate0toNE[from]];
  const u64 nw_bit = kind == PAWN ? 0 : square[rotate0toNW[from]];
  kind_board ^= square[from];
  b.all_pieces[c] ^= all_bit;
  b.rot90_pieces[c] ^= file_bit;
  b.rotNE_pieces[c] ^= ne_bit;
  b.rotNW_pieces[c] ^= nw_bit;
  b.color_at_move = static_cast<std::int8_t>(1 - c);
  int capturer_square = 0, capturer = 0;
  const int r = swap(b, to, pieceval[kind], capturer_square, capturer);
  b.color_at_move = static_cast<std::int8_t>(c);
  kind_board ^= square[from];
  b.all_pieces[c] ^= all_bit;
  b.rot90_pieces[c] ^= file_bit;
  b.rotNE_pieces[c] ^= ne_bit;
  b.rotNW_pieces[c] ^= nw_bit;
  return -r;
}

// One entry per square between king and checker: the pawn that can step
// there, else the cheapest piece; others follow one by one in stage 9.
void build_block_list(board& b, target_entry* targets, int& target_count) {
  target_count = 0;
  const int king_sq = own_king_square(b);
  const u64 checkers = checkers_of(b, king_sq);
  if (!checkers || more_than_one(checkers)) return;
  const int checker = lowest_square(checkers);
  if (b.piece_at[checker] == KNIGHT) return;
  u64 between = get_ray(king_sq, direction[king_sq][checker]) & get_ray(checker, direction[checker][king_sq]);
  const int c = b.color_at_move;
  const u64 pieces_not_pawn_or_king = own_pieces(b) & ~b.pieces[c][PAWN] & ~b.pieces[c][KING];
  while (between) {
    const int block = pop_first(between);
    const int pawn = pawn_blocker(b, block);
    if (pawn >= 0) {
      targets[target_count++] = {square[pawn], square[block], PAWN, block_value(b, pawn, block, PAWN), 0, 0};
      continue;
    }
    const u64 candidates = get_attacks(b, block) & pieces_not_pawn_or_king;
    const int kind = cheapest_kind(b, candidates, KNIGHT);
    if (kind < 0) continue;
    const int from = lowest_square(candidates & b.pieces[c][kind]);
    targets[target_count++] = {square[from], square[block], kind, block_value(b, from, block, kind), 0, 0};
  }
}

}  // namespace

int get_check_evasion_moves(board& b, move& m, target_entry* targets, int& stage, int& target_count,
                            u64& scratch) {
  const int c = b.color_at_move;
  switch (stage) {
    case EVASION_FIND_CHECKERS:  // best capture of a single checker
      find_checker_capture(b, targets, target_count);
      stage = EVASION_CHECKER_CAPTURES;
      [[fallthrough]];
    case EVASION_CHECKER_CAPTURES:  // captures of the checker, cheapest capturer next
      if (target_count > 0 && targets[0].from && targets[0].value > NO_ATTACKER) {
        write_target_move(b, targets[0], m);
        targets[0].tried |= targets[0].from;
        next_checker_capturer(b, targets[0]);
        return 1;
      }
      stage = EVASION_FIND_PASSANT;
      [[fallthrough]];
    case EVASION_FIND_PASSANT:  // own pawns attacking the en-passant square
      scratch = passant_square_usable(b) ? b.pieces[c][PAWN] & attack.pawn[1 - c][b.passant] : 0;
      stage = EVASION_FIRST_PASSANT;
      [[fallthrough]];
    case EVASION_FIRST_PASSANT:  // en-passant captures, at most two
    case EVASION_SECOND_PASSANT:
      while (stage < EVASION_KING_RANGE) {
        ++stage;
        if (scratch) {
          write_move(b, m, pop_first(scratch), b.passant, PAWN);
          return 1;
        }
      }
      [[fallthrough]];
    case EVASION_KING_RANGE:  // the king's target squares
      scratch = generate_kingmoves(b, own_king_square(b));
      stage = EVASION_KING_CAPTURES;
      [[fallthrough]];
    case EVASION_KING_CAPTURES:  // king captures, most valuable victim first
      for (int kind = QUEEN; kind >= PAWN; --kind) {
        const u64 victims = scratch & b.pieces[1 - c][kind];
        if (victims) {
          const int to = lowest_square(victims);
          scratch &= ~square[to];
          write_move(b, m, own_king_square(b), to, KING);
          return 1;
        }
      }
      stage = EVASION_KING_MOVES;
      [[fallthrough]];
    case EVASION_KING_MOVES:  // other king moves, lowest square first
      if (scratch) {
        write_move(b, m, own_king_square(b), pop_first(scratch), KING);
        if (!scratch) stage = EVASION_BUILD_BLOCKS;
        return 1;
      }
      stage = EVASION_BUILD_BLOCKS;
      [[fallthrough]];
    case EVASION_BUILD_BLOCKS:  // one blocker per square between king and checker
      build_block_list(b, targets, target_count);
      stage = EVASION_BLOCKS;
      [[fallthrough]];
    case EVASION_BLOCKS: {  // interpositions by decreasing exchange value
      const int best = best_target(targets, target_count);
      if (best >= 0 && targets[best].value > NO_ATTACKER) {
        target_entry& t = targets[best];
        write_target_move(b, t, m);
        t.tried |= t.from;
        const u64 later = get_attacks(b, lowest_square(t.to)) & own_pieces(b) & ~b.pieces[c][PAWN] &
                          ~b.pieces[c][KING] & ~t.tried;
        if (later) {
          const int from = lowest_square(later);
          t.from = square[from];
          t.piece = b.piece_at[from];
          t.value = LATER_BLOCKER_VALUE;
        } else {
          t.from = 0;
        }
        return 1;
      }
      stage = EVASION_DONE;
    }
      [[fallthrough]];
    case EVASION_DONE:  // exhausted
    default:
      return 0;
  }
}
