// The published perft positions and the leaf counts of their move trees,
// kept once in data/perft.epd and read here for every test that counts
// them. A file that cannot be read, or a line it cannot make sense of,
// fails each test that asks for a count: no test passes on zero cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// One tree to count: the position, the depth and the leaves it must have.
struct perft_case {
  std::string label;  // "kiwipete depth 3"
  std::string fen;
  int depth;
  std::int64_t leaves;
};

struct perft_position {
  std::string name;
  std::string fen;
  std::map<int, std::int64_t> leaves_at_depth;
};

struct perft_table {
  std::vector<perft_position> positions;
  std::string error;  // empty when every line was read
};

inline std::string trimmed_field(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline bool all_digits(const std::string& text) {
  return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

inline bool is_position_name(const std::string& text) {
  return !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
}

// One operation of a line, "id name" or "D<depth> <leaves>", into p; the
// reason it cannot be read otherwise.
inline std::string read_perft_operation(const std::string& operation, perft_position& p) {
  std::istringstream words(operation);
  std::string code, operand, extra;
  if (!(words >> code >> operand) || (words >> extra)) return "expected \"id <name>\" or \"D<depth> <leaves>\"";
  if (code == "id") {
    if (!p.name.empty()) return "a second id";
    if (!is_position_name(operand)) return "the name \"" + operand + "\" is not lower-case letters, digits and _";
    p.name = operand;
    return "";
  }
  if (code.size() < 2 || code[0] != 'D' || !all_digits(code.substr(1))) return "unknown operation \"" + code + "\"";
  const int depth = std::stoi(code.substr(1));
  if (depth < 1 || depth > 20) return "depth " + code.substr(1) + " out of range";
  if (!all_digits(operand)) return "leaf count \"" + operand + "\" is not a number";
  if (!p.leaves_at_depth.emplace(depth, std::stoll(operand)).second) return "depth " + code.substr(1) + " twice";
  return "";
}

// One line of the file, "<fen> ;id <name> ;D1 <leaves> ;D2 <leaves> ...";
// the reason it cannot be read otherwise.
inline std::string read_perft_line(const std::string& line, perft_position& p) {
  std::istringstream fields(line);
  std::string field;
  std::getline(fields, field, ';');
  p.fen = trimmed_field(field);
  std::istringstream fen_words(p.fen);
  int words = 0;
  for (std::string word; fen_words >> word;) ++words;
  if (words != 6) return "the FEN \"" + p.fen + "\" has " + std::to_string(words) + " fields, not 6";
  while (std::getline(fields, field, ';')) {
    const std::string why = read_perft_operation(trimmed_field(field), p);
    if (!why.empty()) return why;
  }
  if (p.name.empty()) return "no id";
  if (p.leaves_at_depth.empty()) return "no leaf counts";
  return "";
}

// Every position of the text; the first fault found (with its line number)
// leaves the table empty.
inline perft_table read_perft_table(std::istream& in, const std::string& source) {
  perft_table table;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trimmed_field(line).empty() || trimmed_field(line)[0] == '#') continue;
    perft_position p;
    std::string why = read_perft_line(line, p);
    for (const perft_position& earlier : table.positions)
      if (why.empty() && earlier.name == p.name) why = "the name \"" + p.name + "\" is taken";
    if (!why.empty()) return {{}, source + " line " + std::to_string(number) + ": " + why};
    table.positions.push_back(p);
  }
  if (table.positions.empty()) table.error = source + ": no positions";
  return table;
}

inline perft_table read_perft_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {{}, "cannot open " + path};
  return read_perft_table(in, path);
}

// The table of data/perft.epd, read once per test program.
inline const perft_table& standard_perft_table() {
  static const perft_table table = read_perft_file(std::string(TULVAREN_TEST_DATA) + "/perft.epd");
  return table;
}

// One line of an EPD perft file, "<4 fields> ;D1 <leaves> ... ;hmvc <n>
// ;fmvn <n>" (the form other engines' Chess960 tables take), named by its
// line; the reason it cannot be read otherwise.
inline std::string read_epd_perft_line(const std::string& line, int number, perft_position& p) {
  std::istringstream fields(line);
  std::string field;
  std::getline(fields, field, ';');
  const std::string placement = trimmed_field(field);
  std::istringstream epd_words(placement);
  int words = 0;
  for (std::string word; epd_words >> word;) ++words;
  if (words != 4) return "the EPD \"" + placement + "\" has " + std::to_string(words) + " fields, not 4";
  std::string clock = "0", move_number = "1";
  while (std::getline(fields, field, ';')) {
    std::istringstream op(trimmed_field(field));
    std::string code, operand;
    op >> code >> operand;
    if ((code == "hmvc" || code == "fmvn") && all_digits(operand)) {
      (code == "hmvc" ? clock : move_number) = operand;
      continue;
    }
    const std::string why = read_perft_operation(trimmed_field(field), p);
    if (!why.empty()) return why;
  }
  p.name = "line_" + std::to_string(number);
  p.fen = placement + " " + clock + " " + move_number;
  if (p.leaves_at_depth.empty()) return "no leaf counts";
  return "";
}

inline perft_table read_epd_perft_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {{}, "cannot open " + path};
  perft_table table;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trimmed_field(line).empty() || trimmed_field(line)[0] == '#') continue;
    perft_position p;
    const std::string why = read_epd_perft_line(line, number, p);
    if (!why.empty()) return {{}, path + " line " + std::to_string(number) + ": " + why};
    table.positions.push_back(p);
  }
  if (table.positions.empty()) table.error = path + ": no positions";
  return table;
}

// The Chess960 positions of data/chess960_perft.epd (start positions,
// positions from games with rights on both sides in X-FEN and Shredder-FEN,
// and positions built for the castling rules), read once per test program.
inline const perft_table& chess960_perft_table() {
  static const perft_table table = read_epd_perft_file(std::string(TULVAREN_TEST_DATA) + "/chess960_perft.epd");
  return table;
}

// The tree of the named position at depth, into found; false, and the
// calling test failed, when the file does not give it.
inline bool find_standard_perft(const std::string& position, int depth, perft_case& found) {
  const perft_table& table = standard_perft_table();
  if (!table.error.empty()) {
    ADD_FAILURE() << table.error;
    return false;
  }
  for (const perft_position& p : table.positions) {
    if (p.name != position) continue;
    const auto count = p.leaves_at_depth.find(depth);
    if (count == p.leaves_at_depth.end()) break;
    found = {p.name + " depth " + std::to_string(depth), p.fen, depth, count->second};
    return true;
  }
  ADD_FAILURE() << "perft.epd has no count for " << position << " at depth " << depth;
  return false;
}

// Depths of one position that a test counts.
struct perft_pick {
  std::string position;
  std::vector<int> depths;
};

// The trees picked, in order; each one the file lacks fails the calling test.
inline std::vector<perft_case> standard_perft_cases(const std::vector<perft_pick>& picks) {
  std::vector<perft_case> cases;
  for (const perft_pick& pick : picks)
    for (const int depth : pick.depths) {
      perft_case c;
      if (find_standard_perft(pick.position, depth, c)) cases.push_back(c);
    }
  return cases;
}
