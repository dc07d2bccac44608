// Developer tool: builds the opening book "openings.bok" from the named
// opening lines of data/openings/*.tsv (columns eco, name, pgn; CC0 data).
// Usage: make_book [source directory] [book file] [--names]
// (--names lists the kept lines on standard error, for curating).
//
// Every SAN move of a line is read with the engine's own san2move in the
// position it is played in (so it is legal there), then played; the line
// becomes one word of four-character coordinate moves.
//
// Which lines go into the book. The engine picks a word at random among all
// words that continue the game, so every word must be a line it is happy to
// play with either colour:
//  1. The line begins with 1.e4, 1.d4, 1.c4 or 1.Nf3.
//  2. The opening family (the name before ":") is one of the mainstream
//     families in MAINSTREAM_FAMILIES below. Mixed bags of sidelines
//     ("Queen's Pawn Game", "Indian Defense", "Zukertort Opening", "King's
//     Pawn Game") and odd defences (1...g5, 1...Na6, ...) stay out.
//  3. No gambit: a name holding "gambit" (also "Countergambit") is dropped,
//     except the Queen's Gambit itself, which gives nothing away. The King's
//     Gambit is left out too: sharp and doubtful, a poor fit for a random pick.
//  4. No trap, sacrifice or known dubious sideline: names holding one of
//     DUBIOUS_VARIATIONS (the book plays both colours, so a line in which
//     either side blunders must not be in it).
//  5. No promotion inside the line (the book format has no promotion letter).
//  6. A line longer than 49 moves is cut to its first 49 (196 characters).
// Then duplicates are dropped, and so is every word that is the beginning of
// a longer word (the longer one covers it); the words keep the file order.
// The book may hold at most 3144 words; the tool fails beyond that.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bitboards.h"
#include "defs.h"
#include "display.h"
#include "hash.h"
#include "makemove.h"
#include "parse.h"

namespace {

constexpr std::size_t MAX_WORD_LENGTH = 199;
constexpr std::size_t MAX_WORDS = 3144;
constexpr std::size_t MAX_MOVES = MAX_WORD_LENGTH / 4;

constexpr auto FIRST_MOVES = std::to_array<std::string_view>({"e4", "d4", "c4", "Nf3"});

constexpr auto MAINSTREAM_FAMILIES = std::to_array<std::string_view>({
    // 1.e4
    "Sicilian Defense", "Ruy Lopez", "French Defense", "Italian Game", "Caro-Kann Defense", "Alekhine Defense",
    "Scotch Game", "Petrov's Defense", "Four Knights Game", "Three Knights Opening", "Scandinavian Defense",
    "Philidor Defense", "Pirc Defense", "Modern Defense", "Vienna Game", "Bishop's Opening",
    // 1.d4 and 1.c4 / 1.Nf3 transpositions
    "Queen's Gambit Declined", "Queen's Gambit Accepted", "Queen's Gambit", "Slav Defense", "Semi-Slav Defense",
    "Tarrasch Defense", "Catalan Opening", "King's Indian Defense", "Nimzo-Indian Defense", "Queen's Indian Defense",
    "Bogo-Indian Defense", "Grünfeld Defense", "Neo-Grünfeld Defense", "Benoni Defense", "Dutch Defense",
    "Trompowsky Attack", "London System",
    // 1.c4 and 1.Nf3
    "English Opening", "Réti Opening", "King's Indian Attack"});

// Lines known to be unsound, traps in which one side blunders, knight or
// bishop sacrifices, and the whimsical: the book plays both colours, so
// neither side's blunder may be in it.
constexpr auto DUBIOUS_VARIATIONS = std::to_array<std::string_view>({
    "Trap", " Mate", "Sacrifice", "Pawn Grab", "Rare ", "Bowdler", "Brick", "Snyder", "Mongoose", "Monkey's Bum",
    "Frankenstein-Dracula", "Fried Liver", "Wayward Queen", "Killer", "Hammerschlag", "Big Clamp", "Lasker-Dunne",
    "Whale", "Giraffe", "Hamppe", "Folly", "del Rio", "Halloween", "Hillbilly", "Woozle", "Toilet", "Thunderbunny",
    "Mokele Mbembe", "Swiss Cheese", "Fishing Pole", "King David", "Grob", "Squirrel", "Apocalypse", "Lion's Claw",
    "Christiansen's Dream", "Penguin", "Snail"});

struct opening_line {
  std::string eco, name, pgn;
};

std::string lower_case(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string family_of(const std::string& name) { return name.substr(0, name.find(':')); }

bool is_mainstream_family(const std::string& name) {
  const std::string family = family_of(name);
  return std::find(MAINSTREAM_FAMILIES.begin(), MAINSTREAM_FAMILIES.end(), family) != MAINSTREAM_FAMILIES.end();
}

// The Queen's Gambit offers a pawn it always wins back; every other name
// with "gambit" in it gives material for play.
bool names_a_gambit(const std::string& name) {
  std::string rest = name;
  for (std::size_t at; (at = rest.find("Queen's Gambit")) != std::string::npos;) rest.erase(at, 14);
  return lower_case(rest).find("gambit") != std::string::npos;
}

bool names_a_dubious_variation(const std::string& name) {
  return std::any_of(DUBIOUS_VARIATIONS.begin(), DUBIOUS_VARIATIONS.end(),
                     [&](std::string_view v) { return name.find(v) != std::string::npos; });
}

std::vector<std::string> san_moves(const std::string& pgn) {
  std::vector<std::string> moves;
  std::istringstream in(pgn);
  std::string token;
  while (in >> token)
    if (token.back() != '.') moves.push_back(token);  // "1." and "1..." are move numbers
  return moves;
}

bool read_tsv(const std::string& path, std::vector<opening_line>& lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string text;
  std::getline(in, text);  // the header
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::size_t tab1 = text.find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? tab1 : text.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    lines.push_back({text.substr(0, tab1), text.substr(tab1 + 1, tab2 - tab1 - 1), text.substr(tab2 + 1)});
  }
  return true;
}

enum class replay_result { OK, UNREADABLE, PROMOTION };

// Plays the line from the initial position; each SAN move must be a legal
// move of the position it is played in.
replay_result line_to_word(const std::vector<std::string>& moves, std::string& word) {
  board b{};
  set_fen_board(b, START_POSITION);
  word.clear();
  for (std::size_t i = 0; i < moves.size() && i < MAX_MOVES; i++) {
    std::array<char, 16> text{};
    if (moves[i].size() >= text.size()) return replay_result::UNREADABLE;
    std::memcpy(text.data(), moves[i].data(), moves[i].size());
    move m{};
    if (!san2move(text.data(), b, m)) return replay_result::UNREADABLE;
    if (m.type & PROMOTION_MASK) return replay_result::PROMOTION;
    char coordinates[8];
    move2str(m, coordinates);
    word.append(coordinates, 4);
    save_undo_state(b, m);
    makemove_new(b, m, 1);
  }
  return replay_result::OK;
}

// Keeps the first of equal words and drops each word that begins a longer one.
std::vector<std::string> without_covered_words(const std::vector<std::string>& words) {
  std::set<std::string> sorted(words.begin(), words.end());
  std::set<std::string> covered;
  for (auto it = sorted.begin(); it != sorted.end(); ++it) {
    auto next = std::next(it);
    if (next != sorted.end() && next->compare(0, it->size(), *it) == 0) covered.insert(*it);
  }
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const std::string& w : words)
    if (!covered.count(w) && seen.insert(w).second) kept.push_back(w);
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string source = argc > 1 ? argv[1] : "data/openings";
  const std::string target = argc > 2 ? argv[2] : "data/openings.bok";
  const bool list_names = argc > 3 && std::strcmp(argv[3], "--names") == 0;

