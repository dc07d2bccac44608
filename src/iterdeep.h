// The root of the search: iterative deepening with aspiration windows, the
// lines it found (made whole before they are reported, pv.h), and the
// search's status; its progress goes to the installed reporter (report.h).
#pragma once

#include <cstdint>

#include "defs.h"
#include "levels.h"
#include "pv.h"
#include "report.h"

// multipv > 1: each iteration also finds the next best root moves, one at a
// time among those not yet chosen, each in a window around its line's value
// at the depth before, and reports one line for each, sorted by the values
// found (the move played is the best line's); the search's last report is
// a whole set of lines. level_node_limit > 0: a
// level's search, whose node budget joins search_node_limit only once the
// first iteration has found its lines, and which completes the lines of an
// iteration past the budget when the budget cut them after the iteration's
// own pass (the caller's own limit, the clock and a stop still end them).
// threads: the threads searching, the main one included.
int iterative_deepening_aspiration_search(board& b, root_move* list, int count, int max_depth, int multipv = 1,
                                          std::int64_t level_node_limit = 0, int threads = 1);
// The depth of a search's first iteration under its depth limit: 2, or the
// limit when it is smaller (at least 1). A search that finished none returns
// less.
int first_iteration_depth(int max_depth);
// The root moves a level chooses from after the last search that found
// several lines (multipv > 1), best first with their values: those of its
// last iteration that found the whole set (as many as asked for, or every
// legal move where there are fewer), else, when none did, of its last
// finished iteration; 0 when it found one line. Copied into ranked; returns
// how many.
int last_ranked_moves(ranked_move* ranked, int max_count);
// The depth of the iteration those moves come from.
int last_ranked_depth();
// The line the search found for the rank-th of them (0 the best), from the
// root, as it was reported (as the search recorded it when nothing printed
// the lines): its length, at most max_length.
int last_ranked_line(int rank, move* line, int max_length);
// Whether the rank-th of them is the line shown last: the last of its set,
// with no report made since the set was reported.
bool last_ranked_line_shown_last(int rank);
// How a failed aspiration window widens: in steps (a first failure moves
// the window past the failed bound, a second opens it), or at once (the
// first failure opens the failed side).
enum window_widening : int { WIDEN_IN_STEPS, OPEN_THE_FAILED_SIDE };
int next_state(int value, int& alpha, int& beta, int& alpha0, int& beta0, int& state, int& n,
               window_widening widening = WIDEN_IN_STEPS);

// The principal variation of the last finished iteration of the last search
// from the position with key root_key (its length, 0 when there is none):
// copied into line, at most max_length moves.
int last_principal_variation(u64 root_key, move* line, int max_length);

// A mate score in moves: N > 0 when the side to move mates in N, -N when it
// is mated in N; 0 for a score that is no mate.
int mate_in_moves(int score);
// The score as thinking lines give it: centipawns, and a mate as 100000 + N
// for a mate the engine gives in N moves, -100000 - N for one it gets.
int protocol_score(int score);

// Where the running search stands, for status lines.
struct search_status {
  int depth;        // the iteration being searched
  int moves_total;  // legal root moves
  int moves_left;   // legal root moves not yet searched in this iteration
  bool has_current;
  move current;     // the root move being searched
  bool has_best;
  move best;        // the best move of the last finished iteration
};
search_status current_search_status();
