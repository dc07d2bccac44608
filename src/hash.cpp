// Zobrist keys of a position, the transposition table (which also counts
// how often each position is open, for repetitions inside the search), the
// depth-preferred refutation table, and the allocation of the pawn hash.
#include "hash.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "defs.h"
#include "misc.h"
#include "slump.h"

u64 zobrist[6][2][64];
u64 zobrist_castling[10];
u64 zobrist_castling_rook[2][2][8];
u64 zobrist_passant[64];
u64 CHANGE_COLOR;
std::vector<transp_entry> transp_table;
std::vector<ref_entry> ref_table;
thread_local constinit std::span<pawn_entry> pawn_table;
std::uint8_t sequence = 255;
std::uint32_t open_generation = 0;
int hash_probing = 1;

namespace {
// False while every entry of both tables is known to be zero (just
// allocated or emptied) but for the slots of the game positions registered
// since, which are listed: emptying the tables again then clears those
// instead of walking what may be gigabytes. A search, or more game
// positions than the list holds, may have written anywhere.
constexpr std::size_t LISTED_SLOTS_LIMIT = 1024;
// Every search thread marks it (as it writes the tables); it is written only
// while it is false, so the threads do not contend for its cache line.
std::atomic<bool> tables_written = true;
std::vector<std::size_t> listed_slots;
// The main thread's pawn table; the other search threads bring their own.
std::vector<pawn_entry> main_pawn_table;

void tables_now_zero() {
  tables_written.store(false, std::memory_order_relaxed);
  listed_slots.clear();
}

void mark_tables_written() {
  if (!tables_written.load(std::memory_order_relaxed)) tables_written.store(true, std::memory_order_relaxed);
}
}  // namespace

// ---------------------------------------------------------------- position keys

u64 get_zobrist_key_for_board(const board& b) {
  u64 key = 0;
  for (int c = WHITE; c <= BLACK; c++) {
    for (int k = PAWN; k <= KING; k++) {
      u64 set = b.pieces[c][k];
      while (set) key ^= zobrist[k][c][std::countr_zero(set)], set &= set - 1;
    }
  }
  key ^= zobrist_castling[b.castling[WHITE]];
  key ^= zobrist_castling[b.castling[BLACK] + 5];
  for (int c = WHITE; c <= BLACK; c++) {
    if (b.castling[c] & SHORT_CASTLING_OK)
      key ^= zobrist_castling_rook[c][SHORT_WING][b.castling_rooks.square[c][SHORT_WING] & 7];
    if (b.castling[c] & LONG_CASTLING_OK)
      key ^= zobrist_castling_rook[c][LONG_WING][b.castling_rooks.square[c][LONG_WING] & 7];
  }
  key ^= zobrist_passant[b.passant];
  return key;
}

u64 get_zobrist_pawn_key_for_board(const board& b) {
  u64 key = 0;
  for (int c = WHITE; c <= BLACK; c++) {
    u64 set = b.pieces[c][PAWN];
    while (set) key ^= zobrist[PAWN][c][std::countr_zero(set)], set &= set - 1;
  }
  return key;
}

// ---------------------------------------------------------------- allocation and ageing

