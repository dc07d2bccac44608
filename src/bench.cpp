// The bench: openings, middlegames, endgames, positions in check and
// promotions, each searched to one depth from empty tables with a reporter
// silent but for its notices; a line per position, then the node total (the
// engine's signature) and the speed.
#include "bench.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "hash.h"
#include "input.h"
#include "iterdeep.h"
#include "misc.h"
#include "parse.h"
#include "search.h"
#include "swap.h"
#include "threads.h"
#include "timectrl.h"

namespace {

constexpr const char* BENCH_POSITIONS[] = {
    // openings
    START_POSITION,
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R b KQkq - 2 5",
    "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 1 5",
    // middlegames
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r2q1rk1/pp1bbppp/2n1pn2/3p4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 4 9",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1P2PN2/PBPNBPPP/R2Q1RK1 w - - 0 10",
    "r1bqr1k1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQR1K1 w - - 0 7",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 1 6",
    "3r1rk1/p4ppp/1p2p3/2q1P3/2P2Q2/P4N2/5PPP/3R1RK1 b - - 0 1",
    // the side to move is in check
    "rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "rnbqk1nr/pppp1ppp/8/4p3/1b1PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    // endgames
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/1k6/p7/8/6K1/7P/8 b - - 0 1",
    "8/5pk1/6p1/R7/5P2/6P1/r4K2/8 w - - 0 1",
    "8/p4kp1/1p2b2p/8/3N4/1P4P1/P4P1P/6K1 w - - 0 1",
    "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",
    "8/8/4k3/8/8/8/8/3QK3 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "8/8/8/8/8/2k5/1p6/4K2Q w - - 0 1",
    // promotions
    "8/P1k5/K7/8/8/8/6p1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "3r4/2P3k1/8/8/8/8/5K2/8 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
};

constexpr int BENCH_MAX_DEPTH = MAX_DEPTH_DEFAULT;
// Far more than any search of the bench needs: only the depth ends it.
constexpr int UNLIMITED_TIME = 1000000000;

// The blanks trimmed from bench's words and its file's lines: space, tab and
// line ends, not a vertical tab or form feed.
bool is_space_tab_or_line_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && is_space_tab_or_line_end(text[first])) first++;
  while (last > first && is_space_tab_or_line_end(text[last - 1])) last--;
  return text.substr(first, last - first);
}

// "8" -> 8; anything but digits (or a number out of range) is no depth.
bool read_depth(const std::string& word, int& depth) {
  if (word.empty() || word.size() > 3) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  depth = std::stoi(word);
  return depth >= 1 && depth <= BENCH_MAX_DEPTH;
}

// A position the search can start from: a well-formed FEN, the side not on
// move not in check, and a legal move to make.
bool searchable(const std::string& fen, board& b) {
  b = board{};
  if (!set_fen_board(b, fen.c_str())) {
    std::printf("Illegal position.\n");
    return false;
  }
  if (king_attacked(b, 1 - b.color_at_move)) {
    std::printf("Illegal position: the side not on move is in check.\n");
    return false;
  }
  move_set sets[MAX_MOVE_SETS];
  int count = 0;
  if (generate_moves(b, sets, count) != 0 || !has_legal_move(b, sets, count)) {
    std::printf("There is no legal move in this position.\n");
    return false;
  }
  return true;
}

// A FEN is far shorter; a longer line is no position, and only this much of
// it is kept (the command loop's own limit for a line).
constexpr std::size_t MAX_POSITION_LINE = 4096;

enum position_line_kind : int { POSITION_LINE, LINE_TOO_LONG, LINE_WITHOUT_END, NO_MORE_LINES };

// One line of a position file, its line end removed, at most
// MAX_POSITION_LINE characters of it kept.
position_line_kind read_position_line(std::istream& in, std::string& line) {
  line.clear();
  std::size_t length = 0;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') return length > MAX_POSITION_LINE ? LINE_TOO_LONG : POSITION_LINE;
    if (++length > MAX_FILE_LINE) return LINE_WITHOUT_END;
    if (length <= MAX_POSITION_LINE) line.push_back(static_cast<char>(c));
  }
  if (length == 0) return NO_MORE_LINES;
  return length > MAX_POSITION_LINE ? LINE_TOO_LONG : POSITION_LINE;
}

// The positions of a file; unreadable or unsearchable lines are reported and skipped.
bool read_position_file(const std::string& name, std::vector<std::string>& fens) {
  std::ifstream in(name);
  if (!in) {
    std::printf("Could not open %s\n", name.c_str());
    return false;
  }
  std::string line;
  int number = 0;
  board scratch{};
  for (position_line_kind kind; (kind = read_position_line(in, line)) != NO_MORE_LINES;) {
    number++;
    if (kind == LINE_WITHOUT_END) {
      std::printf("Line %d of %s has no end within %zu characters: the rest of the file is not read.\n", number,
                  name.c_str(), MAX_FILE_LINE);
      break;
    }
    if (kind == LINE_TOO_LONG) {
      std::printf("Line %d of %s is longer than %zu characters: skipped.\n", number, name.c_str(), MAX_POSITION_LINE);
      continue;
    }
    const std::string fen = trimmed(line);
    if (fen.empty() || fen[0] == '#') continue;
    if (!searchable(fen, scratch)) {
      std::printf("Line %d of %s skipped.\n", number, name.c_str());
      continue;
    }
    fens.push_back(fen);
  }
  return true;
}

