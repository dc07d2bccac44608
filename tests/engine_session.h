// Talks to the real tulvaren binary line by line, as an interface does: a
// line is sent only when the engine has answered what came before, which a
// file fed to standard input cannot do once the engine reads its input while
// it thinks. Every wait is bounded, so a silent engine fails a test instead
// of hanging it.
#pragma once

#include <gtest/gtest.h>

#include "engine_process.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

struct engine_session {
  pid_t pid = -1;
  int to_engine = -1;    // the engine's standard input
  int from_engine = -1;  // the engine's standard output
  std::string pending;   // read, not yet split into lines
  std::vector<std::string> lines;  // every whole line the engine wrote
  std::filesystem::path dir;
};

// Starts the engine in dir (its working directory; the logs go there), with
// its standard error kept in "engine_stderr.txt" there, shown when the
// engine ends with a failing status (a sanitizer's report goes there). Without a book of the test's own in dir the
// engine gets an empty one, so that it searches from the first move instead
// of borrowing the shipped book. nonblocking_input leaves the engine's
// standard input non-blocking, as some launchers do.
inline bool start_engine(engine_session& s, const std::filesystem::path& dir, bool nonblocking_input = false) {
  if (!std::filesystem::exists(dir / "openings.bok")) std::ofstream(dir / "openings.bok").flush();
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return false;
  if (nonblocking_input && fcntl(in_pipe[0], F_SETFL, O_NONBLOCK) != 0) return false;
  s.dir = dir;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (std::freopen("engine_stderr.txt", "w", stderr) == nullptr) _exit(127);
    execl(TULVAREN_BINARY, TULVAREN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  s.to_engine = in_pipe[1];
  s.from_engine = out_pipe[0];
  // A test that fails while the engine is gone must not die of SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  return s.pid > 0;
}

inline void send_line(engine_session& s, const std::string& line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line).push_back('\n');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(s.to_engine, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads what the engine writes until a line satisfies want or the time runs
// out; true if such a line came. Lines go to s.lines in every case.
inline bool wait_for_line(engine_session& s, const std::function<bool(const std::string&)>& want,
                          int timeout_ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t looked_at = s.lines.size();
  for (;;) {
    for (; looked_at < s.lines.size(); ++looked_at)
      if (want(s.lines[looked_at])) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{s.from_engine, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(s.from_engine, chunk, sizeof chunk);
    if (n <= 0) return false;  // the engine has gone
    s.pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = s.pending.find('\n')) != std::string::npos;) {
      s.lines.push_back(s.pending.substr(0, end));
      s.pending.erase(0, end + 1);
    }
  }
}

inline bool wait_for_prefix(engine_session& s, const std::string& prefix, int timeout_ms = 20000) {
  return wait_for_line(s, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, timeout_ms);
}

// The last line read that starts with prefix ("" if none): lines that came
// in the same read as the one waited for may follow it.
inline std::string last_line_with_prefix(const engine_session& s, const std::string& prefix) {
  for (std::size_t i = s.lines.size(); i-- > 0;)
    if (s.lines[i].rfind(prefix, 0) == 0) return s.lines[i];
  return "";
}

// Closes the engine's input and waits (bounded) for it to end; its exit
// status, or -1 if it had to be killed.
// What the engine wrote to its standard error, for the test's log.
inline void show_engine_stderr(const engine_session& s) {
  std::ifstream in(s.dir / "engine_stderr.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty()) std::cerr << "the engine's standard error:\n" << text.substr(0, 20000) << "\n";
}

inline int finish_engine(engine_session& s, int timeout_ms = 20000) {
  if (s.to_engine >= 0) close(s.to_engine);
  s.to_engine = -1;
  // Drain the rest of the output so that the engine never blocks on a full pipe.
  wait_for_line(s, [](const std::string&) { return false; }, timeout_ms);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (waitpid(s.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, &status, 0);
      close(s.from_engine);
      return -1;
    }
    usleep(10000);
  }
  close(s.from_engine);
  s.from_engine = -1;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0) show_engine_stderr(s);
  return code;
}

// Feeds input line by line as an interface does: once "xboard" has been
// sent, every line is followed by a "ping" whose "pong" is awaited before
// the next line goes out, so the engine has finished (moved, answered) what
// the line asked for before it can read the next one. A ping during a search
// for the engine's own move is answered after the move. The pacing pongs are
// left out of the output, which is otherwise what the engine printed.
inline constexpr int PACING_PING = 900000000;

inline engine_run run_engine_paced(const std::string& name, const std::string& input, int timeout_ms = 60000) {
  engine_run r{};
  engine_session s;
  r.dir = scratch_dir(name);
  if (!start_engine(s, r.dir)) {
    r.status = -1;
    return r;
  }
  std::istringstream in(input);
  bool xboard = false;
  int pings = 0;
  for (std::string line; std::getline(in, line);) {
    send_line(s, line);
    if (line == "xboard") xboard = true;
    if (!xboard || line == "quit") continue;
    const std::string pong = "pong " + std::to_string(PACING_PING + ++pings);
    send_line(s, "ping " + std::to_string(PACING_PING + pings));
    if (!wait_for_line(s, [&](const std::string& l) { return l == pong; }, timeout_ms)) break;
  }
  r.status = finish_engine(s, timeout_ms);
  auto is_pacing_pong = [](const std::string& l) {
    return l.rfind("pong ", 0) == 0 && l.size() > 5 && std::atoll(l.c_str() + 5) > PACING_PING;
  };
  for (const std::string& l : s.lines)
    if (!is_pacing_pong(l)) r.out += l + "\n";
  r.out += s.pending;
  return r;
}

// A UCI session: "uci", the commands, then the lines the engine wrote up to
// and including the bestmove that ends the last search (and any after it).
inline std::vector<std::string> uci_session_lines(const std::string& name, const std::vector<std::string>& commands) {
  engine_session s;
  EXPECT_TRUE(start_engine(s, scratch_dir(name)));
  send_line(s, "uci");
  for (const std::string& c : commands) send_line(s, c);
  EXPECT_TRUE(wait_for_prefix(s, "bestmove"));
  send_line(s, "quit");
  finish_engine(s);
  return s.lines;
}
