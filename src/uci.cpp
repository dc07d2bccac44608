// The UCI protocol loop: the handshake and the options, positions from the
// initial position or a FEN with the moves played since, "go" with its
// limits mapped onto the engine's clocks, the listener that hears "stop",
// "isready", "ponderhit" and "quit" while the engine thinks, and the
// bestmove answer. Nothing but protocol lines goes to standard output.
#include "search.h"
#include "uci.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "hash.h"
#include "input.h"
#include "iterdeep.h"
#include "line_completion.h"
#include "makemove.h"
#include "misc.h"
#include "options.h"
#include "tablebases.h"
#include "parse.h"
#include "perft_divide.h"
#include "polyglot_book.h"
#include "swap.h"
#include "threads.h"
#include "timectrl.h"
#include "variant.h"
#include "wdl.h"

namespace {

// The built-in tables: 12 MB of transposition and 3 MB of refutation entries.
constexpr int DEFAULT_HASH_MB = 15;
constexpr int MIN_HASH_MB = 1;
// The command loop's depth limit too: deeper limits only size the killers absurdly.
constexpr int MAX_GO_DEPTH = 100;
// Clock values far inside the int range, so that no later sum can overflow.
// A move under "movetime" keeps this share of the time (at most 50 ms) in
// hand for the answer to reach the interface.
constexpr std::int64_t MOVETIME_MARGIN_MS = 50;

struct uci_options {
  int hash_mb = DEFAULT_HASH_MB;
  bool ponder = false;
  bool debug = false;
};

// The position to search and how it was reached: the book fits only games
// that began at the initial position, and a position that continues the
// last one keeps the book's verdict on the game.
struct uci_game {
  board pos{};
  bool from_startpos = true;
  std::vector<std::string> moves;
  int in_book = 1;
  int first_open_ply = 0;  // positions from here on may recur
  // False after a position command that could not be used: the interface
  // believes some other position is on the board, so none is searched.
  bool has_position = true;
};

struct go_request {
  std::array<std::int64_t, 2> time = {-1, -1};  // by colour; -1: not given
  std::array<std::int64_t, 2> inc = {0, 0};
  int movestogo = 0;
  int depth = 0;
  std::int64_t nodes = 0;
  int mate = 0;
  std::int64_t movetime = -1;
  bool infinite = false;
  bool ponder = false;
  std::vector<move> searchmoves;
  int perft = 0;  // "go perft N": count the move tree instead of searching
};

// What the listener heard while the engine searched.
struct heard_during_search {
  bool stop = false;
  bool quit = false;
  bool pondering = false;  // a "go ponder" search not yet turned into the real one
  bool timed_after_hit = false;  // the ponder search had clocks: ponderhit puts them in force
  board root{};
};

uci_options options;
uci_game game;
heard_during_search heard;
bool quit_requested = false;

// ---------------------------------------------------------------- words and numbers

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) i++;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to && i < words.size(); i++) {
    if (!text.empty()) text += ' ';
    text += words[i];
  }
  return text;
}

