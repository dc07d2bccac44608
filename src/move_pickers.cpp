// The staged pickers that hand out one move per call to the search, the
// quiescence search and the root, keeping their progress in state owned by
// the caller; the moves themselves come from the generator and the check
// evasions in genmoves.cpp.
#include "genmoves.h"

#include <cstddef>
#include <cstdint>

#include "bitboards.h"
#include "defs.h"
#include "genmoves_internal.h"
#include "swap.h"

using namespace movegen;

namespace {

// ---------------------------------------------------------------- victims weighed on demand

constexpr int ALL_VICTIMS_WEIGHED = PAWN - 1;

// Moves on to the next kind of victim with one in reach, if there is one.
void settle_on_victims(const board& b, victim_queue& q) {
  const int enemy = opponent(b);
  while (q.victims == 0 && q.kind > q.lowest_kind) {
    --q.kind;
    q.victims = b.pieces[enemy][q.kind] & q.reachable;
  }
  if (q.victims == 0) q.kind = ALL_VICTIMS_WEIGHED;
}

// Queues the enemy's pieces of the kinds from QUEEN down to lowest_kind that
// an own piece attacks (a victim nobody attacks has no exchange to weigh),
// queens first, and within a kind from the lowest square.
void queue_victims(const board& b, victim_queue& q, int lowest_kind) {
  q.victims = 0;
  q.kind = ALL_VICTIMS_WEIGHED;
  if (lowest_kind > QUEEN) return;
  q.reachable = attacked_squares(b, b.color_at_move);
  q.lowest_kind = lowest_kind;
  q.kind = QUEEN + 1;
  settle_on_victims(b, q);
}

inline bool victims_waiting(const victim_queue& q) { return q.kind != ALL_VICTIMS_WEIGHED; }

// The next victim's square and kind, taken off the queue.
inline int next_victim(const board& b, victim_queue& q, int& kind) {
  kind = q.kind;
  const int s = pop_first(q.victims);
  settle_on_victims(b, q);
  return s;
}

// Whether the best listed entry is the one best_target would pick from the
// whole list. An exchange wins at most its victim, so a victim still waiting
// cannot beat an entry worth more than the highest kind waiting; on equal
// values the later entry is picked, so one worth as much must still be weighed.
inline bool best_is_settled(const victim_queue& q, const target_entry* targets, int best) {
  return !victims_waiting(q) || (best >= 0 && targets[best].value > pieceval[q.kind]);
}

}  // namespace

// ====================================================================== search picker

