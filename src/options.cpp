// The engine options both protocols offer: the table of rows, their
// announcement in each protocol's words, and setting one from its text.
#include "options.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "hash.h"
#include "misc.h"
#include "polyglot_book.h"
#include "tablebases.h"
#include "timectrl.h"
#include "variant.h"

engine_option_values option_values;

namespace {

// Empty tables know nothing of the game either: its open positions are
// registered again.
void clear_hash(const board& game_position) {
  empty_hashtables();
  reopen_game_positions(game_position);
}

// The string option's setter already said its word about the book.
std::string set_book_file(const std::string& path) {
  set_polyglot_book_file(path);
  return {};
}

// The variant module owns the flag.
void set_chess960_option(int on) { set_chess960_game(on != 0); }

// One row an option; a protocol lists them in this order.
const std::array<option_row, 19> OPTION_ROWS = {{
    {"Clear Hash", OPTION_BUTTON, 0, 0, 0, nullptr, clear_hash, nullptr},
    {"OwnBook", OPTION_CHECK, 0, 1, 1, &option_values.own_book, nullptr, nullptr},
    {"BookFile", OPTION_STRING, 0, 0, 0, nullptr, nullptr, nullptr, false, "<empty>", set_book_file},
    {"Book Best Move", OPTION_CHECK, 0, 1, 0, &option_values.book_best_move, nullptr, nullptr},
    {"Move Overhead", OPTION_SPIN, MIN_MOVE_OVERHEAD_MS, MAX_MOVE_OVERHEAD_MS, DEFAULT_MOVE_OVERHEAD_MS, nullptr,
     nullptr, set_move_overhead},
    {"Time Usage", OPTION_SPIN, MIN_TIME_USAGE, MAX_TIME_USAGE, DEFAULT_TIME_USAGE, nullptr, nullptr,
     set_time_usage},
    {"MultiPV", OPTION_SPIN, 1, MAX_RANKED_MOVES, 1, &option_values.multipv, nullptr, nullptr},
    {"Skill Level", OPTION_SPIN, MIN_SKILL_LEVEL, MAX_SKILL_LEVEL, MAX_SKILL_LEVEL, &option_values.skill_level,
     nullptr, nullptr},
    {"UCI_LimitStrength", OPTION_CHECK, 0, 1, 0, &option_values.limit_strength, nullptr, nullptr, true},
    {"UCI_Elo", OPTION_SPIN, MIN_LEVEL_ELO, MAX_LEVEL_ELO, MAX_LEVEL_ELO, &option_values.elo, nullptr, nullptr,
     true},
    {"UCI_AnalyseMode", OPTION_CHECK, 0, 1, 0, &option_values.analyse_mode, nullptr, nullptr, true},
    // xboard's own word for it is "variant fischerandom".
    {"UCI_Chess960", OPTION_CHECK, 0, 1, 0, nullptr, nullptr, set_chess960_option, true},
    {"UCI_ShowWDL", OPTION_CHECK, 0, 1, 0, &option_values.show_wdl, nullptr, nullptr, true},
    // The endgame tables, where the build reads them; xboard sets the
    // folders with egtpath.
    {"SyzygyPath", OPTION_STRING, 0, 0, 0, nullptr, nullptr, nullptr, true, "<empty>", set_syzygy_path,
     syzygy_built},
    {"SyzygyProbeDepth", OPTION_SPIN, 1, 100, 1, &table_settings.probe_depth, nullptr, nullptr, false, nullptr,
     nullptr, syzygy_built},
    {"Syzygy50MoveRule", OPTION_CHECK, 0, 1, 1, &table_settings.fifty_move_rule, nullptr, nullptr, false, nullptr,
     nullptr, syzygy_built},
    {"SyzygyProbeLimit", OPTION_SPIN, 0, MAX_PROBE_LIMIT, MAX_PROBE_LIMIT, nullptr, nullptr, set_syzygy_probe_limit,
     false, nullptr, nullptr, syzygy_built},
    {"GaviotaTbPath", OPTION_STRING, 0, 0, 0, nullptr, nullptr, nullptr, true, "<empty>", set_gaviota_path,
     gaviota_built},
    {"GaviotaTbCache", OPTION_SPIN, MIN_GAVIOTA_CACHE_MB, MAX_GAVIOTA_CACHE_MB, DEFAULT_GAVIOTA_CACHE_MB, nullptr,
     nullptr, set_gaviota_cache, false, nullptr, nullptr, gaviota_built},
}};

// The rows this build offers, in their order.
const std::vector<option_row>& offered_rows() {
  static const std::vector<option_row> rows = [] {
    std::vector<option_row> r;
    for (const option_row& o : OPTION_ROWS)
      if (o.offered == nullptr || o.offered()) r.push_back(o);
    return r;
  }();
  return rows;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole word of decimal digits with an optional sign, at most 9 digits.
bool read_int(const std::string& text, int& value) {
  std::size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size() || text.size() - i > 9) return false;
  std::int64_t v = 0;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    v = v * 10 + (text[k] - '0');
  }
  value = static_cast<int>(text[0] == '-' ? -v : v);
  return true;
}

void store(const option_row& o, int v) {
  if (o.set != nullptr)
    o.set(v);
  else
    *o.value = v;
}

}  // namespace

std::span<const option_row> engine_options() { return offered_rows(); }

const option_row* find_engine_option(const std::string& name) {
  const std::string wanted = lower_case(name);
  for (const option_row& o : offered_rows())
    if (lower_case(o.name) == wanted) return &o;
  return nullptr;
}

std::string uci_option_line(const option_row& o) {
  const std::string head = std::string("option name ") + o.name + " type ";
  switch (o.kind) {
    case OPTION_SPIN:
      return head + "spin default " + std::to_string(o.default_value) + " min " + std::to_string(o.min_value) +
             " max " + std::to_string(o.max_value);
    case OPTION_CHECK: return head + "check default " + (o.default_value ? "true" : "false");
    case OPTION_BUTTON: return head + "button";
    case OPTION_STRING: return head + "string default " + o.default_text;
  }
  return head;
}

std::string xboard_option_text(const option_row& o) {
  std::string body = o.name;
  switch (o.kind) {
    case OPTION_SPIN:
      body += " -spin " + std::to_string(o.default_value) + " " + std::to_string(o.min_value) + " " +
              std::to_string(o.max_value);
      break;
    case OPTION_CHECK: body += std::string(" -check ") + (o.default_value ? "1" : "0"); break;
    case OPTION_BUTTON: body += " -button"; break;
    case OPTION_STRING: body += " -file "; break;  // no file: the shipped book
  }
  return body;
}

std::string set_engine_option(const option_row& o, const std::string& value, const board& game_position) {
  switch (o.kind) {
    case OPTION_SPIN: {
      int v = 0;
      if (!read_int(value, v) || v < o.min_value || v > o.max_value)
        return std::string(o.name) + " takes a number from " + std::to_string(o.min_value) + " to " +
               std::to_string(o.max_value) + ": " + value;
      store(o, v);
      return {};
    }
    case OPTION_CHECK: {
      const std::string v = lower_case(value);
      if (v != "true" && v != "false" && v != "1" && v != "0")
        return std::string(o.name) + " takes true or false: " + value;
      store(o, v == "true" || v == "1" ? 1 : 0);
      return {};
    }
    case OPTION_BUTTON:
      if (o.pressed != nullptr) o.pressed(game_position);
      return {};
    case OPTION_STRING: return o.set_text(value == "<empty>" ? std::string() : value);
  }
  return {};
}
