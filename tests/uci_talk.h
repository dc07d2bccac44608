// A UCI conversation with the real program for the transcript tests: the
// engine started and past its handshake, then commands sent and the lines
// read up to the answer awaited, each line looked at once.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_session.h"

// An engine that has answered "uci"; lines are read from mark on.
struct uci_talk {
  engine_session s;
  std::size_t mark = 0;
};

inline void start_talk(uci_talk& t, const std::filesystem::path& dir) {
  ASSERT_TRUE(start_engine(t.s, dir));
  send_line(t.s, "uci");
  ASSERT_TRUE(wait_for_prefix(t.s, "uciok"));
  t.mark = t.s.lines.size();
}

// The lines after the commands up to (not including) the one beginning with until.
inline std::vector<std::string> talk(uci_talk& t, const std::vector<std::string>& commands, const std::string& until) {
  for (const std::string& c : commands) send_line(t.s, c);
  auto is_awaited = [&](const std::string& l) { return l.rfind(until, 0) == 0; };
  bool came = false;  // the line may have come already, read with earlier ones
  for (std::size_t i = t.mark; i < t.s.lines.size() && !came; ++i) came = is_awaited(t.s.lines[i]);
  if (!came) {
    EXPECT_TRUE(wait_for_line(t.s, is_awaited, 60000)) << "no line beginning with " << until;
  }
  std::vector<std::string> got;
  for (; t.mark < t.s.lines.size(); ++t.mark) {
    if (t.s.lines[t.mark].rfind(until, 0) == 0) {
      got.push_back(t.s.lines[t.mark++]);
      break;
    }
    got.push_back(t.s.lines[t.mark]);
  }
  return got;
}

// The move of the bestmove line ("" if none).
inline std::string best_move(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l.rfind("bestmove ", 0) == 0) {
      const std::size_t end = l.find(' ', 9);
      return l.substr(9, end == std::string::npos ? std::string::npos : end - 9);
    }
  return "";
}

inline int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The search's own lines: a book move is said with one line of depth 0.
inline int search_lines(const std::vector<std::string>& lines) {
  return count_prefix(lines, "info depth") - count_prefix(lines, "info depth 0 ");
}

inline void end_talk(uci_talk& t) {
  send_line(t.s, "quit");
  EXPECT_EQ(finish_engine(t.s), 0);
}

