// The perft driver, which counts the leaves of the move tree, and the
// test-suite runner, which checks an EPD file's best and avoided moves and
// its perft counts.
#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "hash.h"
#include "iterdeep.h"
#include "makemove.h"
#include "misc.h"
#include "options.h"
#include "parse.h"
#include "parse_internal.h"
#include "perft_divide.h"
#include "search.h"
#include "timectrl.h"

namespace {

bool king_can_be_captured(const board& b) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int set_count = 0;
  return generate_moves(b, sets.data(), set_count) != 0;
}

}  // namespace

std::int64_t run_perft(board& b, int depth, int max_depth) {
  if (depth < 1) {
    // Callers check the depth; a zero or negative one has no tree to count.
    visited_nodes = 0;
    std::printf("Perft to depth %d: %" PRId64 " nodes.\n", depth, visited_nodes);
    return 0;
  }
  // A position reached at (or, after moves forced past it, beyond) the end
  // of the fifty-move countdown is drawn: it is not expanded, just as perft
  // treats such a node below the root, where a capture or pawn move on the
  // root moves would otherwise restart the countdown and count a subtree.
  if (b.fifty_count <= 0) {
    visited_nodes = 0;
    std::printf("Perft to depth %d: %" PRId64 " nodes.\n", depth, visited_nodes);
    return 0;
  }
  // Where the side to move could take the king the position cannot arise;
  // the root list would refuse it and end the program, so say so instead.
  if (king_can_be_captured(b)) {
    std::printf("Illegal position: the side to move can capture the king.\n");
    visited_nodes = 0;
    return 0;
  }
  std::int64_t leaves = 0;
  for (const root_move_count& c : perft_by_root_move(b, depth, max_depth)) leaves += c.leaves;
  visited_nodes = leaves;
  std::printf("Perft to depth %d: %" PRId64 " nodes.\n", depth, visited_nodes);
  return visited_nodes;
}

namespace {

// Longer test-suite lines are refused whole rather than split in two.
constexpr std::size_t EPD_MAX_LINE = 1023;
constexpr const char* TESTSUITE_LOG = "log.testsuite";

using command_loop::EPD_MAX_OPERAND;

}  // namespace

void testsuitelog(const char* text) { append_to_log(TESTSUITE_LOG, text); }

