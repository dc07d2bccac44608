// Search speed: the whole root search (iterative deepening, alpha-beta,
// quiescence, hash tables and move ordering) of a few positions to a fixed
// depth. Prints nodes and nodes per second; with the tables emptied before
// each position the node count is a signature of the search's behaviour.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "bench.h"
#include "bitboards.h"
#include "defs.h"
#include "hash.h"
#include "iterdeep.h"
#include "misc.h"
#include "parse.h"
#include "search.h"
#include "timectrl.h"

namespace {

struct search_run {
  const char* name;
  const char* fen;
  int depth;
};

constexpr search_run RUNS[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 9},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 7},
    {"middlegame", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8", 8},
    {"rook-ending", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 13},
};


}  // namespace

int main() {
  set_bitboards();
  init_hashtables();
  // Fixed-time mode with a time that never runs out: only the depth ends the search.
  set_clock_mode(CLOCK_FIXED);
  set_fixed_thinking_time(1000000000);
  std::int64_t total_nodes = 0;
  double total_seconds = 0;
  for (const search_run& r : RUNS) {
    std::fill(transp_table.begin(), transp_table.end(), transp_entry{});
    std::fill(ref_table.begin(), ref_table.end(), ref_entry{});
    board b{};
    set_fen_board(b, r.fen);
    reset_history_for(b);
    search_request request{r.depth};
    request.reporter = &SILENT_REPORTER;
    request.times_the_search = true;
    const auto start = std::chrono::steady_clock::now();
    const search_result found = search_position(b, request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int reached = found.depth;
    const std::int64_t nodes = found.nodes;
    total_nodes += nodes;
    total_seconds += seconds;
    std::printf("bench_search %-11s depth %2d (reached %2d): %10" PRId64 " nodes in %.3f s, %.0f nodes/s\n", r.name,
                r.depth, reached, nodes, seconds, seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0);
  }
  std::printf("bench_search total: %" PRId64 " nodes in %.3f s, %.0f nodes/s\n", total_nodes, total_seconds,
              total_seconds > 0 ? static_cast<double>(total_nodes) / total_seconds : 0.0);
  free_hashtables();
  return 0;
}
