// Zobrist keys, the transposition and refutation tables with the open
// counts used for repetitions, and the allocation of the pawn hash.
#pragma once

#include <cstdint>

#include "defs.h"

void init_hashtables();
// Gives the transposition and refutation tables together at most that many
// megabytes (the pawn table stays as it is). The tables start empty, so the
// open counts of the game positions must be registered again. False, with
// the old tables kept as they were, when the size is not positive or cannot
// be allocated.
bool resize_hashtables(int megabytes);
// Empties the transposition and refutation tables (open counts included:
// register the game positions again) and restarts the refutation age.
void empty_hashtables();
// How full the transposition table is, in thousandths, from its first
// thousand entries (those that hold a usable result).
int hashfull_permille();
void free_hashtables();
void clear_hashtable();
inline int get_hashkey(u64 key, int size) {
  return static_cast<int>(static_cast<std::uint32_t>(key) & static_cast<std::uint32_t>(size - 1));
}

// Starts loading a table entry: both cache lines when it straddles two (a
// 24-byte entry does in a quarter of the slots, a pawn entry always does).
template <typename Entry>
[[gnu::always_inline]] inline void prefetch_entry(const Entry& e) {
#if defined(__GNUC__)
  const char* first = reinterpret_cast<const char*>(&e);
  __builtin_prefetch(first);
  __builtin_prefetch(first + sizeof(Entry) - 1);
#else
  (void)e;
#endif
}

// Starts loading the transposition and refutation slots of a key, so that
// the probe that follows finds them in the cache (both misses overlap).
// The prefetchers are inlined first thing: GCC takes a function that only
// prefetches for one without effects and drops its calls as dead code.
[[gnu::always_inline]] inline void prefetch_hash_slots(u64 key) {
  if (!transp_table.empty()) prefetch_entry(transp_table[get_hashkey(key, static_cast<int>(transp_table.size()))]);
  if (!ref_table.empty()) prefetch_entry(ref_table[get_hashkey(key, static_cast<int>(ref_table.size()))]);
}
// Starts loading the pawn-structure slot of a pawn key (the evaluation at
// the child reads it first thing).
[[gnu::always_inline]] inline void prefetch_pawn_slot(u64 pawn_key) {
  if (pawn_table.size() == static_cast<std::size_t>(PAWN_TABLE_SIZE))
    prefetch_entry(pawn_table[pawn_key & (PAWN_TABLE_SIZE - 1)]);
}
void turn_on_hash();
void turn_off_hash();
void non_reversible_move();
void new_position_on_board(const board& b);

u64 get_zobrist_key_for_board(const board& b);
u64 get_zobrist_pawn_key_for_board(const board& b);

int probe_hash(int depth, const board& b, move& transp_move, move& ref_move, int& alpha, int& beta,
               int& best, int ply, int& value, int& null_ok);
int probe_refutation(int depth, const board& b, move& ref_move, int& alpha, int& beta, int& best,
                     int ply, int& value);
void close_transposition(int depth, const board& b, const move& m, int move_valid, int bound, int ply,
                         int value);
// The probe of a depth-0 node known by its key alone (perft leaves settled
// after their parent has moved on). `repeated` is its answer to the
// repetition test, which counts only when the position owns its slot below ply 5.
int probe_leaf(u64 key, bool repeated, int& alpha, int& beta, int ply);
int probe_refutation_key(int depth, u64 key, move& ref_move, int& alpha, int& beta, int& best, int ply,
                         int& value);
void close_transposition_key(int depth, u64 key, const move& m, int move_valid, int bound, int ply, int value);
void record_refutation(int depth, const board& b, const move& m, int bound, int ply, int value);
