// Runs the real tulvaren binary with a given standard input in a scratch
// working directory and hands back what it wrote, for transcript tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct engine_run {
  std::string out;  // standard output
  std::string err;  // standard error
  int status;       // exit status
  std::filesystem::path dir;  // working directory of the run (logs are there)
};

// The lines of a transcript, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A fresh, empty working directory under the test's own build directory.
inline std::filesystem::path scratch_dir(const std::string& name) {
  auto dir = std::filesystem::current_path() / ("scratch_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs "[launcher] tulvaren [arguments]" in dir with input on standard
// input (a launcher such as "timeout 10" bounds the run).
inline engine_run run_program_in(const std::filesystem::path& dir, const std::string& input,
                                 const std::string& arguments, const std::string& launcher) {
  write_file(dir / "stdin.txt", input);
  std::string cmd = "cd '" + dir.string() + "' && " + launcher + " '" + std::string(TULVAREN_BINARY) + "' " +
                    arguments + " < stdin.txt > stdout.txt 2> stderr.txt";
  int rc = std::system(cmd.c_str());
  engine_run r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir / "stdout.txt");
  r.err = read_file(dir / "stderr.txt");
  r.dir = dir;
  return r;
}

// Runs the engine in dir with input on standard input.
inline engine_run run_engine_in(const std::filesystem::path& dir, const std::string& input) {
  return run_program_in(dir, input, "", "");
}

// Runs the engine in a fresh directory that holds an empty book of its own,
// so that it searches from the first move: a directory without any
// "openings.bok" borrows the installed book or the source tree's.
inline engine_run run_engine(const std::string& name, const std::string& input) {
  const std::filesystem::path dir = scratch_dir(name);
  write_file(dir / "openings.bok", "");
  return run_engine_in(dir, input);
}

// What the program prints at start-up, before it reads its first command.
inline const std::string START_UP =
    "size of refutation table = 3072 kb\n"
    "size of transposition table = 12288 kb\n"
    "size of pawn hashtable = 768 kb\n"
    "\n"
    "This is tulvaren v. 3.08 QX\n"
    "Copyright (C) the tulvaren authors.\n"
    "\n"
    "Type 'help' for a list of commands.\n";

// What the program printed after its start-up lines (which must be exact).
inline std::string after_start_up(const engine_run& r) {
  EXPECT_EQ(r.out.substr(0, START_UP.size()), START_UP);
  return r.out.size() < START_UP.size() ? std::string() : r.out.substr(START_UP.size());
}
