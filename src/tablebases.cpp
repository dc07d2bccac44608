// Endgame tables: opening the folders of each kind with a word for the
// user, the probe of the search's nodes, and the root moves that keep the
// tables' best result.
#include "tablebases.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fen.h"
#include "makemove.h"
#include "misc.h"
#include "swap.h"
#include "tb_probes.h"

table_settings_values table_settings;
int table_probe_pieces = 0;
std::atomic<std::int64_t> table_hits{0};

namespace {

#if defined(TULVAREN_SYZYGY)
constexpr bool SYZYGY_BUILT = true;
#else
constexpr bool SYZYGY_BUILT = false;
#endif
#if defined(TULVAREN_GAVIOTA)
constexpr bool GAVIOTA_BUILT = true;
#else
constexpr bool GAVIOTA_BUILT = false;
#endif

// The most men of a table open of each kind (0: none), and Gaviota's folders.
int syzygy_pieces = 0;
int gaviota_pieces = 0;
std::string gaviota_folders;

void update_probe_pieces() {
  table_probe_pieces = std::min(std::max(syzygy_pieces, gaviota_pieces), table_settings.probe_limit);
}

bool means_none(const std::string& paths) { return paths.empty() || paths == "<empty>"; }

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A Syzygy file begins with its kind's four magic bytes and is padded to
// 16 bytes past a multiple of 64; anything else is truncated or no table,
// and is never handed to the library.
bool sound_syzygy_file(const std::filesystem::path& file, bool wdl) {
  static constexpr std::array<unsigned char, 4> WDL_MAGIC = {0x71, 0xe8, 0x23, 0x5d};
  static constexpr std::array<unsigned char, 4> DTZ_MAGIC = {0xd7, 0x66, 0x0c, 0xa5};
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size < 16 || size % 64 != 16) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 4> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
  return head == (wdl ? WDL_MAGIC : DTZ_MAGIC);
}

int open_backend(const std::string& folders, bool syzygy);
bool probe_backend_hard(board& b, bool syzygy);

// ---------------------------------------------------------------- trial probes
// A table whose header is sound may still be cut short or damaged inside,
// and the libraries trust what they read (Gaviota's code also ends the
// program on some errors). Before a folder is opened for the engine, a child
// process opens it and probes every table in it at positions spread over
// the table; the folder is used only if the child comes through.

// The men of a table named like "KQvKR" (Syzygy) or "kqkr" (Gaviota): the
// white pieces, then the black ones, kings first.
bool material_of_name(const std::string& name, std::string& white_men, std::string& black_men) {
  std::string men;
  for (const char c : name) {
    if (c == '.') break;
    if (c != 'v' && c != 'V') men += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::size_t second_king = men.find('k', 1);
  if (men.empty() || men[0] != 'k' || second_king == std::string::npos) return false;
  white_men = men.substr(0, second_king);
  black_men = men.substr(second_king);
  return men.find_first_not_of("kqrbnp") == std::string::npos && men.size() <= 7;
}

// A legal position with these men, drawn from seed: pawns off the first and
// last ranks, the side not to move not in check. False when none came.
bool sample_position(const std::string& white_men, const std::string& black_men, unsigned seed, board& b) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::array<char, 64> squares{};
    squares.fill(0);
    const auto place = [&](char man) {
      for (;;) {
        seed = seed * 1103515245u + 12345u;
        const int s = static_cast<int>((seed >> 16) % 64);
        if (squares[static_cast<std::size_t>(s)] != 0) continue;
        if ((man == 'p' || man == 'P') && (s < 8 || s >= 56)) continue;
        squares[static_cast<std::size_t>(s)] = man;
        return;
      }
    };
    for (const char m : white_men) place(static_cast<char>(std::toupper(static_cast<unsigned char>(m))));
    for (const char m : black_men) place(m);
    std::string fen;
    for (int rank = 0; rank < 8; ++rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const char man = squares[static_cast<std::size_t>(rank * 8 + file)];
        if (man == 0) {
          ++empty;
          continue;
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        empty = 0;
        fen += man;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      if (rank < 7) fen += '/';
    }
    fen += (seed >> 20) & 1 ? " b - - 0 1" : " w - - 0 1";
    if (!set_fen_board(b, fen.c_str())) continue;
    if (king_attacked(b, 1 - b.color_at_move)) continue;
    return true;
  }
  return false;
}

