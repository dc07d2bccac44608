// Playing levels and the node clock through the real binary: Skill Level,
// UCI_LimitStrength and UCI_Elo set in UCI and xboard (bad values refused,
// nothing changed), whole games at the lowest and the full level, a mate in
// one taken at the lowest, a level's choice among a whole set of lines and
// its last line that of the move played, the lowest level never slower than
// the full one, and xboard's nps turning a time into a node budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "defs.h"
#include "engine_process.h"
#include "engine_session.h"
#include "levels.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "positions.h"
#include "test_support.h"

namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }


int count_prefixed(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += starts_with(l, prefix) ? 1 : 0;
  return n;
}

// A level below the full one ranks several root moves: its info lines carry
// "multipv 2"; the full engine's (MultiPV 1) carry no rank at all.
bool searched_below_full_level(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (starts_with(l, "info depth") && l.find(" multipv 2 ") != std::string::npos) return true;
  return false;
}

constexpr const char* MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
// Ra8 mates; every other rook move wins nothing.
constexpr const char* MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";

TEST(Levels, UciListsTheLevelOptions) {
  const std::vector<std::string> lines = uci_session_lines("levels_list", {"position startpos", "go depth 1"});
  const std::vector<std::string> wanted = {"option name Skill Level type spin default 20 min 0 max 20",
                                           "option name UCI_LimitStrength type check default false",
                                           "option name UCI_Elo type spin default " + std::to_string(MAX_LEVEL_ELO) +
                                               " min " + std::to_string(MIN_LEVEL_ELO) +
                                               " max " + std::to_string(MAX_LEVEL_ELO)};
  for (const std::string& w : wanted) EXPECT_EQ(count_prefixed(lines, w), 1) << w;
}

struct bad_setting {
  std::string command;
};

// Each bad value gets an info string and leaves the level as it was: the
// full engine before, level 0 after "Skill Level 0".
TEST(Levels, UciBadValuesAreRefusedAndChangeNothing) {
  const std::vector<bad_setting> bad = {
      {"setoption name Skill Level value -1"},      {"setoption name Skill Level value 21"},
      {"setoption name Skill Level value strong"},  {"setoption name Skill Level"},
      {"setoption name UCI_LimitStrength value maybe"}, {"setoption name UCI_Elo value " + std::to_string(MIN_LEVEL_ELO - 1)},
      {"setoption name UCI_Elo value " + std::to_string(MAX_LEVEL_ELO + 1)},        {"setoption name UCI_Elo value"},
  };
  std::vector<std::string> full = {"position fen " + std::string(MIDDLEGAME)};
  for (const bad_setting& b : bad) full.push_back(b.command);
  full.push_back("go depth 3");
  const std::vector<std::string> at_full = uci_session_lines("levels_bad_full", full);
  EXPECT_EQ(count_prefixed(at_full, "info string"), static_cast<int>(bad.size()));
  EXPECT_FALSE(searched_below_full_level(at_full));

  std::vector<std::string> low = {"setoption name Skill Level value 0", "setoption name UCI_LimitStrength value true",
                                  "setoption name UCI_Elo value " + std::to_string(MIN_LEVEL_ELO)};
  for (const bad_setting& b : bad) low.push_back(b.command);
  low.push_back("position fen " + std::string(MIDDLEGAME));
  low.push_back("go depth 3");
  const std::vector<std::string> at_low = uci_session_lines("levels_bad_low", low);
  EXPECT_EQ(count_prefixed(at_low, "info string"), static_cast<int>(bad.size()));
  EXPECT_TRUE(searched_below_full_level(at_low));
}

