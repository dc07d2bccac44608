// The tests' own helpers: the names parameterised cases are listed by, and
// the perft data file and its reader. The file reads whole and every
// position in it is one the engine accepts; a faulty line, an empty or
// missing file, or a count the file lacks fails the test that asks, saying
// where, instead of leaving it with nothing to check.
#include <gtest/gtest-spi.h>

#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "perft_data.h"
#include "test_support.h"

namespace {

// Runs text held in memory through the reader. The name passed here is the one the reader puts
// before its messages, so the errors expected below begin with "perft.epd" though no file is
// opened.
perft_table table_of(const std::string& text) {
  std::istringstream in(text);
  return read_perft_table(in, "perft.epd");
}

TEST(PerftData, TheFileReadsWholeWithAcceptedPositions) {
  const perft_table& table = standard_perft_table();
  // Both checks must stop the test: with an error or an empty table the loop below would have
  // nothing to look at and would pass.
  ASSERT_EQ(table.error, "");
  ASSERT_FALSE(table.positions.empty());
  for (const perft_position& p : table.positions) {
    SCOPED_TRACE(p.name);
    board_from_fen(p.fen.c_str());
    // The map is ordered by depth, so its first entry is the shallowest count. There is always one
    // to look at, because a line without counts is refused as "no leaf counts".
    EXPECT_EQ(p.leaves_at_depth.begin()->first, 1) << "the shallowest count shows where a fault starts";
  }
}

TEST(PerftData, ReadsNameFenAndEveryDepth) {
  // Four lines give two positions, since the comment and the blank line count for nothing. The
  // other two differ in layout on purpose: id before or after the counts, blanks around the
  // semicolons or none, a carriage return, and blanks at either end, none of which may reach a
  // name or a FEN.
  const perft_table table = table_of(
      "# comment\n"
      "\n"
      "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D1 3 ;D2 9\r\n"
      "  8/8/8/8/8/8/P7/K6k w - - 0 1;D1 5;id pawn  \n");
  ASSERT_EQ(table.error, "");
  ASSERT_EQ(table.positions.size(), 2u);
  EXPECT_EQ(table.positions[0].name, "kings");
  EXPECT_EQ(table.positions[0].fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
  EXPECT_EQ(table.positions[0].leaves_at_depth, (std::map<int, std::int64_t>{{1, 3}, {2, 9}}));
  EXPECT_EQ(table.positions[1].name, "pawn");
  EXPECT_EQ(table.positions[1].fen, "8/8/8/8/8/8/P7/K6k w - - 0 1");
  EXPECT_EQ(table.positions[1].leaves_at_depth, (std::map<int, std::int64_t>{{1, 5}}));
}

// The error is compared whole, so rewording a message in the reader means changing it here too.
// Labels must still differ once turned into test names, as GoogleTest refuses duplicates.
struct faulty_case {
  const char* label;
  const char* text;
  const char* error;
};

const faulty_case FAULTY_CASES[] = {
    {"fen without counters", "8/8/8/8/8/8/8/K6k w - - ;id kings ;D1 3\n",
     "perft.epd line 1: the FEN \"8/8/8/8/8/8/8/K6k w - -\" has 4 fields, not 6"},
    {"no id", "8/8/8/8/8/8/8/K6k w - - 0 1 ;D1 3\n", "perft.epd line 1: no id"},
    {"no counts", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings\n", "perft.epd line 1: no leaf counts"},
    {"second id", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;id again ;D1 3\n", "perft.epd line 1: a second id"},
    {"name with capitals", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id Kings ;D1 3\n",
     "perft.epd line 1: the name \"Kings\" is not lower-case letters, digits and _"},
    {"unknown operation", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;E1 3\n",
     "perft.epd line 1: unknown operation \"E1\""},
    {"count not a number", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D1 three\n",
     "perft.epd line 1: leaf count \"three\" is not a number"},
    {"negative count", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D1 -3\n",
     "perft.epd line 1: leaf count \"-3\" is not a number"},
    {"depth zero", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D0 1\n", "perft.epd line 1: depth 0 out of range"},
    {"depth twice", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D1 3 ;D1 4\n", "perft.epd line 1: depth 1 twice"},
    {"count without depth", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D1\n",
     "perft.epd line 1: expected \"id <name>\" or \"D<depth> <leaves>\""},
    {"two counts for a depth", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D1 3 4\n",
     "perft.epd line 1: expected \"id <name>\" or \"D<depth> <leaves>\""},
    {"empty operation", "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;;D1 3\n",
     "perft.epd line 1: expected \"id <name>\" or \"D<depth> <leaves>\""},
    {"name taken",
     "# the positions\n"
     "8/8/8/8/8/8/8/K6k w - - 0 1 ;id kings ;D1 3\n"
     "8/8/8/8/8/8/P7/K6k w - - 0 1 ;id kings ;D1 5\n",
     "perft.epd line 3: the name \"kings\" is taken"},
    {"empty file", "", "perft.epd: no positions"},
    {"comments only", "# nothing yet\n\n", "perft.epd: no positions"},
};

class faulty_perft_text : public testing::TestWithParam<faulty_case> {};

// The first fault is named with its line, and nothing of the text is kept.
TEST_P(faulty_perft_text, is_refused_with_its_line) {
  const perft_table table = table_of(GetParam().text);
  EXPECT_EQ(table.error, GetParam().error);
  // In "name taken" the second line is good by itself, so this also shows that positions already
  // read are dropped when a later line fails.
  EXPECT_TRUE(table.positions.empty());
}

INSTANTIATE_TEST_SUITE_P(cases, faulty_perft_text, testing::ValuesIn(FAULTY_CASES), case_label{});

TEST(PerftData, AMissingFileIsRefused) {
  const perft_table table = read_perft_file(std::string(TULVAREN_TEST_DATA) + "/no_such_perft.epd");
  EXPECT_EQ(table.error, "cannot open " + std::string(TULVAREN_TEST_DATA) + "/no_such_perft.epd");
  EXPECT_TRUE(table.positions.empty());
}

TEST(PerftData, ACountTheFileLacksFailsTheTest) {
  perft_case c;
  // Starts as true so that the check after the call proves the function returned false. The macro
  // expects exactly one non-fatal failure containing the given text, and its statement may assign
  // to locals.
  bool found = true;
  EXPECT_NONFATAL_FAILURE(found = find_standard_perft("no_such_position", 1, c),
                          "perft.epd has no count for no_such_position at depth 1");
  EXPECT_FALSE(found);
  // This name is in the file, so here it is the depth that is missing.
  EXPECT_NONFATAL_FAILURE(found = find_standard_perft("initial", 19, c),
                          "perft.epd has no count for initial at depth 19");
  EXPECT_FALSE(found);
  std::vector<perft_case> cases;
  // Depth 19 fails the test but does not discard depth 1, so one case remains.
  EXPECT_NONFATAL_FAILURE(cases = standard_perft_cases({{"initial", {1, 19}}}), "initial at depth 19");
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases[0].label, "initial depth 1");
  EXPECT_EQ(cases[0].fen, INITIAL_FEN);
  EXPECT_EQ(cases[0].depth, 1);
  // Sixteen pawn moves and four knight moves from the initial position.
  EXPECT_EQ(cases[0].leaves, 20);
}


// A run of other characters becomes one underscore, so ", " gives "_" and not "__", and runs at
// either end vanish.
TEST(CaseNames, LabelsBecomeNamesGoogleTestAccepts) {
  EXPECT_EQ(case_name_of("kiwipete depth 3"), "kiwipete_depth_3");
  EXPECT_EQ(case_name_of("backward pawn, black"), "backward_pawn_black");
  EXPECT_EQ(case_name_of("king e1-g1 without rights"), "king_e1_g1_without_rights");
  EXPECT_EQ(case_name_of(" (leading) and trailing! "), "leading_and_trailing");
  EXPECT_EQ(case_name_of("already_a_name"), "already_a_name");
}

}  // namespace