namespace {

// The keys decide which positions share a table slot, and so which nodes a
// search visits: they come from a fixed sequence, not from the time-seeded
// generator, so that a fixed-depth search from empty tables visits the same
// nodes on every run.
constexpr u64 ZOBRIST_SEED = 0x74756c766172656e;

void draw_zobrist_keys() {
  u64 state = ZOBRIST_SEED;
  for (auto& kind : zobrist)
    for (auto& colour : kind)
      for (u64& number : colour) number = next_fixed_number(state);
  for (u64& number : zobrist_castling) number = next_fixed_number(state);
  for (u64& number : zobrist_passant) number = next_fixed_number(state);
  CHANGE_COLOR = next_fixed_number(state);
  // Drawn after every other number, which therefore stay what they were. A
  // right of a rook in its orthodox corner adds nothing to the key.
  for (int c = WHITE; c <= BLACK; c++)
    for (int wing : {SHORT_WING, LONG_WING})
      for (int file = 0; file < 8; file++)
        zobrist_castling_rook[c][wing][file] = file == (wing == SHORT_WING ? 7 : 0) ? 0 : next_fixed_number(state);
}

template <typename Table>
int table_kb(const Table& table) {
  return static_cast<int>(table.size() * sizeof(table[0]) / 1024);
}

// The tables are megabytes touched at random places: on large pages their
// address translations fit the processor's buffers. The request is made
// before the table is first written, while no small page is in place; the
// part of the table that lies on whole large pages is asked for.
template <typename Entry>
void allocate_on_large_pages(std::vector<Entry>& table, std::size_t size) {
  std::vector<Entry>().swap(table);
  table.reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(table.data());
  const std::uintptr_t first = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const std::uintptr_t last = (start + size * sizeof(Entry)) & ~(LARGE_PAGE - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
  table.assign(size, Entry{});
}

}  // namespace

void init_hashtables() {
  try {
    allocate_on_large_pages(ref_table, REF_TABLE_SIZE);
    allocate_on_large_pages(transp_table, TRANSP_TABLE_SIZE);
    // A value-initialised pawn entry has written = 0, so it is never a hit.
    main_pawn_table.assign(PAWN_TABLE_SIZE, pawn_entry{});
    pawn_table = main_pawn_table;
  } catch (const std::bad_alloc&) {
    // Without the tables the engine cannot search at all.
    std::fprintf(stderr, "Could not allocate the hash tables.\n");
    infolog("Could not allocate the hash tables.");
    fatal_exit();
  }
  sequence = 255;
  clear_hashtable();
  hash_probing = 1;
  tables_now_zero();
  draw_zobrist_keys();
  std::printf("size of refutation table = %d kb\n", table_kb(ref_table));
  std::printf("size of transposition table = %d kb\n", table_kb(transp_table));
  std::printf("size of pawn hashtable = %d kb\n", table_kb(pawn_table));
}

namespace {

// The refutation table keeps a quarter of the transposition table's entries,
// as at start-up; both sizes are powers of two, since indexes are masks.
constexpr std::size_t REF_SHARE = TRANSP_TABLE_SIZE / REF_TABLE_SIZE;
constexpr std::size_t MAX_TRANSP_ENTRIES = std::size_t{1} << 30;  // indexes stay ints
static_assert((MAX_TRANSP_ENTRIES + MAX_TRANSP_ENTRIES / REF_SHARE) * sizeof(transp_entry) ==
              static_cast<std::size_t>(MAX_HASH_MB) << 20, "MAX_HASH_MB is the largest tables' size");

std::size_t transp_entries_for(std::uint64_t bytes) {
  std::size_t n = MAX_TRANSP_ENTRIES;
  while (n > REF_SHARE && (n + n / REF_SHARE) * sizeof(transp_entry) > bytes) n /= 2;
  return n;
}

// Tables beyond the memory the process may use would be "allocated"
// lazily and then end the program when filled in (a control group's limit
// kills it), and tables of nearly all of it would starve everything else:
// more than half of it is refused like a failed allocation.
std::uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::uint64_t resource_limit(int resource) {
  struct rlimit limit;
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The number a limit file holds; UINT64_MAX for "max", a missing file or
// anything else that is not a number.
std::uint64_t limit_in_file(const std::string& file_name) {
  std::ifstream in(file_name);
  std::string text;
  if (!(in >> text) || text.empty() || text.size() > 20) return UINT64_MAX;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return UINT64_MAX;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

// The least limit in file_name of the group at path (below the mount point
// at dir) and of every group above it. A group the mount does not show (the
// process's path is that of an outer name space) is skipped, so the mount's
// own root, the group the process is confined to, still counts.
std::uint64_t least_limit_up_from(const std::string& dir, std::string path, const std::string& file_name) {
  std::uint64_t least = UINT64_MAX;
  for (;;) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    least = std::min(least, limit_in_file(dir + path + "/" + file_name));
    if (path.empty()) return least;
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
}

// Whether a version 1 line's controller list ("memory" or "cpu,memory") names the memory controller.
bool names_memory_controller(const std::string& controllers) {
  std::istringstream in(controllers);
  for (std::string name; std::getline(in, name, ',');)
    if (name == "memory") return true;
  return false;
}

}  // namespace

std::uint64_t cgroup_memory_limit(const std::string& proc_cgroup, const std::string& root) {
  std::uint64_t least = UINT64_MAX;
  std::istringstream lines(proc_cgroup);
  for (std::string line; std::getline(lines, line);) {
    // "hierarchy-id:controllers:path"; version 2 has id 0 and no controllers.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (line.compare(0, first, "0") == 0 && controllers.empty())
      least = std::min(least, least_limit_up_from(root, path, "memory.max"));
    else if (names_memory_controller(controllers))
      least = std::min(least, least_limit_up_from(root + "/memory", path, "memory.limit_in_bytes"));
  }
  return least;
}

std::uint64_t usable_memory_bytes() {
  std::ifstream in("/proc/self/cgroup");
  std::stringstream groups;
  groups << in.rdbuf();
  return std::min({physical_memory_bytes(), cgroup_memory_limit(groups.str(), "/sys/fs/cgroup"),
                   resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA)});
}

namespace {

bool allocate_tables(std::size_t transp_entries) {
  try {
    allocate_on_large_pages(transp_table, transp_entries);
    allocate_on_large_pages(ref_table, transp_entries / REF_SHARE);
  } catch (const std::bad_alloc&) {
    std::vector<transp_entry>().swap(transp_table);
    std::vector<ref_entry>().swap(ref_table);
    return false;
  }
  return true;
}

void free_transposition_and_refutation_tables() {
  std::vector<transp_entry>().swap(transp_table);
  std::vector<ref_entry>().swap(ref_table);
}

}  // namespace

bool resize_hashtables(int megabytes) {
  if (megabytes <= 0) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(megabytes) << 20;
  if (bytes > usable_memory_bytes() / 2) return false;
  const std::size_t transp_entries = transp_entries_for(bytes);
  if ((transp_entries + transp_entries / REF_SHARE) * sizeof(transp_entry) > bytes) return false;
  if (transp_entries == transp_table.size() && transp_entries / REF_SHARE == ref_table.size()) return true;
  // The old tables go first: holding both at once could need twice the memory.
  const std::size_t old_entries = transp_table.size();
  free_transposition_and_refutation_tables();
  const bool resized = allocate_tables(transp_entries);
  if (!resized && !allocate_tables(old_entries)) {
    // The memory the old tables held is gone elsewhere: without tables the engine cannot search.
    std::fprintf(stderr, "Could not allocate the hash tables.\n");
    infolog("Could not allocate the hash tables.");
    fatal_exit();
  }
  sequence = 1;
  tables_now_zero();
  return resized;
}

void empty_hashtables() {
  if (tables_written.load(std::memory_order_relaxed)) {
    std::fill(transp_table.begin(), transp_table.end(), transp_entry{});
    std::fill(ref_table.begin(), ref_table.end(), ref_entry{});
  } else {
    for (const std::size_t i : listed_slots) transp_table[i] = transp_entry{};
  }
  tables_now_zero();
  sequence = 1;
}

int hashfull_permille() {
  const std::size_t sample = std::min<std::size_t>(1000, transp_table.size());
  if (sample == 0) return 0;
  std::size_t used = 0;
  for (std::size_t i = 0; i < sample; ++i)
    if (unpack_transp(transp_table[i]).flags != 0) ++used;
  return static_cast<int>(used * 1000 / sample);
}

void free_hashtables() {
  std::vector<ref_entry>().swap(ref_table);
  std::vector<transp_entry>().swap(transp_table);
  pawn_table = {};
  std::vector<pawn_entry>().swap(main_pawn_table);
}

// Refutation entries of older searches lose to newer ones; once the age
// counter runs out the table is emptied and ageing starts again.
void clear_hashtable() {
  if (sequence != 255) {
    sequence++;
    return;
  }
  sequence = 1;
  for (ref_entry& e : ref_table) {
    ref_fields f = unpack_ref(e);
    f.key = 0;
    f.sequence = 0;
    store_ref(e, f);
  }
}

void turn_on_hash() { hash_probing = 1; }
void turn_off_hash() { hash_probing = 0; }

// ---------------------------------------------------------------- open counts

void non_reversible_move() {
  if (++open_generation != 0) return;
  // The stamps have come round: an old one could be read as current, so
  // once in 2^32 irreversible moves every count is cleared for good.
  for (transp_entry& e : transp_table) e.open = 0;
}

namespace {

// Who may write a slot. The main thread and the helpers write the same
// slots, and a slot's three words cannot be written as one: two writers at
// once could leave one's key word with the other's data (a slot that is no
// one's), or one's entry under the other's open count (a position open on
// the main line that the search no longer sees open: a repetition missed).
// The open word says who writes the other two:
// - A word is held while its count is current (this generation, above 0),
//   whatever its owner. Only the main thread makes a word held, always with
//   a compare-and-swap from the free value it read (claim_open_word), and
//   it writes the key and data words after that claim. While the word is
//   held only the main thread writes the slot (counts up and down, its
//   result when the node closes), with plain stores.
// - A free slot is written by one writer at a time: a helper storing, or
//   the main thread closing a node whose slot it does not hold, first turns
//   the open word from the free value it read into HELPER_WRITING with a
//   compare-and-swap (claim_free_slot), then writes its two words and puts
//   the value back (a release store). The main thread never claims a word
//   that is HELPER_WRITING.
// The claims are read-modify-writes of the one word, so they come in one
// order. A helper's claim after the main thread's finds a held word and
// fails. The main thread's claim after a helper's finds HELPER_WRITING and
// fails (the position goes unrecorded, as when another open position holds
// the slot), or comes after the helper put the value back, whose writes it
// then sees (acquire) and writes over. So what the main thread wrote after
// its claim stays until it lets the word go (its count back to 0, a release
// store that a later claim sees). A single search thread pays one
// compare-and-swap of a word already in its cache per position it opens.
//
// A free word's contents mean nothing to anyone, so HELPER_WRITING is one
// of them (count 0, never held); a real free word equal to it would only
// keep the writers out of that slot until the tables are emptied.
constexpr u64 HELPER_WRITING = 0xffff'ff00'ffff'ffff;

bool is_held(u64 open) {
  return static_cast<std::uint32_t>(open) == open_generation && static_cast<std::uint8_t>(open >> 32) != 0;
}

std::atomic_ref<u64> open_word(transp_entry& e) { return std::atomic_ref<u64>(e.open); }

// A free slot claimed for the two writes of one writer that does not hold
// it: true with the open word as it was in `seen` (to be put back with
// release_free_slot), false when the main thread holds the slot or a
// helper writes it.
bool claim_free_slot(transp_entry& e, u64& seen) {
  seen = load_word(e.open);
  return seen != HELPER_WRITING && !is_held(seen) &&
         open_word(e).compare_exchange_strong(seen, HELPER_WRITING, std::memory_order_acquire,
                                              std::memory_order_relaxed);
}

void release_free_slot(transp_entry& e, u64 seen) { open_word(e).store(seen, std::memory_order_release); }

// The main thread holds the slot from here: its open word goes from `seen`
// (free, as the main thread read it) to `held`, unless a helper writes the
// slot now.
bool claim_open_word(transp_entry& e, u64 seen, u64 held) {
  return seen != HELPER_WRITING &&
         open_word(e).compare_exchange_strong(seen, held, std::memory_order_acquire, std::memory_order_relaxed);
}

void stamp_open_count(transp_fields& f, int count) {
  f.open_count = static_cast<std::uint8_t>(count);
  f.open_generation = open_generation;
  f.open_owner = open_owner_of(f.key);
}

// The count of a slot the main thread holds (only it writes a held word).
// Released: a helper that claims the slot once the count is back at 0 sees
// the main thread's entry and writes after it.
void set_open_count(transp_entry& e, transp_fields& f, int count) {
  stamp_open_count(f, count);
  open_word(e).store(transp_open_word(f), std::memory_order_release);
}

// Opens the position of f (its key, result and move) in a slot whose count
// is void: the main thread claims the slot, then writes f's key and data
// words, which a helper may have changed since they were read. False (and
// nothing written) while a helper writes the slot.
bool hold_slot(transp_entry& e, transp_fields& f) {
  const u64 seen = transp_open_word(f);
  stamp_open_count(f, 1);
  if (!claim_open_word(e, seen, transp_open_word(f))) return false;
  store_transp_result(e, f);
  return true;
}

// A count that reached its ceiling stays there rather than wrapping to 0,
// which would hand the slot of an open position to another one.
void open_once_more(transp_entry& e, transp_fields& f) {
  const int count = open_count_of(f);
  if (count == 0)
    hold_slot(e, f);
  else if (count < 255)
    set_open_count(e, f, count + 1);
}

// The slot's value, bound and move belong to the position that owned it
// before; they must never be read as the new owner's.
void take_slot(transp_entry& e, transp_fields& f, u64 key) {
  f.key = key;
  f.flags = 0;
  hold_slot(e, f);
}

}  // namespace

void new_position_on_board(const board& b) {
  if (transp_table.empty()) return;
  const auto i = static_cast<std::size_t>(get_hashkey(b.zobrist_key, static_cast<int>(transp_table.size())));
  if (!tables_written.load(std::memory_order_relaxed)) {
    if (listed_slots.size() < LISTED_SLOTS_LIMIT)
      listed_slots.push_back(i);
    else
      tables_written.store(true, std::memory_order_relaxed);
  }
  transp_entry& e = transp_table[i];
  transp_fields f = unpack_transp(e);
  if (f.key == b.zobrist_key)
    open_once_more(e, f);
  else if (open_count_of(f) == 0)
    take_slot(e, f, b.zobrist_key);
}

// ---------------------------------------------------------------- probing and storing

namespace {

// Mate values are kept relative to the node, so that the distance to the
// mate stays right wherever the position is met again.
int value_to_store(int value, int ply) {
  if (value < -MATE_BOUND) return value - ply;
  if (value > MATE_BOUND) return value + ply;
  return value;
}

int value_read_back(int stored, int ply) {
  if (stored < -MATE_BOUND) return stored + ply;
  if (stored > MATE_BOUND) return stored - ply;
  return stored;
}

void copy_squares(move& buffer, std::int8_t from, std::int8_t to) {
  buffer.from_square = from;
  buffer.to_square = to;
}

// The null-move reduction the search would use at this depth.
int null_move_reduction(int depth, const board& b) {
  if (depth <= 6) return 2;
  if (depth > 8) return 3;
  bool both_have_pieces = b.nbr_pieces[WHITE] > 2 && b.nbr_pieces[BLACK] > 2;
  return both_have_pieces ? 3 : 2;
}

}  // namespace

int probe_refutation_key(int depth, u64 key, move& ref_move, int& alpha, int& beta, int& best, int ply,
                         int& value) {
  if (hash_probing == 0 || ref_table.empty()) return 0;
  const ref_fields e = unpack_ref(ref_table[get_hashkey(key, static_cast<int>(ref_table.size()))]);
  if (e.key != key) return 0;
  auto depth8 = static_cast<std::int8_t>(depth);
  // Weighed as this node reads it, as in the transposition probe.
  if (e.depth >= depth8 && e.value != draw_score() && (e.flags & LOWER_BOUND)) {
    int adjusted = value_read_back(e.value, ply);
    if (adjusted >= beta) {
      value = adjusted;
      return FOUND_VALUE;
    }
    best = std::max(best, adjusted);
    alpha = std::max(alpha, best);
  }
  if (e.flags == 0) return 0;
  copy_squares(ref_move, e.from_square, e.to_square);
  return FOUND_REF_MOVE;
}

namespace {

// What a finished result of the position in the slot gives the node: a
// value that ends it (FOUND_VALUE), or a narrower window and the moves to
// try first. Shared by every search thread.
int use_stored_result(const transp_fields& e, int depth, u64 key, int reduction, move& transp_move, move& ref_move,
                      int& alpha, int& beta, int& best, int ply, int& value, int& null_ok) {
  auto depth8 = static_cast<std::int8_t>(depth);
  if ((e.flags & (EXACT_VALUE | UPPER_BOUND)) && e.depth >= depth8 - reduction && e.value < beta) null_ok = 0;
  // Draw values may come from repetitions on another path and are never
  // reused. A mate value is weighed against the window as this node reads
  // it: as stored, at another distance from the root, it could end the node
  // with a value inside the window or narrow the window past itself, and
  // the search would then hand on mates that no line of it holds.
  if (e.depth >= depth8 && e.value != draw_score()) {
    int adjusted = value_read_back(e.value, ply);
    if (e.flags & EXACT_VALUE) {
      value = adjusted;
      return FOUND_VALUE;
    }
    if (e.flags & UPPER_BOUND) {
      if (adjusted <= alpha) {
        value = adjusted;
        return FOUND_VALUE;
      }
      beta = std::min(beta, adjusted);
    } else if (e.flags & LOWER_BOUND) {
      if (adjusted >= beta) {
        value = adjusted;
        return FOUND_VALUE;
      }
      best = std::max(best, adjusted);
      alpha = std::max(alpha, adjusted);
    }
  }

  int result = probe_refutation_key(depth, key, ref_move, alpha, beta, best, ply, value);
  if (result == FOUND_VALUE) return result;
  if (e.flags & MOVE_STORED) {
    copy_squares(transp_move, e.from_square, e.to_square);
    result |= FOUND_TRANSP_MOVE;
  }
  return result;
}

// The main search thread's probe of a position known by its key: it opens
// the node in the repetition record. `reduction` is the null-move reduction
// of the node; `repeated` answers, when the position owns its slot below ply
// 5, whether it is a third occurrence on the game and search line or a
// return to a game position before the root.
template <typename RepetitionTest>
int probe_position(int depth, u64 key, int reduction, RepetitionTest repeated, move& transp_move, move& ref_move,
                   int& alpha, int& beta, int& best, int ply, int& value, int& null_ok) {
  if (hash_probing == 0 || transp_table.empty()) return 0;
  transp_entry& slot = transp_table[get_hashkey(key, static_cast<int>(transp_table.size()))];
  transp_fields e = unpack_transp(slot);
  mark_tables_written();

  if (e.key != key) {
    int result = probe_refutation_key(depth, key, ref_move, alpha, beta, best, ply, value);
    // A slot of another open position is left alone: its count is its repetition record.
    if (open_count_of(e) != 0 || result == FOUND_VALUE) return result;
    take_slot(slot, e, key);
    return result;
  }

  // The third occurrence counting game positions and the open search path
  // (below ply 5, where the line is in the game history, also a return to
  // the game before the root).
  const int open_count = open_count_of(e);
  if (ply < REPETITION_HORIZON ? repeated() : open_count >= 2) {
    value = draw_score();
    return FOUND_VALUE;
  }

  // An entry of a position open higher up was not finished: nothing of it can be trusted.
  if (open_count != 0) {
    auto depth8 = static_cast<std::int8_t>(depth);
    if ((e.flags & (EXACT_VALUE | UPPER_BOUND)) && e.depth >= depth8 - reduction && e.value < beta) null_ok = 0;
    int result = probe_refutation_key(depth, key, ref_move, alpha, beta, best, ply, value);
    if (result != FOUND_VALUE) open_once_more(slot, e);
    return result;
  }

  const int result = use_stored_result(e, depth, key, reduction, transp_move, ref_move, alpha, beta, best, ply,
                                       value, null_ok);
  if (result != FOUND_VALUE) open_once_more(slot, e);
  return result;
}

// A helper thread's probe: its line is its own, so it asks its own record
// for repetitions (at every ply, whoever owns the slot) and neither reads
// nor writes the open counts, which belong to the main thread's line; it
// takes a slot only when it stores.
// Kept out of line, so that the main thread's probe stays as small as before.
[[gnu::noinline]] int probe_shared(int depth, u64 key, int reduction, bool repeated, move& transp_move,
                                   move& ref_move, int& alpha, int& beta, int& best, int ply, int& value,
                                   int& null_ok) {
  if (repeated) {
    value = draw_score();
    return FOUND_VALUE;
  }
  if (hash_probing == 0 || transp_table.empty()) return 0;
  const transp_fields e = unpack_transp(transp_table[get_hashkey(key, static_cast<int>(transp_table.size()))]);
  if (e.key != key) return probe_refutation_key(depth, key, ref_move, alpha, beta, best, ply, value);
  return use_stored_result(e, depth, key, reduction, transp_move, ref_move, alpha, beta, best, ply, value, null_ok);
}

}  // namespace

int probe_hash(int depth, const board& b, move& transp_move, move& ref_move, int& alpha, int& beta,
               int& best, int ply, int& value, int& null_ok) {
  if (search_role == HELPER_SEARCH)
    return probe_shared(depth, b.zobrist_key, null_move_reduction(depth, b), is_line_repetition(b) != 0,
                        transp_move, ref_move, alpha, beta, best, ply, value, null_ok);
  if (hash_probing == 0 || transp_table.empty()) return 0;
  prefetch_hash_slots(b.zobrist_key);
  return probe_position(
      depth, b.zobrist_key, null_move_reduction(depth, b),
      [&b, ply] { return is_search_repetition(b, b.nbr_plies - ply) != 0; },
      transp_move, ref_move, alpha, beta, best, ply, value, null_ok);
}

int probe_leaf(u64 key, bool repeated, int& alpha, int& beta, int ply) {
  move transp_move{};
  move ref_move{};
  int best = -INFINITY_VALUE;
  int value = 0;
  int null_ok = 1;
  // At depth 0 the null-move reduction is 2 whatever the material.
  return probe_position(
      0, key, 2, [repeated] { return repeated; }, transp_move, ref_move, alpha, beta, best, ply, value, null_ok);
}

namespace {

void write_result(transp_fields& e, const move& m, int move_valid, int bound, int ply, int value, int depth) {
  e.flags = static_cast<std::uint8_t>(bound);
  if (move_valid) {
    e.flags |= MOVE_STORED;
    e.from_square = m.from_square;
    e.to_square = m.to_square;
  }
  e.value = value_to_store(value, ply);
  e.depth = static_cast<std::int8_t>(depth);
}

// A helper's store: into a slot the main thread does not hold open (the
// main thread's open positions keep their slots and entries; it writes its
// own result there when it closes them), claimed for the time of its two
// writes (see claim_open_word). A helper whose search was stopped leaves
// nothing behind.
[[gnu::noinline]] void store_shared(int depth, u64 key, const move& m, int move_valid, int bound, int ply,
                                    int value) {
  if (abort_search) return;
  transp_entry& slot = transp_table[get_hashkey(key, static_cast<int>(transp_table.size()))];
  u64 seen = 0;
  if (!claim_free_slot(slot, seen)) return;
  // Read after the claim: what the slot holds now, which no one else writes until the word is put back.
  transp_fields e = unpack_transp(slot);
  e.key = key;
  write_result(e, m, move_valid, bound, ply, value, depth);
  store_transp_result(slot, e);
  release_free_slot(slot, seen);
  mark_tables_written();
}

}  // namespace

void close_transposition_key(int depth, u64 key, const move& m, int move_valid, int bound, int ply, int value) {
  if (hash_probing == 0 || transp_table.empty()) return;
  if (search_role == HELPER_SEARCH) {
    store_shared(depth, key, m, move_valid, bound, ply, value);
    return;
  }
  transp_entry& slot = transp_table[get_hashkey(key, static_cast<int>(transp_table.size()))];
  transp_fields e = unpack_transp(slot);
  if (e.key != key) return;
  write_result(e, m, move_valid, bound, ply, value, depth);
  // An aborted search leaves nothing behind that a later probe could trust.
  if (abort_search) e.flags = 0;
  mark_tables_written();
  if (const int count = open_count_of(e); count != 0) {
    store_transp_result(slot, e);
    set_open_count(slot, e, count - 1);
    return;
  }
  // A count of 0 here: the slot was reset under the node (non_reversible_move)
  // or a helper was writing it when the node would have opened it. It is
  // free, so it is written as a helper writes one; wrapping the count to 255
  // would mark the position as open for good.
  u64 seen = 0;
  if (!claim_free_slot(slot, seen)) return;
  store_transp_result(slot, e);
  release_free_slot(slot, seen);
}

void close_transposition(int depth, const board& b, const move& m, int move_valid, int bound, int ply,
                         int value) {
  close_transposition_key(depth, b.zobrist_key, m, move_valid, bound, ply, value);
}

void record_refutation(int depth, const board& b, const move& m, int bound, int ply, int value) {
  if (hash_probing == 0 || abort_search || ref_table.empty()) return;
  ref_entry& slot = ref_table[get_hashkey(b.zobrist_key, static_cast<int>(ref_table.size()))];
  const ref_fields e = unpack_ref(slot);
  auto depth8 = static_cast<std::int8_t>(depth);
  bool keep = e.depth > depth8 && e.sequence == sequence && e.flags != 0;
  if (keep) return;
  store_ref(slot, {b.zobrist_key, value_to_store(value, ply), depth8, sequence, static_cast<std::uint8_t>(bound),
                   m.from_square, m.to_square});
  mark_tables_written();
}

bool stored_move(const board& b, int& from, int& to) {
  if (!transp_table.empty()) {
    const transp_fields e = unpack_transp(transp_table[static_cast<std::size_t>(
        get_hashkey(b.zobrist_key, static_cast<int>(transp_table.size())))]);
    if (e.key == b.zobrist_key && (e.flags & MOVE_STORED)) {
      from = e.from_square;
      to = e.to_square;
      return true;
    }
  }
  if (!ref_table.empty()) {
    const ref_fields e = unpack_ref(ref_table[static_cast<std::size_t>(
        get_hashkey(b.zobrist_key, static_cast<int>(ref_table.size())))]);
    if (e.key == b.zobrist_key && e.flags != 0) {
      from = e.from_square;
      to = e.to_square;
      return true;
    }
  }
  return false;
}
