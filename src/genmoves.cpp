#include "genmoves.h"

#include "defs.h"

int get_movetype(const board& b, const move& m) { return 0; }  // not yet built
int get_pawnmove_movetype(const board& b, int from_square, int to_square) { return 0; }  // not yet built
int get_kingmove_movetype(const board& b, int to_square) { return 0; }  // not yet built
int get_othermove_movetype(const board& b, int to_square) { return 0; }  // not yet built
u64 generate_pawnmoves(const board& b, int sq) { return 0; }  // not yet built
u64 generate_knight_moves(const board& b, int sq) { return 0; }  // not yet built
u64 generate_horizontal_moves(const board& b, int sq) { return 0; }  // not yet built
u64 generate_vertical_moves(const board& b, int sq) { return 0; }  // not yet built
u64 generate_NEdiag_moves(const board& b, int sq) { return 0; }  // not yet built
u64 generate_NWdiag_moves(const board& b, int sq) { return 0; }  // not yet built
u64 generate_kingmoves(const board& b, int sq) { return 0; }  // not yet built
u64 generate_move(const board& b, int sq) { return 0; }  // not yet built
int generate_moves(const board& b, move_set* list, int& count) { return 0; }  // not yet built
int get_check_evasion_moves(board& b, move& m, target_entry* targets, int& stage, int& target_count, u64& scratch) { return 0; }  // not yet built
int get_next_move(board& b, picker_state& ps, int probe_result, const move& ref_move, const move& transp_move, const killer_entry& killer, move& m, int in_check) { return 0; }  // not yet built
int get_next_quiet_move(board& b, move& m, quiet_picker_state& qs, int in_check, int stand_pat, int alpha) { return 0; }  // not yet built
int get_next_root_move(const board& b, const root_move* list, int count, const int* flags) { return 0; }  // not yet built
