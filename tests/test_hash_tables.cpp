// The hash tables at the sizes interfaces ask for: the cost of a game move
// or a position must not grow with the tables (a game at 1 GB on a clock of
// a tenth of a second), a size change holds one set of tables at a time and
// the same size changes nothing, the open counts' generations, and the
// memory limit a control group sets.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "engine_session.h"
#include "hash.h"
#include "test_support.h"

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The word after `name` in a line ("hashfull 123" gives 123); -1 without one.
long long number_after(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + " ");
  if (at == std::string::npos) return -1;
  return std::atoll(line.c_str() + at + name.size() + 2);
}

// The peak resident memory of a running process, in kB (VmHWM).
long long peak_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (starts_with(line, "VmHWM:")) return std::atoll(line.c_str() + 6);
  return -1;
}

void quit(engine_session& s) {
  send_line(s, "quit");
  EXPECT_EQ(finish_engine(s), 0);
}

// The engine answers everything sent so far (isready, or ping in xboard).
bool settled(engine_session& s, bool xboard, int timeout_ms = 60000) {
  send_line(s, xboard ? "ping 77" : "isready");
  return wait_for_line(s, [&](const std::string& l) { return l == (xboard ? "pong 77" : "readyok"); }, timeout_ms);
}

void start_in(engine_session& s, const std::string& name, bool xboard) {
  ASSERT_TRUE(start_engine(s, scratch_dir(name)));
  if (xboard) {
    send_line(s, "xboard");
    send_line(s, "protover 2");
    ASSERT_TRUE(wait_for_line(s, [](const std::string& l) { return l.find("done=1") != std::string::npos; }));
    send_line(s, "easy");
    send_line(s, "new");
    send_line(s, "force");
  } else {
    send_line(s, "uci");
    ASSERT_TRUE(wait_for_prefix(s, "uciok"));
  }
}

std::string size_command(bool xboard, int megabytes) {
  return xboard ? "memory " + std::to_string(megabytes) : "setoption name Hash value " + std::to_string(megabytes);
}

// ---------------------------------------------------------------- a game on a small clock at 1 GB

// The engine plays both sides of a game with 100 ms on each clock and no
// increment, every move timed from the moment it was asked for. Every
// position (UCI) and every pawn move or capture (xboard) used to walk the
// whole transposition table to clear its open counts: some 70 ms a time at
// 1 GB, on the engine's clock, which lost the game within a few moves. Now
// an irreversible move costs the same at every size. The engine spends a
// fifteenth of what is left and less at each move, so the clocks keep most
// of their time; the clock itself is the bound.
TEST(LargeTables, AGameAtOneGigabyteOnATenthOfASecondIsNotLostOnTime) {
  for (const bool xboard : {false, true}) {
    SCOPED_TRACE(xboard ? "xboard" : "UCI");
    engine_session s;
    start_in(s, xboard ? "large_clock_xboard" : "large_clock_uci", xboard);
    send_line(s, size_command(xboard, 1024));
    ASSERT_TRUE(settled(s, xboard)) << "the tables were allocated";
    if (!xboard) send_line(s, "ucinewgame");
    ASSERT_TRUE(settled(s, xboard));
    long long clock[2] = {100, 100};
    std::vector<std::string> moves;
    constexpr int PLIES = 16;
    for (int ply = 0; ply < PLIES; ply++) {
      const int side = ply % 2;
      const long long own = clock[side], other = clock[1 - side];
      std::vector<std::string> commands;
      if (xboard) {
        commands = {"time " + std::to_string(own / 10), "otim " + std::to_string(other / 10), "go"};
      } else {
        std::string position = "position startpos";
        if (!moves.empty()) position += " moves";
        for (const std::string& m : moves) position += " " + m;
        const long long white = side == 0 ? own : other, black = side == 0 ? other : own;
        commands = {position, "go wtime " + std::to_string(white) + " btime " + std::to_string(black)};
      }
      const std::size_t seen = s.lines.size();
      const auto asked = std::chrono::steady_clock::now();
      for (const std::string& c : commands) send_line(s, c);
      const std::string answer = xboard ? "move " : "bestmove ";
      ASSERT_TRUE(wait_for_prefix(s, answer, 20000)) << "no move at ply " << ply;
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
      clock[side] -= spent.count();
      ASSERT_GT(clock[side], 0) << "lost on time at ply " << ply << " (" << spent.count() << " ms for the move)";
      std::string move;
      for (std::size_t i = seen; i < s.lines.size(); i++)
        if (starts_with(s.lines[i], answer)) move = s.lines[i].substr(answer.size(), 5);
      while (!move.empty() && move.back() == ' ') move.pop_back();
      ASSERT_FALSE(move.empty() || move == "0000") << "ply " << ply;
      moves.push_back(move);
      // xboard: the engine now plays the side that moved; it is made to play the other one next.
      if (xboard) send_line(s, "force");
    }
    quit(s);
  }
}

