// Runs the real tulvaren binary with a given standard input in a scratch
// working directory and hands back what it wrote, for transcript tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct engine_run {
  std::string out;  // standard output
  std::string err;  // standard error
  int status;       // exit status
  std::filesystem::path dir;  // working directory of the run (logs are there)
};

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

// Runs the engine in dir with input on standard input.
inline engine_run run_engine_in(const std::filesystem::path& dir, const std::string& input) {
  write_file(dir / "stdin.txt", input);
  std::string cmd = "cd '" + dir.string() + "' && '" + std::string(TULVAREN_BINARY) +
                    "' < stdin.txt > stdout.txt 2> stderr.txt";
  int rc = std::system(cmd.c_str());
  engine_run r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir / "stdout.txt");
  r.err = read_file(dir / "stderr.txt");
  r.dir = dir;
  return r;
}

inline engine_run run_engine(const std::string& name, const std::string& input) {
  return run_engine_in(scratch_dir(name), input);
}
