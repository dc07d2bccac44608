// The game history and the repetition rule, the legality tests (of a single
// move, of a position's having one), a root entry's move, game-end
// detection, the information and result logs, the draw score and a few
// debug printers.
#include "misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "hash.h"
#include "makemove.h"
#include "swap.h"

history_holder* historik = nullptr;
int hlistsize = 100;

namespace {

// Entries below this index were written for an earlier game (or never), so
// the repetition scan stops here. Set when a new game is set up.
int first_written_ply = 0;

// The ply of the position in which the current game ended, -1 while it goes
// on. Set when its result is announced, cleared when a new game is set up.
int game_end_ply = -1;

constexpr const char* INFO_LOG = "log.info";
constexpr const char* RESULT_LOG = "log.result";
// "log.info" is begun afresh before a line would take it past this size; the
// lines before are kept as INFO_LOG_OLD, replacing an older generation, so
// that a directory reused for thousands of games holds at most twice this.
constexpr std::uint64_t INFO_LOG_MAX_BYTES = std::uint64_t{16} << 20;
constexpr const char* INFO_LOG_OLD = "log.info.old";

// The logs already reported as unwritable: each is reported once a run and
// then dropped silently, since an unwritable working directory would
// otherwise give a report after nearly every command.
std::vector<std::string> unwritable_logs_reported;

// Opens a log for appending without ever waiting: a FIFO without a reader
// would block the open (and one with a reader would take the lines away), a
// directory cannot be written. Only a regular file is a log. -1: none.
int open_log(const char* file_name) {
  const int fd = ::open(file_name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool write_all(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

void report_unwritable_log(const char* file_name) {
  for (const std::string& name : unwritable_logs_reported)
    if (name == file_name) return;
  unwritable_logs_reported.emplace_back(file_name);
  std::fprintf(stderr, "Could not open %s\n", file_name);
}

bool is_same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The open "log.info" (fd), or a fresh one in its place when adding length
// bytes would take it past INFO_LOG_MAX_BYTES. Another engine working in the
// same directory may have begun a fresh one already: then the name is only
// opened again. -1: the fresh one cannot be opened.
int info_log_with_room(int fd, std::size_t length) {
  struct stat open_file;
  if (::fstat(fd, &open_file) != 0 || open_file.st_size == 0 ||
      static_cast<std::uint64_t>(open_file.st_size) + length <= INFO_LOG_MAX_BYTES)
    return fd;
  struct stat named;
  const bool still_named = ::stat(INFO_LOG, &named) == 0 && is_same_file(named, open_file);
  if (still_named && ::rename(INFO_LOG, INFO_LOG_OLD) != 0) {
    // The older lines cannot be kept (the directory forbids renaming, or
    // "log.info.old" is no file): the log is begun afresh all the same, so
    // that it stays bounded.
    if (::ftruncate(fd, 0) == 0) return fd;
  }
  ::close(fd);
  return open_log(INFO_LOG);
}

// A log that cannot be opened, written or closed (a full disc) is reported
// once and the text is dropped; play goes on.
void append_text(const char* file_name, const char* text, bool line_end) {
  std::string data(text);
  if (line_end) data.push_back('\n');
  int fd = open_log(file_name);
  if (fd >= 0 && std::string_view(file_name) == INFO_LOG) fd = info_log_with_room(fd, data.size());
  bool written = fd >= 0;
  if (written) {
    written = write_all(fd, data.data(), data.size());
    written = ::close(fd) == 0 && written;
  }
  if (!written) report_unwritable_log(file_name);
}

void append_line(const char* file_name, const char* text) { append_text(file_name, text, true); }

}  // namespace

// A dead position: no sequence of legal moves can lead to mate, so the game
// ends at once. That is so only with bare kings, a king and one minor piece
// against a bare king, or kings and bishops alone with every bishop on
// squares of one colour. Mate is still possible with a knight each, a
// bishop against a knight, two knights or bishops on both colours, so
// those positions are played on.
bool is_dead_position(const board& b) {
  u64 knights = 0, bishops = 0;
  for (int c = WHITE; c <= BLACK; c++) {
    if (b.pieces[c][PAWN] | b.pieces[c][ROOK] | b.pieces[c][QUEEN]) return false;
    knights |= b.pieces[c][KNIGHT];
    bishops |= b.pieces[c][BISHOP];
  }
  const int minors = std::popcount(knights | bishops);
  if (minors <= 1) return true;
  return knights == 0 && ((bishops & white_squares) == 0 || (bishops & black_squares) == 0);
}

// ---------------------------------------------------------------- legality

bool has_legal_move(board& b, const move_set* sets, int count) {
  listed_moves moves;
  const int n = expand_move_sets(b, sets, count, moves);
  for (int i = 0; i < n; i++)
    if (leaves_king_safe(b, moves[static_cast<std::size_t>(i)])) return true;
  return false;
}

// Asked directly rather than through the game-end test, which answers
// "insufficient material" first even where the side to move is stalemated.
bool has_a_legal_move(board& b) {
  move_set sets[MAX_MOVE_SETS];
  int set_count = 0;
  if (generate_moves(b, sets, set_count) == -1) return false;
  return has_legal_move(b, sets, set_count);
}

move move_of(const root_move& r) {
  move m{};
  m.from_square = static_cast<std::int8_t>(std::countr_zero(r.from));
  m.to_square = static_cast<std::int8_t>(std::countr_zero(r.to));
  m.piece = static_cast<std::int8_t>(r.piece);
  m.type = static_cast<std::uint8_t>(r.type);
  return m;
}

bool leaves_king_safe(board& b, move m) {
  const int mover = b.color_at_move;
  save_undo_state(b, m);
  makemove_new(b, m, 0);
  const bool safe = !king_attacked(b, mover);
  unmakemove_new(b, m, 0);
  return safe;
}

// ---------------------------------------------------------------- logs

void infolog(const char* text) { append_line(INFO_LOG, text); }

void append_to_log(const char* file_name, const char* text) { append_text(file_name, text, false); }

void resultlog(int code, int color_at_move, int white_player, int black_player) {
  char line[100];
  switch (code) {
    case STALEMATE:
      std::snprintf(line, sizeof line, "1/2-1/2 {Stalemate}");
      break;
    case CHECKMATE: {
      bool engine_mated = (white_player == ENGINE && color_at_move == WHITE) ||
                          (black_player == ENGINE && color_at_move == BLACK);
      std::snprintf(line, sizeof line, engine_mated ? "%s lost." : "%s won.", PROGRAM_FULL_NAME);
      break;
    }
    case FIFTY_MOVE_RULE:
      std::snprintf(line, sizeof line, "1/2-1/2 {50 move rule}");
      break;
    case INSUFFICIENT_MATERIAL:
      std::snprintf(line, sizeof line, "1/2-1/2 {Insufficient material}");
      break;
    case REPETITION:
      // The stored text ends in a line break of its own, so an empty line follows.
      std::snprintf(line, sizeof line, "1/2-1/2 {Draw by repetition}\n");
      break;
    default:
      return;  // the game goes on: nothing to record
  }
  append_line(RESULT_LOG, line);
}

// ---------------------------------------------------------------- legality and game end

int legal_move(move m, board& b) {
  // The generator only produces queen promotions, so every promotion is
  // compared as one; the caller's move keeps its own promotion piece.
  if (m.type & PROMOTION_MASK) m.type = static_cast<std::uint8_t>((m.type & 0x0f) | QUEEN_PROMOTION_MOVE);
  move_set sets[MAX_MOVE_SETS];
  int count = 0;
  if (generate_moves(b, sets, count) == -1) return 0;
  for (int i = 0; i < count; i++) {
    if (std::countr_zero(sets[i].from) != m.from_square || sets[i].piece != m.piece) continue;
    if (m.to_square < 0 || m.to_square > 63 || (sets[i].to & square[m.to_square]) == 0) continue;
    const move candidate = build_move(b, m.from_square, m.to_square, m.piece);
    if (candidate.type != m.type) continue;
    return leaves_king_safe(b, candidate) ? 1 : 0;
  }
  return 0;
}

int game_ended(board& b) {
  if (is_dead_position(b)) return INSUFFICIENT_MATERIAL;
  move_set sets[MAX_MOVE_SETS];
  int count = 0;
  if (generate_moves(b, sets, count) == -1) {
    infolog("ERROR! ILLEGAL POSITION!");
    std::printf("ERROR! ILLEGAL POSITION!\n");
    fatal_exit();
  }
  if (has_legal_move(b, sets, count)) {
    if (b.fifty_count <= 0) return FIFTY_MOVE_RULE;
    if (is_draw_by_repetition(b)) return REPETITION;
    return GAME_GOES_ON;
  }
  return king_attacked(b, b.color_at_move) ? CHECKMATE : STALEMATE;
}

// ---------------------------------------------------------------- game history

namespace {

// Plies the history will hold at most. No real game comes near it; a set-up
// with an absurd move number must not make the engine claim gigabytes.
constexpr int HISTORY_PLY_LIMIT = 1 << 16;

// The squares a castling king and its rook leave and reach in p (where the
// move is played from); 0 for a move no right of p could make.
u64 castling_squares(const board& p, const move& m, int c) {
  if (!(p.pieces[c][KING] & square[m.from_square])) return 0;
  const int wing = castling_wing_of(m.from_square, m.to_square);
  const int rook_sq = p.castling_rooks.square[c][wing];
  if (!(p.castling[c] & castling_right_of_wing(wing)) || rook_sq < 0 || rook_sq > 63) return 0;
  return square[m.from_square] | square[rook_sq] | square[castling_king_destination(c, wing)] |
         square[castling_rook_destination(c, wing)];
}

// Does entry i (its position and the move played from it) lead to the
// placement `next`? Entries left over from an earlier game, or never
// written, do not, and the repetition scan must stop at them.
bool entry_leads_to(const history_entry& e, int i, const board& next) {
  const board& p = e.position;
  if (p.nbr_plies != i) return false;
  if (e.null_move) return p.pieces == next.pieces;
  const move& m = e.move;
  if (m.from_square < 0 || m.from_square > 63 || m.to_square < 0 || m.to_square > 63) return false;
  const int c = p.color_at_move;
  if (c != WHITE && c != BLACK) return false;
  const int o = 1 - c;
  const u64 from = square[m.from_square];
  const u64 to = square[m.to_square];
  if (m.type & CASTLING_MOVE) {
    // The king and rook may land on each other's squares: only the men
    // outside the two pieces' squares are compared, and no enemy man moves.
    const u64 movers = castling_squares(p, m, c);
    const int king_to = castling_king_destination(c, castling_wing_of(m.from_square, m.to_square));
    if (movers == 0 || !(next.pieces[c][KING] & square[king_to])) return false;
    if ((p.all_pieces[c] ^ next.all_pieces[c]) & ~movers) return false;
    return p.all_pieces[o] == next.all_pieces[o];
  }
  if (!(p.all_pieces[c] & from) || !(next.all_pieces[c] & to) || (next.all_pieces[c] & from)) return false;
  const u64 mover_squares = from | to;
  if ((p.all_pieces[c] ^ next.all_pieces[c]) & ~mover_squares) return false;
  const u64 victim = to | square[(m.from_square & ~7) | (m.to_square & 7)];
  if (next.all_pieces[o] & ~p.all_pieces[o]) return false;
  return ((p.all_pieces[o] ^ next.all_pieces[o]) & ~victim) == 0;
}

// A position recurs only with the same side to move and the same castling
// and en-passant rights as well as the same placement: a claim counted on
// the placement alone (a rook or king losing a tempo) is a false claim an
// interface punishes with the loss of the game.
bool same_position(const board& a, const board& b) {
  return a.pieces == b.pieces && a.color_at_move == b.color_at_move && a.castling == b.castling &&
         a.passant == b.passant;
}

// Walks the game history back from b, newest first, as far as the position
// can have stood before (the last capture, pawn move or stored gap), and
// hands found() the ply of every earlier occurrence of b until it answers
// true; whether it did. A position comes back four plies later at the
// earliest (each side takes back its move), so nothing is looked at when
// fewer than min_plies stored plies lie before b.
template <typename Visit>
bool walk_game_back(const board& b, int min_plies, Visit visit) {
  if (historik == nullptr) return false;
  int newest = b.nbr_plies - 1;
  int size = static_cast<int>(historik->list.size());
  if (newest >= size) return false;  // the line that led here was never stored
  if (newest - first_written_ply < min_plies - 1) return false;
  int reference = b.fifty_count;
  const board* next = &b;
  for (int i = newest; i >= first_written_ply && i >= 0; i--) {
    const history_entry& e = historik->list[static_cast<std::size_t>(i)];
    if (!entry_leads_to(e, i, *next)) return false;
    next = &e.position;
    if (e.null_move) {
      reference = e.position.fifty_count;
      continue;
    }
    // The countdown rises going back in time; a drop means a capture or a
    // pawn move lies in between, and no older position can recur.
    if (e.position.fifty_count < reference) return false;
    reference = e.position.fifty_count;
    if (visit(i, e.position)) return true;
  }
  return false;
}

template <typename Found>
bool find_earlier_occurrence(const board& b, int min_plies, Found found) {
  return walk_game_back(b, min_plies, [&b, &found](int i, const board& p) { return same_position(p, b) && found(i); });
}

// A helper search thread's repetition record: the keys of the game's
// positions since its last irreversible move, then those of the thread's
// own search line, by ply from line_first_ply on; for each the lowest ply a
// repetition of it can lie at (a pass on the line is a barrier: a position
// is not repeated by passing). The main thread keeps its line in the game
// history and the open counts instead.
constexpr int LINE_RECORD_SIZE = 1024;
thread_local constinit std::array<u64, LINE_RECORD_SIZE> line_keys{};
thread_local constinit std::array<std::int32_t, LINE_RECORD_SIZE> line_floor{};
thread_local constinit int line_first_ply = 0;
thread_local constinit int line_root_ply = 0;

}  // namespace

int is_draw_by_repetition(const board& b) {
  // A third occurrence needs eight stored plies before it.
  int count = 1;
  return find_earlier_occurrence(b, 8, [&count](int) { return ++count == 3; }) ? 1 : 0;
}

bool material_draw_in_search(const board& b) {
  if (b.pieces[WHITE][PAWN] | b.pieces[BLACK][PAWN]) return false;
  constexpr int KING_AND_MINOR = 10499;
  return (b.nbr_pieces[WHITE] == 0 && b.material_pieces[BLACK] <= KING_AND_MINOR) ||
         (b.nbr_pieces[BLACK] == 0 && b.material_pieces[WHITE] <= KING_AND_MINOR);
}

std::vector<u64> game_keys_before(const board& root) {
  std::vector<u64> keys;
  walk_game_back(root, 0, [&keys](int, const board& p) {
    keys.push_back(p.zobrist_key);
    return keys.size() >= static_cast<std::size_t>(LINE_RECORD_SIZE / 2);
  });
  std::reverse(keys.begin(), keys.end());
  return keys;
}

void start_line_record(const board& root, const std::vector<u64>& game_keys) {
  const int n = static_cast<int>(game_keys.size());
  line_first_ply = root.nbr_plies - n;
  line_root_ply = root.nbr_plies;
  for (int i = 0; i < n; ++i) {
    line_keys[static_cast<std::size_t>(i)] = game_keys[static_cast<std::size_t>(i)];
    line_floor[static_cast<std::size_t>(i)] = line_first_ply;
  }
  line_keys[static_cast<std::size_t>(n)] = root.zobrist_key;
  line_floor[static_cast<std::size_t>(n)] = line_first_ply;
}

void record_line_position(const board& b, bool after_pass) {
  const int i = b.nbr_plies - line_first_ply;
  if (i <= 0 || i >= LINE_RECORD_SIZE) return;
  line_keys[static_cast<std::size_t>(i)] = b.zobrist_key;
  line_floor[static_cast<std::size_t>(i)] = after_pass ? b.nbr_plies : line_floor[static_cast<std::size_t>(i - 1)];
}

int is_line_repetition(const board& b) {
  const int i = b.nbr_plies - line_first_ply;
  if (i < 4 || i >= LINE_RECORD_SIZE) return 0;
  // No position before the last capture or pawn move can come back.
  const int since_irreversible = b.fifty_count > 0 ? 100 - b.fifty_count : i;
  const int lowest = std::max(line_floor[static_cast<std::size_t>(i)] - line_first_ply, i - since_irreversible);
  int count = 1;
  for (int j = i - 4; j >= lowest && j >= 0; j -= 2) {
    if (line_keys[static_cast<std::size_t>(j)] != b.zobrist_key) continue;
    if (j + line_first_ply < line_root_ply || ++count == 3) return 1;
  }
  return 0;
}

int is_search_repetition(const board& b, int root_ply) {
  int count = 1;
  return find_earlier_occurrence(b, 4, [&count, root_ply](int ply) { return ++count == 3 || ply < root_ply; })
             ? 1
             : 0;
}

namespace {

// Grows the history, in steps of 60 entries, until it can hold entry ply + 59.
// False when that is beyond the limit: the entry is then not recorded.
bool grow_history_for(int ply) {
  if (ply < 0 || ply > HISTORY_PLY_LIMIT) return false;
  if (ply < hlistsize - (HISTORY_GROWTH - 1)) return true;
  const int steps = (ply - hlistsize + 2 * HISTORY_GROWTH - 1) / HISTORY_GROWTH;
  infolog("Increasing size of game history.\n");
  hlistsize = change_list_size(historik, hlistsize + steps * HISTORY_GROWTH);
  return true;
}

}  // namespace

namespace {

// The entry of the position's ply, the history grown to hold it; nullptr
// when the ply is beyond what the history may hold.
history_entry* entry_for_ply_of(const board& b) {
  if (historik == nullptr) init_history();
  const int i = b.nbr_plies;
  if (!grow_history_for(i)) return nullptr;
  if (i < first_written_ply) first_written_ply = i;
  return &historik->list[static_cast<std::size_t>(i)];
}

void record_move(history_entry& e, const move& m, int null_move) {
  if (null_move) {
    e.null_move = 1;
  } else {
    e.null_move = 0;
    e.move = m;
  }
}

}  // namespace

void move2history(const board& b, const move& m, int null_move) {
  history_entry* e = entry_for_ply_of(b);
  if (e == nullptr) return;
  record_move(*e, m, null_move);
  e->position = b;
}

void move2history_same_position(const board& b, const move& m, int null_move) {
  history_entry* e = entry_for_ply_of(b);
  if (e != nullptr) record_move(*e, m, null_move);
}

const board* recorded_position(int ply) {
  if (historik == nullptr || ply < 0 || ply >= static_cast<int>(historik->list.size())) return nullptr;
  const board& position = historik->list[static_cast<std::size_t>(ply)].position;
  return position.nbr_plies == ply ? &position : nullptr;
}

int change_list_size(history_holder* holder, int new_size) {
  try {
    holder->list.resize(static_cast<std::size_t>(new_size) + 1);
  } catch (const std::bad_alloc&) {
    std::perror("Realloc failed");
    infolog("Realloc failed");
    fatal_exit();
  }
  return new_size;
}

void init_history() {
  if (historik != nullptr) return;
  historik = new history_holder;
  historik->list.resize(static_cast<std::size_t>(hlistsize));
  first_written_ply = 0;
}

void free_history() {
  delete historik;
  historik = nullptr;
}

// Must be called by the command loop after every set-up of a new game
// position ("new", "setboard", start-up) and by the test-suite runner after
// each EPD position; otherwise entries of an earlier game below the new
// position's ply could be counted as repetitions.
void reset_history_for(const board& b) {
  if (historik == nullptr) init_history();
  first_written_ply = b.nbr_plies > 0 ? b.nbr_plies : 0;
  game_end_ply = -1;
  (void)grow_history_for(first_written_ply);
}

int history_first_ply() { return first_written_ply; }

void reopen_game_positions(const board& b) {
  non_reversible_move();
  const int current = b.nbr_plies;
  int first_open = current;
  if (historik != nullptr && current <= static_cast<int>(historik->list.size())) {
    first_open = first_written_ply;
    for (int i = first_written_ply; i < current; i++) {
      const history_entry& e = historik->list[static_cast<std::size_t>(i)];
      // Entries that belong to no game line: nothing before here is known.
      if (e.position.nbr_plies != i || e.null_move) first_open = i + 1;
      else if (!(e.move.type & NORMAL_MOVE) || e.move.piece == PAWN) first_open = i + 1;
    }
    for (int i = first_open > 0 ? first_open : 0; i < current; i++)
      new_position_on_board(historik->list[static_cast<std::size_t>(i)].position);
  }
  new_position_on_board(b);
}

bool take_back_plies(board& b, int plies) {
  const int target = b.nbr_plies - plies;
  if (historik == nullptr || plies <= 0 || target < 0 || target < first_written_ply ||
      b.nbr_plies > static_cast<int>(historik->list.size()))
    return false;
  for (int i = target; i < b.nbr_plies; i++)
    if (historik->list[static_cast<std::size_t>(i)].position.nbr_plies != i) return false;
  b = historik->list[static_cast<std::size_t>(target)].position;
  reopen_game_positions(b);
  return true;
}

bool first_end_of_game(const board& b) {
  // Moves played on past the end (a replay in force mode) come later in the
  // same game; a position at or before the end's ply is a game end of its
  // own (the end was taken back).
  if (game_end_ply >= 0 && b.nbr_plies > game_end_ply) return false;
  game_end_ply = b.nbr_plies;
  return true;
}

bool game_end_taken_back(const board& b) {
  if (game_end_ply < 0 || b.nbr_plies >= game_end_ply) return false;
  game_end_ply = -1;
  return true;
}

// ---------------------------------------------------------------- debug printers

void printmove(const move& m) {
  char text[6];
  move2str(m, text);
  std::printf("move %s\n", text);
}

[[noreturn]] void fatal_exit() {
  std::fflush(stdout);
  std::exit(1);
}
