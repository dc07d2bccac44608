// The Gaviota backend: the engine's position as Gaviota's square and
// piece lists, its distances to mate back as classes and plies, and the
// opening of its folders with the compression their files use.
#include <array>
#include <bit>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtb-probe.h>

#include "tb_probes.h"

// Gaviota's tb_init, renamed as its code is linked in (Fathom has a tb_init
// of its own).
extern "C" char* gaviota_tb_init(int verbosity, int compression_scheme, const char** paths);

namespace {

const char** gaviota_paths = nullptr;
bool gaviota_running = false;

// Gaviota's piece codes by the engine's kinds.
constexpr std::array<unsigned char, 6> GAVIOTA_PIECE = {tb_PAWN, tb_KNIGHT, tb_BISHOP, tb_ROOK, tb_QUEEN, tb_KING};

// At most 16 men a side, and the closing entry.
struct gaviota_side {
  std::array<unsigned, 17> squares;
  std::array<unsigned char, 17> pieces;
};

void list_side(const board& b, int colour, gaviota_side& side) {
  std::size_t n = 0;
  for (int kind = PAWN; kind <= KING; ++kind) {
    for (u64 bits = b.pieces[colour][kind]; bits != 0 && n < 16; bits &= bits - 1) {
      const int s = std::countr_zero(bits);
      side.squares[n] = static_cast<unsigned>(s ^ 56);  // Gaviota counts from a1
      side.pieces[n] = GAVIOTA_PIECE[static_cast<std::size_t>(kind)];
      ++n;
    }
  }
  side.squares[n] = tb_NOSQUARE;
  side.pieces[n] = tb_NOPIECE;
}

// The compression of the first table file found in the folders (".cp4"
// the usual one); Gaviota opens files of one scheme only.
int compression_of(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      const std::size_t at = name.rfind(".gtb.cp");
      if (at != std::string::npos && at + 8 == name.size() && name[at + 7] >= '1' && name[at + 7] <= '4')
        return name[at + 7] - '0';
    }
  }
  return static_cast<int>(tb_CP4);
}

void close_gaviota() {
  if (!gaviota_running) return;
  tbcache_done();
  tb_done();
  gaviota_paths = tbpaths_done(gaviota_paths);
  gaviota_running = false;
}

int largest_available() {
  const unsigned available = tb_availability();
  if (available & (1u << 4)) return 5;
  if (available & (1u << 2)) return 4;
  if (available & 1u) return 3;
  return 0;
}

}  // namespace

int gaviota_open(const std::string& paths, int cache_mb) {
  close_gaviota();
  const std::vector<std::string> folders = table_folders(paths);
  if (folders.empty()) return 0;
  gaviota_paths = tbpaths_init();
  for (const std::string& folder : folders) gaviota_paths = tbpaths_add(gaviota_paths, folder.c_str());
  if (gaviota_paths == nullptr) return 0;
  gaviota_tb_init(0, compression_of(folders), gaviota_paths);
  // Most of the cache for the distances, the rest for win/draw/loss (in 128ths).
  constexpr int WDL_FRACTION = 32;
  tbcache_init(static_cast<std::size_t>(cache_mb) * 1024 * 1024, WDL_FRACTION);
  tbstats_reset();
  gaviota_running = true;
  return largest_available();
}

bool gaviota_probe(const board& b, bool soft, gaviota_result& result) {
  if (!gaviota_running) return false;
  gaviota_side white_side{}, black_side{};
  list_side(b, WHITE, white_side);
  list_side(b, BLACK, black_side);
  const unsigned stm = b.color_at_move == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  const unsigned ep = b.passant != 0 ? static_cast<unsigned>(b.passant ^ 56) : static_cast<unsigned>(tb_NOSQUARE);
  unsigned info = tb_UNKNOWN;
  unsigned plies = 0;
  const int found = soft ? tb_probe_soft(stm, ep, tb_NOCASTLE, white_side.squares.data(), black_side.squares.data(),
                                         white_side.pieces.data(), black_side.pieces.data(), &info, &plies)
                         : tb_probe_hard(stm, ep, tb_NOCASTLE, white_side.squares.data(), black_side.squares.data(),
                                         white_side.pieces.data(), black_side.pieces.data(), &info, &plies);
  if (!found) return false;
  if (info == tb_DRAW) {
    result = {WDL_DRAW, 0};
    return true;
  }
  if (info != tb_WMATE && info != tb_BMATE) return false;
  const bool mover_mates = (info == tb_WMATE) == (b.color_at_move == WHITE);
  result = {mover_mates ? WDL_WIN : WDL_LOSS, static_cast<int>(plies)};
  return true;
}
