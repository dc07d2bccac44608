#include "alfabeta.h"

#include "defs.h"

int abort_search = 0;
int NODES_TO_SEARCH_BETWEEN_TIME_CHECKS = 1000;
std::vector<killer_entry> killers;
int historymovestable[2][64][64];
std::int64_t visited_nodes, quiescence_nodes, fpruned_moves;
std::int64_t probes, sc_hits, m_hits, b_hits, an_hits, misses;
std::int64_t node_count_at_last_check;
std::int64_t pawn_probes, pawn_hits, pawn_misses;
std::int64_t cutoffs, cutoffs_first, nullmoves_tried, nullmove_cutoffs;
std::int64_t lmr_reductions, lmr_reductions_tried;
std::int64_t searches, search_depth, total_time_aborts;
std::int64_t tot_visited_nodes, tot_elapsed_time, tot_probes, tot_hits;

int alphabeta(board& b, int alpha, int beta, int depth, int null_ok, int ply, int extend, int white_checks, int black_checks, int pv_node) { return 0; }  // not yet built
int quiescence(board& b, int alpha, int beta, int ply, int depth) { return 0; }  // not yet built
int material_gain(const board& b, const move& m) { return 0; }  // not yet built
int perft(board& b, int alpha, int beta, int depth, int ply) { return 0; }  // not yet built
int compare_boards(const board& copy, const board& b) { return 0; }  // not yet built
void allocate_killers(int max_depth) {}  // not yet built
void free_killers() {}  // not yet built
