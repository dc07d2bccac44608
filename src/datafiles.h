// The engine's data files (the opening book): the places they are looked
// for when the working directory has none, and the line of "log.info" that
// says where each was found.
#pragma once

#include <map>
#include <string>
#include <vector>

inline constexpr const char* BOOK_FILE = "openings.bok";

// The directories looked in after the working directory, in order: the data
// directory beside the running program (where an install into any prefix put
// it), the one chosen when the program was built, and the source tree's data
// folder. Filled at start-up; empty entries and repeats are left out.
extern std::vector<std::string> data_dirs;

// What "log.info" last said about each data file, by file name.
extern std::map<std::string, std::string> data_file_reports;

// The path of the readable file name in the working directory, else in the
// first data directory that has one; "" when there is none.
std::string find_data_file(const std::string& name);

// find_data_file, and a line in "log.info" saying where the file was found,
// or that it was not, unless that line was the last one said about it.
std::string locate_data_file(const std::string& name);

// Says in "log.info", at start-up, where each data file is found.
void report_data_files();
