// The tests' own helpers: the names parameterised cases are listed by.
#include "case_names.h"

namespace {

TEST(CaseNames, LabelsBecomeNamesGoogleTestAccepts) {
  EXPECT_EQ(case_name_of("kiwipete depth 3"), "kiwipete_depth_3");
  EXPECT_EQ(case_name_of("backward pawn, black"), "backward_pawn_black");
  EXPECT_EQ(case_name_of("king e1-g1 without rights"), "king_e1_g1_without_rights");
  EXPECT_EQ(case_name_of(" (leading) and trailing! "), "leading_and_trailing");
  EXPECT_EQ(case_name_of("already_a_name"), "already_a_name");
}

}  // namespace
