// Standard input, read a whole line at a time through a buffer of its own so
// that the search can ask without blocking whether a line is waiting, and the
// hook through which the loop that started a search hears the lines that
// arrive while it runs.
#pragma once

#include <cstddef>
#include <string>

// A line is kept up to one character beyond this, so that a loop still sees
// that it was too long and can refuse it whole. Long enough for a UCI
// position line of the longest game the history holds (65536 plies).
constexpr std::size_t MAX_INPUT_LINE = std::size_t{1} << 20;

// The files the engine reads (bench positions, the book, test suites) keep
// lines far shorter than this; a line that has not ended within it is no
// text (a device such as /dev/zero, an endless stream), and the reading of
// the file stops there instead of going on without end.
constexpr std::size_t MAX_FILE_LINE = MAX_INPUT_LINE;

// Blocks until a whole line is there (or the last line, unterminated, at the
// end of input). Lines kept during a search come first, in their order. The
// line end and a trailing carriage return are removed. False at the end of
// input when nothing is left.
bool read_line(std::string& line);

// A whole line (or the end of input) can be read now without blocking. Kept
// lines do not count: they wait for the loop, not for the search.
bool line_waiting();

// As line_waiting, but waits up to ms milliseconds for the line to come.
bool line_arrives_within(int ms);

// Kept lines are handed out by read_line before anything new is read.
void keep_line(const std::string& line);
// Some kept line waits to be handed out.
bool lines_kept();
// The end of input has been seen and every line before it handed out.
bool input_exhausted();

// Called with each line that arrives during a search; true asks the search
// to end at once. The listener itself decides what the line means (a move now,
// a search abandoned, an answer given at once, a line kept for later).
using search_listener = bool (*)(const std::string& line);

// The loop that starts a search names its listener; nullptr: lines that arrive
// during a search wait until it has ended.
void listen_during_search(search_listener listener);

// The search asks at its clock checks: true when a line heard since the last
// check ends the search, or when input has ended (nothing can answer a move).
bool input_stops_search();
