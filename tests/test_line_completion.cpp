// Lines made whole to the horizon: a short line gets the best continuation
// for the plies it lacks, legal move by move; a line that ends in a mate, a
// stalemate or a draw by the rules is left as it is; the nodes and the
// length given bound the work and the line; nothing the search reads is
// written.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "defs.h"
#include "iterdeep.h"
#include "line_completion.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "search.h"
#include "test_support.h"

namespace {

constexpr std::int64_t AMPLE_NODES = 1000000;

// The moves of texts, each legal in turn from b, made on a copy.
std::vector<move> moves_from(const board& b, const std::vector<std::string>& texts) {
  board walk = b;
  std::vector<move> line;
  for (const std::string& t : texts) {
    move m{};
    EXPECT_EQ(str2move(t.c_str(), walk, m), 1) << t;
    save_undo_state(walk, m);
    EXPECT_EQ(legal_move(m, walk), 1) << t;
    makemove_new(walk, m, 0);
    line.push_back(m);
  }
  return line;
}

// Plays texts as game moves: the game history records each position.
void play_game_moves(board& b, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    move m{};
    ASSERT_EQ(str2move(t.c_str(), b, m), 1) << t;
    save_undo_state(b, m);
    move2history(b, m, 0);
    makemove_new(b, m, 0);
  }
}

// Every move of the line is legal in turn from b.
bool all_legal(const board& b, const move* line, int length) {
  board walk = b;
  for (int i = 0; i < length; ++i) {
    move m = line[i];
    save_undo_state(walk, m);
    if (legal_move(m, walk) != 1) return false;
    makemove_new(walk, m, 0);
  }
  return true;
}

struct completion_case {
  const char* label;
  const char* fen;
  std::vector<std::string> given;
  int depth;
};

// The case's given line from its position, completed.
struct completed_case {
  board root;
  std::vector<move> given;
  std::array<move, MAX_PV_LENGTH> line{};
  int length = 0;
};

completed_case complete_case(const completion_case& c) {
  completed_case r;
  r.root = search_position(c.fen);
  r.given = moves_from(r.root, c.given);
  std::copy(r.given.begin(), r.given.end(), r.line.begin());
  r.length = complete_line(r.root, r.line.data(), static_cast<int>(r.given.size()), c.depth, MAX_PV_LENGTH, AMPLE_NODES);
  return r;
}

class LineCompletion : public ::testing::Test {
 protected:
  void SetUp() override { clear_hashtable(); }
};

