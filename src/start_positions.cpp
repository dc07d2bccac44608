// Start positions by number: the number is read as mixed-radix digits, the
// light-squared bishop first (4 choices), then the dark-squared bishop (4),
// the queen on one of the 6 squares left, the two knights on a pair of the
// 5 left (10 pairs), and rook, king, rook on the last three in that order.
#include "start_positions.h"

#include <array>

#include "slump.h"

namespace {

// The two knights' places among the five squares left after the bishops
// and the queen, by the number's last digit (0-9).
constexpr std::array<std::array<int, 2>, 10> KNIGHT_PLACES = {{
    {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}};

// The file of the nth empty square of the rank (n from 0).
int nth_empty_file(const std::string& rank, int n) {
  for (int file = 0; file < 8; ++file)
    if (rank[static_cast<std::size_t>(file)] == '.' && n-- == 0) return file;
  return -1;  // unreachable: the caller never asks past the empty squares
}

void place(std::string& rank, int file, char piece) { rank[static_cast<std::size_t>(file)] = piece; }

}  // namespace

std::string start_back_rank(int number) {
  if (number < 0 || number >= START_POSITION_COUNT) return {};
  std::string rank(8, '.');
  int n = number;
  place(rank, 2 * (n % 4) + 1, 'B');  // light squares: b, d, f, h
  n /= 4;
  place(rank, 2 * (n % 4), 'B');  // dark squares: a, c, e, g
  n /= 4;
  place(rank, nth_empty_file(rank, n % 6), 'Q');
  n /= 6;
  // Both knights' squares are found before either is placed: placing the
  // first would renumber the empty squares.
  const auto& knights = KNIGHT_PLACES[static_cast<std::size_t>(n)];
  const int first = nth_empty_file(rank, knights[0]);
  const int second = nth_empty_file(rank, knights[1]);
  place(rank, first, 'N');
  place(rank, second, 'N');
  for (char piece : {'R', 'K', 'R'}) place(rank, nth_empty_file(rank, 0), piece);
  return rank;
}

std::string start_position_fen(int number) {
  const std::string white = start_back_rank(number);
  if (white.empty()) return {};
  std::string black = white;
  for (char& c : black) c = static_cast<char>(c - 'A' + 'a');
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

// The engine's own generator, seeded at start-up.
int random_start_number() { return get_random_number(START_POSITION_COUNT - 1); }
