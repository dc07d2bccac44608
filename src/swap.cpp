// Which pieces attack a square, which sliders stand behind removed pieces,
// whether a move gives check before it is made, and the static exchange
// evaluation of a capture sequence on one square.
#include "swap.h"

#include <array>
#include <bit>

#include "bitboards.h"
#include "defs.h"

namespace {


u64 occupancy90(const board& b) { return b.rot90_pieces[WHITE] | b.rot90_pieces[BLACK]; }
u64 occupancyNE(const board& b) { return b.rotNE_pieces[WHITE] | b.rotNE_pieces[BLACK]; }
u64 occupancyNW(const board& b) { return b.rotNW_pieces[WHITE] | b.rotNW_pieces[BLACK]; }

u64 bit90(int s) { return u64{1} << rotate0to90[s]; }
u64 bitNE(int s) { return u64{1} << rotate0toNE[s]; }
u64 bitNW(int s) { return u64{1} << rotate0toNW[s]; }

u64 diagonal_sliders(const board& b) {
  return b.pieces[WHITE][BISHOP] | b.pieces[BLACK][BISHOP] | b.pieces[WHITE][QUEEN] | b.pieces[BLACK][QUEEN];
}
u64 straight_sliders(const board& b) {
  return b.pieces[WHITE][ROOK] | b.pieces[BLACK][ROOK] | b.pieces[WHITE][QUEEN] | b.pieces[BLACK][QUEEN];
}

// 64, a square off the board, for a side without a king.
int king_square_or_64(const board& b, int c) { return std::countr_zero(b.pieces[c][KING]); }

// Rank and file check from a rook-like piece arriving on `to` (`from` left empty
// when `vacate_from`), diagonal check likewise for a bishop-like piece.
bool straight_line_hits(const board& b, int to, int from, bool vacate_from, u64 target) {
  u64 occ = occupancy(b) | square[to];
  u64 occ90 = occupancy90(b) | bit90(to);
  if (vacate_from) {
    occ &= ~square[from];
    occ90 &= ~bit90(from);
  }
  return ((rank_attacks_in(to, occ) | file_attacks_in(to, occ90)) & target) != 0;
}
bool diagonal_line_hits(const board& b, int to, int from, bool vacate_from, u64 target) {
  u64 occNE = occupancyNE(b) | bitNE(to);
  u64 occNW = occupancyNW(b) | bitNW(to);
  if (vacate_from) {
    occNE &= ~bitNE(from);
    occNW &= ~bitNW(from);
  }
  return ((diagNE_attacks_in(to, occNE) | diagNW_attacks_in(to, occNW)) & target) != 0;
}

// The rook lands beside the king's destination; it checks along the rank
// (the king and the rook have left their squares) or up the file.
bool castling_rook_checks(const board& b, int from, int to, u64 enemy_king) {
  const int c = b.color_at_move;
  const int wing = castling_wing_of(from, to);
  const int rook_from = b.castling_rooks.square[c][wing];
  if (rook_from < 0) return false;
  const int king_to = castling_king_destination(c, wing);
  const int rook_to = castling_rook_destination(c, wing);
  const u64 occ = (occupancy(b) & ~square[from] & ~square[rook_from]) | square[king_to] | square[rook_to];
  const u64 occ90 = (occupancy90(b) & ~bit90(from) & ~bit90(rook_from)) | bit90(king_to) | bit90(rook_to);
  return ((rank_attacks_in(rook_to, occ) | file_attacks_in(rook_to, occ90)) & enemy_king) != 0;
}

bool gives_direct_check(const board& b, const move& m, u64 enemy_king) {
  int c = b.color_at_move;
  int from = m.from_square;
  int to = m.to_square;
  int type = m.type;
  bool on_straight = (horiz_vert_cross[to] & enemy_king) != 0;
  bool on_diagonal = (nw_ne_cross[to] & enemy_king) != 0;
  switch (m.piece) {
    case KING:
      // A castling's to-square may be its rook's: only the rook can check.
      if (type & CASTLING_MOVE) return castling_rook_checks(b, from, to, enemy_king);
      return (attack.king[to] & enemy_king) != 0;
    case KNIGHT:
      return (attack.knight[to] & enemy_king) != 0;
    case PAWN: {
      if (!(type & PROMOTION_MASK)) return (attack.pawn[c][to] & enemy_king) != 0;
      if (type & KNIGHT_PROMOTION_MOVE) return (attack.knight[to] & enemy_king) != 0;
      // The pawn's own square is vacated, which matters when it stood on the line.
      bool straight_piece = (type & (QUEEN_PROMOTION_MOVE | ROOK_PROMOTION_MOVE)) != 0;
      bool diagonal_piece = (type & (QUEEN_PROMOTION_MOVE | BISHOP_PROMOTION_MOVE)) != 0;
      if (straight_piece && on_straight) return straight_line_hits(b, to, from, true, enemy_king);
      if (diagonal_piece && on_diagonal) return diagonal_line_hits(b, to, from, true, enemy_king);
      return false;
    }
    case ROOK:
    case BISHOP:
    case QUEEN:
      if (m.piece != BISHOP && on_straight) return straight_line_hits(b, to, from, false, enemy_king);
      if (m.piece != ROOK && on_diagonal) return diagonal_line_hits(b, to, from, false, enemy_king);
      return false;
    default:
      return false;
  }
}

// The en-passant victim leaves a square too, so a line through it may open.
bool passant_uncovers_check(const board& b, int from, int to, int k) {
  int e = direction[to][k];
  if (e == 8 || e == -8) return false;
  int victim = square2row[from] * 8 + square2col[to];
  int d = direction[from][k];
  if (d == 0) d = direction[victim][k];
  if (d == 0) return false;
  return (attacks_behind(b, k, square[victim] | square[from], -d) & b.all_pieces[b.color_at_move]) != 0;
}

// Gains list length bound: every capturer stands on one of the (at most 27)
// line squares or 8 knight squares around the target.
constexpr int MAX_EXCHANGE = 40;

// Least valuable piece of colour c among `attackers` (some of which are
// c's), lowest square first.
int least_valuable_attacker(const board& b, u64 attackers, int c, int& kind) {
  for (kind = PAWN; kind < KING; ++kind) {
    const u64 own = attackers & b.pieces[c][kind];
    if (own) return std::countr_zero(own);
  }
  return std::countr_zero(attackers & b.pieces[c][KING]);
}

// The slider, if any, that a capture from s uncovers: the nearest piece beyond
// s on the ray from the target through s, when it moves along that line. The
// squares between the target and s are empty or already captured from, and
// nothing beyond s has captured yet, so the ray is read from s outward.
u64 slider_behind(u64 occ, u64 diagonal, u64 straight, int s, int dir) {
  const u64 beyond = get_ray(s, dir) & occ;
  if (beyond == 0) return 0;
  const u64 nearest = dir > 0 ? beyond & (~beyond + 1) : u64{1} << (63 - std::countl_zero(beyond));
  const bool diagonal_line = dir == 7 || dir == -7 || dir == 9 || dir == -9;
  return nearest & (diagonal_line ? diagonal : straight);
}

// Every piece of either colour that attacks sq; a slider lookup is made only
// where a slider stands on one of the lines of sq.
inline u64 attackers_of(const board& b, int sq, u64 diagonal, u64 straight) {
  const u64 kings = b.pieces[WHITE][KING] | b.pieces[BLACK][KING];
  const u64 knights = b.pieces[WHITE][KNIGHT] | b.pieces[BLACK][KNIGHT];
  u64 attackers = (attack.king[sq] & kings) | (attack.knight[sq] & knights) |
                  (attack.pawn[WHITE][sq] & b.pieces[BLACK][PAWN]) | (attack.pawn[BLACK][sq] & b.pieces[WHITE][PAWN]);
  const u64 diagonal_near = diagonal & nw_ne_cross[sq];
  if (diagonal_near) attackers |= bishop_attacks(b, sq) & diagonal_near;
  const u64 straight_near = straight & horiz_vert_cross[sq];
  if (straight_near) attackers |= rook_attacks(b, sq) & straight_near;
  return attackers;
}

// Both exchange evaluators: `avoid` pieces may not make the first capture
// but rejoin as recapturers. The capturers take turns, each side with its
// least valuable attacker, until a side has none left or a king has
// captured; then the gains are settled from the last capture back.
int exchange(const board& b, int sq, int value, int& from_square, int& piece, u64 avoid) {
  const u64 diagonal = diagonal_sliders(b);
  const u64 straight = straight_sliders(b);
  const u64 all_attackers = attackers_of(b, sq, diagonal, straight);
  int side = b.color_at_move;
  if ((all_attackers & ~avoid & b.all_pieces[side]) == 0) return NO_ATTACKER;
  if (value == pieceval[KING]) return KING_TAKEN_VALUE;
  const u64 occ = occupancy(b);

  int kind;
  int s = least_valuable_attacker(b, all_attackers & ~avoid, side, kind);
  from_square = s;
  piece = kind;
  // An x-ray brings in a slider of the square's lines that does not attack
  // it yet; most squares have none, and then no capture needs the look behind.
  const u64 hidden = ((diagonal & nw_ne_cross[sq]) | (straight & horiz_vert_cross[sq])) & ~all_attackers;
  u64 attackers = all_attackers;
  std::array<int, MAX_EXCHANGE> gain;
  gain[0] = value;
  int n = 1;
  for (;;) {
    if (hidden && kind != KNIGHT) attackers |= slider_behind(occ, diagonal, straight, s, -direction[s][sq]);
    attackers &= ~square[s];
    side = 1 - side;
    if ((attackers & b.all_pieces[side]) == 0 || kind == KING || n == MAX_EXCHANGE) break;
    const int on_square = pieceval[kind];
    s = least_valuable_attacker(b, attackers, side, kind);
    gain[n] = on_square - gain[n - 1];
    ++n;
  }
  for (int k = n - 1; k >= 1; --k)
    if (gain[k] > -gain[k - 1]) gain[k - 1] = -gain[k];
  return gain[0];
}

}  // namespace

