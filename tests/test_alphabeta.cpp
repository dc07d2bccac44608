// The full-width search node: abort and clock poll, mate and stalemate,
// the fifty-move and material draws, and the killer and history updates
// after a cut-off.
#include <algorithm>
#include <cstring>
#include <vector>

#include "alfabeta.h"
#include "eval.h"
#include "hash.h"
#include "misc.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

class AlphaBeta : public ::testing::Test {
 protected:
  void SetUp() override {
    init_engine_once();
    std::fill(transp_table.begin(), transp_table.end(), transp_entry{});
    std::fill(ref_table.begin(), ref_table.end(), ref_entry{});
    std::memset(historymovestable, 0, sizeof historymovestable);
    allocate_killers(8);
    abort_search = 0;
    give_plenty_of_time();
  }
  void TearDown() override {
    abort_search = 0;
    free_killers();
    clock_mode = 0;
  }

  static void give_plenty_of_time() {
    clock_mode = 1;
    fixed_thinking_time = 1000000000;
    own_checkpoint_time = get_checkpoint_time();
  }
  // Fixed-time mode whose time for this move ran out ten seconds ago.
  static void run_out_of_time() {
    clock_mode = 1;
    fixed_thinking_time = 0;
    own_checkpoint_time = get_checkpoint_time() - 10000;
  }

  static int search(board& b, int alpha, int beta, int depth, int ply = 1, int pv = 1) {
    return alphabeta(b, alpha, beta, depth, 1, ply, 0, 0, 0, pv);
  }
};

constexpr const char* MIDDLEGAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

TEST_F(AlphaBeta, AbortFlagEndsTheNodeAtOnce) {
  board b = search_position(MIDDLEGAME);
  abort_search = 1;
  EXPECT_EQ(search(b, -INFINITY_VALUE, INFINITY_VALUE, 4), 0);
  EXPECT_EQ(visited_nodes, 1);
  EXPECT_EQ(probes, 0);
}

TEST_F(AlphaBeta, ThousandthNodeReadsTheClockAndAbortsWhenTimeIsUp) {
  board b = search_position(MIDDLEGAME);
  run_out_of_time();
  visited_nodes = NODES_TO_SEARCH_BETWEEN_TIME_CHECKS - 1;
  node_count_at_last_check = 0;
  EXPECT_EQ(search(b, -INFINITY_VALUE, INFINITY_VALUE, 4), 0);
  EXPECT_EQ(abort_search, 1);
  EXPECT_EQ(visited_nodes, NODES_TO_SEARCH_BETWEEN_TIME_CHECKS);
  EXPECT_EQ(node_count_at_last_check, NODES_TO_SEARCH_BETWEEN_TIME_CHECKS);
  EXPECT_EQ(probes, 0);
}

TEST_F(AlphaBeta, ClockIsNotReadBetweenPolls) {
  // Time is up, but a search of fewer than 1000 nodes never looks.
  board b = search_position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  run_out_of_time();
  const int v = search(b, -INFINITY_VALUE, INFINITY_VALUE, 2);
  ASSERT_LT(visited_nodes, NODES_TO_SEARCH_BETWEEN_TIME_CHECKS);
  EXPECT_EQ(abort_search, 0);
  EXPECT_GT(v, 0);  // a pawn up
}

TEST_F(AlphaBeta, PollWithTimeLeftGoesOn) {
  board b = search_position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  visited_nodes = NODES_TO_SEARCH_BETWEEN_TIME_CHECKS - 1;
  node_count_at_last_check = 0;
  EXPECT_GT(search(b, -INFINITY_VALUE, INFINITY_VALUE, 2), 0);
  EXPECT_EQ(abort_search, 0);
  EXPECT_EQ(node_count_at_last_check, NODES_TO_SEARCH_BETWEEN_TIME_CHECKS);
}