// Probes a table gets: as many as the folder's share of the whole allows,
// within these bounds (a set of hundreds of tables is tried more thinly).
constexpr unsigned MOST_TRIAL_PROBES_PER_TABLE = 64;
constexpr unsigned LEAST_TRIAL_PROBES_PER_TABLE = 4;
constexpr unsigned TRIAL_PROBES_IN_ALL = 4096;
// A trial that takes longer proves nothing against the folder (a large set
// on a slow disk): it is used, with a word that it was not fully tried.
constexpr int TRIAL_SECONDS = 60;
// The child's status when it got through: a library that ends the program
// itself never gives this one.
constexpr int TRIAL_PASSED = 73;

// The child's work: every table of the folder probed at its sample
// positions. A legal position of a table that is there is always found in
// a sound one (the distance tables of Syzygy are only read, not required).
// Each table's name goes to report before it is probed, so that the parent
// can name the one the child did not get through.
bool probe_every_table(const std::string& folder, bool syzygy, int tables, int report) {
  const unsigned probes = std::clamp(TRIAL_PROBES_IN_ALL / static_cast<unsigned>(std::max(tables, 1)),
                                     LEAST_TRIAL_PROBES_PER_TABLE, MOST_TRIAL_PROBES_PER_TABLE);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::string white_men, black_men;
    if (!material_of_name(name, white_men, black_men)) continue;
    const std::string line = name.substr(0, name.find('.')) + "\n";
    if (write(report, line.data(), line.size()) < 0) return false;
    const bool must_be_found = !syzygy || ends_with(name, ".rtbw");
    for (unsigned i = 0; i < probes; ++i) {
      board b{};
      if (!sample_position(white_men, black_men, 2654435761u * (i + 1), b)) continue;
      if (!probe_backend_hard(b, syzygy) && must_be_found) return false;
    }
  }
  return true;
}

// How a folder's trial in a child process ended.
enum trial_result : int { TRIAL_SOUND, TRIAL_DAMAGED, TRIAL_OUT_OF_TIME };

// Opens the folder in a child process and probes all of it there. When it
// did not get through, failed names the table it was at (the folder when
// it got to none).
trial_result folder_survives_probes(const std::string& folder, bool syzygy, int tables, std::string& failed) {
  int report[2];
  if (pipe(report) != 0) return TRIAL_SOUND;  // no child to try it in: the header checks stand alone
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return TRIAL_SOUND;
  }
  if (child == 0) {
    close(report[0]);
    alarm(TRIAL_SECONDS);
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) _exit(2);
    const int pieces = open_backend(folder, syzygy);
    _exit(pieces > 0 && probe_every_table(folder, syzygy, tables, report[1]) ? TRIAL_PASSED : 1);
  }
  close(report[1]);
  std::string names;
  std::array<char, 512> chunk{};
  for (;;) {
    const ssize_t n = read(report[0], chunk.data(), chunk.size());
    if (n > 0) {
      names.append(chunk.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return TRIAL_DAMAGED;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == TRIAL_PASSED) return TRIAL_SOUND;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return TRIAL_OUT_OF_TIME;
  if (!names.empty() && names.back() == '\n') names.pop_back();
  const std::size_t last = names.rfind('\n');
  failed = names.empty() ? "a table in " + folder
                         : "the " + names.substr(last == std::string::npos ? 0 : last + 1) + " table in " + folder;
  return TRIAL_DAMAGED;
}

// What one folder holds: its table files, and the first damaged one.
struct folder_check {
  bool readable = false;
  int tables = 0;
  std::string damaged;
  bool tried_in_full = true;
};

folder_check check_folder(const std::string& folder, bool syzygy) {
  folder_check c;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return c;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return c;
  c.readable = true;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (syzygy) {
      const bool wdl = ends_with(name, ".rtbw");
      if (!wdl && !ends_with(name, ".rtbz")) continue;
      if (!sound_syzygy_file(entry.path(), wdl)) {
        if (c.damaged.empty()) c.damaged = entry.path().string();
        continue;
      }
    } else {
      if (name.find(".gtb.cp") == std::string::npos) continue;
      std::error_code size_error;
      if (std::filesystem::file_size(entry.path(), size_error) == 0 || size_error) {
        if (c.damaged.empty()) c.damaged = entry.path().string();
        continue;
      }
    }
    ++c.tables;
  }
  if (c.tables > 0 && c.damaged.empty())
    c.tried_in_full = folder_survives_probes(folder, syzygy, c.tables, c.damaged) != TRIAL_OUT_OF_TIME;
  if (!c.tried_in_full) c.damaged.clear();
  return c;
}