// The scale: each measured strength gives its level, the top one the full
// engine, and a stronger Elo never gives a weaker level.
TEST(Levels, EloScaleFollowsTheMeasuredLevels) {
  for (const level_strength& l : MEASURED_LEVELS) EXPECT_EQ(skill_of_elo(l.elo), l.skill) << l.elo;
  EXPECT_EQ(skill_of_elo(MAX_LEVEL_ELO), MAX_SKILL_LEVEL);
  EXPECT_EQ(skill_of_elo(MIN_LEVEL_ELO - 500), MEASURED_LEVELS.front().skill);
  EXPECT_EQ(skill_of_elo(MAX_LEVEL_ELO + 500), MAX_SKILL_LEVEL);
  for (int elo = MIN_LEVEL_ELO; elo < MAX_LEVEL_ELO; ++elo) ASSERT_LE(skill_of_elo(elo), skill_of_elo(elo + 1)) << elo;
  for (int skill = MEASURED_LEVELS.front().skill; skill < MAX_SKILL_LEVEL; ++skill)
    EXPECT_LT(elo_of_skill(skill), elo_of_skill(skill + 1)) << skill;
}

TEST(Levels, UciEloChoosesTheLevelOnlyWithLimitStrength) {
  const std::string position = "position fen " + std::string(MIDDLEGAME);
  EXPECT_FALSE(searched_below_full_level(
      uci_session_lines("levels_elo_off", {"setoption name UCI_Elo value " + std::to_string(MIN_LEVEL_ELO), position, "go depth 3"})));
  EXPECT_TRUE(searched_below_full_level(uci_session_lines(
      "levels_elo_on",
      {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value " + std::to_string(MIN_LEVEL_ELO),
       position, "go depth 3"})));
  EXPECT_FALSE(searched_below_full_level(uci_session_lines(
      "levels_elo_top",
      {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value " + std::to_string(MAX_LEVEL_ELO),
       position, "go depth 3"})));
}

TEST(Levels, XboardOffersSkillLevelAndRefusesBadValues) {
  const engine_run r = run_engine_paced("levels_xboard",
                                        "xboard\nprotover 2\noption Skill Level=21\noption Skill Level=-1\n"
                                        "option Skill Level=low\noption Skill Level\noption UCI_Elo=1500\n"
                                        "option UCI_LimitStrength=1\nnps -5\nnps many\noption Skill Level=0\n"
                                        "post\nsd 3\nsetboard " + std::string(MIDDLEGAME) + "\ngo\nquit\n");
  EXPECT_NE(r.out.find("option=\"Skill Level -spin 20 0 20\""), std::string::npos);
  EXPECT_NE(r.out.find("nps=1"), std::string::npos);
  const std::size_t feature = r.out.find("feature ");
  ASSERT_NE(feature, std::string::npos);
  EXPECT_EQ(r.out.substr(feature, r.out.find('\n', feature) - feature).find("UCI_"), std::string::npos)
      << "UCI's own options are not offered to xboard";
  EXPECT_NE(r.out.find("Error (unknown option): option UCI_Elo=1500"), std::string::npos);
  int errors = 0;
  for (std::size_t at = r.out.find("Error ("); at != std::string::npos; at = r.out.find("Error (", at + 1)) ++errors;
  EXPECT_EQ(errors, 8) << r.out;
  EXPECT_NE(r.out.find("\nmove "), std::string::npos) << r.out;
}

// The mover has a legal move and no game end by the rules is reached yet.
bool game_goes_on(board& b, const std::map<u64, int>& seen) {
  if (!has_a_legal_move(b)) return false;
  if (b.fifty_count <= 0) return false;
  const auto it = seen.find(b.zobrist_key);
  return it == seen.end() || it->second < 3;
}

struct game_record {
  int plies = 0;
  bool ended_by_rules = false;
  bool all_legal = true;
};