u64 get_attacks(const board& b, int sq) { return attackers_of(b, sq, diagonal_sliders(b), straight_sliders(b)); }

u64 attacked_squares(const board& b, int c) {
  const auto& own = b.pieces[c];
  u64 attacked = 0;
  for (u64 k = own[KING]; k;) attacked |= attack.king[pop_first(k)];
  attacked |= pawn_attacks(own[PAWN], c);
  for (u64 n = own[KNIGHT]; n;) attacked |= attack.knight[pop_first(n)];
  // The occupancies are read once for all the sliders.
  const u64 occNE = occupancyNE(b), occNW = occupancyNW(b);
  for (u64 d = own[BISHOP] | own[QUEEN]; d;) {
    const int s = pop_first(d);
    attacked |= diagNE_attacks_in(s, occNE) | diagNW_attacks_in(s, occNW);
  }
  const u64 occ = occupancy(b), occ90 = occupancy90(b);
  for (u64 r = own[ROOK] | own[QUEEN]; r;) {
    const int s = pop_first(r);
    attacked |= rank_attacks_in(s, occ) | file_attacks_in(s, occ90);
  }
  return attacked;
}

u64 attacks_behind(const board& b, int sq, u64 removed, int dir) {
  switch (dir) {
    case 9:
    case -9: {
      u64 ray_squares = get_ray(sq, dir);
      u64 sliders = diagonal_sliders(b);
      if ((ray_squares & sliders) == 0) return 0;
      u64 occ = occupancyNW(b);
      for (u64 r = removed & ray_squares; r;) occ &= ~bitNW(pop_first(r));
      return diagNW_attacks_in(sq, occ) & ray_squares & sliders & ~removed;
    }
    case 7:
    case -7: {
      u64 ray_squares = get_ray(sq, dir);
      u64 sliders = diagonal_sliders(b);
      if ((ray_squares & sliders) == 0) return 0;
      u64 occ = occupancyNE(b);
      for (u64 r = removed & ray_squares; r;) occ &= ~bitNE(pop_first(r));
      return diagNE_attacks_in(sq, occ) & ray_squares & sliders & ~removed;
    }
    case 8:
    case -8: {
      u64 ray_squares = get_ray(sq, dir);
      u64 sliders = straight_sliders(b);
      if ((ray_squares & sliders) == 0) return 0;
      u64 occ = occupancy90(b);
      for (u64 r = removed & ray_squares; r;) occ &= ~bit90(pop_first(r));
      return file_attacks_in(sq, occ) & ray_squares & sliders & ~removed;
    }
    case 1:
    case -1: {
      u64 ray_squares = get_ray(sq, dir);
      return rank_attacks_in(sq, occupancy(b) & ~removed) & ray_squares & straight_sliders(b) & ~removed;
    }
    default:
      return 0;
  }
}

