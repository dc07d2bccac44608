// Searching a position from the root, the one way every caller does it
// (the engine's move, analysis, pondering, the test-suite runner, UCI and
// bench): the root list made before the search (preanalysis), the search
// with its limits, listener and reporter, and the move chosen after it
// (postanalysis).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "defs.h"
#include "input.h"
#include "levels.h"
#include "report.h"
#include "timectrl.h"

// What the caller wants of a search.
struct search_request {
  int max_depth;
  std::int64_t node_limit = 0;  // 0: none; else the search (and the choice) ends at its clock check past it
  // Only these root moves are searched (UCI's searchmoves); none: every one.
  const std::vector<move>* root_moves = nullptr;
  // These root moves are not searched (xboard's exclude); none: every one.
  const std::vector<move>* excluded_moves = nullptr;
  // The number of best root moves each iteration finds and reports, one
  // line each (MultiPV); the move played is the first's.
  int multipv = 1;
  // The level of a search for a move to play: below the full level the
  // search is smaller and the move chosen (choose_move, or
  // choose_at_level after a pondered search) is drawn among the near-best.
  int skill = MAX_SKILL_LEVEL;
  // The threads searching, the main one included (1 to MAX_SEARCH_THREADS).
  int threads = 1;
  search_listener listener = nullptr;  // hears the lines that arrive during the search and the choice
  const search_reporter* reporter = nullptr;  // nullptr: the one the protocol loop installed
  // The clock plan the search runs under, put in force as it begins (none:
  // the plan in force, as the caller set it up).
  std::optional<clock_plan> clock = std::nullopt;
  // The engine's clock runs from the search's start to its end (the choice
  // not included); otherwise the caller keeps the clock.
  bool times_the_search = false;
  // The tie-break among equal root values and the move to play.
  bool choose_move = false;
  // Asked after the search when choose_move is set: the engine's turn ended
  // without a move, so nothing is chosen.
  bool (*abandoned)() = nullptr;
};

// What a search found.
struct search_result {
  int depth;  // the deepest finished iteration
  bool finished;  // some iteration finished (else depth is below the first iteration's)
  int value;  // the best value of the legal root moves, before any tie-break
  move best;  // the move chosen (choose_move), else nothing
  bool abandoned;  // the turn ended without a move: nothing was chosen
  std::int64_t nodes;  // visited by the search and its choice
  std::vector<root_move> list;  // the scored root list (emptied by the choice)
  int count;
  // The line of the move a level chose among its ranked lines (depth 0: no
  // level chose), for the search's last report: the depth, value and rank
  // of that line, and the line the search found from the root.
  struct level_choice_line {
    int depth = 0;
    int value = 0;
    int rank = 0;
    std::vector<move> moves;
  } level_line;
};

// The depth of the first iteration under a depth limit of 2 or more: a
// search that finished none returns less (first_iteration_depth, iterdeep.h,
// gives it for any limit).
inline constexpr int FIRST_ITERATION_DEPTH = 2;

search_result search_position(board& b, const search_request& request);
// The move to play from a finished search: the tie-break among the highest
// values (postanalysis), with the listener the caller has installed.
move choose_searched_move(board& b, search_result& r);
// Below the full level: the level's draw among the near-best root moves of
// the search just made replaces the move chosen, and level_line is that
// move's own line. A mate the search found is kept.
void choose_at_level(int skill, search_result& r);
// The thinking line of the move a level chose, as the last one before the
// move: reported unless it is already the last line shown, or no level chose.
void report_level_choice(const board& b, const search_result& r);

// Whether some legal move of b is left to search once the excluded ones are
// taken out.
bool has_unexcluded_move(board& b, const std::vector<move>& excluded);

void preanalysis(board& b, std::vector<root_move>& list, int& count);
void postanalysis(board& b, std::vector<root_move>& list, int count, move& chosen, int depth);
double nroot(int n, int a);