// The engine plays both sides over UCI on a fast clock; each move is checked
// legal here, and the game runs until mate, stalemate, the fifty-move rule
// or a threefold repetition (or a ply cap, which fails the test).
game_record self_play(const std::string& name, int skill) {
  constexpr int MAX_PLIES = 600;
  game_record g;
  engine_session s;
  EXPECT_TRUE(start_engine(s, scratch_dir(name)));
  send_line(s, "uci");
  send_line(s, "setoption name Skill Level value " + std::to_string(skill));
  board b = board_from_fen(INITIAL_FEN);
  std::map<u64, int> seen{{b.zobrist_key, 1}};
  std::string moves;
  while (g.plies < MAX_PLIES && game_goes_on(b, seen)) {
    send_line(s, "position startpos" + (moves.empty() ? std::string() : " moves" + moves));
    send_line(s, "go wtime 2000 btime 2000 winc 20 binc 20");
    const std::size_t before = s.lines.size();
    if (!wait_for_prefix(s, "bestmove")) break;
    std::string best;
    for (std::size_t i = before; i < s.lines.size(); ++i)
      if (starts_with(s.lines[i], "bestmove ")) best = words_of(s.lines[i])[1];
    move m{};
    if (str2move(best.c_str(), b, m) != 1 || (save_undo_state(b, m), legal_move(m, b) != 1)) {
      g.all_legal = false;
      break;
    }
    makemove_new(b, m, 0);
    ++seen[b.zobrist_key];
    moves += " " + best;
    ++g.plies;
  }
  g.ended_by_rules = g.all_legal && !game_goes_on(b, seen);
  send_line(s, "quit");
  finish_engine(s);
  return g;
}

TEST(Levels, LowestAndFullLevelEachPlayALegalGameToItsEnd) {
  for (const int skill : {0, 20}) {
    const game_record g = self_play("levels_game_" + std::to_string(skill), skill);
    EXPECT_TRUE(g.all_legal) << "level " << skill;
    EXPECT_TRUE(g.ended_by_rules) << "level " << skill << " after " << g.plies << " plies";
  }
}

TEST(Levels, LowestLevelAlwaysTakesAMateInOne) {
  constexpr int TRIES = 12;
  engine_session s;
  ASSERT_TRUE(start_engine(s, scratch_dir("levels_mate")));
  send_line(s, "uci");
  send_line(s, "setoption name Skill Level value 0");
  for (int i = 0; i < TRIES; ++i) {
    send_line(s, "ucinewgame");
    send_line(s, "position fen " + std::string(MATE_IN_ONE));
    send_line(s, "go wtime 10000 btime 10000 winc 100 binc 100");
    const std::size_t before = s.lines.size();
    ASSERT_TRUE(wait_for_prefix(s, "bestmove"));
    std::string best;
    for (std::size_t k = before; k < s.lines.size(); ++k)
      if (starts_with(s.lines[k], "bestmove ")) best = words_of(s.lines[k])[1];
    EXPECT_EQ(best, "a1a8") << "try " << i;
  }
  send_line(s, "quit");
  finish_engine(s);
}

// A thinking line read back: its depth, rank (0 without one), score in
// centipawns or as xboard's mate form, nodes and line.
struct thinking_line {
  int depth = 0;
  int rank = 0;
  int score = 0;
  long long nodes = 0;
  std::vector<std::string> pv;
};

// "info depth D ... [multipv I] score cp X ... nodes N ... pv ...".
bool read_uci_info(const std::string& text, thinking_line& t) {
  const std::vector<std::string> w = words_of(text);
  if (w.size() < 2 || w[0] != "info" || w[1] != "depth") return false;
  t = {};
  bool scored = false;
  for (std::size_t i = 1; i + 1 < w.size(); ++i) {
    if (w[i] == "depth") t.depth = std::stoi(w[i + 1]);
    else if (w[i] == "multipv") t.rank = std::stoi(w[i + 1]);
    else if (w[i] == "nodes") t.nodes = std::stoll(w[i + 1]);
    else if (w[i] == "score" && i + 2 < w.size()) {
      t.score = std::stoi(w[i + 2]) + (w[i + 1] == "mate" ? 100000 : 0);
      scored = true;
    } else if (w[i] == "pv") {
      t.pv.assign(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, w.end());
      break;
    }
  }
  return scored && !t.pv.empty();
}