TEST_F(LineCompletion, AShortLineIsCompletedToItsDepthWithLegalMoves) {
  const completion_case cases[] = {
      {"opening, nothing given", START_POSITION, {}, 4},
      {"middle game, two moves given", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
       {"c4d5", "e6d5"}, 6},
      {"castling and pins", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {"e2a6"}, 5},
      {"pawn ending", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", {"a1b2", "a7b6"}, 8},
      {"a position seen twice is no draw yet", START_POSITION, {"g1f3", "g8f6", "f3g1", "f6g8"}, 8},
  };
  for (const completion_case& c : cases) {
    SCOPED_TRACE(c.label);
    const completed_case r = complete_case(c);
    EXPECT_GE(r.length, c.depth);
    EXPECT_TRUE(all_legal(r.root, r.line.data(), r.length));
    EXPECT_TRUE(std::equal(r.given.begin(), r.given.end(), r.line.begin())) << "the given moves are kept";
  }
}

TEST_F(LineCompletion, ACheckOnTheLineLengthensItAsItDoesTheSearch) {
  const board root = search_position("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  const std::vector<move> given = moves_from(root, {"a1a8", "e8e7"});
  std::array<move, MAX_PV_LENGTH> line{given[0], given[1]};
  const int n = complete_line(root, line.data(), 2, 3, MAX_PV_LENGTH, AMPLE_NODES);
  EXPECT_GE(n, 4) << "the check after the first move adds a ply to the three searched";
  EXPECT_TRUE(all_legal(root, line.data(), n));
}

TEST_F(LineCompletion, ALineEndingInAMateOrADrawByTheRulesIsLeftAsItIs) {
  const completion_case cases[] = {
      {"checkmate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, 6},
      {"stalemate", "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", {"f1f7"}, 6},
      {"fifty-move rule", "8/8/4k3/8/8/3QK3/8/8 w - - 99 80", {"d3d4"}, 6},
      {"bare king against king and knight", "8/8/4k3/8/8/4K3/8/3n4 w - - 0 1", {"e3e2"}, 6},
      {"the third time in a position", START_POSITION,
       {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, 12},
  };
  for (const completion_case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(complete_case(c).length, static_cast<int>(c.given.size()));
  }
}

TEST_F(LineCompletion, ALineBackToAPositionOfTheGameEndsThere) {
  board root = search_position(START_POSITION);
  play_game_moves(root, {"g1f3", "g8f6"});
  const std::vector<move> given = moves_from(root, {"f3g1", "f6g8"});
  std::array<move, MAX_PV_LENGTH> line{given[0], given[1]};
  EXPECT_EQ(complete_line(root, line.data(), 2, 8, MAX_PV_LENGTH, AMPLE_NODES), 2);

  // The same line from a game that never stood there goes on.
  const board fresh = search_position("rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2");
  std::array<move, MAX_PV_LENGTH> goes_on{given[0], given[1]};
  EXPECT_GE(complete_line(fresh, goes_on.data(), 2, 4, MAX_PV_LENGTH, AMPLE_NODES), 4);
}

TEST_F(LineCompletion, TheNodeBudgetAndTheLengthGivenBoundIt) {
  const board root = search_position("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
  std::array<move, MAX_PV_LENGTH> line{};
  // One node finishes no iteration: nothing is added.
  EXPECT_EQ(complete_line(root, line.data(), 0, 6, MAX_PV_LENGTH, 1), 0);
  // A line never grows past the length given, checks and all.
  for (int room = 1; room <= 3; ++room) {
    std::array<move, MAX_PV_LENGTH> bounded{};
    EXPECT_EQ(complete_line(root, bounded.data(), 0, 8, room, AMPLE_NODES), room);
    EXPECT_TRUE(all_legal(root, bounded.data(), room));
  }
  std::array<move, MAX_PV_LENGTH> full{};
  EXPECT_EQ(complete_line(root, full.data(), 0, 6, 0, AMPLE_NODES), 0);
}

TEST_F(LineCompletion, NodesTooFewForOneSearchStillGiveTheWholeLine) {
  // One deepening to eight plies of this middle game takes far more nodes
  // than these (with 20,000 it finishes five); the searches that go on from
  // the end of each line found fill it up to the horizon.
  const board root = search_position("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
  for (const std::int64_t nodes : {5000, 20000}) {
    std::array<move, MAX_PV_LENGTH> line{};
    const int n = complete_line(root, line.data(), 0, 8, MAX_PV_LENGTH, nodes);
    EXPECT_GE(n, 8) << nodes << " nodes";
    EXPECT_TRUE(all_legal(root, line.data(), n));
  }
}

TEST_F(LineCompletion, NothingTheSearchReadsIsWritten) {
  board b = search_position("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
  search_request request{};
  request.max_depth = 6;
  request.reporter = &SILENT_REPORTER;
  testing::internal::CaptureStdout();
  search_position(b, request);
  testing::internal::GetCapturedStdout();

  const std::vector<transp_entry> transpositions = transp_table;
  const std::vector<ref_entry> refutations = ref_table;
  std::vector<int> history(&historymovestable[0][0][0], &historymovestable[0][0][0] + 2 * 64 * 64);
  const std::int64_t nodes = visited_nodes;
  const auto lines = searched_lines;
  const board before = b;

  std::array<move, MAX_PV_LENGTH> line{};
  EXPECT_GE(complete_line(b, line.data(), 0, 5, MAX_PV_LENGTH, AMPLE_NODES), 5);

  EXPECT_TRUE(b == before);
  EXPECT_EQ(visited_nodes, nodes);
  EXPECT_EQ(std::memcmp(transp_table.data(), transpositions.data(), transpositions.size() * sizeof(transp_entry)), 0);
  EXPECT_EQ(std::memcmp(ref_table.data(), refutations.data(), refutations.size() * sizeof(ref_entry)), 0);
  EXPECT_TRUE(std::equal(history.begin(), history.end(), &historymovestable[0][0][0]));
  EXPECT_EQ(std::memcmp(&lines, &searched_lines, sizeof lines), 0);
}

}  // namespace
