// The three logs through the real program: a log is written only when it is
// a regular file that can be opened without waiting, and every text that
// cannot be opened, written or closed is reported on standard error and
// dropped while the program goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
// and skipped, and the other logs are written as usual.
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
      EXPECT_GE(count_of(r.err, "Could not open " + std::string(log) + "\n"), 1) << r.err;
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
// reported as an unopenable log is, and the program goes on.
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
  // the start-up dashes, the seed, "xboard" and the two lines read after it, at least
  EXPECT_GE(count_of(err, "Could not open log.info\n"), 5) << err;
  EXPECT_EQ(read_file(dir / "log.info"), std::string(2048, '-') + "\n");
}

}  // namespace