// "ply score time nodes pv ...".
bool read_xboard_thinking(const std::string& text, thinking_line& t) {
  const std::vector<std::string> w = words_of(text);
  if (w.size() < 5 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) return false;
  t = {};
  t.depth = std::stoi(w[0]);
  t.score = std::stoi(w[1]);
  t.nodes = std::stoll(w[3]);
  t.pv.assign(w.begin() + 4, w.end());
  return true;
}

struct level_case {
  const char* name;
  std::string position;  // the UCI position command
  int skill;
  const char* go;
  int runs;
  std::size_t lines;  // the lines a level ranks here: 4, or every legal move where there are fewer
  bool varied;  // a second move lies well within the margin: more than one is played
};

// One search at a level: its lines, best first, at the depth of the last
// line, which names the move played.
struct level_search_seen {
  std::map<int, thinking_line> ranked;  // by rank, the last line of each at that depth
  thinking_line last;
  std::string played;
  int deepest_with_second_line = 0;  // the deepest iteration that showed a second line
};

level_search_seen read_level_search(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  level_search_seen seen;
  std::vector<thinking_line> info;
  for (std::size_t i = from; i < to; ++i) {
    thinking_line t;
    if (read_uci_info(lines[i], t)) info.push_back(t);
    if (starts_with(lines[i], "bestmove ")) seen.played = words_of(lines[i])[1];
  }
  if (info.empty()) return seen;
  seen.last = info.back();
  for (const thinking_line& t : info) {
    if (t.rank > 0 && t.depth == seen.last.depth) seen.ranked[t.rank] = t;
    if (t.rank > 1) seen.deepest_with_second_line = std::max(seen.deepest_with_second_line, t.depth);
  }
  return seen;
}

// Each move a level plays is one of the whole set of lines its search
// ranked (four, or one a legal move), of the deepest iteration that got
// past its best line, within the level's margin of the best, and the last
// line before bestmove is that move's own: its score and its line. Where a second move is well within the margin, the level plays
// more than one (kiwipete at level 0: d5e6 about one time in seven,
// else e2a6; 100 runs all alike would happen once in millions).
TEST(Levels, UciALevelChoosesAmongAWholeSetOfLinesAndReportsTheMovePlayed) {
  const std::vector<level_case> cases = {
      {"kiwipete", "position fen " + std::string(KIWIPETE), 0, "go wtime 60000 btime 60000", 100, 4, true},
      {"opening", "position startpos moves g1f3 g7g6 d2d4 f8g7 c2c3", 5,
       "go wtime 117840 btime 119830 movestogo 38", 12, 4, false},
      // The budget runs out after depth 4's best line: its other lines are still searched.
      {"dragon",
       "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 g7g6 c1e3 f8g7 f2f3 b8c6 d1d2 e8g8 "
       "f1c4 c6d4 e3d4 c8e6",
       5, "go wtime 60000 btime 60000", 6, 4, false},
      {"three_king_moves", "position fen 7k/8/8/8/8/8/8/K7 w - - 0 1", 0, "go wtime 60000 btime 60000", 6, 3, false},
  };
  for (const level_case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_session s;
    ASSERT_TRUE(start_engine(s, scratch_dir(std::string("levels_choice_") + c.name)));
    send_line(s, "uci");
    send_line(s, "setoption name Skill Level value " + std::to_string(c.skill));
    std::map<std::string, int> played;
    for (int run = 0; run < c.runs; ++run) {
      send_line(s, "ucinewgame");
      send_line(s, c.position);
      const std::size_t before = s.lines.size();
      send_line(s, c.go);
      ASSERT_TRUE(wait_for_prefix(s, "bestmove"));
      const level_search_seen seen = read_level_search(s.lines, before, s.lines.size());
      ASSERT_FALSE(seen.played.empty());
      ++played[seen.played];
      ASSERT_EQ(seen.ranked.size(), c.lines) << "run " << run << ": depth " << seen.last.depth;
      EXPECT_EQ(seen.last.depth, seen.deepest_with_second_line) << "run " << run;
      const thinking_line& best = seen.ranked.begin()->second;
      EXPECT_EQ(seen.last.rank, 0) << "run " << run;
      ASSERT_EQ(seen.last.pv.front(), seen.played) << "run " << run;
      bool among_ranked = false;
      for (const auto& [rank, t] : seen.ranked) {
        if (t.pv.front() != seen.played) continue;
        among_ranked = true;
        EXPECT_EQ(seen.last.score, t.score) << "run " << run << ", " << seen.played;
        EXPECT_EQ(seen.last.pv, t.pv) << "run " << run << ", " << seen.played;
      }
      EXPECT_TRUE(among_ranked) << "run " << run << ": " << seen.played;
      EXPECT_GE(seen.last.score, best.score - level_margin(c.skill)) << "run " << run << ": " << seen.played;
    }
    if (c.varied) {
      EXPECT_GT(played.size(), 1u) << played.begin()->first << " every time";
    }
    send_line(s, "quit");
    finish_engine(s);
  }
}

