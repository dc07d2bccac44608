// Readable names for the cases of a parameterised test: each case is named
// by its short label, so that a failing case can be told from its name
// ("Rooks/EvalTerm.GivesItsExactContribution/open_file_among_three") instead
// of by the bytes of its record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The label as GoogleTest accepts a case name: letters and digits kept,
// every run of anything else one underscore, none at either end. Labels
// within one suite must stay distinct after this; GoogleTest refuses a
// duplicate or empty name when the tests are listed, so a clash stops the
// build's test discovery rather than hiding a case.
inline std::string case_name_of(std::string_view label) {
  std::string name;
  bool gap = false;
  for (const char c : label) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: the case record's label field.
struct case_label {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return case_name_of(info.param.label);
  }
};
