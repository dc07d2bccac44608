#include "hash.h"

#include "defs.h"

u64 zobrist[6][2][64];
u64 zobrist_castling[10];
u64 zobrist_passant[64];
u64 CHANGE_COLOR;
std::vector<transp_entry> transp_table;
std::vector<ref_entry> ref_table;
std::vector<pawn_entry> pawn_table;
std::uint8_t sequence = 255;
int hash_probing = 1;

void init_hashtables() {}  // not yet built
void free_hashtables() {}  // not yet built
void clear_hashtable() {}  // not yet built
int get_hashkey(u64 key, int size) { return 0; }  // not yet built
void turn_on_hash() {}  // not yet built
void turn_off_hash() {}  // not yet built
void non_reversible_move() {}  // not yet built
void new_position_on_board(const board& b) {}  // not yet built
u64 get_zobrist_key_for_board(const board& b) { return 0; }  // not yet built
u64 get_zobrist_pawn_key_for_board(const board& b) { return 0; }  // not yet built
int probe_hash(int depth, const board& b, move& transp_move, move& ref_move, int& alpha, int& beta, int& best, int ply, int& value, int& null_ok) { return 0; }  // not yet built
int probe_refutation(int depth, const board& b, move& ref_move, int& alpha, int& beta, int& best, int ply, int& value) { return 0; }  // not yet built
void close_transposition(int depth, const board& b, const move& m, int move_valid, int bound, int ply, int value) {}  // not yet built
void record_refutation(int depth, const board& b, const move& m, int bound, int ply, int value) {}  // not yet built