// In xboard the last thinking line before the move is the move's own too:
// the lines of a depth's set are shown at once (with the same node count),
// and the last line before "move" either is the played move's line of that
// set or follows it with the same score and line; never a line twice.
TEST(Levels, XboardTheLastThinkingLineIsTheMovePlayed) {
  constexpr int RUNS = 8;
  engine_session s;
  ASSERT_TRUE(start_engine(s, scratch_dir("levels_choice_xboard")));
  for (const char* line : {"xboard", "protover 2", "option Skill Level=5", "post"}) send_line(s, line);
  for (int run = 0; run < RUNS; ++run) {
    for (const char* line : {"new", "force", "level 40 2 0", "time 11784", "otim 11983", "usermove g1f3",
                             "usermove g7g6", "usermove d2d4", "usermove f8g7", "usermove c2c3"})
      send_line(s, line);
    const std::size_t before = s.lines.size();
    send_line(s, "go");
    ASSERT_TRUE(wait_for_prefix(s, "move "));
    std::vector<thinking_line> shown;
    std::string played;
    for (std::size_t i = before; i < s.lines.size(); ++i) {
      thinking_line t;
      if (starts_with(s.lines[i], "move ")) {
        played = words_of(s.lines[i])[1];
        break;
      }
      if (read_xboard_thinking(s.lines[i], t)) shown.push_back(t);
    }
    ASSERT_GE(shown.size(), 2u) << "run " << run;
    const thinking_line& last = shown.back();
    EXPECT_EQ(last.pv.front(), played) << "run " << run;
    const thinking_line& before_last = shown[shown.size() - 2];
    EXPECT_FALSE(before_last.pv == last.pv && before_last.score == last.score && before_last.nodes == last.nodes)
        << "run " << run << ": the last line twice";
    // The set the last line belongs to or follows: the lines before it
    // with its depth and node count.
    std::size_t first = shown.size() - 1;
    while (first > 0 && shown[first - 1].depth == last.depth && shown[first - 1].nodes == last.nodes) --first;
    const auto own = std::find_if(shown.begin() + static_cast<std::ptrdiff_t>(first), shown.end(),
                                  [&](const thinking_line& t) { return t.pv.front() == played; });
    ASSERT_NE(own, shown.end()) << "run " << run;
    EXPECT_EQ(own->score, last.score) << "run " << run << ", " << played;
    EXPECT_EQ(own->pv, last.pv) << "run " << run << ", " << played;
    const std::size_t set_size = shown.size() - first - (own == shown.end() - 1 ? 0 : 1);
    EXPECT_EQ(set_size, 4u) << "run " << run;
  }
  send_line(s, "quit");
  finish_engine(s);
}

