// The root of the search: iterative deepening over the root move list with
// aspiration windows, the state machine that widens a failed window, the
// thinking lines and the rules that end the deepening.
#include "iterdeep.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alfabeta.h"
#include "bitboards.h"
#include "defs.h"
#include "genmoves.h"
#include "hash.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "timectrl.h"

int total_moves = 0;
int at_move = 0;
int nbr_researches_at_curr_level = 0;

namespace {

// The first iteration: it runs with the full window and cannot fail.
constexpr int FIRST_DEPTH = 2;

// Where a failed pass sends the window state: by the state, the new state
// after a fail low and after a fail high (0: that bound is open and is not
// tested in that state).
struct window_transition {
  int on_low;
  int on_high;
};
constexpr std::array<window_transition, 8> WINDOW_TRANSITIONS = {{
    {0, 0},  // 0: the window held
    {2, 5},  // 1: first try of an iteration
    {3, 7},  // 2: failed low once
    {0, 4},  // 3: failed low twice, alpha open
    {0, 0},  // 4: full window
    {7, 6},  // 5: failed high once
    {4, 0},  // 6: failed high twice, beta open
    {3, 6},  // 7: failed both ways once
}};

bool is_mate_value(int v) { return v > MATE_BOUND || v < -MATE_BOUND; }

void root_entry_to_move(const root_move& r, move& m) {
  m.from_square = static_cast<std::int8_t>(get_first_bitpos(r.from));
  m.to_square = static_cast<std::int8_t>(get_first_bitpos(r.to));
  m.piece = static_cast<std::int8_t>(r.piece);
  m.type = static_cast<std::uint8_t>(r.type);
}

// "depth score 0 0" and every root move that reached the best score, in
// list order.
void print_thinking_line(int depth, int best, const std::vector<root_move>& moves) {
  std::printf("%d %d 0 0 ", depth, best);
  for (const root_move& r : moves) {
    if (r.value != best) continue;
    move m{};
    root_entry_to_move(r, m);
    char text[16] = {};
    move2str(m, text);
    std::printf("%s ", text);
  }
  std::printf("\n");
}

struct pass_result {
  int best;
  int legal;
};

// One pass over the root moves at one depth with the window (alpha, beta);
// alpha trails the best value by one so that every move equal to the best
// is re-searched with the open window and gets an exact value.
pass_result search_root_moves(board& b, std::vector<root_move>& moves, std::vector<int>& flags, move& m, int depth,
                              int alpha, int beta) {
  const int count = static_cast<int>(moves.size());
  pass_result result{-INFINITY_VALUE, 0};
  if (count == 0) return result;
  std::fill(flags.begin(), flags.end(), 0);
  at_move = 0;
  int tried = 0;
  do {
    const int i = get_next_root_move(b, moves.data(), count, flags.data());
    if (i == -1) {
      infolog("BEST == -1");
      std::printf("BEST == -1\n");
      fatal_exit();
    }
    root_move& entry = moves[static_cast<std::size_t>(i)];
    root_entry_to_move(entry, m);
    move2history(b, m, 0);
    makemove_new(b, m, depth);
    int v;
    if (result.legal == 0) {
      v = -alphabeta(b, -beta, -alpha, depth - 1, 1, 1, 0, 0, 0, 1);
    } else {
      v = -alphabeta(b, -alpha - 1, -alpha, depth - 1, 1, 1, 0, 0, 0, 0);
      if (v > alpha && v != -KING_TAKEN_VALUE) v = -alphabeta(b, -beta, -alpha, depth - 1, 1, 1, 0, 0, 0, 1);
    }
    unmakemove_new(b, m, depth);
    // A search cut short by the clock gave no value: the move stays unsearched.
    if (abort_search) break;
    entry.value = v;
    if (v == -KING_TAKEN_VALUE) {
      entry.value = KING_TAKEN_VALUE;
    } else if (v != KING_TAKEN_VALUE) {
      result.best = maxval(v, result.best);
      alpha = maxval(alpha, result.best - 1);
      ++result.legal;
      ++at_move;
    }
    ++tried;
    flags[static_cast<std::size_t>(i)] = 1;
  } while (tried < count && result.best < beta);
  return result;
}

// The first iteration was cut short: what it found is all there is. The
// root moves it searched keep their values (the illegal ones marked), the
// others are marked illegal or given a value below every score, so that the
// move played is a searched one whenever the search got to one.
void keep_first_pass(board& b, std::vector<root_move>& moves, const std::vector<int>& flags, root_move* list) {
  for (std::size_t i = 0; i < moves.size(); i++) {
    root_move& r = moves[i];
    if (flags[i] == 1) continue;
    move m{};
    root_entry_to_move(r, m);
    r.value = leaves_king_safe(b, m) ? -INFINITY_VALUE : KING_TAKEN_VALUE;
  }
  std::copy(moves.begin(), moves.end(), list);
}

}  // namespace

