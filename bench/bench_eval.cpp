// Evaluation speed over fixed middle-game and endgame positions, once with
// the pawn records found in the pawn hash and once computed every time; also
// counts heap allocations made while evaluating (there must be none).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bitboards.h"
#include "defs.h"
#include "eval.h"
#include "hash.h"
#include "parse.h"

#include "../tests/count_allocations.h"

namespace {

struct bench_position {
  const char* name;
  const char* fen;
  // Stated by hand for each position rather than worked out from the FEN; main copies it into the
  // global endgame before evaluating.
  int endgame_class;
};

const bench_position POSITIONS[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 0},
    {"open middle game", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1", 0},
    {"rook endgame", "8/5pk1/6p1/R7/5P2/6P1/r4K2/8 w - - 0 1", 3},
    {"minor piece endgame", "8/p4kp1/1p2b2p/8/3N4/1P4P1/P4P1P/6K1 w - - 0 1", 3},
    {"pawn race", "8/8/1k6/p7/8/6K1/7P/8 b - - 0 1", 3},
    {"krk", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 1},
};

// Adds each score to sink, which main prints at the end, so the compiler cannot drop the
// evaluations as unused. A million rounds in 0.5 s gives 2000000.
double evals_per_second(const board& b, int rounds, bool force_miss, int& sink) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) {
    // Masking the key picks the slot, which needs a power-of-two table size. Clearing the mark
    // before each call makes eval rebuild the record that the previous round left there; this
    // store is part of the measured time.
    if (force_miss) pawn_table[b.zobrist_pawn_key & (PAWN_TABLE_SIZE - 1)].written = 0;
    sink += eval(b);
  }
  const std::chrono::duration<double> secs = std::chrono::steady_clock::now() - start;
  return rounds / secs.count();
}

}  // namespace

int main() {
  set_bitboards();
  init_hashtables();
  const int rounds = 1000000;
  int sink = 0;
  std::printf("%-22s %16s %16s\n", "position", "evals/s (hits)", "evals/s (misses)");
  for (const bench_position& p : POSITIONS) {
    board b{};
    set_fen_board(b, p.fen);
    endgame = p.endgame_class;
    // These globals outlive the loop pass, so without this step a position would be evaluated with
    // the material of the one before it.
    for (int c = WHITE; c <= BLACK; c++) {
      presearch_pieceval[c] = b.material_pieces[c];
      presearch_pawnval[c] = b.material_pawns[c];
    }
    const std::int64_t before = allocations;
    // The first round may still have to fill the pawn slot, which is negligible over a million
    // rounds.
    const double hits = evals_per_second(b, rounds, false, sink);
    const double misses = evals_per_second(b, rounds, true, sink);
    if (allocations != before)
      std::printf("  %lld allocations while evaluating!\n", static_cast<long long>(allocations - before));
    std::printf("%-22s %16.0f %16.0f\n", p.name, hits, misses);
  }
  std::printf("allocations during evaluation: none unless reported above (checksum %d)\n", sink);
  free_hashtables();
  return 0;
}