namespace {

void suite_log(const std::string& text) { testsuitelog(text.c_str()); }

// The summary counters of one run.
struct suite_counts {
  int positions = 0;
  int solved = 0;
  int unsolved = 0;
  int parse_errors = 0;
};

enum suite_verdict { SUITE_SOLVED, SUITE_UNSOLVED, SUITE_PARSE_ERROR, SUITE_NO_VERDICT };

void suite_count(suite_verdict v, suite_counts& n) {
  switch (v) {
    case SUITE_SOLVED:
      testsuitelog("Solved.\n");
      n.solved++;
      break;
    case SUITE_UNSOLVED:
      testsuitelog("Unsolved.\n");
      n.unsolved++;
      break;
    case SUITE_PARSE_ERROR: n.parse_errors++; break;
    case SUITE_NO_VERDICT: break;
  }
}

void suite_summary(const suite_counts& n) {
  std::printf("positions = %d\n", n.positions);
  testsuitelog("\nSummary:\n--------\n");
  suite_log("Total positions: " + std::to_string(n.positions) + "\n");
  suite_log("Solved positions: " + std::to_string(n.solved) + "\n");
  suite_log("Unsolved positions: " + std::to_string(n.unsolved) + "\n");
  if (n.parse_errors > 0) suite_log("Parse errors: " + std::to_string(n.parse_errors) + "\n");
  testsuitelog("---------------------------------------------\n\n\n");
}

// One line of the file as a single record, without its "\n". A line
// longer than a record may be is kept only so far that it is known to be
// too long (the rest is read past, never taken for a record of its own).
struct suite_line {
  std::string text;
  std::size_t length = 0;  // in the file, its line end included
  bool without_end = false;  // no line end within MAX_FILE_LINE characters
};

// bytes_left bounds the reading to the file as it stood when the run began
// (negative: no bound), since the runner appends to its logs while it reads
// and a suite named after one of them would otherwise never end.
bool suite_read_line(std::FILE* f, suite_line& line, long& bytes_left) {
  line.text.clear();
  line.length = 0;
  line.without_end = false;
  int c;
  while (bytes_left != 0 && (c = std::getc(f)) != EOF) {
    if (bytes_left > 0) bytes_left--;
    line.length++;
    if (c == '\n') return true;
    if (line.length > MAX_FILE_LINE) {
      line.without_end = true;
      return true;
    }
    if (line.text.size() <= EPD_MAX_LINE) line.text.push_back(static_cast<char>(c));
  }
  return line.length > 0;
}

void suite_log_ids(const epd_operations& ops) {
  for (const epd_operation& op : ops.operations)
    if (op.op_code == "id" && !op.operands.empty()) suite_log(op.operands[0] + ": ");
}

// "D" followed by decimal digits only, read as the perft depth.
bool suite_perft_depth(const std::string& name, int& depth) {
  if (name.size() < 2 || name.size() > 10 || name[0] != 'D') return false;
  depth = 0;
  for (std::size_t i = 1; i < name.size(); i++) {
    if (name[i] < '0' || name[i] > '9') return false;
    depth = depth * 10 + (name[i] - '0');
  }
  return true;
}

// A non-negative decimal count and nothing else.
bool suite_read_count(const std::string& text, std::int64_t& count) {
  if (text.empty() || text.size() > 18) return false;
  count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  return true;
}

// A move of the file, in SAN or else in coordinates.
// Coordinates only say which squares are meant, so such a move must also be
// legal here: a move that cannot be played is no verdict on the engine.
bool suite_read_move(const std::string& operand, const board& b, move& m) {
  std::array<char, EPD_MAX_OPERAND + 1> text{};
  operand.copy(text.data(), EPD_MAX_OPERAND);
  if (san2move(text.data(), b, m)) return true;
  board scratch = b;  // legal_move makes and unmakes on it
  return str2move(text.data(), b, m) && m.piece != EMPTY && legal_move(m, scratch);
}

// Whether the side to move could take the enemy king, and whether it has a
// legal move: a search from such a position would end the program.
bool suite_has_legal_move(board& b, bool& illegal_position) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int set_count = 0;
  illegal_position = generate_moves(b, sets.data(), set_count) != 0;
  if (illegal_position) return false;
  return has_legal_move(b, sets.data(), set_count);
}

// Ten seconds a position.
constexpr clock_plan SUITE_CLOCK{CLOCK_FIXED, 10000};

move suite_engine_move(board& b, int max_depth) {
  search_request request{max_depth};
  request.threads = option_values.threads;
  request.clock = SUITE_CLOCK;
  request.times_the_search = true;
  request.choose_move = true;
  return search_position(b, request).best;
}

// An operand names its move with the promotion piece (e8=N is not e8=Q):
// the squares, the piece and the piece promoted to must all agree.
bool suite_same_move(const move& operand, const move& chosen) {
  return moves_equal(operand, chosen) && (operand.type & PROMOTION_MASK) == (chosen.type & PROMOTION_MASK);
}

// bm: solved when the engine plays one of the operands.
// am: solved when it plays none of them.
suite_verdict suite_judge_moves(const epd_operation& op, const board& b, const move& chosen) {
  const bool best = op.op_code == "bm";
  for (const std::string& operand : op.operands) {
    move m{};
    if (!suite_read_move(operand, b, m)) {
      testsuitelog("Unparsable move.\n");
      return SUITE_PARSE_ERROR;
    }
    char text[8];
    move2str(m, text);
    std::printf(best ? "Best move according to epd: %s\n" : "Avoid move according to epd: %s\n", text);
    if (suite_same_move(m, chosen)) return best ? SUITE_SOLVED : SUITE_UNSOLVED;
  }
  return best ? SUITE_UNSOLVED : SUITE_SOLVED;
}

suite_verdict suite_search_test(board& b, const epd_operations& ops, int max_depth) {
  showboard(b);
  std::printf("Thinking...\n");
  bool illegal_position = false;
  if (!suite_has_legal_move(b, illegal_position)) {
    suite_log_ids(ops);
    testsuitelog(illegal_position ? "Illegal position.\n" : "No legal move.\n");
    return SUITE_PARSE_ERROR;
  }
  const move chosen = suite_engine_move(b, max_depth);
  char text[8];
  move2str(chosen, text);
  std::printf("Best move according to search: %s\n", text);
  suite_log_ids(ops);
  for (const epd_operation& op : ops.operations)
    if (op.op_code == "bm" || op.op_code == "am") return suite_judge_moves(op, b, chosen);
  testsuitelog("No move operations found.\n");
  return SUITE_NO_VERDICT;
}

