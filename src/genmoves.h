// Move kinds, pseudo-legal move generation and check evasions (genmoves.cpp),
// and the staged move pickers of the search, the quiescence search and the
// root (move_pickers.cpp).
#pragma once

#include "defs.h"

int get_movetype(const board& b, const move& m);
int get_pawnmove_movetype(const board& b, int from_square, int to_square);
int get_kingmove_movetype(const board& b, int to_square);
int get_othermove_movetype(const board& b, int to_square);

u64 generate_pawnmoves(const board& b, int sq);
u64 generate_knight_moves(const board& b, int sq);
u64 generate_kingmoves(const board& b, int sq);
u64 generate_move(const board& b, int sq);
int generate_moves(const board& b, move_set* list, int& count);  // list holds MAX_MOVE_SETS

// A queen reaches at most 27 squares and no other piece as many, so a full
// list of move sets never holds more single moves than this.
inline constexpr int MAX_LISTED_MOVES = MAX_MOVE_SETS * 27;
using listed_moves = std::array<move, MAX_LISTED_MOVES>;

// The move of `piece` from one square to another with its kind in b.
move build_move(const board& b, int from_square, int to_square, int piece);
// The single moves of a move_set list, each typed in b, in list order and
// within a set from the lowest target square up; returns their number.
int expand_move_sets(const board& b, const move_set* sets, int set_count, listed_moves& moves);

int get_check_evasion_moves(board& b, move& m, target_entry* targets, int& stage, int& target_count,
                            u64& scratch);
int get_next_move(board& b, picker_state& ps, int probe_result, const move& ref_move,
                  const move& transp_move, const killer_entry& killer, move& m, int in_check);
// The move get_next_move will hand out next while it walks the quiet list
// (its squares and piece), left on the list; false in every other stage.
bool quiet_move_ahead(const board& b, const picker_state& ps, int in_check, move& m);
int get_next_quiet_move(board& b, move& m, quiet_picker_state& qs, int in_check, int stand_pat, int alpha);
int get_next_root_move(const board& b, const root_move* list, int count, const int* flags);

inline void clear_picker(picker_state& ps) {
  ps.set_count = 0;
  ps.target_count = 0;
  ps.stage = 0;
  ps.killer_count = 0;
  ps.quiet_set = 0;
  ps.scratch = 0;
}
inline void clear_quiet_picker(quiet_picker_state& qs) {
  qs.target_count = 0;
  qs.stage = 0;
}
