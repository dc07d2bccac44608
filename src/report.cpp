// The reporter the protocol loop installed, and the calls through which
// the search, the clock and the root list hand it their reports.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "display.h"

namespace {

search_reporter installed = SILENT_REPORTER;
std::uint64_t progress_reports = 0;

}  // namespace

void install_search_reporter(const search_reporter& r) { installed = r; }

const search_reporter& installed_search_reporter() { return installed; }

void report_search_progress(const board& b, const search_progress& p) {
  ++progress_reports;
  if (installed.progress != nullptr && installed.post) installed.progress(b, p);
}

void report_root_move(const board& b, const move& m, int number) {
  if (installed.root_move != nullptr) installed.root_move(b, m, number);
}

std::uint64_t search_progress_reports() { return progress_reports; }

void report_search_account(const char* format, ...) {
  if (installed.account == nullptr) return;
  std::va_list args;
  va_start(args, format);
  installed.account(formatted_text(format, args).c_str());
  va_end(args);
}

void report_search_notice(const char* format, ...) {
  if (installed.notice == nullptr) return;
  std::va_list args;
  va_start(args, format);
  installed.notice(formatted_text(format, args).c_str());
  va_end(args);
}
