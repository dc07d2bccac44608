// The two table libraries behind the tablebases module: each backend turns
// the engine's position into its library's terms and its answers back into
// win/draw/loss classes and distances. Only tablebases.cpp includes this;
// each backend is built only when its library was found.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "defs.h"

// The folders of a path option, in their order: separated by ':', empty
// parts left out.
inline std::vector<std::string> table_folders(const std::string& paths) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = paths.find(':', start);
    const std::string folder = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty()) folders.push_back(folder);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return folders;
}

// A table's verdict for the side to move, in Syzygy's five classes (the
// fifty-move rule makes a win a cursed win and a loss a blessed loss when
// the zeroing move comes too late).
enum wdl_class : int { WDL_LOSS = 0, WDL_BLESSED_LOSS = 1, WDL_DRAW = 2, WDL_CURSED_WIN = 3, WDL_WIN = 4 };

// One root move as the Syzygy tables see it: its squares (the engine's
// numbering), its promotion piece (EMPTY for none), the class for the side
// that makes it, and the distance to zeroing of the position after it.
struct syzygy_root_entry {
  int from;
  int to;
  int promotion;
  wdl_class wdl;
  int dtz;
};
inline constexpr int MAX_TABLE_ROOT_MOVES = 256;
using syzygy_root_list = std::array<syzygy_root_entry, MAX_TABLE_ROOT_MOVES>;

// Opens the Syzygy tables of the folders in paths (separated by ':'); the
// most pieces a table found has, 0 when none. An empty text closes them.
int syzygy_open(const std::string& paths);
// Sets up every table opened (a successful open only), on this thread, so
// that the search's threads only read them: before a search starts.
void syzygy_set_up_every_table();
// The class of b for its side to move; false when the tables do not know b.
// Safe on every search thread.
bool syzygy_probe_wdl(const board& b, wdl_class& wdl);
// Every legal move of b with its class under the fifty-move count of b
// (fifty_rule) or without it; the count of moves, -1 when the tables do
// not know b. The main thread only, between searches' threads starting.
int syzygy_probe_root(const board& b, bool fifty_rule, syzygy_root_list& moves);

// Gaviota's verdict: the class for the side to move (WDL_WIN, WDL_DRAW or
// WDL_LOSS) and, for a win or a loss, the plies to mate.
struct gaviota_result {
  wdl_class wdl;
  int plies;
};
// Opens the Gaviota tables of the folders in paths (separated by ':') with
// a cache of cache_mb MB; the most pieces a table found has, 0 when none.
// An empty text closes them.
int gaviota_open(const std::string& paths, int cache_mb);
// Distance to mate of b. soft: only what the cache holds (the search's
// probe, which never waits for the disk). Safe on every search thread: the
// library guards its cache with a lock.
bool gaviota_probe(const board& b, bool soft, gaviota_result& result);