namespace {

enum picker_stage : int {
  PICK_REFUTATION = 0,
  PICK_TRANSPOSITION = 1,
  PICK_BUILD_TARGETS = 2,
  PICK_WINNING_CAPTURES = 3,
  PICK_KILLER = 4,
  PICK_QUIET_LIST = 5,
  PICK_HISTORY_CANDIDATES = 6,
  PICK_HISTORY_MOVES = 7,
  PICK_SEVENTH_ROW_PUSHES = 8,
  PICK_SIXTH_ROW_PUSHES = 9,
  PICK_EVEN_CAPTURES = 10,
  PICK_QUIET_MOVES = 11,
  PICK_LOSING_CAPTURES = 12,
  PICK_DONE = 13,
};
// In check the evasion generator runs on the picker's stage minus this.
constexpr int EVASION_STAGE_OFFSET = PICK_BUILD_TARGETS;

// The hash moves and killers that the picker knows at one node.
struct remembered_moves {
  bool ref_present;
  bool transp_present;
  const move& ref;
  const move& transp;
};

inline bool same_squares(const move& a, int from, int to) { return a.from_square == from && a.to_square == to; }

inline bool equals_hash_move(const remembered_moves& r, int from, int to) {
  return (r.ref_present && same_squares(r.ref, from, to)) || (r.transp_present && same_squares(r.transp, from, to));
}

// A remembered move is still possible when its from-square holds an own
// piece that can go to its to-square.
bool hand_out_if_valid(const board& b, int from, int to, move& m) {
  if (!(generate_move(b, from) & bit_of(to))) return false;
  write_move(b, m, from, to, b.piece_at[from]);
  return true;
}

// Lines up the entry's next cheapest capturer, once its last one is out.
void next_capturer(const board& b, target_entry& t) {
  const int to = lowest_square(t.to);
  int from = 0, piece = 0;
  const int r = swap_avoid(b, to, pieceval[b.piece_at[to]], from, piece, t.tried);
  if (r == NO_ATTACKER) {
    t.from = 0;
    return;
  }
  t.from = square[from];
  t.piece = piece;
  t.value = r;
}

// Hands out the entry's capture; its next capturer is lined up at the next
// call, in the same position, and not at all when the move cuts the node off.
// ps.scratch (used only in check) holds the entry's index plus one until then.
void hand_out_target(const board& b, picker_state& ps, target_entry& t, move& m) {
  write_target_move(b, t, m);
  t.tried |= t.from;
  ps.scratch = static_cast<u64>(&t - ps.targets.data()) + 1;
}

void line_up_waiting_capturer(const board& b, picker_state& ps) {
  if (ps.scratch == 0) return;
  next_capturer(b, ps.targets[ps.scratch - 1]);
  ps.scratch = 0;
}

// The target entry for a square, searched from the last to the first; -1 if none.
int target_for(const picker_state& ps, u64 to) {
  for (int i = ps.target_count - 1; i >= 0; --i)
    if (ps.targets[i].to == to) return i;
  return -1;
}

int next_evasion_after_hash_moves(board& b, picker_state& ps, const remembered_moves& r, move& m) {
  ps.stage -= EVASION_STAGE_OFFSET;
  int found;
  do {
    found = get_check_evasion_moves(b, m, ps.targets.data(), ps.stage, ps.target_count, ps.scratch);
  } while (found && equals_hash_move(r, m.from_square, m.to_square));
  ps.stage += EVASION_STAGE_OFFSET;
  return found;
}

// Lists the capture of the next waiting victim, by its cheapest capturer
// that is not a hash move already handed out (those go first into tried).
void weigh_next_capture_target(const board& b, picker_state& ps, const remembered_moves& r) {
  int kind = 0;
  const int s = next_victim(b, ps.waiting, kind);
  u64 tried = 0;
  if (r.ref_present && r.ref.to_square == s) tried |= bit_of(r.ref.from_square);
  if (r.transp_present && r.transp.to_square == s) tried |= bit_of(r.transp.from_square);
  int from = 0, piece = 0;
  const int v = swap_avoid(b, s, pieceval[kind], from, piece, tried);
  if (v != NO_ATTACKER && ps.target_count < MAX_TARGETS)
    ps.targets[ps.target_count++] = {square[from], square[s], piece, v, 0, tried};
}

// One capture target per attacked enemy piece. Their exchanges are weighed
// as the winning captures are picked, and every one of them once that stage
// is over: the later stages look captures up in the full list.
void build_capture_targets(const board& b, picker_state& ps) {
  ps.target_count = 0;
  queue_victims(b, ps.waiting, PAWN);
}

void complete_capture_targets(const board& b, picker_state& ps, const remembered_moves& r) {
  while (victims_waiting(ps.waiting)) weigh_next_capture_target(b, ps, r);
}

// The entry best_target would pick from the full list, weighing only as
// many victims as that takes.
int best_capture_target(const board& b, picker_state& ps, const remembered_moves& r) {
  int best = best_target(ps.targets.data(), ps.target_count);
  while (!best_is_settled(ps.waiting, ps.targets.data(), best)) {
    weigh_next_capture_target(b, ps, r);
    best = best_target(ps.targets.data(), ps.target_count);
  }
  return best;
}

// Handing out the killer, or 0 when it is not to be handed out.
int try_killer(const board& b, picker_state& ps, const remembered_moves& r, const killer_entry& killer, move& m) {
  const int from = first_square(killer.from), to = first_square(killer.to);
  const int t = killer.to ? target_for(ps, killer.to) : -1;
  if (t >= 0) {
    target_entry& entry = ps.targets[t];
    if (entry.from && entry.from == killer.from) {
      hand_out_target(b, ps, entry, m);
      return 1;
    }
    // A capture already handed out through the target list is not repeated.
    if (entry.tried & killer.from) return 0;
    if (!hand_out_if_valid(b, from, to, m)) return 0;
    entry.tried |= killer.from;
    return 1;
  }
  if (equals_hash_move(r, from, to)) return 0;
  return hand_out_if_valid(b, from, to, m);
}

// Hash and killer moves are already out: take them off the quiet list.
void remove_remembered_moves(picker_state& ps, const remembered_moves& r, const killer_entry& killer) {
  for (int i = 0; i < ps.set_count; ++i) {
    move_set& element = ps.sets[i];
    if (r.ref_present && element.from == bit_of(r.ref.from_square)) element.to &= ~bit_of(r.ref.to_square);
    if (r.transp_present && element.from == bit_of(r.transp.from_square)) element.to &= ~bit_of(r.transp.to_square);
    if (element.from == killer.from) element.to &= ~killer.to;
  }
}

// The five moves of the list with the highest history counters above -1.
void choose_history_candidates(const board& b, picker_state& ps) {
  for (history_candidate& candidate : ps.candidates) candidate = {0, 0, -1, 1, 0, 0};
  int weakest = 0;
  int weakest_value = -1;
  const int c = b.color_at_move;
  for (int i = 0; i < ps.set_count; ++i) {
    const int from = lowest_square(ps.sets[i].from);
    const auto& counters = historymovestable[c][from];
    u64 targets = ps.sets[i].to;
    while (targets) {
      const int to = pop_first(targets);
      const int h = counters[to];
      if (h <= weakest_value) continue;
      ps.candidates[weakest] = {square[from], square[to], h, 1, i, 0};
      weakest = 0;
      for (int k = 1; k < HISTORY_CANDIDATES; ++k)
        if (ps.candidates[k].value < ps.candidates[weakest].value) weakest = k;
      weakest_value = ps.candidates[weakest].value;
    }
  }
}

// The next history move worth handing out, or 0 when no candidate of
// value 1 or more is left.
int next_history_move(const board& b, picker_state& ps, move& m) {
  for (;;) {
    int best = -1;
    for (int k = 0; k < HISTORY_CANDIDATES; ++k)
      if (ps.candidates[k].available && (best < 0 || ps.candidates[k].value > ps.candidates[best].value)) best = k;
    if (best < 0 || ps.candidates[best].value < 1) return 0;
    history_candidate& candidate = ps.candidates[best];
    candidate.available = 0;
    const int from = lowest_square(candidate.from), to = lowest_square(candidate.to);
    move_set& element = ps.sets[candidate.list_index];
    if (!enemy_on(b, to)) {
      write_quiet_move(b, m, from, to, element.piece);
      element.to &= ~candidate.to;
      return 1;
    }
    // Captures leave only through the target list.
    const int t = target_for(ps, candidate.to);
    if (t < 0) continue;
    target_entry& entry = ps.targets[t];
    if (entry.from == candidate.from) {
      hand_out_target(b, ps, entry, m);
      return 1;
    }
    if (entry.tried & candidate.from) continue;
    write_move(b, m, from, to, element.piece);
    entry.tried |= candidate.from;
    return 1;
  }
}

// The first set from `first` on with a move onto a square without an enemy
// piece; -1 when there is none.
inline int set_with_quiet_move(const picker_state& ps, int first, u64 not_enemy) {
  for (int i = first; i < ps.set_count; ++i)
    if (ps.sets[i].to & not_enemy) return i;
  return -1;
}

// Hands out the lowest quiet move of set i (which has one) and takes it off the list.
inline void hand_out_quiet_move(const board& b, picker_state& ps, int i, u64 not_enemy, move& m) {
  move_set& element = ps.sets[i];
  const u64 quiet = element.to & not_enemy;
  element.to &= ~(quiet & (0 - quiet));
  write_quiet_move(b, m, lowest_square(element.from), lowest_square(quiet), element.piece);
}

inline int next_quiet_in_list(const board& b, picker_state& ps, int first, move& m) {
  const u64 not_enemy = ~enemy_pieces(b);
  const int i = set_with_quiet_move(ps, first, not_enemy);
  if (i >= 0) hand_out_quiet_move(b, ps, i, not_enemy, m);
  return i;
}

// The first set from `first` on (a pawn on `row` when pawns_only) with a move
// onto a square without an enemy piece; hands out its lowest such move, takes
// it off the list and returns the set's index, or -1 when there is none.
int next_quiet_target(const board& b, picker_state& ps, bool pawns_only, u64 row, int first, move& m) {
  if (!pawns_only) return next_quiet_in_list(b, ps, first, m);
  // Most positions have no pawn on the row: the list need not be scanned.
  if (!(b.pieces[b.color_at_move][PAWN] & row)) return -1;
  const u64 not_enemy = ~enemy_pieces(b);
  for (int i = first; i < ps.set_count; ++i) {
    move_set& element = ps.sets[i];
    if (element.piece != PAWN || !(element.from & row)) continue;
    const u64 quiet = element.to & not_enemy;
    if (!quiet) continue;
    const int to = lowest_square(quiet);
    element.to &= ~square[to];
    write_quiet_move(b, m, lowest_square(element.from), to, element.piece);
    return i;
  }
  return -1;
}

// After a quiet move from `set`: the set with the next one, or the losing
// captures' stage once none is left, so that in the quiet stage a quiet
// move is always there to hand out.
inline void line_up_quiet_set(picker_state& ps, int set, u64 not_enemy) {
  ps.quiet_set = set_with_quiet_move(ps, set, not_enemy);
  if (ps.quiet_set < 0) {
    ps.quiet_set = 0;
    ps.stage = PICK_LOSING_CAPTURES;
  }
}

// Kept out of line: get_next_move's quiet path then needs no stack frame.
[[gnu::noinline]] int next_staged_move(board& b, picker_state& ps, int probe_result, const move& ref_move,
                     const move& transp_move, const killer_entry& killer, move& m, int in_check) {
  const remembered_moves r{(probe_result & FOUND_REF_MOVE) != 0, (probe_result & FOUND_TRANSP_MOVE) != 0,
                           ref_move, transp_move};
  if (in_check && ps.stage >= PICK_BUILD_TARGETS) return next_evasion_after_hash_moves(b, ps, r, m);
  if (!in_check) line_up_waiting_capturer(b, ps);
  const int enemy = opponent(b);
  switch (ps.stage) {
    case PICK_REFUTATION:  // refutation move from the hash table
      ps.stage = PICK_TRANSPOSITION;
      if (r.ref_present && hand_out_if_valid(b, ref_move.from_square, ref_move.to_square, m)) return 1;
      [[fallthrough]];
    case PICK_TRANSPOSITION:  // transposition move, unless it repeats the refutation move
      ps.stage = PICK_BUILD_TARGETS;
      if (r.transp_present && !(r.ref_present && same_squares(ref_move, transp_move.from_square, transp_move.to_square)) &&
          hand_out_if_valid(b, transp_move.from_square, transp_move.to_square, m))
        return 1;
      if (in_check) return next_evasion_after_hash_moves(b, ps, r, m);
      [[fallthrough]];
    case PICK_BUILD_TARGETS:  // one capture target per enemy piece
      build_capture_targets(b, ps);
      ps.stage = PICK_WINNING_CAPTURES;
      [[fallthrough]];
    case PICK_WINNING_CAPTURES: {  // captures that win material
      const int best = best_capture_target(b, ps, r);
      if (best >= 0 && ps.targets[best].value > 0) {
        hand_out_target(b, ps, ps.targets[best], m);
        return 1;
      }
      complete_capture_targets(b, ps, r);
      ps.stage = PICK_KILLER;
    }
      [[fallthrough]];
    case PICK_KILLER:  // the killer of this depth, once
      while (ps.killer_count < 1) {
        ++ps.killer_count;
        if (try_killer(b, ps, r, killer, m)) return 1;
      }
      ps.stage = PICK_QUIET_LIST;
      [[fallthrough]];
    case PICK_QUIET_LIST:  // every piece's targets, without the moves already out
      generate_moves(b, ps.sets.data(), ps.set_count);
      remove_remembered_moves(ps, r, killer);
      ps.stage = PICK_HISTORY_CANDIDATES;
      [[fallthrough]];
    case PICK_HISTORY_CANDIDATES:  // the five best history counters
      choose_history_candidates(b, ps);
      ps.stage = PICK_HISTORY_MOVES;
      [[fallthrough]];
    case PICK_HISTORY_MOVES:  // history moves, best counter first
      if (next_history_move(b, ps, m)) return 1;
      ps.stage = PICK_SEVENTH_ROW_PUSHES;
      [[fallthrough]];
    case PICK_SEVENTH_ROW_PUSHES:  // quiet pushes to the last row
      if (next_quiet_target(b, ps, true, pawn_start[enemy], 0, m) >= 0) return 1;
      ps.stage = PICK_SIXTH_ROW_PUSHES;
      [[fallthrough]];
    case PICK_SIXTH_ROW_PUSHES:  // quiet pushes to the seventh row
      if (next_quiet_target(b, ps, true, pawn_2nd_row[enemy], 0, m) >= 0) return 1;
      ps.stage = PICK_EVEN_CAPTURES;
      [[fallthrough]];
    case PICK_EVEN_CAPTURES: {  // captures that break even
      const int best = best_target(ps.targets.data(), ps.target_count);
      if (best >= 0 && ps.targets[best].value >= 0) {
        hand_out_target(b, ps, ps.targets[best], m);
        return 1;
      }
      ps.stage = PICK_QUIET_MOVES;
    }
      [[fallthrough]];
    case PICK_QUIET_MOVES: {  // all remaining quiet moves, in list order
      // Sets only lose moves, so the scan goes on from the last set that had one.
      const int set = next_quiet_in_list(b, ps, ps.quiet_set, m);
      if (set >= 0) {
        line_up_quiet_set(ps, set, ~enemy_pieces(b));
        return 1;
      }
      ps.stage = PICK_LOSING_CAPTURES;
    }
      [[fallthrough]];
    case PICK_LOSING_CAPTURES: {  // captures that lose material
      const int best = best_target(ps.targets.data(), ps.target_count);
      if (best >= 0) {
        hand_out_target(b, ps, ps.targets[best], m);
        return 1;
      }
      ps.stage = PICK_DONE;
    }
      [[fallthrough]];
    case PICK_DONE:  // exhausted
    default:
      return 0;
  }
}

}  // namespace

