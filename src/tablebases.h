// Endgame tables: the folders that open them (Syzygy through Fathom,
// Gaviota through its probing code), the root moves they keep, and the
// probe the search makes at its nodes. The search includes this header
// only; the libraries' own headers stay behind it.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "defs.h"

// A won table position one ply from the root is worth this minus one: above
// every evaluation, below every mate the search finds, and more the nearer
// the root it is reached. A lost one is worth its negative.
inline constexpr int TABLE_WIN_VALUE = 20000;
static_assert(TABLE_WIN_VALUE < MATE_BOUND - 1000);

// The fifty-move countdown right after a capture or pawn move.
inline constexpr int FIFTY_COUNT_AFTER_ZEROING = 100;

inline constexpr int MIN_GAVIOTA_CACHE_MB = 1;
inline constexpr int MAX_GAVIOTA_CACHE_MB = 1024;
inline constexpr int DEFAULT_GAVIOTA_CACHE_MB = 32;
inline constexpr int MAX_PROBE_LIMIT = 7;

// The settings of the table options.
struct table_settings_values {
  int probe_depth = 1;       // SyzygyProbeDepth: the least remaining depth a node is probed at
  int fifty_move_rule = 1;   // Syzygy50MoveRule: a win too late for the fifty-move rule is a draw
  int probe_limit = MAX_PROBE_LIMIT;  // SyzygyProbeLimit: the most pieces a probed position has
  int gaviota_cache_mb = DEFAULT_GAVIOTA_CACHE_MB;
};
extern table_settings_values table_settings;

// Whether the engine was built with each library.
bool syzygy_built();
bool gaviota_built();
// xboard's egt feature: the kinds of tables the engine reads ("syzygy,gaviota").
std::string table_kinds();

// Opening a folder list (separated by ':'; empty or "<empty>" closes the
// tables of that kind): what was found, in a sentence for the user, also
// written to log.info. A folder without tables, one that cannot be read or
// one with a damaged table file is named, and the search goes on without it.
std::string set_syzygy_path(const std::string& paths);
std::string set_gaviota_path(const std::string& paths);
void set_gaviota_cache(int mb);
void set_syzygy_probe_limit(int pieces);
// "egtpath KIND FOLDERS" without its command word (xboard's command, the
// console's too): the kind's folders set, and the sentence to show; false
// for a kind the engine does not read.
bool set_table_path_of_kind(const std::string& kind_and_folders, std::string& said);
// Some table is open: the thinking lines count the probes that hit.
bool tables_open();

// The most men a position may have for the search to probe it; 0 while no
// table is open, so that a search without tables pays one test a node.
extern int table_probe_pieces;

// The table hits of the running search, every thread's.
extern std::atomic<std::int64_t> table_hits;

// A node the search asks the tables about: few enough men, no castling
// right, right after a capture or pawn move (or a child of the root), and
// enough depth left.
inline bool table_node(const board& b, int depth, int ply) {
  if (table_probe_pieces == 0) return false;
  if (ply != 1 && b.fifty_count != FIFTY_COUNT_AFTER_ZEROING) return false;
  if (depth < table_settings.probe_depth) return false;
  if (std::popcount(b.all_pieces[WHITE] | b.all_pieces[BLACK]) > table_probe_pieces) return false;
  return ((b.castling[WHITE] | b.castling[BLACK]) & (LONG_CASTLING_OK | SHORT_CASTLING_OK)) == 0;
}

// The tables' value of a node (for its side to move, ply from the root)
// and the bound to store it with: a win as a lower bound, a loss as an
// upper bound, a draw or a distance to mate as exact. False: no hit.
bool probe_tables(const board& b, int ply, int& value, int& bound);

// In a table position, the root moves that keep the tables' best result
// (Syzygy: with the fifty-move rule as set, the nearest zeroing move of a
// win; Gaviota: the shortest mate, the longest defence) are kept, the others
// taken out. The list is left as it is where the tables do not know the
// position. The search's count of table hits begins here. The main
// thread, before the helpers start.
void keep_table_best_root_moves(board& b, std::vector<root_move>& list, int& count);
