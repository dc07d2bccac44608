// The three logs through the real program: a log is written only when it is
// a regular file that can be opened without waiting; a text that cannot be
// opened, written or closed is dropped while the program goes on, and each
// such log is reported once a run on standard error. "log.info" is begun
// afresh at its size bound, its older lines kept in "log.info.old".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine_process.h"

namespace {

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Input that writes each log: start-up and xboard mode "log.info", a move
// that reaches the fifty-move point "log.result", a missing suite
// "log.testsuite".
const std::string WRITES_EVERY_LOG =
    "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 80\nstart\na1a2\ntestsuite missing.epd\nxboard\nping 7\nquit\n";

// Runs the engine in dir; a run that does not end within ten seconds is cut
// off (and fails on its status) instead of hanging the test.
engine_run run_bounded(const std::filesystem::path& dir, const std::string& input) {
  return run_program_in(dir, input, "", "timeout 10");
}

// A FIFO without a reader used to block the program at its first log line,
// before the banner; a directory cannot be appended to. Either is reported
// once (a report after every line used to follow nearly every command) and
// skipped, and the other logs are written as usual.
TEST(Logs, SpecialFilesAreReportedAndSkipped) {
  const char* logs[] = {"log.info", "log.result", "log.testsuite"};
  int run = 0;
  for (const char* special : {"fifo", "directory"}) {
    for (const char* log : logs) {
      SCOPED_TRACE(std::string(log) + " is a " + special);
      const auto dir = scratch_dir("logs_special_" + std::to_string(run++));
      if (std::string(special) == "fifo")
        ASSERT_EQ(::mkfifo((dir / log).c_str(), 0600), 0);
      else
        std::filesystem::create_directory(dir / log);
      const engine_run r = run_bounded(dir, WRITES_EVERY_LOG);
      EXPECT_EQ(r.status, 0) << "the program did not end by itself";
      EXPECT_NE(r.out.find("This is tulvaren v. 3.08 QX\n"), std::string::npos);
      EXPECT_NE(r.out.find("pong 7\n"), std::string::npos) << r.out;
      EXPECT_EQ(count_of(r.err, "Could not open " + std::string(log) + "\n"), 1) << r.err;
      for (const char* other : logs) {
        if (std::string(other) == log) continue;
        EXPECT_EQ(count_of(r.err, "Could not open " + std::string(other)), 0) << r.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / other)) << other;
      }
      EXPECT_EQ(std::filesystem::is_fifo(dir / log), std::string(special) == "fifo");
    }
  }
}

// A log that cannot grow (a full disc; here the file-size limit, its signal
// ignored) used to lose its lines without a word: the failed write is
// reported, once, as an unopenable log is, and the program goes on.
TEST(Logs, FailedWritesAreReported) {
  const auto dir = scratch_dir("logs_failed_write");
  write_file(dir / "log.info", std::string(2048, '-') + "\n");
  write_file(dir / "stdin.txt", "xboard\nping 1\nquit\n");
  // Only the engine gets the limit of 1024 bytes; its output goes through
  // pipes to writers without it.
  const std::string engine = "trap '' XFSZ; ulimit -f 2; exec '" + std::string(TULVAREN_BINARY) + "'";
  const std::string cmd = "cd '" + dir.string() + "' && { timeout 10 sh -c \"" + engine +
                          "\" < stdin.txt 2>&1 1>&3 | cat > stderr.txt; } 3>&1 | cat > stdout.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = read_file(dir / "stdout.txt");
  const std::string err = read_file(dir / "stderr.txt");
  EXPECT_NE(out.find("pong 1\n"), std::string::npos) << out;
  // the start-up dashes, the seed, "xboard" and the two lines read after it
  // are all lost, and said once
  EXPECT_EQ(count_of(err, "Could not open log.info\n"), 1) << err;
  EXPECT_EQ(read_file(dir / "log.info"), std::string(2048, '-') + "\n");
}