// Most calls hand out a quiet move: they go straight to the quiet list.
int get_next_move(board& b, picker_state& ps, int probe_result, const move& ref_move,
                  const move& transp_move, const killer_entry& killer, move& m, int in_check) {
  if (ps.stage == PICK_QUIET_MOVES && !in_check && ps.scratch == 0) {
    const u64 not_enemy = ~enemy_pieces(b);
    const int set = ps.quiet_set;
    hand_out_quiet_move(b, ps, set, not_enemy, m);
    line_up_quiet_set(ps, set, not_enemy);
    return 1;
  }
  return next_staged_move(b, ps, probe_result, ref_move, transp_move, killer, m, in_check);
}

bool quiet_move_ahead(const board& b, const picker_state& ps, int in_check, move& m) {
  if (ps.stage != PICK_QUIET_MOVES || in_check || ps.scratch != 0 || ps.quiet_set >= ps.set_count) return false;
  const move_set& element = ps.sets[ps.quiet_set];
  const u64 quiet = element.to & ~enemy_pieces(b);
  if (!quiet) return false;
  m.from_square = static_cast<std::int8_t>(lowest_square(element.from));
  m.to_square = static_cast<std::int8_t>(lowest_square(quiet));
  m.piece = static_cast<std::int8_t>(element.piece);
  return true;
}

