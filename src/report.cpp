// The reporter the protocol loop installed, and the two calls through which
// the search, the clock and the root list hand it their reports.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

search_reporter installed = SILENT_REPORTER;

}  // namespace

void install_search_reporter(const search_reporter& r) { installed = r; }

const search_reporter& installed_search_reporter() { return installed; }

void report_search_progress(const board& b, const search_progress& p) {
  if (installed.progress != nullptr) installed.progress(b, p);
}

void report_search_account(const char* format, ...) {
  if (installed.account == nullptr) return;
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  installed.account(text.c_str());
}