// Every D operation must match the count of its depth; the deeper ones
// are skipped so that a suite stays quick.
suite_verdict suite_perft_test(board& b, const epd_operations& ops, int max_depth) {
  showboard(b);
  suite_log_ids(ops);
  if (king_can_be_captured(b)) {
    testsuitelog("Illegal position.\n");
    return SUITE_PARSE_ERROR;
  }
  for (const epd_operation& op : ops.operations) {
    int depth = 0;
    std::int64_t expected = 0;
    if (!suite_perft_depth(op.op_code, depth) || depth < 1) {
      testsuitelog("Unparsable operation.\n");
      return SUITE_PARSE_ERROR;
    }
    if (op.operands.empty()) {
      testsuitelog("No operands.\n");
      return SUITE_PARSE_ERROR;
    }
    if (!suite_read_count(op.operands[0], expected)) {
      testsuitelog("Unparsable operand.\n");
      return SUITE_PARSE_ERROR;
    }
    std::printf("Perft to depth %d ...", depth);
    if (depth <= 3) {
      const std::int64_t found = run_perft(b, depth, max_depth);
      std::printf("done.\n");
      if (found != expected) return SUITE_UNSOLVED;
    } else {
      std::printf("skipped (limited depth).\n");
    }
  }
  return SUITE_SOLVED;
}

// The line as printed and logged: without its line end.
std::string suite_printable(const std::string& line) {
  std::string s = line;
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

suite_verdict suite_run_line(board& b, const suite_line& line, int max_depth) {
  epd_operations ops;
  bool parsed = false;
  if (line.text.size() > EPD_MAX_LINE)
    std::printf("EPD entry longer than %zu characters.\n", EPD_MAX_LINE);
  else
    parsed = set_epd_board(b, line.text.c_str(), ops);
  if (!parsed) {
    const std::string shown = suite_printable(line.text);
    std::printf("EPD entry not parsable (%s).\n", shown.c_str());
    testsuitelog("EPD entry not parsable.\n");
    infolog(shown.c_str());
    return SUITE_PARSE_ERROR;
  }
  // Each position starts a game of its own: positions of an earlier game
  // must not count as repetitions in its search.
  non_reversible_move();
  new_position_on_board(b);
  reset_history_for(b);
  int depth = 0;
  if (suite_perft_depth(ops.operations[0].op_code, depth)) return suite_perft_test(b, ops, max_depth);
  return suite_search_test(b, ops, max_depth);
}

}  // namespace

void testsuite(board& b, const char* line, int max_depth) {
  // The name starts after "testsuite "; a shorter line names no file. A
  // line end left on the command is no part of the name.
  constexpr std::size_t name_start = 10;
  std::string file_name;
  if (std::strlen(line) > name_start) file_name = suite_printable(line + name_start);
  if (file_name.empty()) {
    std::printf("No test-suite file given. Usage: testsuite filename.epd\n");
    return;
  }
  const char* name = file_name.c_str();
  std::printf("Opening file %s\n", name);
  suite_log(std::string("Testsuite: ") + name + " (" + PROGRAM_VERSION + ")\n");

  suite_counts n;
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr) {
    std::printf("File could not be opened.\n");
    testsuitelog("File could not be opened.\n");
    suite_summary(n);
    return;
  }
  long bytes_left = -1;  // a file that cannot tell its size is read to its end
  if (std::fseek(f, 0, SEEK_END) == 0) {
    bytes_left = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) bytes_left = 0;
  }
  suite_line text;
  while (suite_read_line(f, text, bytes_left)) {
    if (text.without_end) {
      std::printf("EPD entry without a line end within %zu characters: the rest of the file is not read.\n",
                  MAX_FILE_LINE);
      testsuitelog("EPD entry without a line end: the rest of the file is not read.\n");
      break;
    }
    // Lines of five characters or fewer, their line end included, are blank
    // or debris between records.
    if (text.length <= 5) continue;
    suite_count(suite_run_line(b, text, max_depth), n);
    n.positions++;
  }
  // A name that opens but cannot be read (a directory) must not pass for
  // an empty suite.
  if (std::ferror(f)) {
    std::printf("File could not be read.\n");
    testsuitelog("File could not be read.\n");
  }
  std::fclose(f);
  suite_summary(n);
}