// The folders worth opening, and a sentence on each one left out.
std::string usable_folders(const std::string& option, const std::string& paths, bool syzygy, std::string& notes) {
  std::string usable;
  for (const std::string& folder : table_folders(paths)) {
    const folder_check c = check_folder(folder, syzygy);
    if (!c.readable)
      notes += option + ": cannot read the folder " + folder + ". ";
    else if (!c.damaged.empty())
      notes += option + ": " + c.damaged + " is damaged (truncated or not a table); " + folder + " is not used. ";
    else if (c.tables == 0)
      notes += option + ": no tables in " + folder + ". ";
    else
      usable += (usable.empty() ? "" : ":") + folder;
    if (c.readable && c.damaged.empty() && c.tables > 0 && !c.tried_in_full)
      notes += option + ": " + folder + " could not be tried in full in " + std::to_string(TRIAL_SECONDS) +
               " s; it is used. ";
  }
  return usable;
}

std::string opened_sentence(const std::string& option, const std::string& notes, int pieces) {
  std::string said = notes;
  if (pieces > 0)
    said += option + ": tables of up to " + std::to_string(pieces) + " pieces";
  else
    said += option + ": no tables open, the search goes on without them";
  infolog(said.c_str());
  return said;
}

// ---------------------------------------------------------------- values

int win_value(int ply) { return TABLE_WIN_VALUE - ply; }

// Plies to mate that a value can still tell from the root.
bool mate_fits(int ply, int plies) { return ply + plies < INFINITY_VALUE - MATE_BOUND; }

void syzygy_value(wdl_class wdl, int ply, int& value, int& bound) {
  const bool rule = table_settings.fifty_move_rule != 0;
  if (wdl == WDL_WIN || (wdl == WDL_CURSED_WIN && !rule)) {
    value = win_value(ply);
    bound = LOWER_BOUND;
  } else if (wdl == WDL_LOSS || (wdl == WDL_BLESSED_LOSS && !rule)) {
    value = -win_value(ply);
    bound = UPPER_BOUND;
  } else {
    value = draw_score();
    bound = EXACT_VALUE;
  }
}

void gaviota_value(const gaviota_result& r, int ply, int& value, int& bound) {
  if (r.wdl == WDL_DRAW) {
    value = draw_score();
    bound = EXACT_VALUE;
  } else if (!mate_fits(ply, r.plies)) {
    value = r.wdl == WDL_WIN ? win_value(ply) : -win_value(ply);
    bound = r.wdl == WDL_WIN ? LOWER_BOUND : UPPER_BOUND;
  } else {
    // The mate the tables know: exact, in the search's own units.
    value = r.wdl == WDL_WIN ? INFINITY_VALUE - (ply + r.plies) : (ply + r.plies) - INFINITY_VALUE;
    bound = EXACT_VALUE;
  }
}

bool probe_syzygy(const board& b, wdl_class& wdl) {
#if defined(TULVAREN_SYZYGY)
  return syzygy_probe_wdl(b, wdl);
#else
  (void)b;
  (void)wdl;
  return false;
#endif
}

bool probe_gaviota(const board& b, bool soft, gaviota_result& r) {
#if defined(TULVAREN_GAVIOTA)
  return gaviota_probe(b, soft, r);
#else
  (void)b;
  (void)soft;
  (void)r;
  return false;
#endif
}

