// The testsuite command through the real program: a suite file with every
// kind of verdict, its exact log, the summary, a missing or unreadable file,
// a command without a file name, overlong and CRLF lines. The searched
// positions are mates in one, so the verdicts do not hang on the evaluation.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine_process.h"

namespace {

const std::string DASHES = "---------------------------------------------\n\n\n";

std::string summary(int total, int solved, int unsolved, int parse_errors) {
  std::string s = "\nSummary:\n--------\nTotal positions: " + std::to_string(total) +
                  "\nSolved positions: " + std::to_string(solved) + "\nUnsolved positions: " + std::to_string(unsolved) +
                  "\n";
  if (parse_errors > 0) s += "Parse errors: " + std::to_string(parse_errors) + "\n";
  return s + DASHES;
}

// Runs "testsuite <name>" on a copy of a fixture in a fresh directory.
engine_run run_fixture(const std::string& scratch, const std::string& fixture, const std::string& after = "") {
  const auto dir = scratch_dir(scratch);
  std::filesystem::copy_file(std::filesystem::path(TULVAREN_TEST_DATA) / fixture, dir / fixture);
  return run_engine_in(dir, "testsuite " + fixture + "\n" + after + "quit\n");
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Testsuite, LogsEveryVerdictAndTheSummary) {
  const engine_run r = run_fixture("suite_mixed", "suite_mixed.epd");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected =
      "Testsuite: suite_mixed.epd (3.08 QX)\n"
      "mate in one: Solved.\n"             // bm in SAN with an annotation
      "second operand: Solved.\n"          // the second bm operand is the engine's move
      "wrong best: Unsolved.\n"
      "avoid the mate: Unsolved.\n"
      "avoid others: Solved.\n"
      "am without operands: Solved.\n"
      "bm without operands: Unsolved.\n"
      "coordinates: Solved.\n"             // not SAN: read as coordinates
      "unparsable move: Unparsable move.\n"
      "no such move: Unparsable move.\n"  // coordinates, but no piece stands on h3
      "no move operation: No move operations found.\n"
      "EPD entry not parsable.\n"          // the last operation lacks its semicolon
      "Solved.\n"                          // D1 and D2 right, D5 skipped
      "Unsolved.\n"                        // D3 wrong
      "No operands.\n"
      "Unparsable operand.\n"
      "late id: Unparsable operation.\n"   // an id after the depths ends the test
      "Solved.\n"                          // en passant along a rank, D4 skipped
      "king can be taken: Illegal position.\n"
      "stalemated: No legal move.\n" +
      summary(20, 7, 4, 8);
  EXPECT_EQ(read_file(r.dir / "log.testsuite"), expected);

  EXPECT_TRUE(contains(r.out, "Opening file suite_mixed.epd\n"));
  EXPECT_TRUE(contains(r.out, "Best move according to search: a1a8\nBest move according to epd: a1a8\n"));
  EXPECT_TRUE(contains(r.out, "Best move according to epd: g1f1\nBest move according to epd: a1a8\n"));
  EXPECT_TRUE(contains(r.out, "Avoid move according to epd: g1f1\nAvoid move according to epd: g1h1\n"));
  EXPECT_TRUE(contains(r.out, "EPD operation not ended with semicolon.\n"
                              "EPD entry not parsable (6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8).\n"));
  EXPECT_TRUE(contains(r.out, "Perft to depth 2 ...Perft to depth 2: 400 nodes.\ndone.\n"));
  EXPECT_TRUE(contains(r.out, "Perft to depth 5 ...skipped (limited depth).\n"));
  EXPECT_TRUE(contains(r.out, "Perft to depth 3 ...Perft to depth 3: 8902 nodes.\ndone.\n"));
  EXPECT_TRUE(contains(r.out, "positions = 20\n"));
  // The line that could not be parsed is kept in the information log.
  EXPECT_TRUE(contains(read_file(r.dir / "log.info"), "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8"));
}

// An operand names the piece a pawn promotes to: e8=N is not the e8=Q the
// engine plays (it only ever promotes to a queen), so bm e8=N is unsolved
// and am e8=N solved; both used to be judged on the squares alone.
TEST(Testsuite, PromotionPieceIsPartOfTheMove) {
  const auto dir = scratch_dir("suite_promotion");
  const std::string mate = "k7/4P3/1K6/8/8/8/8/8 w - - ";  // e8=Q mates
  write_file(dir / "promotion.epd", mate + "bm e8=N; id \"knight wanted\";\n" +  //
                                        mate + "am e8=N; id \"knight avoided\";\n" +
                                        mate + "bm e8=Q; id \"queen wanted\";\n" +
                                        mate + "am e8=Q; id \"queen avoided\";\n" +
                                        mate + "bm e7e8n; id \"knight in coordinates\";\n" +
                                        mate + "bm e8=R e8=Q; id \"queen second\";\n");
  const engine_run r = run_engine_in(dir, "testsuite promotion.epd\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "log.testsuite"), "Testsuite: promotion.epd (3.08 QX)\n"
                                              "knight wanted: Unsolved.\n"
                                              "knight avoided: Solved.\n"
                                              "queen wanted: Solved.\n"
                                              "queen avoided: Unsolved.\n"
                                              "knight in coordinates: Unsolved.\n"
                                              "queen second: Solved.\n" +
                                                  summary(6, 3, 3, 0));
  EXPECT_TRUE(contains(r.out, "Best move according to search: e7e8q\nBest move according to epd: e7e8n\n"));
}

TEST(Testsuite, MissingFileGivesTheZeroSummaryAndRunsAppend) {
  const engine_run r = run_engine("suite_missing", "testsuite nosuch.epd\ntestsuite nosuch.epd\nquit\n");
  ASSERT_EQ(r.status, 0);
  const std::string one = "Testsuite: nosuch.epd (3.08 QX)\nFile could not be opened.\n" + summary(0, 0, 0, 0);
  EXPECT_EQ(read_file(r.dir / "log.testsuite"), one + one);
  EXPECT_TRUE(contains(r.out, "Opening file nosuch.epd\nFile could not be opened.\npositions = 0\n"));
}

TEST(Testsuite, DirectoryIsReportedAsUnreadable) {
  const auto dir = scratch_dir("suite_directory");
  std::filesystem::create_directory(dir / "folder.epd");
  const engine_run r = run_engine_in(dir, "testsuite folder.epd\nquit\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read_file(r.dir / "log.testsuite"),
            "Testsuite: folder.epd (3.08 QX)\nFile could not be read.\n" + summary(0, 0, 0, 0));
}

// A test-suite log that cannot be opened loses its texts, with one report
// on standard error for the run (the header, the verdict and the five texts
// of the summary each had one), and the run and the program go on.
TEST(Testsuite, UnopenableLogIsReportedAndTheRunGoesOn) {
  const auto dir = scratch_dir("suite_log_unopenable");
  std::filesystem::create_directory(dir / "log.testsuite");
  write_file(dir / "one.epd", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - D1 20;\n");
  const engine_run r = run_engine_in(dir, "testsuite one.epd\nperft 1\nquit\n");
  ASSERT_EQ(r.status, 0);
  std::size_t reports = 0;
  for (std::size_t at = r.err.find("Could not open log.testsuite\n"); at != std::string::npos;
       at = r.err.find("Could not open log.testsuite\n", at + 1))
    reports++;
  EXPECT_EQ(reports, 1u) << r.err;
  EXPECT_TRUE(contains(r.out, "positions = 1\n"));
  EXPECT_TRUE(contains(r.out.substr(r.out.find("positions = 1\n")), "Perft to depth 1: 20 nodes.\n"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "log.testsuite"));
}

// Castling rights the pieces no longer allow are dropped, as in FEN, and the
// log says so: the line is tested, not refused as unparsable.
TEST(Testsuite, ImpossibleCastlingRightsAreDroppedNotRefused) {
  const auto dir = scratch_dir("suite_castling_dropped");
  write_file(dir / "rights.epd", "r3k2r/8/8/8/8/8/5K2/R6R w KQkq - D1 34;\n");
  const engine_run r = run_engine_in(dir, "testsuite rights.epd\nquit\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(contains(read_file(dir / "log.testsuite"), "Solved.\n" + summary(1, 1, 0, 0)));
  const std::string info = read_file(dir / "log.info");
  EXPECT_TRUE(contains(info, "EPD castling right Q dropped: no king on its home square\n")) << info;
  EXPECT_TRUE(contains(info, "EPD castling right K dropped: no king on its home square\n")) << info;
  EXPECT_FALSE(contains(info, "castling right k")) << info;
}

// Without a name the command must not read beyond the line; it says how it
// is used, logs nothing and the program goes on.
TEST(Testsuite, CommandWithoutFileName) {
  for (const char* command : {"testsuite", "testsuite ", "testsuite \r"}) {
    SCOPED_TRACE(command);
    const engine_run r = run_engine("suite_no_name", std::string(command) + "\nperft 1\nquit\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "No test-suite file given. Usage: testsuite filename.epd\n")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(r.dir / "log.testsuite"));
    EXPECT_TRUE(contains(r.out, "Perft to depth 1: 20 nodes.\n"));
  }
}

// A line longer than a record may be is one unparsable position, not two
// records; CRLF lines read like LF lines; the last line needs no line end;
// and the suite leaves the last position set.
TEST(Testsuite, OverlongAndCrlfLines) {
  const auto dir = scratch_dir("suite_lines");
  std::string overlong = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - D1 20;";
  while (overlong.size() <= 1100) overlong += " c0 x;";
  const std::string perft_line = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - D1 20; D2 400;";
  write_file(dir / "lines.epd", overlong + "\n" + perft_line + "\r\n" + "\r\n" +
                                    "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8; id \"crlf\";\r\n" +
                                    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - D1 14;");
  const engine_run r = run_engine_in(dir, "testsuite lines.epd\nperft 2\nquit\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read_file(r.dir / "log.testsuite"),
            "Testsuite: lines.epd (3.08 QX)\nEPD entry not parsable.\nSolved.\ncrlf: Solved.\nSolved.\n" +
                summary(4, 3, 0, 1));
  EXPECT_TRUE(contains(r.out, "EPD entry longer than 1023 characters.\n"));
  // The command loop's position is the suite's last one.
  const std::size_t after_suite = r.out.find("positions = 4\n");
  ASSERT_NE(after_suite, std::string::npos);
  EXPECT_TRUE(contains(r.out.substr(after_suite), "Perft to depth 2: 191 nodes.\n"));
}

// A stream that cannot tell its size (a FIFO) used to be read to its end
// however long a line ran: an endless writer without line ends kept the
// runner reading for ever. A line that has not ended within the file
// reader's limit ends the suite there; the program goes on.
TEST(Testsuite, StreamWithoutLineEndsEndsTheSuite) {
  const auto dir = scratch_dir("suite_endless_stream");
  ASSERT_EQ(::mkfifo((dir / "stream.epd").c_str(), 0600), 0);
  // 3 MB of NUL bytes without a line end, as /dev/zero gives, but bounded
  const std::string writer = "{ head -c 3145728 /dev/zero > stream.epd & } ; timeout 20";
  const engine_run r = run_program_in(dir, "testsuite stream.epd\nperft 1\nquit\n", "", writer);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "EPD entry without a line end within 1048576 characters: the rest of the file is not "
                              "read.\npositions = 0\n"))
      << r.out.substr(0, 2000);
  EXPECT_EQ(read_file(r.dir / "log.testsuite"),
            "Testsuite: stream.epd (3.08 QX)\nEPD entry without a line end: the rest of the file is not read.\n" +
                summary(0, 0, 0, 0));
  EXPECT_TRUE(contains(r.out, "Perft to depth 1: 20 nodes.\n"));
}

}  // namespace