// ====================================================================== quiescence picker

namespace {

enum quiet_stage : int {
  QUIET_WINNING_CAPTURES = 0,
  QUIET_CAPTURE_PROMOTIONS = 1,
  QUIET_PROMOTION_SETUP = 2,
  QUIET_PROMOTIONS = 3,
  QUIET_CAPTURES = 4,
  // The capture of entry k is out and its next capturer not yet lined up.
  QUIET_RECAPTURER_WAITING = 5,  // + k
};
// Less than half a pawn: a capture whose gain is 50 short of alpha still gets a chance.
constexpr int DELTA_MARGIN = 49;

// The cheapest kind of victim whose capture can still pass the cut against
// alpha, QUEEN + 1 when none can. An exchange wins at most its victim, and
// alpha only rises while the node goes on: a victim too small to pass the
// cut now never will, nor will its recaptures. Values rise with the kind,
// so the kinds that fail come last in the list and leaving them out lets
// no other entry in. Capturing promotions go out without the cut, so with
// a pawn on the seventh row every kind is weighed.
int cheapest_useful_victim(const board& b, int stand_pat, int alpha) {
  if (b.pieces[b.color_at_move][PAWN] & pawn_start[opponent(b)]) return PAWN;
  int kind = PAWN;
  while (kind <= QUEEN && std::int64_t{pieceval[kind]} + stand_pat + DELTA_MARGIN < alpha) ++kind;
  return kind;
}

// Lists the capture of the next waiting victim if it wins by exchange.
void weigh_next_victim(const board& b, quiet_picker_state& qs) {
  int kind = 0;
  const int s = next_victim(b, qs.waiting, kind);
  int from = 0, piece = 0;
  const int v = swap(b, s, pieceval[kind], from, piece);
  if (v > 0 && qs.target_count < MAX_TARGETS) qs.targets[qs.target_count++] = {square[from], square[s], piece, v, 0, 0};
}

// Starts the list of captures that win by exchange. The exchanges are
// weighed later, as the picks need them, except with a pawn on the seventh
// row, when the capturing promotions among them go first.
void build_winning_captures(const board& b, quiet_picker_state& qs, int stand_pat, int alpha) {
  qs.target_count = 0;
  queue_victims(b, qs.waiting, cheapest_useful_victim(b, stand_pat, alpha));
  if (b.pieces[b.color_at_move][PAWN] & pawn_start[opponent(b)])
    while (victims_waiting(qs.waiting)) weigh_next_victim(b, qs);
}

// The entry best_target would pick from the whole list, weighing only as
// many victims as that takes; -1 when no listed capture passes the cut.
// When no victim left can pass the cut against alpha, neither can the best.
int best_winning_capture(const board& b, quiet_picker_state& qs, int stand_pat, int alpha) {
  int best = best_target(qs.targets.data(), qs.target_count);
  while (!best_is_settled(qs.waiting, qs.targets.data(), best)) {
    if (std::int64_t{pieceval[qs.waiting.kind]} + stand_pat + DELTA_MARGIN < alpha) return -1;
    weigh_next_victim(b, qs);
    best = best_target(qs.targets.data(), qs.target_count);
  }
  if (best < 0 || std::int64_t{qs.targets[best].value} + stand_pat + DELTA_MARGIN < alpha) return -1;
  return best;
}

// The first entry whose capturer is a pawn on the mover's seventh row; -1 if none.
int capturing_promotion(const board& b, const quiet_picker_state& qs) {
  const u64 seventh = pawn_start[opponent(b)];
  for (int i = 0; i < qs.target_count; ++i)
    if (qs.targets[i].from && qs.targets[i].piece == PAWN && (qs.targets[i].from & seventh)) return i;
  return -1;
}

// Lines up the next capturer for a recapture on the same square; its
// exchange value may be negative.
void next_recapturer(const board& b, target_entry& t) {
  const int to = lowest_square(t.to);
  int from = 0, piece = 0;
  const int v = swap_avoid(b, to, pieceval[b.piece_at[to]], from, piece, t.tried);
  if (v == NO_ATTACKER) {
    t.from = 0;
    return;
  }
  t.value = v;
  t.from = square[from];
  t.piece = piece;
}

}  // namespace