int open_backend(const std::string& folders, bool syzygy) {
#if defined(TULVAREN_SYZYGY)
  if (syzygy) return syzygy_open(folders);
#endif
#if defined(TULVAREN_GAVIOTA)
  if (!syzygy) return gaviota_open(folders, table_settings.gaviota_cache_mb);
#endif
  (void)folders;
  (void)syzygy;
  return 0;
}

// Every kind of probe the engine makes, at the position b: whether the
// win/draw/loss (Syzygy) or the distance to mate (Gaviota) was found.
bool probe_backend_hard(board& b, bool syzygy) {
  if (syzygy) {
    wdl_class w{};
    const bool found = probe_syzygy(b, w);
#if defined(TULVAREN_SYZYGY)
    static syzygy_root_list entries;
    syzygy_probe_root(b, true, entries);
#endif
    return found;
  }
  gaviota_result r{};
  return probe_gaviota(b, false, r);
}

int men_of(const board& b) { return std::popcount(b.all_pieces[WHITE] | b.all_pieces[BLACK]); }

// ---------------------------------------------------------------- root

// How good a root move is by the tables, for the side that makes it: the
// result first (2 win, 1 draw, 0 loss), then the distance, shorter for a
// win and longer for a loss. Greater is better.
struct root_rank {
  int result;
  int distance;
  auto operator<=>(const root_rank&) const = default;
};

// A class under the fifty-move rule as set: cursed wins and blessed losses
// are draws when it is on, wins and losses when it is off.
wdl_class under_rule(wdl_class w) {
  const bool rule = table_settings.fifty_move_rule != 0;
  if (w == WDL_CURSED_WIN) return rule ? WDL_DRAW : WDL_WIN;
  if (w == WDL_BLESSED_LOSS) return rule ? WDL_DRAW : WDL_LOSS;
  return w;
}

// Among the draws a cursed win (the opponent may still go wrong) comes
// before a plain draw, and that before a blessed loss.
root_rank rank_of(wdl_class mover, int distance) {
  const wdl_class w = under_rule(mover);
  if (w == WDL_WIN) return {2, -distance};
  if (w == WDL_LOSS) return {0, distance};
  return {1, mover == WDL_CURSED_WIN ? 1 : mover == WDL_BLESSED_LOSS ? -1 : 0};
}

// What the root's ranking found for the position after a root move, for
// its side to move: the search takes it at the root's children, where a
// probe of its own would not know the fifty-move count.
struct root_child_verdict {
  u64 key;
  wdl_class wdl;
  int plies;  // to mate (Gaviota); -1 when unknown
};
std::array<root_child_verdict, MAX_TABLE_ROOT_MOVES> root_children{};
int root_child_count = 0;

void remember_child(board& b, const root_move& r, wdl_class child, int plies) {
  if (root_child_count == MAX_TABLE_ROOT_MOVES) return;
  move m = move_of(r);
  save_undo_state(b, m);
  makemove_new(b, m, 0);
  root_children[static_cast<std::size_t>(root_child_count++)] = {b.zobrist_key, child, plies};
  unmakemove_new(b, m, 0);
}

const root_child_verdict* root_child_of(const board& b) {
  for (int i = 0; i < root_child_count; ++i)
    if (root_children[static_cast<std::size_t>(i)].key == b.zobrist_key) return &root_children[static_cast<std::size_t>(i)];
  return nullptr;
}

wdl_class mover_class(wdl_class child) { return static_cast<wdl_class>(WDL_WIN - child); }

bool is_legal_root(board& b, const root_move& r) { return leaves_king_safe(b, move_of(r)); }

