// The lines the search shows, through the real binary: a line follows the
// tables' moves only to the iteration's horizon (a ply more for each check
// on it), whatever earlier and deeper searches left in the tables, and no
// line ends in a mate of the side its score favours.
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "engine_session.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "pv.h"
#include "swap.h"
#include "test_support.h"

namespace {

struct info_pv {
  int depth = 0;
  int score = 0;  // centipawns, or +-100000 for a mate
  std::vector<std::string> moves;
};

info_pv read_info_line(const std::string& l) {
  info_pv s;
  std::istringstream in(l);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i] == "depth") s.depth = std::stoi(w[i + 1]);
    if (w[i] == "cp") s.score = std::stoi(w[i + 1]);
    if (w[i] == "mate") s.score = std::stoi(w[i + 1]) > 0 ? 100000 : -100000;
    if (w[i] == "pv") {
      s.moves.assign(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, w.end());
      break;
    }
  }
  return s;
}

// Replays the line from fen: its checks above the horizon, and whether it
// ends in a mate of the side its score favours. False if a move is illegal.
bool replay(const char* fen, const info_pv& s, int& checks, bool& mates_favoured_side) {
  board b = board_from_fen(fen);
  const int root_side = b.color_at_move;
  int horizon = s.depth;
  checks = 0;
  for (std::size_t i = 0; i < s.moves.size(); ++i) {
    move m{};
    if (str2move(s.moves[i].c_str(), b, m) != 1 || legal_move(m, b) != 1) return false;
    save_undo_state(b, m);
    makemove_new(b, m, 0);
    if (static_cast<int>(i) + 1 < horizon && king_attacked(b, b.color_at_move)) {
      ++horizon;
      ++checks;
    }
  }
  const int favoured = s.score > 0 ? root_side : 1 - root_side;
  mates_favoured_side =
      s.score != 0 && b.color_at_move == favoured && king_attacked(b, favoured) && !has_a_legal_move(b);
  return true;
}

struct pv_case {
  const char* label;
  const char* fen;
  int earlier_depth;  // a deeper search first fills the tables (0: none)
  int depth;
};

const std::vector<pv_case> PV_CASES = {
    // Depth 2 here once showed "cp 196 pv f5h4 g3g2 b1c3 g2g1q": White mated
    // at the end of a line scored for White, the tail left by earlier searches.
    {"white_mated_at_the_end_fresh", "r2q2r1/p7/4k3/PBp1pN1p/4P2p/1P1p1PpR/1BPP4/RN2K3 w - - 1 31", 0, 2},
    {"white_mated_at_the_end_after_depth_5", "r2q2r1/p7/4k3/PBp1pN1p/4P2p/1P1p1PpR/1BPP4/RN2K3 w - - 1 31", 5, 2},
    {"kiwipete_after_depth_6", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6, 3},
};

class ShownLines : public testing::TestWithParam<pv_case> {};

TEST_P(ShownLines, FollowTheTablesOnlyToTheHorizonAndNeverIntoTheFavouredSidesMate) {
  const pv_case& c = GetParam();
  std::vector<std::string> commands = {"position fen " + std::string(c.fen)};
  if (c.earlier_depth > 0) {
    commands.push_back("go depth " + std::to_string(c.earlier_depth));
    commands.push_back("isready");
  }
  commands.push_back("go depth " + std::to_string(c.depth));
  engine_session s;
  ASSERT_TRUE(start_engine(s, scratch_dir(std::string("pv_") + c.label)));
  send_line(s, "uci");
  for (const std::string& command : commands) {
    send_line(s, command);
    if (command.rfind("go ", 0) == 0) {
      ASSERT_TRUE(wait_for_prefix(s, "bestmove"));
    }
  }
  send_line(s, "quit");
  finish_engine(s);
  // The lines of the last search: those after the last but one bestmove.
  std::size_t from = 0;
  for (std::size_t i = 0; i + 1 < s.lines.size(); ++i)
    if (s.lines[i].rfind("bestmove", 0) == 0) from = i + 1;
  int seen = 0;
  for (std::size_t i = from; i < s.lines.size(); ++i) {
    if (s.lines[i].rfind("info depth", 0) != 0) continue;
    ++seen;
    const info_pv l = read_info_line(s.lines[i]);
    int checks = 0;
    bool mates_favoured_side = false;
    ASSERT_TRUE(replay(c.fen, l, checks, mates_favoured_side)) << s.lines[i];
    EXPECT_FALSE(mates_favoured_side) << s.lines[i];
    EXPECT_LE(static_cast<int>(l.moves.size()), l.depth + checks) << s.lines[i];
    EXPECT_GE(static_cast<int>(l.moves.size()), 1) << s.lines[i];
  }
  EXPECT_GT(seen, 0);
}

INSTANTIATE_TEST_SUITE_P(AfterOtherSearches, ShownLines, testing::ValuesIn(PV_CASES), case_label{});

// A line scored for White that ends in White's back-rank mate is cut before
// the mating move; scored for Black it stands.
TEST(ShownLine, NeverEndsInAMateOfTheSideItsScoreFavours) {
  const char* fen = "1r4k1/5ppp/8/8/8/R7/5PPP/6K1 w - - 0 1";
  board b = board_from_fen(fen);
  std::array<move, MAX_PV_LENGTH> given{};
  board walk = b;
  for (int i = 0; const char* text : {"a3a4", "b8b1"}) {
    ASSERT_EQ(str2move(text, walk, given[static_cast<std::size_t>(i)]), 1);
    move m = given[static_cast<std::size_t>(i++)];
    save_undo_state(walk, m);
    makemove_new(walk, m, 0);
  }
  std::array<move, MAX_PV_LENGTH> line{};
  EXPECT_EQ(shown_line(b, given.data(), 2, 2, 200, line.data(), MAX_PV_LENGTH, 8000), 1);
  EXPECT_EQ(coordinates(line[0]), "a3a4");
  EXPECT_EQ(shown_line(b, given.data(), 2, 2, -200, line.data(), MAX_PV_LENGTH, 8000), 2);
}

}  // namespace