int get_next_quiet_move(board& b, move& m, quiet_picker_state& qs, int in_check, int stand_pat, int alpha) {
  if (in_check) return get_check_evasion_moves(b, m, qs.targets.data(), qs.stage, qs.target_count, qs.scratch);
  const int c = b.color_at_move;
  switch (qs.stage) {
    case QUIET_WINNING_CAPTURES:  // captures that win by exchange
      build_winning_captures(b, qs, stand_pat, alpha);
      qs.stage = QUIET_CAPTURE_PROMOTIONS;
      [[fallthrough]];
    case QUIET_CAPTURE_PROMOTIONS: {  // capturing promotions, with no follow-up capturer
      const int t = capturing_promotion(b, qs);
      if (t >= 0) {
        write_target_move(b, qs.targets[t], m);
        qs.targets[t].from = 0;
        return 1;
      }
    }
      [[fallthrough]];
    case QUIET_PROMOTION_SETUP:  // own pawns on the seventh row
      qs.scratch = b.pieces[c][PAWN] & pawn_start[1 - c];
      qs.stage = QUIET_PROMOTIONS;
      [[fallthrough]];
    case QUIET_PROMOTIONS:  // quiet promotions, with no delta test
      while (qs.scratch) {
        const int s = pop_first(qs.scratch);
        const int ahead = pawn_forward[c][s];
        if (ahead >= 0 && !(occupancy(b) & square[ahead])) {
          write_move(b, m, s, ahead, PAWN);
          return 1;
        }
      }
      qs.stage = QUIET_CAPTURES;
      [[fallthrough]];
    case QUIET_CAPTURES:  // best capture, cut against alpha
    default: {
      // The recapturer is lined up in the same position, and not at all
      // when the last capture cut the node off.
      if (qs.stage >= QUIET_RECAPTURER_WAITING) {
        next_recapturer(b, qs.targets[static_cast<std::size_t>(qs.stage - QUIET_RECAPTURER_WAITING)]);
        qs.stage = QUIET_CAPTURES;
      }
      const int best = best_winning_capture(b, qs, stand_pat, alpha);
      if (best < 0) return 0;
      target_entry& t = qs.targets[best];
      write_target_move(b, t, m);
      t.tried |= t.from;
      qs.stage = QUIET_RECAPTURER_WAITING + best;
      return 1;
    }
  }
}

// ====================================================================== root picker

int get_next_root_move(const board&, const root_move* list, int count, const int* flags) {
  if (count <= 0) return -1;
  int start = 0;
  if (flags[0] == 1) {
    start = 1;
    while (start < count && flags[start] == 1) ++start;
  }
  if (start >= count) return -1;
  int best = start;
  for (int i = start + 1; i < count; ++i)
    if (flags[i] == 0 && list[i].value > list[best].value) best = i;
  return best;
}