// Gaviota's rank of each legal root move: the hard probe of the position
// after it (which also fills the cache the search's soft probes read).
bool gaviota_ranks(board& b, const std::vector<root_move>& list, std::vector<root_rank>& ranks) {
  for (const root_move& r : list) {
    if (!is_legal_root(b, r)) {
      ranks.push_back({-1, 0});
      continue;
    }
    move m = move_of(r);
    save_undo_state(b, m);
    makemove_new(b, m, 0);
    gaviota_result child{};
    const bool found = probe_gaviota(b, false, child);
    unmakemove_new(b, m, 0);
    if (!found) return false;
    ranks.push_back(rank_of(mover_class(child.wdl), child.plies + 1));
    remember_child(b, r, child.wdl, child.wdl == WDL_DRAW ? 0 : child.plies);
  }
  return true;
}

#if defined(TULVAREN_SYZYGY)
int promotion_kind(const root_move& r) {
  if (r.type & QUEEN_PROMOTION_MOVE) return QUEEN;
  if (r.type & ROOK_PROMOTION_MOVE) return ROOK;
  if (r.type & BISHOP_PROMOTION_MOVE) return BISHOP;
  if (r.type & KNIGHT_PROMOTION_MOVE) return KNIGHT;
  return EMPTY;
}
#endif

// Syzygy's rank of each legal root move: distances to zeroing from the
// root probe, or, where the distance tables are missing, the win/draw/loss
// of the position after each move.
bool syzygy_ranks(board& b, const std::vector<root_move>& list, std::vector<root_rank>& ranks) {
#if defined(TULVAREN_SYZYGY)
  static syzygy_root_list entries;
  const int n = syzygy_probe_root(b, table_settings.fifty_move_rule != 0, entries);
  for (const root_move& r : list) {
    if (!is_legal_root(b, r)) {
      ranks.push_back({-1, 0});
      continue;
    }
    const move m = move_of(r);
    const auto found = std::find_if(entries.begin(), entries.begin() + std::max(n, 0), [&](const syzygy_root_entry& e) {
      return e.from == m.from_square && e.to == m.to_square && e.promotion == promotion_kind(r);
    });
    if (n > 0 && found != entries.begin() + n) {
      ranks.push_back(rank_of(found->wdl, found->dtz));
      remember_child(b, r, mover_class(under_rule(found->wdl)), -1);
      continue;
    }
    move child = m;
    save_undo_state(b, child);
    makemove_new(b, child, 0);
    wdl_class w{};
    const bool known = probe_syzygy(b, w);
    unmakemove_new(b, child, 0);
    if (!known) return false;
    ranks.push_back(rank_of(mover_class(w), 0));
    remember_child(b, r, under_rule(w), -1);
  }
  return true;
#else
  (void)b;
  (void)list;
  (void)ranks;
  return false;
#endif
}

const char* result_word(const root_rank& r) { return r.result == 2 ? "win" : r.result == 1 ? "draw" : "loss"; }

}  // namespace

bool syzygy_built() { return SYZYGY_BUILT; }
bool gaviota_built() { return GAVIOTA_BUILT; }

std::string table_kinds() {
  std::string kinds;
  if (SYZYGY_BUILT) kinds += "syzygy";
  if (GAVIOTA_BUILT) kinds += kinds.empty() ? "gaviota" : ",gaviota";
  return kinds;
}

std::string set_syzygy_path(const std::string& paths) {
  if (!SYZYGY_BUILT) return "this build reads no Syzygy tables";
  std::string notes;
  const std::string usable = means_none(paths) ? "" : usable_folders("SyzygyPath", paths, true, notes);
#if defined(TULVAREN_SYZYGY)
  syzygy_pieces = syzygy_open(usable);
  if (syzygy_pieces > 0) syzygy_set_up_every_table();
#endif
  update_probe_pieces();
  return opened_sentence("SyzygyPath", notes, syzygy_pieces);
}

std::string set_gaviota_path(const std::string& paths) {
  if (!GAVIOTA_BUILT) return "this build reads no Gaviota tables";
  std::string notes;
  gaviota_folders = means_none(paths) ? "" : usable_folders("GaviotaTbPath", paths, false, notes);
#if defined(TULVAREN_GAVIOTA)
  gaviota_pieces = gaviota_open(gaviota_folders, table_settings.gaviota_cache_mb);
#endif
  update_probe_pieces();
  return opened_sentence("GaviotaTbPath", notes, gaviota_pieces);
}

