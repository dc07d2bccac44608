// The engine's turn: the search set-up (counters, material, endgame class,
// root list), the statistics and the choice among equal moves afterwards,
// nroot, and how the engine's move is played and announced.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "genmoves.h"
#include "misc.h"
#include "game_support.h"
#include "search.h"
#include "test_support.h"

namespace {

class EngineTurnTest : public game_layer_test {
 protected:
  EngineTurnTest() : game_layer_test("turn_") {}
  void SetUp() override {
    game_layer_test::SetUp();
    install_search_reporter(CONSOLE_REPORTER);  // no thinking lines
  }

  // The root list of fen, made by preanalysis; its printed text in printed.
  std::vector<root_move> root_list(board& b, const char* fen, std::string* printed = nullptr) {
    b = board_from_fen(fen);
    reset_history_for(b);
    std::vector<root_move> list;
    int count = 0;
    ::testing::internal::CaptureStdout();
    preanalysis(b, list, count);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    EXPECT_EQ(count, static_cast<int>(list.size()));
    return list;
  }

  // postanalysis's choice and printed text.
  std::pair<move, std::string> choose(board& b, std::vector<root_move>& list, int depth) {
    move chosen{};
    ::testing::internal::CaptureStdout();
    postanalysis(b, list, static_cast<int>(list.size()), chosen, depth);
    return {chosen, ::testing::internal::GetCapturedStdout()};
  }

};

root_move& entry(std::vector<root_move>& list, const char* text) {
  for (root_move& r : list)
    if (coordinates(r) == text) return r;
  ADD_FAILURE() << "no root move " << text;
  return list.front();
}

TEST_F(EngineTurnTest, PreanalysisSetsMaterialAndEndgameClass) {
  struct {
    const char* fen;
    int endgame;
    const char* printed;
    int pieceval_white, pieceval_black, pawnval_white, pawnval_black;
  } cases[] = {
      {INITIAL_FEN, NO_ENDGAME, "", 13100, 13100, 800, 800},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", KRK_ENDGAME, "KRK-endgame\n", 10500, 10000, 0, 0},
      // pawns do not count for the class
      {"4k3/pppp4/8/8/8/8/8/3QK3 b - - 0 1", KQK_ENDGAME, "KQK-endgame\n", 10900, 10000, 0, 400},
      {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", KRK_ENDGAME, "KRK-endgame\n", 10000, 10500, 0, 0},
      // rook, bishop against knight: 1100 of pieces kings aside
      {"4k3/8/8/3n4/8/8/8/2B1K2R w - - 0 1", OTHER_ENDGAME, "UNKNOWN_ENDGAME\n", 10800, 10300, 0, 0},
      // a lone bishop against a bare king is no rook or queen ending
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", OTHER_ENDGAME, "UNKNOWN_ENDGAME\n", 10300, 10000, 0, 0},
      // 1800 of pieces is still an endgame, 1900 is not
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", OTHER_ENDGAME, "UNKNOWN_ENDGAME\n", 10900, 10900, 0, 0},
      {"3qk3/8/8/8/8/8/8/2NQK3 w - - 0 1", NO_ENDGAME, "", 11200, 10900, 0, 0},
      // one side with no more than a rook's worth
      {"rnbqk3/8/8/8/8/8/8/3RK3 w - - 0 1", OTHER_ENDGAME, "UNKNOWN_ENDGAME\n", 10500, 12000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    board b{};
    std::string printed;
    root_list(b, c.fen, &printed);
    EXPECT_EQ(endgame, c.endgame);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(presearch_pieceval[WHITE], c.pieceval_white);
    EXPECT_EQ(presearch_pieceval[BLACK], c.pieceval_black);
    EXPECT_EQ(presearch_pawnval[WHITE], c.pawnval_white);
    EXPECT_EQ(presearch_pawnval[BLACK], c.pawnval_black);
  }
}

TEST_F(EngineTurnTest, PreanalysisResetsPerSearchCountersOnly) {
  visited_nodes = quiescence_nodes = fpruned_moves = 5;
  probes = sc_hits = m_hits = b_hits = an_hits = misses = 5;
  node_count_at_last_check = pawn_probes = pawn_hits = pawn_misses = 5;
  cutoffs = nullmoves_tried = searches = tot_visited_nodes = tot_probes = 7;
  board b{};
  root_list(b, INITIAL_FEN);
  for (std::int64_t v : {visited_nodes, quiescence_nodes, fpruned_moves, probes, sc_hits, m_hits, b_hits, an_hits,
                         misses, node_count_at_last_check, pawn_probes, pawn_hits, pawn_misses})
    EXPECT_EQ(v, 0);
  // counted over the whole run
  for (std::int64_t v : {cutoffs, nullmoves_tried, searches, tot_visited_nodes, tot_probes}) EXPECT_EQ(v, 7);
}

TEST_F(EngineTurnTest, RootListHoldsEveryPseudoLegalMoveInGeneratorOrder) {
  board b{};
  // castling, en passant and a capture among them
  const char* fen = "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 2";
  std::vector<root_move> list = root_list(b, fen);
  move_set sets[MAX_MOVE_SETS];
  int nsets = 0;
  ASSERT_NE(generate_moves(b, sets, nsets), -1);
  std::size_t i = 0;
  for (int s = 0; s < nsets; s++) {
    for (u64 t = sets[s].to; t != 0; t &= t - 1, i++) {
      ASSERT_LT(i, list.size());
      EXPECT_EQ(list[i].from, sets[s].from);
      EXPECT_EQ(list[i].to, t & (~t + 1));  // lowest target first
      EXPECT_EQ(list[i].piece, sets[s].piece);
      EXPECT_EQ(list[i].value, 0);
    }
  }
  EXPECT_EQ(i, list.size());
  EXPECT_EQ(entry(list, "e1g1").type, CASTLING_MOVE);
  EXPECT_EQ(entry(list, "e5d6").type, PASSANT_MOVE | CAPTURE_MOVE);
  EXPECT_EQ(entry(list, "a1a8").type, CAPTURE_MOVE);
  EXPECT_EQ(entry(list, "e5e6").type, NORMAL_MOVE);
}

// Every ratio and count, in order and format; counts above 2^31 print whole.
TEST_F(EngineTurnTest, PostanalysisPrintsStatisticsThenTheValue) {
  board b{};
  std::vector<root_move> list = root_list(b, INITIAL_FEN);
  for (root_move& r : list) r.value = -20;
  entry(list, "g1f3").value = 37;
  // a higher value on a move that proved illegal does not count
  entry(list, "e2e4").value = KING_TAKEN_VALUE;
  visited_nodes = 3000000100;
  quiescence_nodes = 3000000000;
  fpruned_moves = 7;
  tot_visited_nodes = 1000000;
  tot_elapsed_time = 4000;
  probes = 1000;
  sc_hits = 100;
  m_hits = 200;
  b_hits = 50;
  an_hits = 150;
  misses = 500;
  tot_probes = 1000;
  tot_hits = 250;
  pawn_probes = 80;
  pawn_hits = 60;
  cutoffs_first = 90;
  cutoffs = 100;
  nullmove_cutoffs = 5;
  nullmoves_tried = 20;
  lmr_reductions = 3;
  lmr_reductions_tried = 6;
  search_depth = 13;
  searches = 2;
  vain_thinking = 1500;
  total_time_aborts = 1;
  auto [chosen, out] = choose(b, list, 2);
  EXPECT_EQ(out,
            "\n"
            "Visited nodes tot = 3000000100\n"
            "Futility pruned moves = 7\n"
            "Average K-Nodes per second = 250.000000\n"
            "Hash: probes=1000, score=100, move=200, bound=50\n"
            "      avoid null=150, misses=500, rate=0.500000\n"
            "Total hashrate = 0.375000\n"
            "Visited nodes quies = 3000000000\n"
            "P-hash: probes=80, hits=60, rate = 0.750000\n"
            "Cutoff rate: 0.900000 (90/100)\n"
            "Nullmove rate: 0.250000 (5/20)\n"
            "Late move reduction rate: 0.500000 (3/6)\n"
            "Avg. depth: 6.500000\n"
            "Avg. branching factor: 10.000000\n"
            "Vain thinking (sec): 1.500000\n"
            "Aborts: 0.500000\n"
            "Value = 37\n");
  EXPECT_EQ(coordinates(chosen), "g1f3");
  EXPECT_EQ(chosen.piece, KNIGHT);
  EXPECT_EQ(chosen.type, NORMAL_MOVE);
  EXPECT_EQ(tot_probes, 2000);
  EXPECT_EQ(tot_hits, 750);
  EXPECT_EQ(hash_probing, 1);
}

// Equal root values are told apart by one more ply from each: the mate
// beats every quiet move of the same root value, and its 1-ply value is shown.
TEST_F(EngineTurnTest, TieIsBrokenByOneMorePly) {
  for (int run = 0; run < 5; run++) {
    board b{};
    std::vector<root_move> list = root_list(b, "6k1/8/6K1/8/8/8/8/R7 w - - 0 1");
    board before = b;
    for (root_move& r : list) r.value = 50;
    auto [chosen, out] = choose(b, list, 3);
    EXPECT_EQ(coordinates(chosen), "a1a8");
    std::size_t at = out.rfind("Value = ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(std::stoi(out.substr(at + 8)), MATE_BOUND) << out;
    EXPECT_TRUE(b == before);
    EXPECT_EQ(hash_probing, 1);
  }
}

TEST_F(EngineTurnTest, NrootIsTheNthRoot) {
  struct {
    int n, a;
    double root;
  } cases[] = {{2, 100, 10.0}, {4, 10000, 10.0}, {3, 1000, 10.0}, {1, 57, 57.0}, {2, 144, 12.0}, {3, 27, 3.0}};
  for (const auto& c : cases) EXPECT_NEAR(nroot(c.n, c.a), c.root, 1e-9) << c.n << " " << c.a;
}

// The engine's move ends the game: in the console the game is over at once,
// in xboard mode the interface ends it with "result".
TEST_F(EngineTurnTest, EngineMoveThatMatesIsAnnouncedForTheMode) {
  struct {
    const char* fen;
    int engine;
    const char* move;
    const char* result;
  } cases[] = {
      {"6k1/8/6K1/8/8/8/8/R7 w - - 0 1", WHITE, "a1a8", "1-0 {White mates}"},
      {"r7/8/8/8/8/6k1/8/6K1 b - - 0 1", BLACK, "a8a1", "0-1 {Black mates}"},
  };
  int run = 0;
  for (int m : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(m == 0 ? "console " : "xboard ") + c.fen);
      std::filesystem::current_path(scratch_dir("turn_mates_" + std::to_string(run++)));
      mode = m;
      white = c.engine == WHITE ? ENGINE : HUMAN;
      black = c.engine == BLACK ? ENGINE : HUMAN;
      board b = board_from_fen(c.fen);
      reset_history_for(b);
      game_state g{};
      g.pos = &b;
      g.game_started = 1;
      g.in_book = 0;
      g.max_depth = 3;
      g.from_initial_position = 0;
      g.announcer = m == 0 ? &CONSOLE_ANNOUNCER : &XBOARD_ANNOUNCER;
      ::testing::internal::CaptureStdout();
      computer_make_move(g, g.max_depth, g.in_book);
      std::string out = ::testing::internal::GetCapturedStdout();
      std::string result_line = std::string(c.result) + "\n";
      ASSERT_GE(out.size(), result_line.size());
      EXPECT_EQ(out.substr(out.size() - result_line.size()), result_line) << out;
      if (m == 1) {
        EXPECT_NE(out.find(std::string("move ") + c.move + "\n" + c.result + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("---------------------------------"), std::string::npos);  // no board
        EXPECT_EQ(g.game_started, 1);
        EXPECT_NE(read_file("log.info").find(std::string("output sent = ") + c.result + "\n"), std::string::npos);
      } else {
        EXPECT_NE(out.find("    A   B   C   D   E   F   G   H\nWhite: "), std::string::npos) << out;
        EXPECT_EQ(out.find("move " + std::string(c.move)), std::string::npos);
        EXPECT_EQ(g.game_started, 0);
      }
      EXPECT_NE(read_file("log.info").find(std::string("engine's move: move ") + c.move + "\n"), std::string::npos);
      EXPECT_EQ(read_file("log.result"), "tulvaren 3.08 QX won.\n");
      // the move is recorded in the game history
      EXPECT_EQ(coordinates(historik->list[static_cast<std::size_t>(b.nbr_plies - 1)].move), c.move);
    }
  }
}

}  // namespace
