// Standard input, read a whole line at a time through a buffer of its own,
// the lines kept for after a search, and the listener that hears the lines
// arriving while the engine searches.
#include "input.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <deque>

namespace {

std::deque<std::string> kept_lines;      // handed out first
std::deque<std::string> complete_lines;  // read, not yet handed out
std::string partial_line;                // read up to here, no line end yet
bool end_of_input = false;
search_listener listener = nullptr;

void finish_line() {
  if (!partial_line.empty() && partial_line.back() == '\r') partial_line.pop_back();
  complete_lines.push_back(std::move(partial_line));
  partial_line.clear();
}

// Bytes beyond the longest line worth keeping are dropped as they come, so
// that an endless line cannot grow the buffer without bound.
void take_bytes(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n')
      finish_line();
    else if (partial_line.size() <= MAX_INPUT_LINE)
      partial_line.push_back(bytes[i]);
  }
}

// Waits until standard input has something to read (or has ended); a
// signal that interrupts the wait only restarts it.
void wait_until_readable() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// One read of whatever standard input has; blocks only when it has nothing.
// An input left non-blocking by whoever started the program says "nothing
// yet" instead of blocking: that is waited out, never taken for its end.
void read_some() {
  std::array<char, 4096> chunk;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (n > 0) {
      take_bytes(chunk.data(), static_cast<std::size_t>(n));
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_readable();
      continue;
    }
    // The end of input, or an error that leaves nothing more to read: a
    // last line without its line end still counts.
    end_of_input = true;
    if (!partial_line.empty()) finish_line();
    return;
  }
}

bool readable_now() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  // A hang-up or an error is read as the end of input by read_some.
  return r > 0;
}

}  // namespace

bool read_line(std::string& line) {
  if (!kept_lines.empty()) {
    line = std::move(kept_lines.front());
    kept_lines.pop_front();
    return true;
  }
  while (complete_lines.empty() && !end_of_input) read_some();
  if (complete_lines.empty()) return false;
  line = std::move(complete_lines.front());
  complete_lines.pop_front();
  return true;
}

bool line_waiting() {
  while (complete_lines.empty() && !end_of_input && readable_now()) read_some();
  return !complete_lines.empty() || end_of_input;
}

bool line_arrives_within(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!line_waiting()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));  // an interrupted wait only looks again
  }
  return true;
}

void keep_line(const std::string& line) { kept_lines.push_back(line); }

bool lines_kept() { return !kept_lines.empty(); }

bool input_exhausted() { return end_of_input && complete_lines.empty() && kept_lines.empty(); }

void listen_during_search(search_listener l) { listener = l; }

bool input_stops_search() {
  if (listener == nullptr) return false;
  while (line_waiting()) {
    if (complete_lines.empty()) return true;  // the end of input: nobody is left to answer
    const std::string line = std::move(complete_lines.front());
    complete_lines.pop_front();
    if (listener(line)) return true;
  }
  return false;
}