int checking_move(const board& b, const move& m) {
  int c = b.color_at_move;
  int k = king_square_or_64(b, 1 - c);
  if (k >= 64) return 0;
  u64 enemy_king = square[k];
  if (gives_direct_check(b, m, enemy_king)) return 1;

  int from = m.from_square;
  int to = m.to_square;
  int d = direction[from][k];
  // A piece that stays on the line between the king and what is behind it uncovers nothing.
  if (d != 0 && (get_ray(k, -d) & square[to])) return 0;
  if (m.type & PASSANT_MOVE) return passant_uncovers_check(b, from, to, k) ? 1 : 0;
  if (((horiz_vert_cross[from] | nw_ne_cross[from]) & enemy_king) == 0) return 0;
  return (attacks_behind(b, k, square[from], -d) & b.all_pieces[c]) != 0 ? 1 : 0;
}

int swap(const board& b, int sq, int value, int& from_square, int& piece) {
  return exchange(b, sq, value, from_square, piece, 0);
}

int swap_avoid(const board& b, int sq, int value, int& from_square, int& piece, u64 avoid) {
  return exchange(b, sq, value, from_square, piece, avoid);
}

// Only the attacker's sliders are asked, and a line is looked up only where
// one of them stands on it.
bool slider_attacks_square(const board& b, int sq, int attacker) {
  const auto& enemy = b.pieces[attacker];
  // Each line is looked up only where one of the sliders stands on it.
  const u64 straight = (enemy[ROOK] | enemy[QUEEN]) & horiz_vert_cross[sq];
  if (straight) {
    const u64 rank = u64{0xff} << (sq & ~7);
    if ((straight & rank) && (rank_attacks(b, sq) & straight)) return true;
    if ((straight & ~rank) && (file_attacks(b, sq) & straight)) return true;
  }
  const u64 diagonal = (enemy[BISHOP] | enemy[QUEEN]) & nw_ne_cross[sq];
  if (!diagonal) return false;
  const u64 ne_line = get_ray(sq, -7) | get_ray(sq, 7);
  if ((diagonal & ne_line) && (diagNE_attacks(b, sq) & diagonal)) return true;
  return (diagonal & ~ne_line) && (diagNW_attacks(b, sq) & diagonal);
}