TEST_F(AlphaBeta, TerminalPositions) {
  struct row {
    const char* name;
    const char* fen;
    int ply;
    int value;
  };
  const row rows[] = {
      {"checkmate scores by distance", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 3, 3 - INFINITY_VALUE},
      {"checkmate at ply 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 1, 1 - INFINITY_VALUE},
      {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 2, 0},
      {"knight against bare king, White to move", "8/8/8/4k3/8/8/8/4KN2 w - - 0 1", 1, -1},
      {"knight against bare king, Black to move", "8/8/8/4k3/8/8/8/4KN2 b - - 0 1", 1, 1},
      {"bishop against bare king", "8/8/8/4k3/8/8/8/2B1K3 b - - 0 1", 1, 1},
  };
  for (const row& r : rows) {
    board b = search_position(r.fen);
    EXPECT_EQ(search(b, -INFINITY_VALUE, INFINITY_VALUE, 2, r.ply), r.value) << r.name;
  }
}

TEST_F(AlphaBeta, RookAgainstBareKingIsNoMaterialDraw) {
  board b = search_position("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
  EXPECT_GT(search(b, -INFINITY_VALUE, INFINITY_VALUE, 2), 100);
}

TEST_F(AlphaBeta, ExhaustedFiftyMoveCountIsADrawWithoutSearch) {
  board b = search_position(MIDDLEGAME);
  b.fifty_count = 0;
  EXPECT_EQ(search(b, -INFINITY_VALUE, INFINITY_VALUE, 5), 0);
  EXPECT_EQ(visited_nodes, 1);
}

TEST_F(AlphaBeta, CutOffUpdatesKillerAndHistory) {
  struct row {
    const char* name;
    const char* fen;
    int depth;
    const char* from;
    const char* to;
    int killer_index;  // remaining depth after the check extension, less one in check
    int history;       // 2 to the power of the remaining depth
    bool first_move;   // the cut-off move is the first one tried and the only cut-off
  };
  const row rows[] = {
      // The white rooks keep the won positions out of the bare-king draw rule.
      {"pawn takes the queen", "4k3/8/8/3q4/4P3/8/8/R3K3 w - - 0 1", 2, "e4", "d5", 2, 4, true},
      {"king in check takes the checking queen", "4k3/8/8/8/8/8/3q4/R3K3 w - - 0 1", 2, "e1", "d2", 2, 8, false},
  };
  for (const row& r : rows) {
    SetUp();
    board b = search_position(r.fen);
    const std::int64_t cutoffs_before = cutoffs;
    const std::int64_t first_before = cutoffs_first;
    const int v = search(b, -INFINITY_VALUE, 200, r.depth);
    EXPECT_GE(v, 200) << r.name;
    const killer_entry& k = killers[static_cast<std::size_t>(r.killer_index)];
    EXPECT_EQ(k.from, square[sq(r.from)]) << r.name;
    EXPECT_EQ(k.to, square[sq(r.to)]) << r.name;
    EXPECT_EQ(k.value, v) << r.name;
    EXPECT_EQ(historymovestable[WHITE][sq(r.from)][sq(r.to)], r.history) << r.name;
    if (r.first_move) {
      EXPECT_EQ(cutoffs, cutoffs_before + 1) << r.name;
      EXPECT_EQ(cutoffs_first, first_before + 1) << r.name;
    } else {
      EXPECT_GT(cutoffs, cutoffs_before) << r.name;
    }
    // No other killer slot was touched by the cut-off at this node.
    for (std::size_t i = static_cast<std::size_t>(r.killer_index) + 1; i < killers.size(); ++i)
      EXPECT_EQ(killers[i].from, 0u) << r.name << " slot " << i;
  }
}

TEST_F(AlphaBeta, HistoryCounterSaturatesInsteadOfWrapping) {
  board b = search_position("4k3/8/8/3q4/4P3/8/8/R3K3 w - - 0 1");
  historymovestable[WHITE][sq("e4")][sq("d5")] = 0x7ffffffe;
  search(b, -INFINITY_VALUE, 200, 2);
  EXPECT_EQ(historymovestable[WHITE][sq("e4")][sq("d5")], 0x7fffffff);
}

TEST_F(AlphaBeta, SearchRestoresThePosition) {
  board b = search_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const board before = b;
  search(b, -INFINITY_VALUE, INFINITY_VALUE, 3);
  EXPECT_TRUE(b == before);
  EXPECT_GT(probes, 0);
  EXPECT_EQ(probes, sc_hits + m_hits + b_hits + an_hits + misses);
}

TEST_F(AlphaBeta, NodeWhoseEveryMoveIsPrunedIsWorthItsStaticScore) {
  // White's king alone against heavy pieces, with a window far above its
  // material: at depth 1 every quiet move is pruned. The pruned moves still
  // tell a position with a legal move from a stalemate.
  struct row {
    const char* name;
    const char* fen;
    bool stalemate;
  };
  const row rows[] = {
      {"Kh1-g1 is legal", "7k/8/8/8/8/q7/r7/7K w - - 0 1", false},
      {"every king move walks into the queen", "7k/8/8/8/8/8/5q2/7K w - - 0 1", true},
  };
  for (const row& r : rows) {
    SetUp();
    board b = search_position(r.fen);
    const int v = search(b, 0, 1, 1, 1, 0);
    const transp_fields e = unpack_transp(transp_table[static_cast<std::size_t>(get_hashkey(b.zobrist_key, TRANSP_TABLE_SIZE))]);
    EXPECT_EQ(fpruned_moves, 3) << r.name;
    EXPECT_EQ(visited_nodes, 1) << r.name;  // no move was searched
    EXPECT_EQ(e.key, b.zobrist_key) << r.name;
    EXPECT_EQ(e.depth, 1) << r.name;
    if (r.stalemate) {
      EXPECT_EQ(v, 0) << r.name;
      EXPECT_EQ(e.flags, EXACT_VALUE) << r.name;
    } else {
      EXPECT_EQ(v, eval(b)) << r.name;
      EXPECT_EQ(e.flags, UPPER_BOUND) << r.name;  // and no move
      EXPECT_EQ(e.value, v) << r.name;
    }
  }
}

TEST_F(AlphaBeta, RazoredNodeIsSearchedOneLevelShallower) {
  // White can take the queen on a8 with a promotion; the history reward of
  // the cut-off (2 to the power of the depth) and the killer slot show the
  // depth the node was searched at.
  struct row {
    const char* name;
    const char* fen;
    int alpha_above_balance;  // alpha - White's material balance
    int depth_searched;
  };
  const row rows[] = {
      {"far below alpha against four pieces", "q7/1P4k1/8/2rr1n2/8/8/8/7K w - - 0 1", 1000, 2},
      {"just not far enough below alpha", "q7/1P4k1/8/2rr1n2/8/8/8/7K w - - 0 1", 999, 3},
      {"only three pieces against", "q7/1P4k1/8/2rr4/8/8/8/7K w - - 0 1", 1000, 3},
  };
  for (const row& r : rows) {
    SetUp();
    board b = search_position(r.fen);
    const int balance = b.material_pieces[WHITE] + b.material_pawns[WHITE] - b.material_pieces[BLACK] -
                        b.material_pawns[BLACK];
    const int alpha = balance + r.alpha_above_balance;
    const int v = search(b, alpha, alpha + 1, 3, 1, 0);
    EXPECT_GT(v, alpha) << r.name;
    EXPECT_EQ(historymovestable[WHITE][sq("b7")][sq("a8")], 1 << r.depth_searched) << r.name;
    EXPECT_EQ(killers[static_cast<std::size_t>(r.depth_searched)].from, square[sq("b7")]) << r.name;
    EXPECT_EQ(killers[static_cast<std::size_t>(r.depth_searched)].to, square[sq("a8")]) << r.name;
  }
}

TEST_F(AlphaBeta, MateThreatFoundByTheNullMoveForbidsReductions) {
  // Black threatens Re8xe1 mate on the back rank (the knight on e1 is
  // undefended). With a window just below the static score the null move is
  // tried, passing walks into the mate, and so no move of the node is
  // reduced and every one is searched a ply deeper (which leaves its
  // children no reductions either). With a window too high for the null
  // move the same node reduces its late quiet moves.
  const char* fen = "4r1k1/5pp1/7p/8/8/8/5PPP/2B1N1K1 w - - 0 1";
  for (const bool threat_window : {true, false}) {
    SetUp();
    board b = search_position(fen);
    const int balance = b.material_pieces[WHITE] + b.material_pawns[WHITE] - b.material_pieces[BLACK] -
                        b.material_pawns[BLACK];
    const int static_score = eval(b);
    const int alpha = threat_window ? static_score - 50 : balance + 150;
    if (threat_window) {
      // The null move's conditions: material within reach of beta, and the
      // static score above alpha.
      ASSERT_GE(balance + 100, alpha + 1);
      ASSERT_GT(static_score, alpha);
    } else {
      ASSERT_LT(balance + 100, alpha + 1);
    }
    const std::int64_t null_before = nullmoves_tried;
    const std::int64_t lmr_before = lmr_reductions_tried;
    search(b, alpha, alpha + 1, 3, 3, 0);
    if (threat_window) {
      EXPECT_GT(nullmoves_tried, null_before);
    }
    EXPECT_EQ(lmr_reductions_tried > lmr_before, !threat_window) << threat_window;
  }
}

TEST_F(AlphaBeta, NoNodeUsesAKillerSlotDeeperThanTheRootDepth) {
  // Extensions add at most the ply that the child lost, so below a root of
  // depth d that is not in check and cannot fail high, no node uses slot d
  // or above, checks and all.
  for (const char* fen : {MIDDLEGAME, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "6k1/5ppp/8/8/2q5/8/5PPP/1Q4K1 w - - 0 1", "4k3/8/3q4/8/8/3Q4/8/4K3 w - - 0 1"}) {
    SetUp();
    allocate_killers(20);
    board b = search_position(fen);
    const int depth = 5;
    search(b, -INFINITY_VALUE, INFINITY_VALUE, depth);
    EXPECT_GT(cutoffs, 0) << fen;
    for (std::size_t i = depth; i < killers.size(); ++i) EXPECT_EQ(killers[i].from, 0u) << fen << " slot " << i;
  }
}

TEST_F(AlphaBeta, KillerArraySmallerThanTheDepthIsNeverOverrun) {
  // A caller whose depth limit is below the depth searched (and one that
  // allocated no killers at all) still gets a sound search.
  for (const int killer_depth : {1, -1}) {
    SetUp();
    if (killer_depth < 0)
      free_killers();
    else
      allocate_killers(killer_depth);
    board b = search_position(MIDDLEGAME);
    const board before = b;
    const int v = search(b, -INFINITY_VALUE, INFINITY_VALUE, 4);
    EXPECT_GT(v, -MATE_BOUND) << killer_depth;
    EXPECT_LT(v, MATE_BOUND) << killer_depth;
    EXPECT_TRUE(b == before) << killer_depth;
  }
}

TEST_F(AlphaBeta, EndlessLineStopsOnTheStaticScore) {
  board b = search_position(MIDDLEGAME);
  const int v = search(b, -INFINITY_VALUE, INFINITY_VALUE, 4, 400);
  EXPECT_EQ(v, eval(b));
  EXPECT_EQ(visited_nodes, 1);
  EXPECT_EQ(probes, 0);
}

}  // namespace