// The time from "go" to "bestmove" on the same clock and position.
int milliseconds_to_move(const std::string& name, int skill) {
  engine_session s;
  EXPECT_TRUE(start_engine(s, scratch_dir(name)));
  send_line(s, "uci");
  send_line(s, "setoption name Skill Level value " + std::to_string(skill));
  send_line(s, "position fen " + std::string(MIDDLEGAME));
  send_line(s, "isready");
  EXPECT_TRUE(wait_for_prefix(s, "readyok"));
  const auto start = std::chrono::steady_clock::now();
  send_line(s, "go wtime 30000 btime 30000");
  EXPECT_TRUE(wait_for_prefix(s, "bestmove", 60000));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  send_line(s, "quit");
  finish_engine(s);
  return static_cast<int>(ms.count());
}

TEST(Levels, LowestLevelTakesNoLongerThanTheFullOne) {
  const int full = milliseconds_to_move("levels_time_full", 20);
  const int lowest = milliseconds_to_move("levels_time_low", 0);
  EXPECT_LE(lowest, full + 1000) << "level 0 " << lowest << " ms, level 20 " << full << " ms";
}

// In hard mode the engine ponders on the reply it expects; when that reply
// comes, the pondered search is the move's: at level 0 it too is no deeper
// than the level's 2 plies, so pondering never lifts the level.
TEST(Levels, APonderedMoveIsPlayedAtTheLevel) {
  engine_session s;
  ASSERT_TRUE(start_engine(s, scratch_dir("levels_ponder")));
  for (const char* line : {"xboard", "protover 2", "new", "option Skill Level=0", "hard", "post", "level 40 1 0"})
    send_line(s, line);
  send_line(s, "setboard " + std::string(MIDDLEGAME));
  send_line(s, "go");
  ASSERT_TRUE(wait_for_prefix(s, "Hint: "));
  const std::string reply = last_line_with_prefix(s, "Hint: ").substr(6);
  // The pondered search's lines follow the hint, some perhaps read with it.
  std::size_t pondered_from = s.lines.size();
  while (s.lines[pondered_from - 1].rfind("Hint: ", 0) != 0) --pondered_from;
  send_line(s, "usermove " + reply);
  ASSERT_TRUE(wait_for_prefix(s, "move "));
  int deepest = 0;
  for (std::size_t i = pondered_from; i < s.lines.size(); ++i) {
    const std::vector<std::string> w = words_of(s.lines[i]);
    if (w.size() >= 5 && std::isdigit(static_cast<unsigned char>(w[0][0]))) deepest = std::max(deepest, std::stoi(w[0]));
  }
  send_line(s, "quit");
  finish_engine(s);
  EXPECT_GE(deepest, 1) << "no thinking lines after the reply " << reply;
  EXPECT_LE(deepest, 2) << "the pondered search went past the level's depth";
}

// The most nodes any thinking line ("ply score time nodes pv") reports.
long long most_thinking_nodes(const std::string& out, std::size_t from, std::size_t to) {
  long long most = -1;
  std::istringstream in(out.substr(from, to - from));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() >= 5 && std::isdigit(static_cast<unsigned char>(w[0][0])) && std::isdigit(static_cast<unsigned char>(w[3][0])))
      most = std::max(most, std::stoll(w[3]));
  }
  return most;
}