// In UCI mode only protocol lines go to standard output: a log that cannot
// be opened (here a directory named log.info, since a read-only directory is
// still writable for root) is said once on standard error, never on
// standard output, and the session goes on.
TEST(Logs, UnopenableLogIsReportedOnceInUciMode) {
  const auto dir = scratch_dir("logs_uci_unopenable");
  std::filesystem::create_directory(dir / "log.info");
  write_file(dir / "openings.bok", "");
  const engine_run r = run_bounded(
      dir, "uci\nisready\nposition startpos moves e2e4\ngo depth 2\nisready\nsetoption name Nothing\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.err, "Could not open log.info\n"), 1) << r.err;
  EXPECT_EQ(count_of(r.out, "Could not open"), 0) << r.out;
  EXPECT_EQ(count_of(r.out, "readyok\n"), 2) << r.out;
  EXPECT_EQ(count_of(r.out, "bestmove "), 1) << r.out;
}

constexpr std::uintmax_t INFO_LOG_BOUND = std::uintmax_t{16} << 20;
const std::string RUN_START = "------------------------------\n";

// The last n bytes of a file (the file may be large).
std::string tail_of(const std::filesystem::path& p, std::size_t n) {
  const std::uintmax_t size = std::filesystem::file_size(p);
  std::ifstream in(p, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(size < n ? 0 : size - n));
  std::string text(size < n ? size : n, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// "log.info" used to grow without bound over a long series of games in one
// directory. Before a line would take it past 16 MB it becomes
// "log.info.old", replacing an older one, and a fresh "log.info" is begun;
// a log grown (sparsely) to just under the bound shows it at the first
// lines of a run. "log.result" and "log.testsuite" are never cut.
TEST(Logs, InfoLogIsBegunAfreshAtItsBound) {
  const struct {
    const char* name;
    std::uintmax_t size_before;  // of log.info; 0: a short log of one line
    bool begun_afresh;
    bool fresh_log_starts_the_run;  // the first line of the run is the first of the fresh log
  } cases[] = {
      {"ten_bytes_short", INFO_LOG_BOUND - 10, true, true},
      {"room_for_the_first_line", INFO_LOG_BOUND - RUN_START.size(), true, false},
      {"far_from_the_bound", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = scratch_dir(std::string("logs_bound_") + c.name);
    if (c.size_before > 0) {
      write_file(dir / "log.info", "");
      std::filesystem::resize_file(dir / "log.info", c.size_before);
    } else {
      write_file(dir / "log.info", "an earlier run\n");
    }
    write_file(dir / "log.info.old", "an older generation\n");
    for (const char* other : {"log.result", "log.testsuite"}) {
      write_file(dir / other, "");
      std::filesystem::resize_file(dir / other, INFO_LOG_BOUND - 10);
    }
    const engine_run r = run_bounded(dir, WRITES_EVERY_LOG);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("Could not open"), std::string::npos) << r.err;
    const std::string info = read_file(dir / "log.info");
    EXPECT_LE(std::filesystem::file_size(dir / "log.info"), INFO_LOG_BOUND);
    EXPECT_NE(info.find("\nping 7\n"), std::string::npos) << info.substr(0, 1000);
    if (c.begun_afresh) {
      // the whole grown log, and nothing but it, is the older generation
      const std::uintmax_t kept = c.fresh_log_starts_the_run ? c.size_before : INFO_LOG_BOUND;
      EXPECT_EQ(std::filesystem::file_size(dir / "log.info.old"), kept);
      EXPECT_EQ(tail_of(dir / "log.info.old", RUN_START.size()) == RUN_START, !c.fresh_log_starts_the_run);
      EXPECT_EQ(info.starts_with(RUN_START), c.fresh_log_starts_the_run) << info.substr(0, 200);
      EXPECT_LT(info.size(), std::size_t{4096});
    } else {
      EXPECT_EQ(read_file(dir / "log.info.old"), "an older generation\n");
      EXPECT_TRUE(info.starts_with("an earlier run\n" + RUN_START)) << info.substr(0, 200);
    }
    for (const char* other : {"log.result", "log.testsuite"}) {
      EXPECT_GT(std::filesystem::file_size(dir / other), INFO_LOG_BOUND - 10) << other;
      EXPECT_FALSE(std::filesystem::exists(dir / (std::string(other) + ".old"))) << other;
    }
  }
}

}  // namespace