// ---------------------------------------------------------------- size changes

// Changing the size frees the old tables before the new ones are made, and
// the same size again changes nothing: two 1 GB requests used to hold two
// tables of 1 GB (960 MB each) at once and then three.
TEST(LargeTables, ASizeChangeHoldsOneSetOfTablesAtATime) {
  for (const bool xboard : {false, true}) {
    SCOPED_TRACE(xboard ? "xboard" : "UCI");
    engine_session s;
    start_in(s, xboard ? "large_size_xboard" : "large_size_uci", xboard);
    for (const int megabytes : {512, 1024, 1024, 1000}) send_line(s, size_command(xboard, megabytes));
    ASSERT_TRUE(settled(s, xboard));
    const long long peak = peak_kb(s.pid);
    // One table of 960 MB and the rest of the program (the address sanitizer's
    // shadow included); 480 MB more would be two at once.
    EXPECT_GT(peak, 900LL * 1024);
    EXPECT_LT(peak, 1300LL * 1024);
    for (const std::string& l : s.lines) EXPECT_EQ(l.find("allocate"), std::string::npos) << l;
    quit(s);
  }
}

// The size the tables already have keeps what they hold; "Clear Hash" is
// what empties them. A small table fills in a few plies: hashfull, read from
// its first thousand entries, shows whether they were kept.
TEST(LargeTables, TheSameSizeKeepsTheTablesAndClearHashEmptiesThem) {
  engine_session s;
  start_in(s, "same_size_uci", false);
  auto hashfull_after = [&](const std::string& go) {
    const std::size_t seen = s.lines.size();
    send_line(s, "position startpos moves e2e4 e7e5");
    send_line(s, go);
    EXPECT_TRUE(wait_for_prefix(s, "bestmove"));
    long long last = -1;
    for (std::size_t i = seen; i < s.lines.size(); i++)
      if (starts_with(s.lines[i], "info depth ")) last = number_after(s.lines[i], "hashfull");
    return last;
  };
  send_line(s, "setoption name Hash value 1");
  const long long filled = hashfull_after("go depth 7");
  ASSERT_GT(filled, 200) << "a depth-7 search fills a table of 1 MB";
  send_line(s, "setoption name Hash value 1");
  EXPECT_GE(hashfull_after("go depth 1"), filled) << "the same size again emptied the tables";
  send_line(s, "setoption name Clear Hash");
  EXPECT_LT(hashfull_after("go depth 1"), 50) << "Clear Hash left the tables as they were";
  quit(s);
}

// ---------------------------------------------------------------- in the program

class TableSizes : public ::testing::Test {
 protected:
  void SetUp() override { init_engine_once(); }
  void TearDown() override {
    ASSERT_TRUE(resize_hashtables(15));
    empty_hashtables();
  }
};

TEST_F(TableSizes, TheSameSizeKeepsEveryEntry) {
  ASSERT_TRUE(resize_hashtables(4));
  board b{};
  b.zobrist_key = 0x0123'4567'89ab'cdefULL;
  move none{};
  int alpha = -100, beta = 100, best = -INFINITY_VALUE, value = 0, null_ok = 1;
  probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok);
  close_transposition(3, b, none, 0, EXACT_VALUE, 0, 42);
  record_refutation(3, b, none, LOWER_BOUND, 0, 42);
  const transp_entry* const table = transp_table.data();
  // 4 MB and 5 MB both give 2^17 entries: the same tables.
  for (const int same : {4, 5}) {
    ASSERT_TRUE(resize_hashtables(same)) << same;
    EXPECT_EQ(transp_table.data(), table) << same;
    EXPECT_EQ(probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok), FOUND_VALUE) << same;
    EXPECT_EQ(value, 42);
  }
  ASSERT_TRUE(resize_hashtables(8));
  EXPECT_EQ(transp_table.size(), std::size_t{1} << 18);
  EXPECT_NE(probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok), FOUND_VALUE) << "new tables are empty";
}