  std::vector<opening_line> lines;
  for (const char* file : {"a.tsv", "b.tsv", "c.tsv", "d.tsv", "e.tsv"}) {
    if (!read_tsv(source + "/" + file, lines)) {
      std::fprintf(stderr, "Could not read %s/%s\n", source.c_str(), file);
      return 1;
    }
  }

  // The engine tables print their sizes on standard output; keep it for the tool's own report.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  set_bitboards();
  init_hashtables();

  int off_first_move = 0, off_family = 0, gambits = 0, dubious = 0, promotions = 0;
  std::vector<std::string> words;
  for (const opening_line& line : lines) {
    const std::vector<std::string> moves = san_moves(line.pgn);
    if (moves.empty() || std::find(FIRST_MOVES.begin(), FIRST_MOVES.end(), moves[0]) == FIRST_MOVES.end()) {
      off_first_move++;
      continue;
    }
    if (!is_mainstream_family(line.name)) {
      off_family++;
      continue;
    }
    if (names_a_gambit(line.name)) {
      gambits++;
      continue;
    }
    if (names_a_dubious_variation(line.name)) {
      dubious++;
      continue;
    }
    std::string word;
    switch (line_to_word(moves, word)) {
      case replay_result::OK:
        words.push_back(word);
        if (list_names) std::fprintf(stderr, "%s\t%s\t%s\n", line.eco.c_str(), line.name.c_str(), line.pgn.c_str());
        break;
      case replay_result::PROMOTION: promotions++; break;
      case replay_result::UNREADABLE:
        std::fprintf(stderr, "%s %s: a move cannot be read or is illegal: %s\n", line.eco.c_str(), line.name.c_str(),
                     line.pgn.c_str());
        return 1;
    }
  }
  const std::size_t read_lines = words.size();
  words = without_covered_words(words);
  if (words.size() > MAX_WORDS) {
    std::fprintf(stderr, "%zu words, more than the book may hold (%zu)\n", words.size(), MAX_WORDS);
    return 1;
  }

  std::ofstream out(target);
  for (const std::string& w : words) out << w << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "Could not write %s\n", target.c_str());
    return 1;
  }
  std::fprintf(stderr,
               "%zu lines: %d with another first move, %d of other families, %d gambits, %d dubious, "
               "%d with a promotion; %zu kept, %zu words written to %s\n",
               lines.size(), off_first_move, off_family, gambits, dubious, promotions, read_lines, words.size(),
               target.c_str());
  free_hashtables();
  return 0;
}
