// Searches on several threads: the real binary searching at several threads
// (legal moves, stops, ponder hits, new positions, a thread that cannot be
// started, the settings and their bad values in UCI, xboard, the console
// and the bench), and the shared tables and own lines the threads keep
// (torn slots, the main thread's open slots, a helper's repetitions).
// Built on its own with the thread sanitizer in CI (TULVAREN_TSAN): a race
// ends the engine with a failing exit status, which the tests check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "engine_session.h"
#include "hash.h"
#include "misc.h"
#include "parse.h"
#include "positions.h"
#include "tablebases.h"
#include "test_support.h"

namespace {

constexpr const char* ITALIAN = "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNB1K2R b KQkq - 3 3";
constexpr const char* ENDGAME = "8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40";
// White mates in two (Nf6+ gxf6, Bxf7#): the search ends by itself on the mate.
constexpr const char* MATE_IN_TWO = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";

// Longest a search that was told to stop may take to answer: far beyond
// what any thread needs to see the stop, even under the sanitizers.
constexpr int STOP_BOUND_MS = 5000;

bool legal_in(const char* fen, const std::string& text) {
  board b = board_from_fen(fen);
  move m{};
  return str2move(text.c_str(), b, m) == 1 && legal_move(m, b) == 1;
}

std::string move_of_bestmove(const std::string& line) {
  const std::size_t start = line.find(' ') + 1;
  const std::size_t end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct uci_engine {
  engine_session s;
};

void start_uci(uci_engine& e, const std::string& name, int threads) {
  ASSERT_TRUE(start_engine(e.s, scratch_dir(name)));
  send_line(e.s, "uci");
  ASSERT_TRUE(wait_for_prefix(e.s, "uciok"));
  send_line(e.s, "setoption name Threads value " + std::to_string(threads));
  send_line(e.s, "isready");
  ASSERT_TRUE(wait_for_prefix(e.s, "readyok"));
}

// The bestmove line that ends the search begun with go, within bound_ms.
std::string best_move_after(uci_engine& e, int bound_ms) {
  const std::size_t before = e.s.lines.size();
  if (!wait_for_prefix(e.s, "bestmove", bound_ms)) return "(none)";
  for (std::size_t i = e.s.lines.size(); i-- > before;)
    if (e.s.lines[i].rfind("bestmove", 0) == 0) return move_of_bestmove(e.s.lines[i]);
  return "(none)";
}

int milliseconds_since(std::chrono::steady_clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Searches of every kind, one after another in one run, at a number of
// threads: each gives a legal move, a stopped one within the bound.
void play_search_sequence(uci_engine& e) {
  const struct {
    const char* fen;
    const char* go;
    const char* release;  // sent after a moment: "stop", "ponderhit" or nothing
  } searches[] = {
      {KIWIPETE, "go depth 7", nullptr},
      {ITALIAN, "go movetime 300", nullptr},
      {POSITION_4, "go infinite", "stop"},
      {ENDGAME, "go ponder wtime 1000 btime 1000", "ponderhit"},
      {POSITION_6, "go nodes 60000", nullptr},
      {MATE_IN_TWO, "go wtime 5000 btime 5000", nullptr},
      {INITIAL_FEN, "go infinite", "stop"},
  };
  for (const auto& c : searches) {
    send_line(e.s, "ucinewgame");
    send_line(e.s, std::string("position fen ") + c.fen);
    send_line(e.s, c.go);
    if (c.release != nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      send_line(e.s, c.release);
    }
    const auto released = std::chrono::steady_clock::now();
    const std::string best = best_move_after(e, 60000);
    if (c.release != nullptr && std::string(c.release) == "stop") {
      EXPECT_LT(milliseconds_since(released), STOP_BOUND_MS) << c.go << " in " << c.fen;
    }
    EXPECT_TRUE(legal_in(c.fen, best)) << best << " after " << c.go << " in " << c.fen;
    if (c.fen == MATE_IN_TWO) {
      EXPECT_EQ(best, "d5f6");
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- searches through the binary

TEST(ThreadedSearch, FourThreadsGiveLegalMovesInEverySearchAndStopAtOnce) {
  // Four threads also where the machine has fewer cores: they share them.
  uci_engine e;
  start_uci(e, "threads_four", 4);
  play_search_sequence(e);
  send_line(e.s, "quit");
  EXPECT_EQ(finish_engine(e.s), 0) << "a failing exit status (such as a data race found) ends the engine";
}

// Every thread probes the endgame tables, Syzygy's and Gaviota's at once:
// from five men down into the tables, and in a table position itself.
TEST(ThreadedSearch, FourThreadsProbeTheTablesTogether) {
  if (!syzygy_built() || !gaviota_built()) GTEST_SKIP() << "built without the endgame table libraries";
  uci_engine e;
  start_uci(e, "threads_tables", 4);
  send_line(e.s, "setoption name SyzygyPath value " TULVAREN_SOURCE_DIR "/data/syzygy");
  send_line(e.s, "setoption name GaviotaTbPath value /usr/share/gaviotatb/gtb4");
  const struct {
    const char* fen;
    const char* go;
  } searches[] = {
      {"8/8/4k3/8/4P3/4K3/8/r6R w - - 0 1", "go movetime 500"},
      {"8/8/8/3k4/8/8/3r4/KQ6 w - - 0 1", "go depth 12"},
      {"8/8/8/4k3/8/8/2q5/KR6 b - - 0 1", "go movetime 300"},
  };
  for (const auto& c : searches) {
    send_line(e.s, std::string("position fen ") + c.fen);
    send_line(e.s, c.go);
    const std::string best = best_move_after(e, 60000);
    EXPECT_TRUE(legal_in(c.fen, best)) << best << " in " << c.fen;
    const std::string info = last_line_with_prefix(e.s, "info depth");
    EXPECT_EQ(info.find(" tbhits 0 "), std::string::npos) << info;
    EXPECT_NE(info.find(" tbhits "), std::string::npos) << info;
  }
  send_line(e.s, "quit");
  EXPECT_EQ(finish_engine(e.s), 0) << "a failing exit status (such as a data race found) ends the engine";
}

// A search to a depth ends once some thread has finished that depth; the
// move played, whichever thread found it, is the one the last line shows,
// and that line is of the depth asked for.
TEST(ThreadedSearch, ADepthLimitedSearchEndsWithTheLineOfItsMove) {
  uci_engine e;
  start_uci(e, "threads_depth", 4);
  for (const char* fen : {KIWIPETE, ITALIAN, ENDGAME, POSITION_4}) {
    send_line(e.s, "ucinewgame");
    send_line(e.s, std::string("position fen ") + fen);
    const std::size_t before = e.s.lines.size();
    send_line(e.s, "go depth 9");
    const std::string best = best_move_after(e, 60000);
    std::string last;
    for (std::size_t i = before; i < e.s.lines.size(); ++i)
      if (e.s.lines[i].rfind("info depth ", 0) == 0) last = e.s.lines[i];
    EXPECT_EQ(last.rfind("info depth 9 ", 0), 0u) << last << " in " << fen;
    const std::size_t pv = last.find(" pv ");
    ASSERT_NE(pv, std::string::npos) << last;
    EXPECT_EQ(last.substr(pv + 4, last.find(' ', pv + 4) - (pv + 4)), best) << "bestmove after " << last;
    EXPECT_TRUE(legal_in(fen, best)) << best << " in " << fen;
  }
  send_line(e.s, "quit");
  EXPECT_EQ(finish_engine(e.s), 0);
}

TEST(ThreadedSearch, AsManyThreadsAsTheMachineHasCoresStopWithinTheBound) {
  // As many threads as std::thread::hardware_concurrency reports (at least 2).
  const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, MAX_SEARCH_THREADS);
  SCOPED_TRACE("searching with " + std::to_string(cores) + " threads, the cores std::thread reports");
  uci_engine e;
  start_uci(e, "threads_all_cores", cores);
  send_line(e.s, std::string("position fen ") + POSITION_6);
  send_line(e.s, "go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  send_line(e.s, "stop");
  const auto stopped = std::chrono::steady_clock::now();
  const std::string best = best_move_after(e, 60000);
  EXPECT_LT(milliseconds_since(stopped), STOP_BOUND_MS);
  EXPECT_TRUE(legal_in(POSITION_6, best)) << best;
  send_line(e.s, "quit");
  EXPECT_EQ(finish_engine(e.s), 0);
}

// A machine that cannot give a thread its stack: the search goes on with the
// threads that started and says so once.
TEST(ThreadedSearch, AThreadThatCannotStartLeavesTheSearchToTheOthers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need more address space than the limit below leaves";
#else
  const std::filesystem::path dir = scratch_dir("threads_cannot_start");
  write_file(dir / "openings.bok", "");
  const std::string input = std::string("uci\nsetoption name Threads value 4\nposition fen ") + ITALIAN +
                            "\ngo depth 5\nisready\nposition fen " + ENDGAME + "\ngo depth 5\nisready\n";
  // Every thread's stack (1 GB, the stack limit) is beyond the address space left.
  const engine_run r = run_program_in(dir, input, "", "ulimit -v 700000; ulimit -s 1000000;");
  EXPECT_EQ(r.status, 0);
  const std::string said = "info string could start only 1 of 4 search threads; searching with 1\n";
  const std::size_t first = r.out.find(said);
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(said, first + 1), std::string::npos) << "said once";
  std::vector<std::string> moves;
  for (std::size_t at = r.out.find("bestmove "); at != std::string::npos; at = r.out.find("bestmove ", at + 1))
    moves.push_back(move_of_bestmove(r.out.substr(at, r.out.find('\n', at) - at)));
  ASSERT_EQ(moves.size(), 2u) << r.out;
  EXPECT_TRUE(legal_in(ITALIAN, moves[0])) << moves[0];
  EXPECT_TRUE(legal_in(ENDGAME, moves[1])) << moves[1];
#endif
}

// The same shortfall in every protocol's own form: a comment to xboard
// (none after "nopost", which silences every comment), a plain line at the
// console and in the bench, however the bench was started.
TEST(ThreadedSearch, AThreadShortfallIsSaidInTheProtocolsOwnForm) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need more address space than the limit below leaves";
#else
  const std::string said = "could start only 1 of 4 search threads; searching with 1\n";
  struct shortfall_case {
    const char* name;
    std::string input;
    const char* arguments;
    std::string expected;  // empty: not said at all
  };
  const shortfall_case cases[] = {
      {"xboard", "xboard\nprotover 2\ncores 4\nsetboard " + std::string(ITALIAN) + "\nsd 4\ngo\nquit\n", "",
       "\n# " + said},
      {"xboard_nopost",
       "xboard\nprotover 2\nnopost\ncores 4\nsetboard " + std::string(ITALIAN) + "\nsd 4\ngo\nquit\n", "", ""},
      {"console_play",
       "threads 4\nsetboard " + std::string(ITALIAN) + "\nplay -d 4\nsetboard " + ENDGAME + "\nplay -d 4\nquit\n", "",
       "\n" + said},
      {"console_bench", "threads 2\nbench 3 - 4\nquit\n", "", "\n" + said},
      {"command_line_bench", "", "bench 3 - 4", "\n" + said},
  };
  for (const shortfall_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = scratch_dir(std::string("threads_shortfall_") + c.name);
    write_file(dir / "openings.bok", "");
    const engine_run r = run_program_in(dir, c.input, c.arguments, "ulimit -v 700000; ulimit -s 1000000;");
    EXPECT_EQ(r.status, 0);
    if (c.expected.empty()) {
      EXPECT_EQ(r.out.find(said), std::string::npos) << r.out;
      continue;
    }
    const std::size_t first = r.out.find(c.expected);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(said, first + c.expected.size()), std::string::npos) << "said once\n" << r.out;
    EXPECT_EQ(r.out.find("info string"), std::string::npos) << r.out;
  }
#endif
}

// The bench's thread count is its own: the console's searches after it
// use the console's.
TEST(ThreadedSearch, TheBenchsThreadCountIsItsOwn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need more address space than the limit below leaves";
#else
  const std::filesystem::path dir = scratch_dir("threads_bench_between");
  write_file(dir / "openings.bok", "");
  const std::string input = "threads 3\nbench 2 - 2\nsetboard " + std::string(ITALIAN) + "\nplay -d 3\nquit\n";
  const engine_run r = run_program_in(dir, input, "", "ulimit -v 700000; ulimit -s 1000000;");
  EXPECT_EQ(r.status, 0);
  const std::size_t bench = r.out.find("\ncould start only 1 of 2 search threads; searching with 1\n");
  ASSERT_NE(bench, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ncould start only 1 of 3 search threads; searching with 1\n", bench), std::string::npos)
      << r.out;
#endif
}

// ---------------------------------------------------------------- the settings

TEST(ThreadedSearch, BadThreadCountsAreRefusedAndTheOldOneStays) {
  uci_engine e;
  start_uci(e, "threads_bad_values", 3);
  for (const char* bad : {"0", "-3", "100000", "four", "257", "2.5"}) {
    send_line(e.s, std::string("setoption name Threads value ") + bad);
    send_line(e.s, "isready");
    ASSERT_TRUE(wait_for_prefix(e.s, "readyok"));
    const std::string said = std::string("info string Threads must be a number from 1 to 256: ") + bad + "; keeping 3";
    EXPECT_NE(std::find(e.s.lines.begin(), e.s.lines.end(), said), e.s.lines.end()) << bad;
  }
  send_line(e.s, "setoption name threads value 256");
  send_line(e.s, "setoption name Threads value 0");
  send_line(e.s, "isready");
  ASSERT_TRUE(wait_for_prefix(e.s, "readyok"));
  EXPECT_NE(std::find(e.s.lines.begin(), e.s.lines.end(),
                      "info string Threads must be a number from 1 to 256: 0; keeping 256"),
            e.s.lines.end());
  send_line(e.s, "quit");
  EXPECT_EQ(finish_engine(e.s), 0);
}

TEST(ThreadedSearch, XboardCoresSetsTheThreadsAndRefusesNonsense) {
  const engine_run r = run_engine_paced("threads_xboard",
                                        "xboard\nprotover 2\ncores 0\ncores\ncores -2\ncores 3\nsetboard " +
                                            std::string(ITALIAN) + "\nst 1\ngo\nquit\n");
  EXPECT_NE(r.out.find(" smp=1 "), std::string::npos);
  EXPECT_NE(r.out.find("Error (invalid number of cores): cores 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error (no number of cores given): cores\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error (invalid number of cores): cores -2\n"), std::string::npos) << r.out;
  const std::size_t at = r.out.find("\nmove ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string played = r.out.substr(at + 6, r.out.find('\n', at + 1) - at - 6);
  EXPECT_TRUE(legal_in(ITALIAN, played)) << played;
  EXPECT_EQ(r.status, 0);
}

TEST(ThreadedSearch, ConsoleThreadsCommand) {
  const engine_run r = run_engine("threads_console", "threads 0\nthreads x\nthreads 257\nthreads 2\nquit\n");
  const std::string out = after_start_up(r);
  const std::string faulty = "Faulty number of threads (1 to 256): threads N\n";
  EXPECT_EQ(out, faulty + faulty + faulty + "Searching with 2 threads.\n");
}

TEST(ThreadedSearch, BenchTakesTheThreadsAsItsThirdWord) {
  const std::filesystem::path dir = scratch_dir("threads_bench");
  const engine_run one = run_program_in(dir, "", "bench 4 - 1", "");
  EXPECT_NE(one.out.find("Nodes searched: 125942\n"), std::string::npos) << "one thread keeps the signature";
  const engine_run four = run_program_in(dir, "", "bench 3 - 4", "");
  EXPECT_NE(four.out.find("Bench: 32 positions, depth 3, 4 threads\n"), std::string::npos) << four.out;
  EXPECT_NE(four.out.find("Nodes searched: "), std::string::npos);
  EXPECT_EQ(four.status, 0);
  for (const char* bad : {"bench 3 - 0", "bench 3 - 300", "bench 3 - x"}) {
    const engine_run r = run_program_in(dir, "", bad, "");
    EXPECT_NE(r.out.find("Faulty number of threads (1 to 256): bench [depth] [file|-] [threads]\n"),
              std::string::npos)
        << bad << ": " << r.out;
    EXPECT_EQ(r.out.find("Nodes searched"), std::string::npos) << bad;
  }
}

// ---------------------------------------------------------------- the shared tables

namespace {

constexpr u64 KEY_P = 0x0000'1111'0004'2345;
constexpr u64 KEY_Q = 0x0000'2222'0004'2345;  // the same slot as KEY_P

class SharedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    init_engine_once();
    for (transp_entry& e : transp_table) e = transp_entry{};
    for (ref_entry& e : ref_table) e = ref_entry{};
    search_role = MAIN_SEARCH;
    abort_search = 0;
  }
  void TearDown() override { search_role = MAIN_SEARCH; }

  static board position(u64 key) {
    board b{};
    b.zobrist_key = key;
    b.nbr_pieces = {7, 7};
    b.fifty_count = 100;
    return b;
  }
  static transp_entry& slot() { return transp_table[get_hashkey(KEY_P, TRANSP_TABLE_SIZE)]; }
  // The probe of a helper or the main thread at ply 6, whole window, depth 3.
  static int probe(u64 key, int& value) {
    move transp_move{}, ref_move{};
    int alpha = -INFINITY_VALUE, beta = INFINITY_VALUE, best = -INFINITY_VALUE, null_ok = 1;
    board b = position(key);
    b.nbr_plies = 6;
    return probe_hash(3, b, transp_move, ref_move, alpha, beta, best, 6, value, null_ok);
  }
  static void store(u64 key, int value) {
    move m{};
    close_transposition_key(3, key, m, 0, EXACT_VALUE, 6, value);
  }
};

}  // namespace

TEST_F(SharedTables, ASlotWhoseWordsComeFromTwoWritersIsNoOnesEntry) {
  search_role = HELPER_SEARCH;
  store(KEY_P, 111);
  const transp_entry p = slot();
  store(KEY_Q, 222);
  const transp_entry q = slot();
  int value = 0;
  ASSERT_EQ(probe(KEY_Q, value), FOUND_VALUE);
  EXPECT_EQ(value, 222);
  // One writer's key word with the other's data, either way round.
  for (const transp_entry& torn : {transp_entry{p.check, q.data, q.open}, transp_entry{q.check, p.data, p.open}}) {
    slot() = torn;
    EXPECT_EQ(probe(KEY_P, value), 0);
    EXPECT_EQ(probe(KEY_Q, value), 0);
    search_role = MAIN_SEARCH;
    EXPECT_EQ(probe(KEY_P, value), 0) << "the main thread takes the slot afresh";
    EXPECT_EQ(unpack_transp(slot()).key, KEY_P);
    EXPECT_EQ(open_count_of(slot()), 1);
    search_role = HELPER_SEARCH;
  }
}

TEST_F(SharedTables, AHelperLeavesTheMainThreadsOpenSlotsAndCounts) {
  new_position_on_board(position(KEY_P));  // a game position: open once
  search_role = HELPER_SEARCH;
  // Whatever position a helper stores, its own or another, the open one
  // keeps its slot and its unfinished entry: the main thread writes it.
  for (const u64 key : {KEY_Q, KEY_P}) {
    store(key, 50);
    const transp_fields f = unpack_transp(slot());
    EXPECT_EQ(f.key, KEY_P) << std::hex << key;
    EXPECT_EQ(f.flags, 0) << std::hex << key;
    EXPECT_EQ(open_count_of(slot()), 1) << "a helper writes no open count";
  }
  int value = 0;
  EXPECT_EQ(probe(KEY_P, value), 0) << "nothing finished to trust";
  EXPECT_EQ(open_count_of(slot()), 1) << "a helper's probe opens nothing";
  // Closed by the main thread, the slot is free: a helper writes there and
  // both kinds of thread trust its finished result.
  search_role = MAIN_SEARCH;
  store(KEY_P, 60);
  EXPECT_EQ(open_count_of(slot()), 0);
  search_role = HELPER_SEARCH;
  store(KEY_Q, 70);
  EXPECT_EQ(unpack_transp(slot()).key, KEY_Q);
  EXPECT_EQ(probe(KEY_Q, value), FOUND_VALUE);
  EXPECT_EQ(value, 70);
  // A count whose words name another position than the slot's is void.
  transp_fields f = unpack_transp(slot());
  f.open_count = 1;
  f.open_generation = open_generation;
  f.open_owner = open_owner_of(KEY_P);
  store_transp(slot(), f);
  EXPECT_EQ(open_count_of(slot()), 0);
  search_role = MAIN_SEARCH;
  EXPECT_EQ(probe(KEY_Q, value), FOUND_VALUE) << "not open, so its result is used";
  EXPECT_EQ(value, 70);
}

// The same two writers at once on two threads (and, in the thread
// sanitizer's build, a check that every word they share is written as an
// atomic): the main thread opens and closes one position again and again
// while a helper stores another into the same slot as fast as it can. Each
// time the open word says the main thread holds the slot, the slot holds
// the main thread's position. Both open paths come up: a new owner (the
// helper's entry was there) and the main thread's own entry, finished but
// too shallow to use.
TEST_F(SharedTables, AHelperStoringAsTheMainThreadOpensNeverTakesTheSlot) {
  constexpr int ROUNDS = 100000;
  std::atomic<bool> done = false;
  std::thread helper([&done] {
    search_role = HELPER_SEARCH;
    for (int value = 0; !done.load(std::memory_order_relaxed); value = (value + 1) & 1023) store(KEY_Q, value);
  });
  int lost = 0;
  int opened = 0;
  for (int round = 0; round < ROUNDS && lost == 0; ++round) {
    int value = 0;
    probe(KEY_P, value);
    const transp_fields f = unpack_transp(slot());
    const bool held_for_p = f.open_generation == open_generation && f.open_count != 0 &&
                            f.open_owner == open_owner_of(KEY_P);
    if (held_for_p) ++opened;
    if (held_for_p && f.key != KEY_P) ++lost;
    move m{};
    close_transposition_key(1, KEY_P, m, 0, EXACT_VALUE, 6, round & 1023);
  }
  done.store(true, std::memory_order_relaxed);
  helper.join();
  EXPECT_EQ(lost, 0) << "an open count of the main thread's position over another's entry";
  EXPECT_GT(opened, 0) << "the main thread opened the position";
}

namespace {

// One writer stopped between reading the slot and its first write to it,
// from one thread: the slot's page is made read-only, the write traps, and
// the trap gives the page back and lets the other writer do all its part
// (each in its own role) before the first write goes on.
struct write_trap {
  std::uintptr_t page = 0;
  std::size_t length = 0;
  int role = MAIN_SEARCH;  // the other writer's
  void (*other)() = nullptr;
  bool sprung = false;
};
write_trap trap;

void spring_trap(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (trap.sprung || at < trap.page || at >= trap.page + trap.length) {
    std::signal(SIGSEGV, SIG_DFL);  // a real fault: the default action ends the test
    return;
  }
  trap.sprung = true;
  mprotect(reinterpret_cast<void*>(trap.page), trap.length, PROT_READ | PROT_WRITE);
  const int role = search_role;
  search_role = trap.role;
  trap.other();
  search_role = role;
}

// Runs first() in role `role` with the other writer's whole part at its first write to `slot`.
void interleave(transp_entry& slot, int role, void (*first)(), int other_role, void (*other)()) {
  const auto page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(&slot) & ~(page_size - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(&slot + 1) + page_size - 1) & ~(page_size - 1);
  trap = {start, static_cast<std::size_t>(end - start), other_role, other, false};
  struct sigaction action {};
  struct sigaction before {};
  action.sa_sigaction = spring_trap;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &action, &before), 0);
  ASSERT_EQ(mprotect(reinterpret_cast<void*>(trap.page), trap.length, PROT_READ), 0);
  search_role = role;
  first();
  search_role = MAIN_SEARCH;
  mprotect(reinterpret_cast<void*>(trap.page), trap.length, PROT_READ | PROT_WRITE);
  sigaction(SIGSEGV, &before, nullptr);
}

class SlotWriters : public SharedTables {
 protected:
  static void open_p() {
    int value = 0;
    probe(KEY_P, value);
  }
  static void store_q() { store(KEY_Q, 90); }
};

}  // namespace

// A helper's store and the main thread's opening of a position in the same
// slot, each stopped between its reading and its writing for the other to
// do all its part: the main thread's position ends up open in its slot, so
// that it meets its next occurrence as a repetition. On either of the
// main thread's open paths: a new owner (the slot is empty or another
// position's) or one that was there (its result too shallow to use).
TEST_F(SlotWriters, TheMainThreadsOpenPositionKeepsItsSlotWhateverTheOrder) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer runs each atomic under a lock of its own, which the trap would hold";
#endif
  enum before_t { EMPTY, SHALLOW_P, FINISHED_Q };
  const struct {
    before_t before;
    bool helper_first;  // the helper is the one stopped
    const char* name;
  } cases[] = {
      {EMPTY, true, "the main thread takes an empty slot as a helper stores into it"},
      {SHALLOW_P, true, "the main thread opens its shallow entry again as a helper stores"},
      {SHALLOW_P, false, "a helper stores as the main thread opens its shallow entry again"},
      {FINISHED_Q, false, "a helper stores as the main thread takes another position's slot"},
      {FINISHED_Q, true, "the main thread takes another position's slot as a helper stores"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    slot() = transp_entry{};
    move m{};
    if (c.before == SHALLOW_P) {
      open_p();
      close_transposition_key(1, KEY_P, m, 0, EXACT_VALUE, 6, 10);
    } else if (c.before == FINISHED_Q) {
      search_role = HELPER_SEARCH;
      store_q();
      search_role = MAIN_SEARCH;
    }
    ASSERT_EQ(open_count_of(slot()), 0);
    if (c.helper_first)
      interleave(slot(), HELPER_SEARCH, store_q, MAIN_SEARCH, open_p);
    else
      interleave(slot(), MAIN_SEARCH, open_p, HELPER_SEARCH, store_q);
    ASSERT_TRUE(trap.sprung) << "the first writer wrote the slot";
    EXPECT_EQ(unpack_transp(slot()).key, KEY_P);
    EXPECT_EQ(open_count_of(slot()), 1);
    // Opened twice now, so the third time is a repetition.
    open_p();
    int value = 0;
    EXPECT_EQ(probe(KEY_P, value), FOUND_VALUE);
    EXPECT_EQ(value, draw_score());
  }
}

TEST_F(SharedTables, AStoppedHelperStoresNothing) {
  search_role = HELPER_SEARCH;
  store(KEY_P, 80);
  abort_search = 1;
  store(KEY_P, 5);
  move m{};
  record_refutation(3, position(KEY_Q), m, LOWER_BOUND, 6, 5);
  abort_search = 0;
  EXPECT_EQ(unpack_transp(slot()).value, 80);
  EXPECT_EQ(unpack_ref(ref_table[get_hashkey(KEY_Q, REF_TABLE_SIZE)]).flags, 0);
}

// ---------------------------------------------------------------- a helper's own line

namespace {

board line_position(u64 key, int ply, int fifty = 90) {
  board b{};
  b.zobrist_key = key;
  b.nbr_plies = ply;
  b.fifty_count = static_cast<std::int8_t>(fifty);
  return b;
}

}  // namespace

TEST(HelperLine, RepetitionsAreCountedOnTheHelpersOwnLine) {
  // Game positions A B C D before the root R at ply 24.
  const u64 A = 0xa1, B = 0xb2, C = 0xc3, D = 0xd4, R = 0x11, S = 0x22, T = 0x33, U = 0x44;
  start_line_record(line_position(R, 24), {A, B, C, D});
  const struct {
    std::vector<u64> line;  // the keys after the root, ply 25 on
    std::vector<bool> passes;  // the move into the position was a pass
    bool repeated;  // the last one
    const char* name;
  } cases[] = {
      {{S, T, U, R}, {}, false, "the root again: a second occurrence"},
      {{S, T, U, R, S, T, U, R}, {}, true, "the root a third time"},
      {{S, C}, {}, true, "back to a game position before the root"},
      {{S, T, U, R}, {false, true, false, false}, false, "a pass lies between"},
      {{S, T, U}, {}, false, "nothing repeats"},
  };
  for (const auto& c : cases) {
    start_line_record(line_position(R, 24), {A, B, C, D});
    int last = 0;
    for (std::size_t i = 0; i < c.line.size(); ++i) {
      const board b = line_position(c.line[i], 25 + static_cast<int>(i), 90 - static_cast<int>(i));
      record_line_position(b, i < c.passes.size() && c.passes[i]);
      last = is_line_repetition(b);
    }
    EXPECT_EQ(last != 0, c.repeated) << c.name;
  }
  // No position before the last capture or pawn move comes back: a line
  // that began with one is not walked past it.
  start_line_record(line_position(R, 24), {A, B, C, D});
  const board after_capture = line_position(S, 25, 100);
  record_line_position(after_capture, false);
  record_line_position(line_position(C, 26, 99), false);
  EXPECT_EQ(is_line_repetition(line_position(C, 26, 99)), 0);
}