// "nps 10000" with "st 2": the engine's 1.5 s a move (st less its half
// second in hand) are 15000 nodes; after "new" the wall clock is back.
TEST(NodeClock, XboardNpsMakesTheTimeANodeBudgetUntilNew) {
  const std::string setup = "setboard " + std::string(MIDDLEGAME) + "\n";
  const engine_run r = run_engine_paced("levels_nps",
                                        "xboard\nprotover 2\nnew\nst 2\nnps 10000\npost\n" + setup +
                                            "go\nforce\nnew\nst 2\npost\n" + setup + "go\nquit\n");
  const std::size_t first_move = r.out.find("\nmove ");
  ASSERT_NE(first_move, std::string::npos) << r.out;
  const std::size_t second_move = r.out.find("\nmove ", first_move + 1);
  ASSERT_NE(second_move, std::string::npos) << r.out;
  const long long budgeted = most_thinking_nodes(r.out, 0, first_move);
  EXPECT_GT(budgeted, 0) << r.out;
  EXPECT_LE(budgeted, 2 * 15000) << r.out;
  EXPECT_GT(most_thinking_nodes(r.out, first_move, second_move), 2 * 15000) << "the wall clock after new";
}

// The node clock charges every thread's nodes, as the thinking lines report
// them and xboard charges them: at "nps 100000" and "st 2" a move has 1.5 s,
// 150,000 nodes, however many threads search. Counting the main thread's
// alone, eight threads report eight times that; the bound leaves room for
// a main thread that waits for a core while the helpers search on.
TEST(NodeClock, XboardNpsChargesEveryThreadsNodes) {
  const std::string setup = "setboard " + std::string(MIDDLEGAME) + "\n";
  for (const int cores : {1, 8}) {
    const engine_run r = run_engine_paced("levels_nps_cores_" + std::to_string(cores),
                                          "xboard\nprotover 2\nnew\nst 2\nnps 100000\ncores " +
                                              std::to_string(cores) + "\npost\n" + setup + "go\nquit\n");
    const std::size_t move_line = r.out.find("\nmove ");
    ASSERT_NE(move_line, std::string::npos) << "cores " << cores << "\n" << r.out;
    const long long charged = most_thinking_nodes(r.out, 0, move_line);
    EXPECT_GT(charged, 0) << "cores " << cores << "\n" << r.out;
    EXPECT_LE(charged, 4 * 150000) << "cores " << cores << "\n" << r.out;
  }
}

// With pondering on ("hard"), the node clock keeps the engine from
// pondering: xboard would charge the pondered nodes to its next move. On the
// wall clock it ponders after its move, which it announces with its hint.
TEST(NodeClock, XboardNpsDoesNotPonder) {
  for (const bool nodes : {true, false}) {
    engine_session s;
    ASSERT_TRUE(start_engine(s, scratch_dir(nodes ? "levels_nps_hard" : "levels_wall_hard")));
    for (const std::string line : {"xboard", "protover 2", "new", "hard", "level 40 1 0", "time 6000", "otim 6000", "post"})
      send_line(s, line);
    if (nodes) send_line(s, "nps 100000");
    send_line(s, "setboard " + std::string(MIDDLEGAME));
    send_line(s, "go");
    ASSERT_TRUE(wait_for_prefix(s, "move ")) << (nodes ? "node clock" : "wall clock");
    // The hint may have come in the same read as the move.
    std::size_t after_move = s.lines.size();
    while (after_move > 0 && s.lines[after_move - 1].rfind("move ", 0) != 0) --after_move;
    const auto hint_read = [&s, after_move] {
      return std::any_of(s.lines.begin() + static_cast<std::ptrdiff_t>(after_move), s.lines.end(),
                         [](const std::string& l) { return l.rfind("Hint: ", 0) == 0; });
    };
    const bool hint = hint_read() || wait_for_prefix(s, "Hint: ", 1500);
    EXPECT_EQ(hint, !nodes) << (nodes ? "node clock" : "wall clock");
    if (nodes) {
      std::string later;
      for (std::size_t i = after_move; i < s.lines.size(); ++i) later += s.lines[i] + "\n";
      EXPECT_EQ(most_thinking_nodes(later, 0, later.size()), -1) << later;
    }
    send_line(s, "quit");
    EXPECT_EQ(finish_engine(s), 0);
  }
}

}  // namespace
