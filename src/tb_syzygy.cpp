// The Syzygy backend: the engine's position in Fathom's terms (squares
// from a1, one bitboard a piece kind) and Fathom's answers in the engine's.
#include <bit>
#include <cstdint>
#include <string>

#include <tbprobe.h>

#include "tb_probes.h"

namespace {

// The engine numbers squares from a8, Fathom from a1: the ranks swap,
// which is the order of the bitboard's bytes.
u64 from_a1(u64 bits) {
  u64 flipped = 0;
  for (int byte = 0; byte < 8; ++byte) flipped |= ((bits >> (8 * byte)) & 0xff) << (8 * (7 - byte));
  return flipped;
}
int square_from_a1(int s) { return s ^ 56; }

struct fathom_position {
  u64 white, black, kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
  bool white_to_move;
};

fathom_position fathom_view(const board& b) {
  const auto both = [&](int kind) { return from_a1(b.pieces[WHITE][kind] | b.pieces[BLACK][kind]); };
  fathom_position p{};
  p.white = from_a1(b.all_pieces[WHITE]);
  p.black = from_a1(b.all_pieces[BLACK]);
  p.kings = both(KING);
  p.queens = both(QUEEN);
  p.rooks = both(ROOK);
  p.bishops = both(BISHOP);
  p.knights = both(KNIGHT);
  p.pawns = both(PAWN);
  p.ep = b.passant != 0 ? static_cast<unsigned>(square_from_a1(b.passant)) : 0;
  p.white_to_move = b.color_at_move == WHITE;
  return p;
}

int promotion_of(unsigned promotes) {
  switch (promotes) {
    case TB_PROMOTES_QUEEN: return QUEEN;
    case TB_PROMOTES_ROOK: return ROOK;
    case TB_PROMOTES_BISHOP: return BISHOP;
    case TB_PROMOTES_KNIGHT: return KNIGHT;
    default: return EMPTY;
  }
}

}  // namespace

int syzygy_open(const std::string& paths) {
  if (paths.empty()) {
    tb_free();
    return 0;
  }
  if (!tb_init(paths.c_str())) return 0;
  return static_cast<int>(TB_LARGEST);
}

bool syzygy_probe_wdl(const board& b, wdl_class& wdl) {
  const fathom_position p = fathom_view(b);
  // The fifty-move count is left out: the search probes right after a
  // capture or pawn move, or where it does not care how far the count went.
  const unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0,
                                  p.ep, p.white_to_move);
  if (r == TB_RESULT_FAILED) return false;
  wdl = static_cast<wdl_class>(r);
  return true;
}

int syzygy_probe_root(const board& b, bool fifty_rule, syzygy_root_list& moves) {
  const fathom_position p = fathom_view(b);
  static unsigned results[TB_MAX_MOVES];
  const unsigned rule50 = fifty_rule ? static_cast<unsigned>(100 - (b.fifty_count < 0 ? 0 : b.fifty_count)) : 0;
  const unsigned r = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                   rule50, 0, p.ep, p.white_to_move, results);
  if (r == TB_RESULT_FAILED || r == TB_RESULT_CHECKMATE || r == TB_RESULT_STALEMATE) return -1;
  int n = 0;
  for (int i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED && n < MAX_TABLE_ROOT_MOVES; ++i) {
    const unsigned m = results[i];
    moves[static_cast<std::size_t>(n++)] = {square_from_a1(static_cast<int>(TB_GET_FROM(m))),
                                            square_from_a1(static_cast<int>(TB_GET_TO(m))),
                                            promotion_of(TB_GET_PROMOTES(m)), static_cast<wdl_class>(TB_GET_WDL(m)),
                                            static_cast<int>(TB_GET_DTZ(m))};
  }
  return n;
}