bool all_digits(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// A last word of digits after the file is the thread count ("10 - 4",
// "10 file.fen 4"); the file's name may hold blanks, and "-" stands for
// the built-in positions.
bool split_thread_count(std::string& file, int& threads) {
  const std::size_t blank = file.find_last_of(" \t");
  if (blank == std::string::npos) return true;
  const std::string word = file.substr(blank + 1);
  const std::string rest = trimmed(file.substr(0, blank));
  if (!all_digits(word) && rest != "-") return true;
  if (!all_digits(word) || word.size() > 3 || std::stoi(word) < 1 || std::stoi(word) > MAX_SEARCH_THREADS) {
    std::printf("Faulty number of threads (1 to %d): bench [depth] [file|-] [threads]\n", MAX_SEARCH_THREADS);
    return false;
  }
  threads = std::stoi(word);
  file = rest;
  return true;
}

bool read_arguments(const std::string& arguments, int& depth, std::vector<std::string>& fens, int& threads) {
  const std::string text = trimmed(arguments);
  depth = BENCH_DEFAULT_DEPTH;
  threads = 1;
  if (text.empty()) {
    fens.assign(std::begin(BENCH_POSITIONS), std::end(BENCH_POSITIONS));
    return true;
  }
  const std::size_t end_of_word = std::min(text.find_first_of(" \t"), text.size());
  if (!read_depth(text.substr(0, end_of_word), depth)) {
    std::printf("Faulty depth specified (1 to %d): bench [depth] [file|-] [threads]\n", BENCH_MAX_DEPTH);
    return false;
  }
  std::string file = trimmed(text.substr(end_of_word));
  if (!split_thread_count(file, threads)) return false;
  if (file.empty() || file == "-") {
    fens.assign(std::begin(BENCH_POSITIONS), std::end(BENCH_POSITIONS));
    return true;
  }
  return read_position_file(file, fens);
}


// Every table that carries knowledge from one search to the next.
void empty_tables() {
  std::fill(transp_table.begin(), transp_table.end(), transp_entry{});
  std::fill(ref_table.begin(), ref_table.end(), ref_entry{});
  std::fill(pawn_table.begin(), pawn_table.end(), pawn_entry{});
}

struct position_result {
  std::int64_t nodes;
  std::int64_t milliseconds;
  int reached;
  root_move best;
};

// The first root move of the highest value, in the order of the root list.
root_move best_root_move(const std::vector<root_move>& list) {
  root_move best = list.front();
  for (const root_move& r : list)
    if (r.value != KING_TAKEN_VALUE && (best.value == KING_TAKEN_VALUE || r.value > best.value)) best = r;
  return best;
}

// Nothing of the search is printed but its notices (fewer threads than
// asked for), as the console prints them.
constexpr search_reporter BENCH_REPORTER{nullptr, nullptr, nullptr, false, print_console_report};

position_result search_bench_position(const std::string& fen, int depth, int threads) {
  empty_tables();
  board b{};
  position_result result{};
  set_fen_board(b, fen.c_str());
  reset_history_for(b);
  search_request request{depth};
  request.threads = threads;
  request.reporter = &BENCH_REPORTER;
  // The depth alone ends the search.
  request.clock = clock_plan{CLOCK_FIXED, UNLIMITED_TIME};
  request.times_the_search = true;
  const auto start = std::chrono::steady_clock::now();
  const search_result found = search_position(b, request);
  const auto stop = std::chrono::steady_clock::now();
  result.reached = found.depth;
  result.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(stop - start).count();
  result.nodes = found.nodes;
  result.best = best_root_move(found.list);
  return result;
}

void print_position_line(int index, int total, const std::string& fen, const position_result& r) {
  const move m = move_of(r.best);
  char text[8] = {};
  move2str(m, text);
  std::printf("Position %2d/%d: %-6s %8d %10" PRId64 " nodes %7" PRId64 " ms  depth %2d  %s\n", index, total, text,
              r.best.value, r.nodes, r.milliseconds, r.reached, fen.c_str());
}

}  // namespace

bool run_bench(const std::string& arguments, bench_totals& totals) {
  totals = {0, 0, 0};
  int depth = BENCH_DEFAULT_DEPTH;
  std::vector<std::string> fens;
  int threads = 1;
  if (!read_arguments(arguments, depth, fens, threads)) return false;
  if (fens.empty()) {
    std::printf("No positions to search.\n");
    return false;
  }

  // Lines typed while the bench runs wait for the command loop.
  listen_during_search(nullptr);

  if (threads == 1)
    std::printf("Bench: %d positions, depth %d\n", static_cast<int>(fens.size()), depth);
  else
    std::printf("Bench: %d positions, depth %d, %d threads\n", static_cast<int>(fens.size()), depth, threads);
  const int total = static_cast<int>(fens.size());
  for (int i = 0; i < total; i++) {
    const position_result r = search_bench_position(fens[static_cast<std::size_t>(i)], depth, threads);
    print_position_line(i + 1, total, fens[static_cast<std::size_t>(i)], r);
    totals.positions++;
    totals.nodes += r.nodes;
    totals.milliseconds += r.milliseconds;
  }
  // The next search starts from empty tables, as after start-up.
  empty_tables();


  const std::int64_t ms = std::max<std::int64_t>(totals.milliseconds, 1);
  std::printf("===========================\n");
  std::printf("Total time (ms): %" PRId64 "\n", totals.milliseconds);
  std::printf("Nodes searched: %" PRId64 "\n", totals.nodes);
  std::printf("Nodes/second: %" PRId64 "\n", totals.nodes * 1000 / ms);
  return true;
}