// The request passes the size test, but the allocation fails (the address
// space is nearly used up by other memory): the old size comes back, empty,
// and the answer is false.
TEST_F(TableSizes, AFailedAllocationFallsBackToTheOldSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own reservations do not fit under an address-space limit";
#endif
  ASSERT_TRUE(resize_hashtables(15));
  board b{};
  b.zobrist_key = 0x0fed'cba9'8765'4321ULL;
  move none{};
  int alpha = -100, beta = 100, best = -INFINITY_VALUE, value = 0, null_ok = 1;
  probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok);
  close_transposition(3, b, none, 0, EXACT_VALUE, 0, 42);
  // Untouched ballast takes address space without memory.
  constexpr std::size_t BALLAST = std::size_t{600} << 20;
  void* ballast = std::malloc(BALLAST);
  ASSERT_NE(ballast, nullptr);
  std::size_t in_use = 0;
  {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (starts_with(line, "VmSize:")) in_use = static_cast<std::size_t>(std::atoll(line.c_str() + 7)) << 10;
  }
  ASSERT_GT(in_use, BALLAST);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit limited = saved;
  // 150 MB free: 300 MB of tables would be within half of the limit, yet cannot be had.
  limited.rlim_cur = in_use + (std::size_t{150} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  const bool resized = resize_hashtables(300);
  const std::size_t size_after = transp_table.size();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  std::free(ballast);
  EXPECT_FALSE(resized);
  EXPECT_EQ(size_after, std::size_t(TRANSP_TABLE_SIZE));
  EXPECT_EQ(ref_table.size(), std::size_t(REF_TABLE_SIZE));
  EXPECT_NE(probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok), FOUND_VALUE) << "emptied";
}

// Tables of more than half of what the process may use are refused before
// the old ones are touched; an address-space limit is such a bound.
TEST_F(TableSizes, AnAddressSpaceLimitBoundsTheSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own reservations do not fit under an address-space limit";
#endif
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = std::size_t{3} << 30;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  const std::uint64_t usable = usable_memory_bytes();
  const bool refused = !resize_hashtables(2048);
  const std::size_t size_after = transp_table.size();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_LE(usable, std::uint64_t{3} << 30);
  EXPECT_TRUE(refused);
  EXPECT_EQ(size_after, std::size_t(TRANSP_TABLE_SIZE)) << "a refused size keeps the tables";
}

// ---------------------------------------------------------------- control-group limits

struct cgroup_case {
  const char* name;
  const char* proc_cgroup;                               // the text of /proc/self/cgroup
  std::vector<std::pair<const char*, const char*>> files;  // below the group root: name, contents
  std::uint64_t limit;
};

