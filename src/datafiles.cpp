// The engine's data files (the opening book): the places they are looked
// for when the working directory has none, and the line of "log.info" that
// says where each was found.
#include "datafiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "misc.h"

// Set by the build: the data directory relative to the program's own
// directory after an install, the data directory chosen at build time, and
// the source tree's data folder.
#ifndef TULVAREN_RELATIVE_DATA_DIR
#define TULVAREN_RELATIVE_DATA_DIR ""
#endif
#ifndef TULVAREN_INSTALL_DATA_DIR
#define TULVAREN_INSTALL_DATA_DIR ""
#endif
#ifndef TULVAREN_SOURCE_DATA_DIR
#define TULVAREN_SOURCE_DATA_DIR ""
#endif

namespace {

namespace fs = std::filesystem;

// An installed tree may have been put under another prefix than the one the
// program was built for (a package, a home directory), so the place beside
// the running program is asked before the one compiled in.
std::string data_dir_beside_program() {
  const std::string relative = TULVAREN_RELATIVE_DATA_DIR;
  if (relative.empty()) return "";
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return "";
  return (program.parent_path() / relative).lexically_normal().string();
}

std::vector<std::string> default_data_dirs() {
  std::vector<std::string> dirs;
  const std::string candidates[] = {data_dir_beside_program(), TULVAREN_INSTALL_DATA_DIR, TULVAREN_SOURCE_DATA_DIR};
  for (const std::string& dir : candidates) {
    const std::string normal = fs::path(dir).lexically_normal().string();
    if (!dir.empty() && std::find(dirs.begin(), dirs.end(), normal) == dirs.end()) dirs.push_back(normal);
  }
  return dirs;
}

// A directory, or a file that cannot be read, is passed over for the next place.
bool is_readable_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  std::ifstream in(path);
  return static_cast<bool>(in);
}

std::string report_for(const std::string& name, const std::string& path) {
  if (path == name) return "Using " + name + " in the working directory";
  if (!path.empty()) return "Using " + path;
  std::string places = "No " + name + " in the working directory";
  for (const std::string& dir : data_dirs) places += ", " + dir;
  return places;
}

}  // namespace

std::vector<std::string> data_dirs = default_data_dirs();
std::map<std::string, std::string> data_file_reports;

std::string find_data_file(const std::string& name) {
  if (is_readable_file(name)) return name;
  for (const std::string& dir : data_dirs) {
    const fs::path path = fs::path(dir) / name;
    if (is_readable_file(path)) return path.string();
  }
  return "";
}

std::string locate_data_file(const std::string& name) {
  const std::string path = find_data_file(name);
  const std::string report = report_for(name, path);
  std::string& last = data_file_reports[name];
  if (report != last) {
    infolog(report.c_str());
    last = report;
  }
  return path;
}

void report_data_files() { locate_data_file(BOOK_FILE); }