// A whole word of decimal digits with an optional sign; more than 18 digits
// could overflow and are refused.
bool read_number(const std::string& word, std::int64_t& value) {
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) i = 1;
  if (i == word.size() || word.size() - i > 18) return false;
  std::int64_t v = 0;
  for (; i < word.size(); i++) {
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    v = v * 10 + (word[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}


// ---------------------------------------------------------------- output

void info_string(const std::string& text) {
  std::printf("info string %s\n", text.c_str());
  infolog(("info string " + text).c_str());
}

void answer_handshake() {
  std::printf("id name %s\n", PROGRAM_FULL_NAME);
  std::printf("id author the %s authors\n", PROGRAM_NAME);
  std::printf("option name Hash type spin default %d min %d max %d\n", DEFAULT_HASH_MB, MIN_HASH_MB, MAX_HASH_MB);
  std::printf("option name Ponder type check default false\n");
  std::printf("option name Threads type spin default 1 min 1 max %d\n", MAX_SEARCH_THREADS);
  for (const option_row& o : engine_options()) std::printf("%s\n", uci_option_line(o).c_str());
  std::printf("uciok\n");
}

// Castling as king takes own rook under UCI_Chess960 (variant.h).
std::string move_text(const board& b, const move& m) { return uci_move_text(b, m); }

// ---------------------------------------------------------------- moves and positions

// A move in long algebraic form that is legal here: a promotion needs its
// letter (in either case: some interfaces write "a7a8Q") and any other move
// must not have one. The text is checked in full before the move reader sees
// it, so that nothing but protocol lines is ever printed.
bool read_legal_move(const std::string& written, board& b, move& m) {
  // Castling as king takes own rook, in either mode, or as the king's two squares.
  if (read_castling_text(written, b, m)) return written.size() == 4;
  std::string text = written;
  if (text.size() == 5) text[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
  if (text.size() != 4 && text.size() != 5) return false;
  if (!is_file_letter(text[0]) || !is_rank_digit(text[1]) || !is_file_letter(text[2]) || !is_rank_digit(text[3]))
    return false;
  const int c = b.color_at_move;
  const int from = square_of(text[0], text[1]);
  const int to = square_of(text[2], text[3]);
  const bool promotes = (b.pieces[c][PAWN] & square[from]) != 0 && (pawn_lastrow[c] & square[to]) != 0;
  if (promotes != (text.size() == 5)) return false;
  if (promotes && std::string("qrbn").find(text[4]) == std::string::npos) return false;
  if (!str2move(text.c_str(), b, m)) return false;
  return legal_move(m, b) != 0;
}

// As a game move: into the history (repetitions and the book read it) and
// made. The repetition counts are registered once the whole line is played.
void play_game_move(board& b, move m) {
  save_undo_state(b, m);
  move2history(b, m, 0);
  makemove_new(b, m, 0);
}

bool is_irreversible(const move& m) { return !(m.type & NORMAL_MOVE) || m.piece == PAWN; }

// The positions since the last irreversible move are the only ones that can
// recur: clearing the open counts once and registering those is what move
// by move registration would have left, without clearing the whole table
// again after every capture and pawn move of a long game.
void register_open_positions(const board& b, int first_open_ply) {
  non_reversible_move();
  for (int ply = first_open_ply; ply < b.nbr_plies; ply++)
    if (historik != nullptr && ply >= 0 && ply < static_cast<int>(historik->list.size()))
      new_position_on_board(historik->list[static_cast<std::size_t>(ply)].position);
  new_position_on_board(b);
}

// A FEN of four fields (no move counters) is completed as interfaces expect.
std::string completed_fen(const std::vector<std::string>& fields) {
  std::string fen = joined(fields, 0, fields.size());
  if (fields.size() == 4) fen += " 0 1";
  if (fields.size() == 5) fen += " 1";
  return fen;
}

// The position a FEN describes, or false (and the board untouched) when it
// cannot be read or could never arise: the side not on move in check.
bool board_from_fen_text(const std::string& fen, board& b) {
  board trial{};
  if (!set_fen_board(trial, fen.c_str())) return false;
  if (king_attacked(trial, 1 - trial.color_at_move)) return false;
  b = trial;
  return true;
}

bool continues(const std::vector<std::string>& longer, const std::vector<std::string>& shorter) {
  if (longer.size() < shorter.size()) return false;
  for (std::size_t i = 0; i < shorter.size(); i++)
    if (longer[i] != shorter[i]) return false;
  return true;
}

// "position startpos|fen F [moves m1 m2 ...]". A line that sets no position
// (a bad FEN) leaves none to search: the old one is not what the interface
// has on its board. A bad move leaves the position at the last legal move
// before it.
void set_position(const std::vector<std::string>& words, std::size_t at) {
  game.has_position = false;
  if (at >= words.size() || (words[at] != "startpos" && words[at] != "fen")) {
    info_string("position needs startpos or fen, no position set: " + joined(words, 0, words.size()));
    return;
  }
  const bool from_startpos = words[at] == "startpos";
  std::size_t i = at + 1;
  std::string fen = START_POSITION;
  if (!from_startpos) {
    std::vector<std::string> fields;
    while (i < words.size() && words[i] != "moves") fields.push_back(words[i++]);
    if (fields.size() < 4 || fields.size() > 6) {
      info_string("bad FEN, no position set: " + joined(fields, 0, fields.size()));
      return;
    }
    fen = completed_fen(fields);
  } else if (i < words.size() && words[i] != "moves") {
    info_string("ignored after startpos: " + joined(words, i, words.size()));
    while (i < words.size() && words[i] != "moves") i++;
  }
  board b{};
  if (!board_from_fen_text(fen, b)) {
    info_string("bad FEN, no position set: " + fen);
    register_open_positions(game.pos, game.first_open_ply);  // the trial set-up forgot them
    return;
  }
  reset_history_for(b);
  std::vector<std::string> played;
  int first_open_ply = b.nbr_plies;
  for (i = i + 1; i < words.size(); i++) {
    move m{};
    if (!read_legal_move(words[i], b, m)) {
      info_string("illegal move " + words[i] + ", position after " + std::to_string(played.size()) + " moves");
      break;
    }
    play_game_move(b, m);
    if (is_irreversible(m)) first_open_ply = b.nbr_plies;
    played.push_back(words[i]);
  }
  register_open_positions(b, first_open_ply);
  if (!(from_startpos && game.from_startpos && continues(played, game.moves))) game.in_book = 1;
  game.pos = b;
  game.from_startpos = from_startpos;
  game.moves = played;
  game.first_open_ply = first_open_ply;
  game.has_position = true;
}

// Empty tables know nothing of the game either: its open positions are
// registered again.
void forget_hash_tables() {
  empty_hashtables();
  register_open_positions(game.pos, game.first_open_ply);
}

void new_game() {
  board b{};
  board_from_fen_text(START_POSITION, b);
  reset_history_for(b);
  game.pos = b;
  game.from_startpos = true;
  game.moves.clear();
  game.in_book = 1;
  game.first_open_ply = 0;
  game.has_position = true;
  forget_hash_tables();
}

// ---------------------------------------------------------------- options

// Hash (xboard's "memory") and Ponder (xboard's "hard" and "easy") are
// UCI's own; the other options are the rows both protocols share.
enum option_code : int { OPTION_HASH, OPTION_PONDER, OPTION_THREADS, OPTION_UNKNOWN };

option_code find_option(const std::string& name) {
  const std::string n = lower_case(name);
  if (n == "hash") return OPTION_HASH;
  if (n == "ponder") return OPTION_PONDER;
  if (n == "threads") return OPTION_THREADS;
  return OPTION_UNKNOWN;
}

bool read_check(const std::string& value, bool& on) {
  const std::string v = lower_case(value);
  if (v != "true" && v != "false") return false;
  on = v == "true";
  return true;
}

void set_hash_size(const std::string& value) {
  std::int64_t mb;
  if (!read_number(value, mb) || mb < MIN_HASH_MB || mb > MAX_HASH_MB) {
    info_string("Hash must be a number of MB from " + std::to_string(MIN_HASH_MB) + " to " +
                std::to_string(MAX_HASH_MB) + ": " + value);
    return;
  }
  const bool resized = resize_hashtables(static_cast<int>(mb));
  // New tables, even those of the old size after a failed allocation, know no game.
  register_open_positions(game.pos, game.first_open_ply);
  if (!resized) {
    info_string("could not allocate " + std::to_string(mb) + " MB of hash tables, keeping " +
                std::to_string(options.hash_mb) + " MB");
    return;
  }
  options.hash_mb = static_cast<int>(mb);
}

// The searches from the next one on use that many threads; the tables stay
// as they are, shared by all of them.
void set_thread_count(const std::string& value) {
  std::int64_t threads;
  if (!read_number(value, threads) || threads < 1 || threads > MAX_SEARCH_THREADS) {
    info_string("Threads must be a number from 1 to " + std::to_string(MAX_SEARCH_THREADS) + ": " + value +
                "; keeping " + std::to_string(option_values.threads));
    return;
  }
  prepare_search_threads(static_cast<int>(threads));
  option_values.threads = static_cast<int>(threads);
}

void set_check_option(const std::string& name, const std::string& value, bool& on) {
  if (!read_check(value, on)) info_string(name + " takes true or false: " + value);
}

// "setoption name N [value V]": both N and V may hold blanks; the name is
// matched whatever its case.
void set_option(const std::vector<std::string>& words, std::size_t at) {
  if (at >= words.size() || lower_case(words[at]) != "name") {
    info_string("setoption needs a name: " + joined(words, 0, words.size()));
    return;
  }
  std::size_t value_at = at + 1;
  while (value_at < words.size() && lower_case(words[value_at]) != "value") value_at++;
  const std::string name = joined(words, at + 1, value_at);
  const bool has_value = value_at < words.size();
  const std::string value = joined(words, value_at + 1, words.size());
  const option_code code = find_option(name);
  const option_row* row = code == OPTION_UNKNOWN ? find_engine_option(name) : nullptr;
  if (code == OPTION_UNKNOWN && row == nullptr) {
    info_string("unknown option: " + name);
    return;
  }
  if (row != nullptr) {
    if (row->kind != OPTION_BUTTON && row->kind != OPTION_STRING && (!has_value || value.empty())) {
      info_string("option " + name + " needs a value");
      return;
    }
    const std::string refused = set_engine_option(*row, value, game.pos);
    if (!refused.empty()) info_string(refused);
    return;
  }
  if (!has_value || value.empty()) {
    info_string("option " + name + " needs a value");
    return;
  }
  switch (code) {
    case OPTION_HASH: set_hash_size(value); break;
    case OPTION_PONDER: set_check_option(name, value, options.ponder); break;
    case OPTION_THREADS: set_thread_count(value); break;
    default: break;
  }
}

void set_debug(const std::vector<std::string>& words, std::size_t at) {
  if (at + 1 == words.size() && (words[at] == "on" || words[at] == "off")) {
    options.debug = words[at] == "on";
    return;
  }
  info_string("debug takes on or off: " + joined(words, 0, words.size()));
}

// ---------------------------------------------------------------- go

bool is_go_keyword(const std::string& w) {
  static constexpr std::array<const char*, 13> keywords = {"searchmoves", "ponder", "wtime",    "btime",
                                                           "winc",        "binc",   "movestogo", "depth",
                                                           "nodes",       "mate",   "movetime",  "infinite",
                                                           "perft"};
  for (const char* k : keywords)
    if (w == k) return true;
  return false;
}

// The number after a go keyword; a missing or unreadable one is reported
// and ignored (the search still runs: the interface waits for its move).
bool go_number(const std::vector<std::string>& words, std::size_t& i, std::int64_t& value) {
  const std::string& key = words[i];
  if (i + 1 >= words.size() || is_go_keyword(words[i + 1])) {
    info_string("go " + key + " needs a number");
    return false;
  }
  ++i;
  if (!read_number(words[i], value)) {
    info_string("go " + key + ": not a number: " + words[i]);
    return false;
  }
  return true;
}

bool go_positive(const std::vector<std::string>& words, std::size_t& i, std::int64_t& value) {
  if (!go_number(words, i, value)) return false;
  if (value > 0) return true;
  info_string("go " + words[i - 1] + " must be positive: " + words[i]);
  return false;
}

void read_searchmoves(const std::vector<std::string>& words, std::size_t& i, go_request& r) {
  while (i + 1 < words.size() && !is_go_keyword(words[i + 1])) {
    ++i;
    move m{};
    if (read_legal_move(words[i], game.pos, m))
      r.searchmoves.push_back(m);
    else
      info_string("searchmoves: not a legal move here: " + words[i]);
  }
}

go_request read_go(const std::vector<std::string>& words, std::size_t at) {
  go_request r;
  for (std::size_t i = at; i < words.size(); i++) {
    const std::string& w = words[i];
    std::int64_t v = 0;
    if (w == "searchmoves") read_searchmoves(words, i, r);
    else if (w == "ponder") r.ponder = true;
    else if (w == "infinite") r.infinite = true;
    else if (w == "wtime") { if (go_number(words, i, v)) r.time[WHITE] = clamp64(v, 1, CLOCK_LIMIT); }
    else if (w == "btime") { if (go_number(words, i, v)) r.time[BLACK] = clamp64(v, 1, CLOCK_LIMIT); }
    else if (w == "winc") { if (go_number(words, i, v)) r.inc[WHITE] = clamp64(v, 0, CLOCK_LIMIT); }
    else if (w == "binc") { if (go_number(words, i, v)) r.inc[BLACK] = clamp64(v, 0, CLOCK_LIMIT); }
    else if (w == "movestogo") { if (go_positive(words, i, v)) r.movestogo = static_cast<int>(clamp64(v, 1, 10000)); }
    else if (w == "depth") { if (go_positive(words, i, v)) r.depth = static_cast<int>(clamp64(v, 1, MAX_GO_DEPTH)); }
    else if (w == "nodes") { if (go_positive(words, i, v)) r.nodes = v; }
    else if (w == "mate") { if (go_positive(words, i, v)) r.mate = static_cast<int>(clamp64(v, 1, MAX_GO_DEPTH)); }
    else if (w == "movetime") { if (go_positive(words, i, v)) r.movetime = clamp64(v, 1, CLOCK_LIMIT); }
    else if (w == "perft") { if (go_positive(words, i, v)) r.perft = static_cast<int>(clamp64(v, 1, MAX_GO_DEPTH)); }
    else info_string("go: unknown word " + w);
  }
  return r;
}

bool has_clock(const go_request& r) { return r.time[game.pos.color_at_move] >= 0; }

// A mate in N moves lies N - 1 moves of the opponent and N of the side to
// move away: 2N - 1 plies.
int depth_limit(const go_request& r) {
  int limit = MAX_DEPTH_DEFAULT;
  if (!has_clock(r) && r.movetime < 0) limit = MAX_GO_DEPTH;  // unlimited: the deepening runs on
  if (r.depth > 0) limit = r.depth;
  if (r.mate > 0) limit = minval(limit, maxval(2 * r.mate - 1, 1));
  return limit;
}

// The clocks of "go" become the engine's clocks: moves to go the control
// of moves in a base time, an increment the increment control, otherwise
// sudden death; movetime a fixed time per move; no clock at all (depth,
// nodes, mate, infinite, ponder or a bare go) a search without a clock;
// the search's clock plan.
clock_plan plan_clocks(const go_request& r, const board& b) {
  const int us = b.color_at_move;
  const int them = 1 - us;
  if (has_clock(r)) {
    const int own = static_cast<int>(r.time[us]);
    const int inc = static_cast<int>(r.inc[us]);
    set_clocks(own, static_cast<int>(r.time[them] >= 0 ? r.time[them] : r.time[us]));
    if (r.movestogo > 0) {
      // The control period is placed so that the plies already played in
      // it leave exactly movestogo moves for this clock.
      const int moves = r.movestogo + static_cast<int>(clamp64(b.nbr_plies / 2, 0, CLOCK_LIMIT));
      set_time_control(CONTROL_MOVES_IN_BASE, moves, own, inc);
    } else {
      set_time_control(inc > 0 ? CONTROL_INCREMENT : CONTROL_SUDDEN_DEATH, moves_per_timecontrol, own, inc);
    }
  }
  clock_plan plan;
  if (r.movetime >= 0) {
    plan.kind = CLOCK_FIXED;
    plan.fixed_ms =
        static_cast<int>(std::max<std::int64_t>(1, r.movetime - std::min(r.movetime / 10, MOVETIME_MARGIN_MS)));
  } else if (has_clock(r)) {
    plan.kind = CLOCK_TIME_CONTROL;
  } else {
    plan.kind = CLOCK_UNLIMITED;
  }
  // Pondering, the clocks come into force with "ponderhit".
  if (r.infinite || r.ponder) plan = without_clock(plan);
  return plan;
}

// ---------------------------------------------------------------- commands

enum uci_command : int {
  UCI_UCI,
  UCI_DEBUG,
  UCI_ISREADY,
  UCI_SETOPTION,
  UCI_REGISTER,
  UCI_NEWGAME,
  UCI_POSITION,
  UCI_GO,
  UCI_STOP,
  UCI_PONDERHIT,
  UCI_QUIT,
  UCI_NONE,
};

struct command_row {
  const char* name;
  uci_command code;
};

constexpr auto uci_commands = std::to_array<command_row>({
    {"uci", UCI_UCI},
    {"debug", UCI_DEBUG},
    {"isready", UCI_ISREADY},
    {"setoption", UCI_SETOPTION},
    {"register", UCI_REGISTER},
    {"ucinewgame", UCI_NEWGAME},
    {"position", UCI_POSITION},
    {"go", UCI_GO},
    {"stop", UCI_STOP},
    {"ponderhit", UCI_PONDERHIT},
    {"quit", UCI_QUIT},
});

struct command_at {
  uci_command code;
  std::size_t args;  // the index of the first word after the command
};

// As UCI asks, unknown words before a command are passed over and the rest
// of the line is read ("joho debug on" sets debug on).
command_at find_command(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); i++)
    for (const command_row& row : uci_commands)
      if (words[i] == row.name) return {row.code, i + 1};
  return {UCI_NONE, words.size()};
}

// ---------------------------------------------------------------- listening while searching

// Called at the search's clock checks for each line that arrived. Lines for
// after the search are kept in their order.
bool listen(const std::string& line) {
  const std::vector<std::string> words = words_of(line);
  switch (find_command(words).code) {
    case UCI_STOP:
      infolog(line.c_str());
      heard.stop = true;
      return true;
    case UCI_QUIT:
      infolog(line.c_str());
      heard.quit = true;
      return true;
    case UCI_ISREADY:
      infolog(line.c_str());
      std::printf("readyok\n");
      return false;
    case UCI_PONDERHIT:
      infolog(line.c_str());
      if (heard.pondering) {
        heard.pondering = false;
        if (heard.timed_after_hit) ponder_hit(heard.root);
      }
      return false;
    default:
      keep_line(line);
      return false;
  }
}

// After "go infinite" or "go ponder" the answer waits for "stop" (or
// "ponderhit" while pondering), even when the search has ended by itself.
void wait_for_release() {
  std::vector<std::string> later;
  std::string line;
  for (;;) {
    if (!read_line(line)) break;  // the end of input: the answer still goes out
    const std::vector<std::string> words = words_of(line);
    const uci_command code = find_command(words).code;
    if (code == UCI_STOP || code == UCI_QUIT || code == UCI_ISREADY || code == UCI_PONDERHIT)
      infolog(line.c_str());
    if (code == UCI_STOP) break;
    if (code == UCI_QUIT) {
      heard.quit = true;
      break;
    }
    if (code == UCI_ISREADY) std::printf("readyok\n");
    else if (code == UCI_PONDERHIT && heard.pondering) break;
    else if (code != UCI_PONDERHIT) later.push_back(line);
  }
  for (const std::string& l : later) keep_line(l);
}

// ---------------------------------------------------------------- the search and its answer

// The last info line printed: the search's closing line is left out when
// it would print the same line again (nothing searched since, no other move).
std::string last_info_line;

// " wdl W D L", the figures per mille (UCI_ShowWDL).
std::string wdl_words(const wdl_figures& f) {
  return " wdl " + std::to_string(f.win) + " " + std::to_string(f.draw) + " " + std::to_string(f.loss);
}

// "info depth D seldepth S [multipv I] score cp X|mate N [wdl W D L] nodes N nps N time T
// hashfull H pv ...": nodes and time of this search, the line's rank when
// several are searched, the mate in moves, the line the search found (at
// least the move the engine would play).
void print_uci_info_line(const board& b, const search_progress& p, bool unless_repeated = false) {
  const move* line = p.line_length > 0 ? p.line : &p.best;
  const int n = p.line_length > 0 ? p.line_length : 1;
  const int ms = search_elapsed_ms();
  const long long nodes = static_cast<long long>(nodes_of_all_threads());
  const long long nps = ms > 0 ? nodes * 1000 / ms : 0;
  std::string text = "info depth " + std::to_string(p.depth) + " seldepth " + std::to_string(maxval(seldepth, p.depth));
  if (p.multipv > 0) text += " multipv " + std::to_string(p.multipv);
  if (p.score > MATE_BOUND || p.score < -MATE_BOUND)
    text += " score mate " + std::to_string(mate_in_moves(p.score));
  else
    text += " score cp " + std::to_string(p.score);
  if (option_values.show_wdl != 0) text += wdl_words(wdl_of_value(p.score, b));
  text += " nodes " + std::to_string(nodes) + " nps " + std::to_string(nps);
  if (tables_open()) text += " tbhits " + std::to_string(table_hits.load(std::memory_order_relaxed));
  text += " time " + std::to_string(ms) + " hashfull " + std::to_string(hashfull_permille()) + " pv";
  for (int i = 0; i < n; ++i) {
    text += ' ';
    text += move_text(b, line[i]);
  }
  if (unless_repeated && text == last_info_line) return;
  std::printf("%s\n", text.c_str());
  last_info_line = std::move(text);
}

// The interface reads the info lines only: the search's own account is not sent.
void report_uci_progress(const board& b, const search_progress& p) { print_uci_info_line(b, p); }
// "info currmove M currmovenumber N", the root move a long search is on.
void report_uci_root_move(const board& b, const move& m, int number) {
  std::printf("info currmove %s currmovenumber %d\n", move_text(b, m).c_str(), number);
}

// The engine's word about the search, each line an "info string" (the
// search has written it to the log already).
void report_uci_notice(const char* text) {
  const std::string whole(text);
  for (std::size_t start = 0; start < whole.size();) {
    std::size_t end = whole.find('\n', start);
    if (end == std::string::npos) end = whole.size();
    std::printf("info string %s\n", whole.substr(start, end - start).c_str());
    start = end + 1;
  }
}

constexpr search_reporter UCI_REPORTER{report_uci_progress, nullptr, report_uci_root_move, true, report_uci_notice};


// The search with its closing report: the line of the chosen move with the
// nodes and time of the whole search, unless the last line was just that.
// A search of several lines (MultiPV) has none: its last report is its last
// whole set of lines, which a one-line report would break up.
move search_best_move(const go_request& r, board& b, const clock_plan& clock) {
  last_info_line.clear();
  search_request request{depth_limit(r)};
  request.node_limit = r.nodes;
  request.root_moves = &r.searchmoves;
  request.multipv = option_values.multipv;
  request.skill = playing_skill(option_values.skill_level, option_values.limit_strength != 0, option_values.elo);
  request.threads = option_values.threads;
  request.clock = clock;
  request.listener = listen;
  request.choose_move = true;
  // The clock runs through the tie-break, which is bound by the same node
  // limit and hears "stop" too.
  start_own_clock();
  const search_result found = search_position(b, request);
  stop_own_clock();
  const int depth = found.depth;
  const move chosen = found.best;
  if (found.level_line.depth > 0) {
    // A level's move: the line it was chosen from, with its own value.
    const search_result::level_choice_line& l = found.level_line;
    print_uci_info_line(b, {l.depth, l.value, chosen, true, nullptr, 0, l.moves.data(), static_cast<int>(l.moves.size())},
                        true);
  } else if (found.finished && request.multipv <= 1) {
    // The last iteration's line when the move chosen begins it, else the
    // line from the move chosen.
    std::array<move, MAX_PV_LENGTH> line{};
    int length = last_principal_variation(b.zobrist_key, line.data(), MAX_PV_LENGTH);
    if (length == 0 || line[0].from_square != chosen.from_square || line[0].to_square != chosen.to_square)
      length = shown_line(b, &chosen, 1, depth, found.value, line.data(), MAX_PV_LENGTH,
                          completion_budget(nodes_of_all_threads()));
    print_uci_info_line(b, {depth, found.value, chosen, true, nullptr, 0, line.data(), length}, true);
  }
  if (options.debug) {
    const std::string clock = get_clock_mode() == CLOCK_UNLIMITED ? "no clock"
                              : get_clock_mode() == CLOCK_FIXED
                                  ? "fixed time " + std::to_string(fixed_thinking_time) + " ms"
                                  : "time control, target " + std::to_string(time_per_move) + " ms";
    info_string("debug: " + clock + ", depth " + std::to_string(depth) + ", " + std::to_string(visited_nodes) +
                " nodes");
  }
  return chosen;
}

// The own book only for a real game move (the shipped one only in an
// orthodox game from the initial position, which engine_book_move sees to), or
// the opponent's expected reply to one, pondered; never for an interface
// that analyses.
bool book_applies(const go_request& r) {
  return option_values.own_book != 0 && option_values.analyse_mode == 0 && game.in_book &&
         !r.infinite && r.searchmoves.empty() && r.depth == 0 && r.nodes == 0 && r.mate == 0;
}

void answer_best_move(const std::string& best, const std::string& ponder) {
  std::string line = "bestmove " + best;
  if (!ponder.empty()) line += " ponder " + ponder;
  std::printf("%s\n", line.c_str());
  infolog(line.c_str());
}

void answer_no_move(const board& b) {
  const bool mated = king_attacked(b, b.color_at_move);
  const std::string wdl = option_values.show_wdl != 0 ? wdl_words(mated ? wdl_figures{0, 0, 1000} : wdl_figures{0, 1000, 0}) : "";
  std::printf("info depth 0 score %s%s\n", mated ? "mate 0" : "cp 0", wdl.c_str());
  answer_best_move("0000", "");
}

void answer_without_position() {
  info_string("no position to search: the last position command set none");
  answer_best_move("0000", "");
}

// The move the engine expects in reply: the second move of the last
// finished iteration's line when it begins with the chosen move, else of
// the line the tables give after it.
std::string expected_reply(const board& b, const move& chosen) {
  std::array<move, MAX_PV_LENGTH> line{};
  int length = last_principal_variation(b.zobrist_key, line.data(), MAX_PV_LENGTH);
  if (length < 2 || line[0].from_square != chosen.from_square || line[0].to_square != chosen.to_square)
    length = principal_variation(b, chosen, 2, line.data(), MAX_PV_LENGTH);
  return length >= 2 ? move_text(b, line[1]) : std::string();
}

// The reply the book expects after its move m in b, else what the tables
// hold, as after a searched move.
std::string book_reply(const board& b, const move& m) {
  board after = b;
  play_game_move(after, m);
  move reply{};
  if (expected_book_reply(after, game.from_startpos, reply)) return move_text(after, reply);
  return expected_reply(b, m);
}

// A book move is said as a search's answer is, so that an interface shows
// a line: one of depth 0 with the move as its line, a word that the book
// gave it, and the move to ponder on.
void answer_book_move(const board& b, const move& m) {
  const std::string text = move_text(b, m);
  std::printf("info depth 0 seldepth 0 score cp 0 nodes 0 nps 0 time 0 hashfull %d pv %s\n", hashfull_permille(),
              text.c_str());
  info_string("book move");
  answer_best_move(text, book_reply(b, m));
}

// "go perft N": each legal root move with the leaves below it, a blank
// line and the total, as other engines and perft tools print them; no
// bestmove follows, since nothing was searched.
void count_move_tree(int depth) {
  if (!game.has_position) {
    info_string("no position to count: the last position command set none");
    return;
  }
  std::int64_t total = 0;
  for (const root_move_count& c : perft_by_root_move(game.pos, depth, MAX_GO_DEPTH)) {
    std::printf("%s: %lld\n", move_text(game.pos, c.root).c_str(), static_cast<long long>(c.leaves));
    total += c.leaves;
  }
  std::printf("\nNodes searched: %lld\n", static_cast<long long>(total));
  register_open_positions(game.pos, game.first_open_ply);  // the count's table entries replaced them
}

void go(const go_request& r) {
  if (r.perft > 0) {
    count_move_tree(r.perft);
    return;
  }
  board& b = game.pos;
  heard = {};
  heard.pondering = r.ponder;
  heard.timed_after_hit = has_clock(r) || r.movetime >= 0;
  heard.root = b;
  const bool hold = r.infinite || r.ponder;
  const clock_plan clock = plan_clocks(r, b);
  if (!game.has_position || !has_a_legal_move(b)) {
    if (hold) wait_for_release();
    if (heard.quit) {
      quit_requested = true;
      return;
    }
    if (game.has_position)
      answer_no_move(b);
    else
      answer_without_position();
    return;
  }
  move book{};
  if (book_applies(r) &&
      engine_book_move(b, game.from_startpos, option_values.book_best_move != 0, game.in_book, book)) {
    // Pondered, the book's move is the answer once the interface says
    // whether the expected reply came.
    if (hold) wait_for_release();
    if (heard.quit) {
      quit_requested = true;
      return;
    }
    answer_book_move(b, book);
    return;
  }
  const move chosen = search_best_move(r, b, clock);
  if (hold && !heard.stop && !heard.quit && (r.infinite || heard.pondering)) wait_for_release();
  if (heard.quit) {
    quit_requested = true;
    return;
  }
  answer_best_move(move_text(b, chosen), expected_reply(b, chosen));
}

void handle_command(const std::string& line) {
  const std::vector<std::string> words = words_of(line);
  if (words.empty()) return;
  const command_at c = find_command(words);
  if (c.code != UCI_NONE && c.args > 1) info_string("ignored unknown words: " + joined(words, 0, c.args - 1));
  switch (c.code) {
    case UCI_UCI: answer_handshake(); break;
    case UCI_DEBUG: set_debug(words, c.args); break;
    case UCI_ISREADY: std::printf("readyok\n"); break;
    case UCI_SETOPTION: set_option(words, c.args); break;
    case UCI_REGISTER: break;  // nothing to register
    case UCI_NEWGAME: new_game(); break;
    case UCI_POSITION: set_position(words, c.args); break;
    case UCI_GO: go(read_go(words, c.args)); break;
    case UCI_STOP:
    case UCI_PONDERHIT: break;  // nothing is searching
    case UCI_QUIT: quit_requested = true; break;
    case UCI_NONE: info_string("unknown command: " + line); break;
  }
}

}  // namespace

void run_uci_loop() {
  mode = UCI_MODE;
  install_search_reporter(UCI_REPORTER);
  // An interface may send interrupts; they must not end the engine.
  std::signal(SIGINT, SIG_IGN);
  infolog("uci");
  // Ends the console's prompts, for interfaces that read standard error too.
  if (console_prompt_shown()) std::fputs("\n", stderr);
  board_from_fen_text(START_POSITION, game.pos);
  reset_history_for(game.pos);
  answer_handshake();
  std::string line;
  while (!quit_requested && read_line(line)) {
    if (line.size() > MAX_INPUT_LINE) {
      info_string("line too long, ignored");
      continue;
    }
    infolog(line.c_str());
    handle_command(line);
  }
}