TEST(CgroupLimit, TheLeastLimitOfTheGroupAndItsParentsCounts) {
  const std::uint64_t none = UINT64_MAX;
  const cgroup_case cases[] = {
      {"version 2, own limit", "0::/user/session\n", {{"user/session/memory.max", "2147483648\n"}}, 2147483648},
      {"version 2, a parent's lower limit", "0::/user/session\n",
       {{"user/session/memory.max", "max\n"}, {"user/memory.max", "1073741824\n"}}, 1073741824},
      {"version 2, no limit anywhere", "0::/user/session\n", {{"user/session/memory.max", "max\n"}}, none},
      {"version 2 in a name space: the mount's root", "0::/\n", {{"memory.max", "536870912\n"}}, 536870912},
      {"version 2, a path the mount does not show", "0::/outer/box\n", {{"memory.max", "536870912\n"}}, 536870912},
      {"version 1, memory among several controllers",
       "12:pids:/a\n4:cpu,memory:/box/job\n1:name=systemd:/\n",
       {{"memory/box/job/memory.limit_in_bytes", "805306368\n"}, {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       805306368},
      {"version 1, the limit only above", "4:memory:/box/job\n", {{"memory/box/memory.limit_in_bytes", "268435456\n"}},
       268435456},
      {"another controller's group is not a memory limit", "3:cpuset:/box\n", {{"memory/box/memory.limit_in_bytes", "1\n"}},
       none},
      {"unreadable text", "garbage\n\n0:\n", {{"memory.max", "12junk\n"}}, none},
  };
  for (const cgroup_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path root = scratch_dir("cgroup_tree");
    for (const auto& [name, text] : c.files) {
      std::filesystem::create_directories((root / name).parent_path());
      write_file(root / name, text);
    }
    EXPECT_EQ(cgroup_memory_limit(c.proc_cgroup, root.string()), c.limit);
  }
  // The process's own limit is never above the machine's memory.
  EXPECT_LE(usable_memory_bytes(), static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                                       static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
}

// ---------------------------------------------------------------- open-count generations

class OpenGenerations : public ::testing::Test {
 protected:
  void SetUp() override {
    init_engine_once();
    empty_hashtables();
    saved_ = open_generation;
  }
  void TearDown() override {
    open_generation = saved_;
    empty_hashtables();
  }
  static board position(u64 key) {
    board b{};
    b.zobrist_key = key;
    b.nbr_pieces = {7, 7};
    return b;
  }
  static transp_fields slot(u64 key) { return unpack_transp(transp_table[get_hashkey(key, TRANSP_TABLE_SIZE)]); }
  std::uint32_t saved_ = 0;
};

// A count of an earlier generation is void, even once its slot is used again.
TEST_F(OpenGenerations, CountsOfAnEarlierGenerationAreVoid) {
  constexpr u64 KEY = 0x0000'5555'0001'2345;
  new_position_on_board(position(KEY));
  new_position_on_board(position(KEY));
  EXPECT_EQ(open_count_of(slot(KEY)), 2);
  non_reversible_move();
  EXPECT_EQ(open_count_of(slot(KEY)), 0);
  new_position_on_board(position(KEY));
  EXPECT_EQ(open_count_of(slot(KEY)), 1) << "counted afresh, not 3";
  // Twice on the path and once in the game would be a draw at ply 5; once each is not.
  move t{}, r{};
  int alpha = -50, beta = 50, best = -INFINITY_VALUE, value = 0, null_ok = 1;
  EXPECT_NE(probe_hash(3, position(KEY), t, r, alpha, beta, best, 6, value, null_ok), FOUND_VALUE);
}

// After 2^32 generations the stamps come round: the counts are then cleared
// for good, so that no old stamp is read as the current one.
TEST_F(OpenGenerations, TheGenerationsComeRoundWithoutReviving) {
  constexpr u64 OLD = 0x0000'6666'0000'0abc;
  constexpr u64 LAST = 0x0000'7777'0000'0def;
  open_generation = 0;
  new_position_on_board(position(OLD));  // stamped 0
  open_generation = UINT32_MAX;
  new_position_on_board(position(LAST));
  new_position_on_board(position(LAST));
  EXPECT_EQ(open_count_of(slot(OLD)), 0);
  EXPECT_EQ(open_count_of(slot(LAST)), 2);
  non_reversible_move();
  EXPECT_EQ(open_generation, 0u);
  EXPECT_EQ(open_count_of(slot(OLD)), 0) << "the count stamped 0 came back";
  EXPECT_EQ(open_count_of(slot(LAST)), 0);
  new_position_on_board(position(OLD));
  EXPECT_EQ(open_count_of(slot(OLD)), 1);
}

// Emptying tables that hold nothing but registered game positions clears
// those slots only, and leaves every entry zero as a full walk would.
TEST_F(OpenGenerations, EmptyingAfterOnlyGamePositionsLeavesEveryEntryZero) {
  for (u64 k = 1; k <= 40; k++) new_position_on_board(position(k * 0x9e37'79b9'7f4a'7c15ULL));
  empty_hashtables();
  for (const transp_entry& slot : transp_table) {
    const transp_fields e = unpack_transp(slot);
    ASSERT_TRUE(e.key == 0 && e.open_count == 0 && e.flags == 0);
  }
  // After a search has written the tables they are walked in full.
  board b = position(0x1234'0000'0000'0042ULL);
  move none{};
  int alpha = -100, beta = 100, best = -INFINITY_VALUE, value = 0, null_ok = 1;
  probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok);
  close_transposition(3, b, none, 0, EXACT_VALUE, 0, 42);
  record_refutation(3, b, none, LOWER_BOUND, 0, 42);
  empty_hashtables();
  for (const transp_entry& e : transp_table) ASSERT_TRUE(unpack_transp(e).key == 0 && unpack_transp(e).flags == 0);
  for (const ref_entry& e : ref_table) ASSERT_TRUE(unpack_ref(e).key == 0 && unpack_ref(e).flags == 0);
}

}  // namespace