void set_gaviota_cache(int mb) {
  table_settings.gaviota_cache_mb = mb;
#if defined(TULVAREN_GAVIOTA)
  if (!gaviota_folders.empty()) gaviota_pieces = gaviota_open(gaviota_folders, mb);
  update_probe_pieces();
#endif
}

void set_syzygy_probe_limit(int pieces) {
  table_settings.probe_limit = pieces;
  update_probe_pieces();
}

bool set_table_path_of_kind(const std::string& kind_and_folders, std::string& said) {
  std::size_t start = kind_and_folders.find_first_not_of(" \t");
  if (start == std::string::npos) start = kind_and_folders.size();
  std::size_t end = kind_and_folders.find_first_of(" \t", start);
  if (end == std::string::npos) end = kind_and_folders.size();
  std::string kind = kind_and_folders.substr(start, end - start);
  for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string folders = kind_and_folders.substr(end);
  folders.erase(0, folders.find_first_not_of(" \t"));
  folders.erase(folders.find_last_not_of(" \t\r\n") + 1);
  if (kind == "syzygy" && SYZYGY_BUILT) {
    said = set_syzygy_path(folders);
    return true;
  }
  if (kind == "gaviota" && GAVIOTA_BUILT) {
    said = set_gaviota_path(folders);
    return true;
  }
  const std::string kinds = table_kinds();
  said = "egtpath takes a kind of tables (" + (kinds.empty() ? std::string("none in this build") : kinds) +
         ") and folders: " + kind_and_folders.substr(start);
  return false;
}

bool tables_open() { return syzygy_pieces > 0 || gaviota_pieces > 0; }

bool probe_tables(const board& b, int ply, int& value, int& bound) {
  if (ply == 1) {
    if (const root_child_verdict* v = root_child_of(b)) {
      if (v->plies >= 0)
        gaviota_value({v->wdl, v->plies}, ply, value, bound);
      else
        syzygy_value(v->wdl, ply, value, bound);
      table_hits.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
  }
  const int men = men_of(b);
  // Gaviota first where its cache holds the position: a distance to mate
  // is exact; otherwise Syzygy's win, draw or loss.
  gaviota_result r{};
  wdl_class wdl{};
  if (men <= gaviota_pieces && probe_gaviota(b, true, r))
    gaviota_value(r, ply, value, bound);
  else if (men <= syzygy_pieces && probe_syzygy(b, wdl))
    syzygy_value(wdl, ply, value, bound);
  else
    return false;
  table_hits.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void keep_table_best_root_moves(board& b, std::vector<root_move>& list, int& count) {
  table_hits.store(0, std::memory_order_relaxed);
  root_child_count = 0;
  if (table_probe_pieces == 0 || list.empty()) return;
  if ((b.castling[WHITE] | b.castling[BLACK]) & (LONG_CASTLING_OK | SHORT_CASTLING_OK)) return;
  const int men = men_of(b);
  if (men > table_probe_pieces) return;
  std::vector<root_rank> ranks;
  ranks.reserve(list.size());
  // Gaviota first where it knows the position: its distances are to mate.
  bool ranked = men <= gaviota_pieces && gaviota_ranks(b, list, ranks);
  if (!ranked) {
    ranks.clear();
    root_child_count = 0;
    ranked = men <= syzygy_pieces && syzygy_ranks(b, list, ranks);
  }
  if (!ranked || ranks.size() != list.size()) {
    root_child_count = 0;
    return;
  }
  const root_rank best = *std::max_element(ranks.begin(), ranks.end());
  if (best.result < 0) return;
  std::vector<root_move> kept;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (ranks[i] == best) kept.push_back(list[i]);
  table_hits.fetch_add(static_cast<std::int64_t>(list.size()), std::memory_order_relaxed);
  char text[160];
  std::snprintf(text, sizeof text, "tables: %zu of %zu root moves keep the %s", kept.size(), list.size(),
                result_word(best));
  infolog(text);
  list = std::move(kept);
  count = static_cast<int>(list.size());
}
