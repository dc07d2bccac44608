// The Syzygy backend: the engine's position in Fathom's terms (squares
// from a1, one bitboard a piece kind) and Fathom's answers in the engine's.
#include <array>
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

// Fathom maps a table and sets up its decoding on the first probe that
// needs it, and the library as packaged does so without a lock: two threads
// meeting a table for the first time would both set it up, one of them
// reading it half made. So every table is met once when the tables are
// opened for the search, on one thread, by probing one position of each material it could
// hold; the search's probes then only read. (A lock around every probe
// costs a third of the speed of four threads in a table ending.)

enum warm_kind : int { WARM_QUEEN, WARM_ROOK, WARM_BISHOP, WARM_KNIGHT, WARM_PAWN, WARM_KING };
constexpr int WARM_MAN_KINDS = WARM_KING;  // the kinds beside the king

// The men beside the two kings: how many of each kind, White's then Black's.
using material_counts = std::array<int, 2 * WARM_MAN_KINDS>;

struct placed_man {
  warm_kind kind;
  bool white;
  unsigned square;  // from a1
};

// A fixed sequence of squares (xorshift), the same on every opening.
struct square_source {
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  unsigned next(bool pawn) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return pawn ? 8 + static_cast<unsigned>(state % 48) : static_cast<unsigned>(state % 64);
  }
};

u64 attacks_of(const placed_man& m, u64 occupied) {
  constexpr u64 NOT_A_FILE = ~0x0101010101010101ULL, NOT_H_FILE = ~0x8080808080808080ULL;
  const u64 bit = u64{1} << m.square;
  switch (m.kind) {
    case WARM_QUEEN: return tb_queen_attacks(m.square, occupied);
    case WARM_ROOK: return tb_rook_attacks(m.square, occupied);
    case WARM_BISHOP: return tb_bishop_attacks(m.square, occupied);
    case WARM_KNIGHT: return tb_knight_attacks(m.square);
    case WARM_PAWN:
      return m.white ? ((bit & NOT_A_FILE) << 7) | ((bit & NOT_H_FILE) << 9)
                     : ((bit & NOT_H_FILE) >> 7) | ((bit & NOT_A_FILE) >> 9);
    case WARM_KING: return tb_king_attacks(m.square);
  }
  return 0;
}

// No man attacks a man of the other side: no capture and no check.
bool quiet(const std::array<placed_man, 16>& men, int n, u64 occupied) {
  for (int i = 0; i < n; ++i) {
    const placed_man& m = men[static_cast<std::size_t>(i)];
    const u64 attacked = attacks_of(m, occupied);
    for (int j = 0; j < n; ++j) {
      const placed_man& other = men[static_cast<std::size_t>(j)];
      if (other.white != m.white && ((attacked >> other.square) & 1)) return false;
    }
  }
  return true;
}

fathom_position position_of(const std::array<placed_man, 16>& men, int n) {
  fathom_position p{};
  for (int i = 0; i < n; ++i) {
    const placed_man& m = men[static_cast<std::size_t>(i)];
    const u64 bit = u64{1} << m.square;
    (m.white ? p.white : p.black) |= bit;
    const std::array<u64*, WARM_KING + 1> kind_bits = {&p.queens, &p.rooks,  &p.bishops,
                                                      &p.knights, &p.pawns, &p.kings};
    *kind_bits[static_cast<std::size_t>(m.kind)] |= bit;
  }
  p.white_to_move = true;
  return p;
}

// A quiet position of the material, White to move, found by placing the
// men at random: with a capture on the board Fathom could settle its probe
// without ever reaching the material's own table. False when none was found.
bool quiet_position_of(const material_counts& counts, square_source& squares, fathom_position& p) {
  for (int attempt = 0; attempt < 100000; ++attempt) {
    std::array<placed_man, 16> men{};
    int n = 0;
    u64 occupied = 0;
    const auto place = [&](warm_kind kind, bool white) {
      unsigned s;
      do s = squares.next(kind == WARM_PAWN);
      while ((occupied >> s) & 1);
      occupied |= u64{1} << s;
      men[static_cast<std::size_t>(n++)] = {kind, white, s};
    };
    place(WARM_KING, true);
    place(WARM_KING, false);
    for (int i = 0; i < 2 * WARM_MAN_KINDS; ++i)
      for (int c = 0; c < counts[static_cast<std::size_t>(i)]; ++c)
        place(static_cast<warm_kind>(i % WARM_MAN_KINDS), i < WARM_MAN_KINDS);
    if (quiet(men, n, occupied)) {
      p = position_of(men, n);
      return true;
    }
  }
  return false;
}

// Every material of at most men_left more men, the counts from index on
// still to choose.
void warm_materials(material_counts& counts, int index, int men_left, square_source& squares) {
  if (index == 2 * WARM_MAN_KINDS) {
    fathom_position p{};
    if (quiet_position_of(counts, squares, p))
      tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0, 0, true);
    return;
  }
  for (int c = 0; c <= men_left; ++c) {
    counts[static_cast<std::size_t>(index)] = c;
    warm_materials(counts, index + 1, men_left - c, squares);
  }
  counts[static_cast<std::size_t>(index)] = 0;
}

void warm_every_table() {
  material_counts counts{};
  square_source squares;
  warm_materials(counts, 0, static_cast<int>(TB_LARGEST) - 2, squares);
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

void syzygy_set_up_every_table() { warm_every_table(); }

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
