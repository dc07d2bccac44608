// Zobrist keys, the transposition and refutation tables with the open
// counts used for repetitions, and the allocation of the pawn hash.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "defs.h"

void init_hashtables();
// The most megabytes the transposition and refutation tables can use:
// 2^30 transposition slots (table indexes stay ints) and a refutation slot
// for every four, 24 bytes each, 30 GB in all. A machine's own limit (half
// the memory the process may use) is usually lower and applies as well.
inline constexpr int MAX_HASH_MB = 30720;
// Gives the transposition and refutation tables together at most that many
// megabytes (the pawn table stays as it is). Tables of the size they already
// have are kept as they are, contents included. Otherwise the old tables are
// freed first and the new ones start empty, so the open counts of the game
// positions must be registered again (after a false answer too). False when
// the size is not positive or more than half the memory the process may use
// (the tables are then kept as they were), or when it cannot be allocated
// (the tables then have their old size again, emptied).
bool resize_hashtables(int megabytes);
// Empties the transposition and refutation tables (open counts included:
// register the game positions again) and restarts the refutation age.
// Tables nothing was written to since they were last emptied or allocated
// are not walked again.
void empty_hashtables();
// The least memory limit of a control group and its parents, read from the
// text of /proc/self/cgroup and the group file systems under root (version 2's
// memory.max, version 1's memory/.../memory.limit_in_bytes); UINT64_MAX when
// no limit is set or none can be read.
std::uint64_t cgroup_memory_limit(const std::string& proc_cgroup, const std::string& root);
// The memory this process may use: the machine's, its control group's limit
// and its address-space and data limits, whichever is least.
std::uint64_t usable_memory_bytes();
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
// The words of a slot are read and written by every search thread at once:
// each one as a whole (relaxed atomics; on x86-64 plain moves). Which thread
// may write a transposition slot when is decided by its open word (hash.cpp,
// claim_open_word): a helper never writes a slot the main thread holds open.
[[gnu::always_inline]] inline u64 load_word(const u64& word) {
  return std::atomic_ref<u64>(const_cast<u64&>(word)).load(std::memory_order_relaxed);
}
[[gnu::always_inline]] inline void store_word(u64& word, u64 value) {
  std::atomic_ref<u64>(word).store(value, std::memory_order_relaxed);
}

// The key bits a slot's open count belongs to.
[[gnu::always_inline]] inline std::uint32_t open_owner_of(u64 key) { return static_cast<std::uint32_t>(key >> 40); }

// data: value (bits 0-31), depth (32-39), flags (40-47), from (48-55), to (56-63).
// open: generation (bits 0-31), count (32-39), owner (40-63).
[[gnu::always_inline]] inline transp_fields unpack_transp(u64 check, u64 data, u64 open) {
  transp_fields f;
  f.key = check ^ data;
  f.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(data));
  f.depth = static_cast<std::int8_t>(data >> 32);
  f.flags = static_cast<std::uint8_t>(data >> 40);
  f.from_square = static_cast<std::int8_t>(data >> 48);
  f.to_square = static_cast<std::int8_t>(data >> 56);
  f.open_generation = static_cast<std::uint32_t>(open);
  f.open_count = static_cast<std::uint8_t>(open >> 32);
  f.open_owner = static_cast<std::uint32_t>(open >> 40);
  return f;
}
[[gnu::always_inline]] inline transp_fields unpack_transp(const transp_entry& e) {
  const u64 data = load_word(e.data);
  return unpack_transp(load_word(e.check), data, load_word(e.open));
}
[[gnu::always_inline]] inline u64 transp_data_word(const transp_fields& f) {
  return static_cast<u64>(static_cast<std::uint32_t>(f.value)) | static_cast<u64>(static_cast<std::uint8_t>(f.depth)) << 32 |
         static_cast<u64>(f.flags) << 40 | static_cast<u64>(static_cast<std::uint8_t>(f.from_square)) << 48 |
         static_cast<u64>(static_cast<std::uint8_t>(f.to_square)) << 56;
}
[[gnu::always_inline]] inline u64 transp_open_word(const transp_fields& f) {
  return static_cast<u64>(f.open_generation) | static_cast<u64>(f.open_count) << 32 |
         static_cast<u64>(f.open_owner) << 40;
}
// Writes the key, the result and the move of f (data first, then the check
// word that makes them one entry); the open word stays as it is.
[[gnu::always_inline]] inline void store_transp_result(transp_entry& e, const transp_fields& f) {
  const u64 data = transp_data_word(f);
  store_word(e.data, data);
  store_word(e.check, f.key ^ data);
}
// Writes the whole slot, the open word included (main search thread only).
inline void store_transp(transp_entry& e, const transp_fields& f) {
  store_transp_result(e, f);
  store_word(e.open, transp_open_word(f));
}

// Refutation data: value (bits 0-23, two's complement), depth (24-31),
// sequence (32-39), flags (40-47), from (48-55), to (56-63). Stored values
// lie within a mate value and its distance to the root, far inside 24 bits.
inline constexpr int REF_VALUE_BITS = 24;
static_assert(INFINITY_VALUE + 1000 < (1 << (REF_VALUE_BITS - 1)));
[[gnu::always_inline]] inline ref_fields unpack_ref(const ref_entry& e) {
  const u64 data = load_word(e.data);
  ref_fields f;
  f.key = load_word(e.check) ^ data;
  f.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(data << (32 - REF_VALUE_BITS))) >> (32 - REF_VALUE_BITS);
  f.depth = static_cast<std::int8_t>(data >> 24);
  f.sequence = static_cast<std::uint8_t>(data >> 32);
  f.flags = static_cast<std::uint8_t>(data >> 40);
  f.from_square = static_cast<std::int8_t>(data >> 48);
  f.to_square = static_cast<std::int8_t>(data >> 56);
  return f;
}
[[gnu::always_inline]] inline void store_ref(ref_entry& e, const ref_fields& f) {
  const u64 data = (static_cast<u64>(static_cast<std::uint32_t>(f.value)) & ((u64{1} << REF_VALUE_BITS) - 1)) |
                   static_cast<u64>(static_cast<std::uint8_t>(f.depth)) << 24 | static_cast<u64>(f.sequence) << 32 |
                   static_cast<u64>(f.flags) << 40 | static_cast<u64>(static_cast<std::uint8_t>(f.from_square)) << 48 |
                   static_cast<u64>(static_cast<std::uint8_t>(f.to_square)) << 56;
  store_word(e.data, data);
  store_word(e.check, f.key ^ data);
}

// A slot's open count; counts written before the last irreversible move
// (in an earlier open_generation), or for a position that no longer owns
// the slot, are void and read as 0.
[[gnu::always_inline]] inline int open_count_of(const transp_fields& f) {
  return f.open_generation == open_generation && f.open_owner == open_owner_of(f.key) ? f.open_count : 0;
}
[[gnu::always_inline]] inline int open_count_of(const transp_entry& e) { return open_count_of(unpack_transp(e)); }
// No position before an irreversible move can recur: every open count of
// the table becomes void at once (a new generation begins), whatever the
// table's size.
void non_reversible_move();
void new_position_on_board(const board& b);

u64 get_zobrist_key_for_board(const board& b);
u64 get_zobrist_pawn_key_for_board(const board& b);

int probe_hash(int depth, const board& b, move& transp_move, move& ref_move, int& alpha, int& beta,
               int& best, int ply, int& value, int& null_ok);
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
// The squares of the move the tables hold for b: the transposition table's,
// else the refutation table's. Read in place, nothing written.
bool stored_move(const board& b, int& from, int& to);
