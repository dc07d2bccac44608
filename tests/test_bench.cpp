// The bench through the real program: its node count at a small depth is the
// recorded signature of the search (a change of what the search does shows
// up here first), from the command line and from the console alike; bad
// arguments and bad lines of a position file get a clear answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

// The node total of "bench 4" over the built-in positions. A commit that
// changes what the search does on purpose records the new count here and
// says so.
constexpr const char* SIGNATURE_DEPTH_4 = "Nodes searched: 125942\n";

// Runs "tulvaren <arguments>" in a fresh directory with empty standard input.
engine_run run_with_arguments(const std::string& name, const std::string& arguments) {
  return run_program_in(scratch_dir(name), "", arguments, "");
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(BenchSignature, CommandLineAndConsoleGiveTheRecordedNodeCount) {
  const engine_run line = run_with_arguments("bench_line", "bench 4");
  EXPECT_EQ(line.status, 0);
  EXPECT_NE(line.out.find("Bench: 32 positions, depth 4\n"), std::string::npos) << line.out;
  EXPECT_EQ(count_of(line.out, "Position "), 32) << line.out;
  EXPECT_NE(line.out.find(SIGNATURE_DEPTH_4), std::string::npos) << line.out;
  EXPECT_NE(line.out.find("\nNodes/second: "), std::string::npos);
  EXPECT_NE(line.out.find("\nTotal time (ms): "), std::string::npos);
  // The search's own reports stay out of the bench's output.
  EXPECT_EQ(line.out.find("depth = "), std::string::npos) << line.out;

  // The console hands over to the bench, which leaves the tables empty and
  // starts the command loop afresh at the initial position.
  const engine_run console = run_engine("bench_console", "bench 4\nshow\nquit\n");
  EXPECT_EQ(console.status, 0);
  const std::string out = after_start_up(console);
  EXPECT_NE(out.find(SIGNATURE_DEPTH_4), std::string::npos) << out;
  EXPECT_NE(out.find("    A   B   C   D   E   F   G   H\n"), std::string::npos) << out;
  EXPECT_EQ(console.err, ">>>");
}

// Distributed-testing clients (OpenBench and its kind) read the bench's
// output from its last line up, punctuation read as blanks, and take the
// first node count ("N nodes", "nodes N", "nodes searched N") and the first
// speed ("N nps", "nps N", "nodes second N") they meet.
struct client_reading {
  long long nodes = -1;
  long long speed = -1;
};

// A line's words as such a client sees them: punctuation read as blanks,
// letters in lower case.
std::vector<std::string> client_words(const std::string& line) {
  std::string text;
  for (const char c : line)
    text += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : ' ';
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool is_number(const std::string& w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The first count the line gives in one of the forms "N unit", "unit N" or
// "long unit N" ("nodes searched N"); -1 where it gives none.
long long first_count(const std::vector<std::string>& w, const std::string& unit, const std::string& long_unit) {
  const std::string long_first = long_unit.substr(0, long_unit.find(' '));
  const std::string long_second = long_unit.substr(long_unit.find(' ') + 1);
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (is_number(w[i]) && i + 1 < w.size() && w[i + 1] == unit) return std::stoll(w[i]);
    if (w[i] == unit && i + 1 < w.size() && is_number(w[i + 1])) return std::stoll(w[i + 1]);
    if (w[i] == long_first && i + 2 < w.size() && w[i + 1] == long_second && is_number(w[i + 2]))
      return std::stoll(w[i + 2]);
  }
  return -1;
}

client_reading as_a_testing_client_reads(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  client_reading r;
  for (auto at = lines.rbegin(); at != lines.rend(); ++at) {
    const std::vector<std::string> words = client_words(*at);
    if (r.speed < 0) r.speed = first_count(words, "nps", "nodes second");
    if (r.nodes < 0) r.nodes = first_count(words, "nodes", "nodes searched");
  }
  return r;
}

TEST(BenchSignature, TestingClientsReadTheNodeCountAndTheSpeed) {
  const engine_run run = run_with_arguments("bench_client", "bench 4");
  const client_reading r = as_a_testing_client_reads(run.out);
  EXPECT_EQ(r.nodes, 125942) << run.out;
  EXPECT_GT(r.speed, 0) << run.out;
}

TEST(BenchArguments, BadDepthMissingFileAndBadLinesAreAnswered) {
  const engine_run depth = run_with_arguments("bench_bad_depth", "bench x");
  EXPECT_EQ(depth.status, 1);
  EXPECT_NE(depth.out.find("Faulty depth specified (1 to 40): bench [depth] [file|-] [threads]\n"), std::string::npos);
  EXPECT_EQ(depth.out.find("Nodes searched"), std::string::npos);

  const engine_run missing = run_with_arguments("bench_missing", "bench 3 no-such-file.fen");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Could not open no-such-file.fen\n"), std::string::npos) << missing.out;

  const auto dir = scratch_dir("bench_file");
  write_file(dir / "positions.fen",
             "# a comment, then a blank line\n"
             "\n"
             "8/8/8/4k3/8/8/8/R3K3 w - - 0 1\n"
             "not a position\n"
             "4k3/8/8/8/8/8/8/4RK2 w - - 0 1\n"        // the side not on move is in check
             "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n"        // stalemate
             "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\r\n");
  const std::string cmd = "cd '" + dir.string() + "' && '" + std::string(TULVAREN_BINARY) +
                          "' bench 3 positions.fen < /dev/null > stdout.txt 2> stderr.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = read_file(dir / "stdout.txt");
  EXPECT_NE(out.find("Bench: 2 positions, depth 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Illegal position.\nLine 4 of positions.fen skipped.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Illegal position: the side not on move is in check.\nLine 5 of positions.fen skipped.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("There is no legal move in this position.\nLine 6 of positions.fen skipped.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(count_of(out, "Position "), 2) << out;
  EXPECT_NE(out.find("Nodes searched: "), std::string::npos);
}

// A line of a position file used to be read whole, however long: a file
// without line ends (such as /dev/zero) grew the program without bound. A
// line longer than any position is skipped with a word; one without an end
// within the reader's limit ends the reading of the file, and the positions
// read before it are searched.
TEST(BenchArguments, OverlongAndEndlessLinesAreBounded) {
  const std::string position = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1\n";
  const auto dir = scratch_dir("bench_long_lines");
  write_file(dir / "long.fen", std::string(5000, 'x') + "\n" + position);
  // NUL bytes without a line end, as /dev/zero gives, but of a bounded size
  write_file(dir / "endless.fen", position + std::string(3 << 20, '\0'));
  struct line_case {
    const char* file;
    const char* answer;
    int status;
    int positions;
  } cases[] = {
      {"long.fen", "Line 1 of long.fen is longer than 4096 characters: skipped.\n", 0, 1},
      {"endless.fen", "Line 2 of endless.fen has no end within 1048576 characters: the rest of the file is not read.\n",
       0, 1},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.file);
    const engine_run r = run_program_in(dir, "", std::string("bench 2 ") + c.file, "timeout 20");
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.answer), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_EQ(count_of(r.out, "Position "), c.positions) << r.out.substr(0, 2000);
    EXPECT_EQ(r.out.find("Illegal position"), std::string::npos) << r.out.substr(0, 2000);
  }
}

}  // namespace