int next_state(int value, int& alpha, int& beta, int& alpha0, int& beta0, int& state, int& n) {
  int new_state = 0;
  const char* message = nullptr;
  if (state >= 0 && state < static_cast<int>(WINDOW_TRANSITIONS.size())) {
    const window_transition& t = WINDOW_TRANSITIONS[static_cast<std::size_t>(state)];
    if (t.on_low != 0 && value <= alpha) {
      new_state = t.on_low;
      message = "Failed low ";
    } else if (t.on_high != 0 && value >= beta) {
      new_state = t.on_high;
      message = "Failed high ";
    }
  }
  state = new_state;
  if (new_state == 0) {
    // The next iteration looks around this value, wider after every failure.
    alpha = alpha0 = value - 50 - 15 * n;
    beta = beta0 = value + 50 + 15 * n;
    return 0;
  }

  std::printf("%s", message);
  std::printf("(state => %d)\n", new_state);
  ++n;
  switch (new_state) {
    case 2:  // first fail low
      beta = alpha + 1;
      alpha = value - 100 - 20 * n;
      break;
    case 3:  // failed low again
      alpha = -INFINITY_VALUE;
      break;
    case 4:  // failed both ways, or twice past an open bound
      alpha = -INFINITY_VALUE;
      beta = INFINITY_VALUE;
      break;
    case 5:  // first fail high
      alpha = beta - 1;
      beta = value + 100 + 20 * n;
      break;
    case 6:  // failed high again
      beta = INFINITY_VALUE;
      break;
    case 7:  // failed the other way after a first failure
      alpha = minval(alpha, alpha0);
      beta = maxval(beta, beta0);
      break;
  }
  return new_state;
}

int iterative_deepening_aspiration_search(board& b, root_move* list, int count, int max_depth) {
  int alpha = -INFINITY_VALUE;
  int beta = INFINITY_VALUE;
  int alpha0 = alpha;
  int beta0 = beta;
  int state = 1;
  int n = 0;
  const int nbr_moves = maxval(count, 0);
  std::vector<root_move> moves(list, list + nbr_moves);
  std::vector<int> flags(static_cast<std::size_t>(nbr_moves), 0);
  // The first iteration is searched even under a smaller depth limit, and
  // its nodes index the killers by their remaining depth.
  allocate_killers(maxval(max_depth, FIRST_DEPTH));
  std::memset(historymovestable, 0, sizeof historymovestable);
  abort_search = 0;
  total_moves = nbr_moves;
  set_time_per_move(b);
  set_nbr_moves(nbr_moves);
  nbr_researches_at_curr_level = 0;
  move m{};
  save_undo_state(b, m);

  int depth = FIRST_DEPTH;
  bool aborted = false;
  for (;;) {
    const pass_result pass = search_root_moves(b, moves, flags, m, depth, alpha, beta);
    set_nbr_moves(pass.legal);
    if (abort_search) {
      ++nbr_researches_at_curr_level;
      aborted = true;
      if (depth == FIRST_DEPTH) keep_first_pass(b, moves, flags, list);
      break;
    }
    if (next_state(pass.best, alpha, beta, alpha0, beta0, state, n) != 0) {
      ++nbr_researches_at_curr_level;
      continue;
    }

    level_completed();
    nbr_researches_at_curr_level = 0;
    std::printf("depth = %d\n", depth);
    if (post) print_thinking_line(depth, pass.best, moves);
    std::copy(moves.begin(), moves.end(), list);

    if (time_is_up(0)) break;
    if (b.fifty_count - depth <= 0 && pass.best == 0) break;
    if (is_mate_value(pass.best)) break;
    if (pass.legal <= 1) break;
    if (depth >= max_depth) break;
    ++depth;
    state = 1;
  }

  if (aborted) {
    std::printf("Search aborted.\n");
    --depth;
    ++total_time_aborts;
  }
  print_elapsed_time(visited_nodes);
  clear_hashtable();
  ++searches;
  search_depth += depth;
  b.capture_bonus[WHITE] = 0;
  b.capture_bonus[BLACK] = 0;
  abort_search = 0;
  std::printf("Ply = %d\n", depth);
  free_killers();
  return depth;
}
