// The win/draw/loss model: two logistic curves in the score, one for the
// win and one, mirrored, for the loss, whose centre and width follow the
// material on the board; the draw is what they leave. tools/fit_wdl.py
// fits the constants to positions of the engine's refereed games.
#include "wdl.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "misc.h"
#include "tablebases.h"

namespace {

// Fitted on 14,992 positions of 240 games of the engine against itself
// (2 s + 0.02 s and 3 s + 0.03 s a game; the score of each move with the
// position and the result; mates left out): in pawns, with t the material
// over its initial 78 points. The win is 1 / (1 + e^-((s - a) / b)), the
// loss the same of -s.
constexpr double CENTRE_BARE = 2.7872;  // a at t = 0
constexpr double CENTRE_SLOPE = -2.0154;  // a = CENTRE_BARE + CENTRE_SLOPE * t
constexpr double WIDTH_BARE = 1.2289;  // b at t = 0
constexpr double WIDTH_SLOPE = 0.6370;  // b = WIDTH_BARE + WIDTH_SLOPE * t
constexpr int FULL_MATERIAL = 78;

int material_points(const board& b) {
  int points = 0;
  for (int c = WHITE; c <= BLACK; ++c)
    points += std::popcount(b.pieces[c][PAWN]) + 3 * std::popcount(b.pieces[c][KNIGHT] | b.pieces[c][BISHOP]) +
              5 * std::popcount(b.pieces[c][ROOK]) + 9 * std::popcount(b.pieces[c][QUEEN]);
  return points;
}

double logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Whether the endgame tables call the position itself a draw (Syzygy's
// cursed win under the fifty-move rule too). Asked once a position: every
// info line of a search asks again. The probe is the report's, not the
// search's, so it is taken off the search's table hits.
bool table_draw(const board& b) {
  static u64 asked_key = 0;
  static bool asked_verdict = false;
  if (table_probe_pieces == 0 || std::popcount(b.all_pieces[WHITE] | b.all_pieces[BLACK]) > table_probe_pieces)
    return false;
  if (((b.castling[WHITE] | b.castling[BLACK]) & (LONG_CASTLING_OK | SHORT_CASTLING_OK)) != 0) return false;
  if (b.zobrist_key == asked_key) return asked_verdict;
  int value = 0, bound = 0;
  const bool hit = probe_tables(b, 0, value, bound);
  if (hit) table_hits.fetch_sub(1, std::memory_order_relaxed);
  asked_key = b.zobrist_key;
  asked_verdict = hit && bound == EXACT_VALUE && value == draw_score();
  return asked_verdict;
}

}  // namespace

wdl_figures wdl_of_model(int value, int material) {
  const double t = std::clamp(material, 0, FULL_MATERIAL) / static_cast<double>(FULL_MATERIAL);
  const double centre = CENTRE_BARE + CENTRE_SLOPE * t;
  const double width = WIDTH_BARE + WIDTH_SLOPE * t;
  const double pawns = value / 100.0;
  const int win = static_cast<int>(std::lround(1000.0 * logistic((pawns - centre) / width)));
  const int loss = std::min(static_cast<int>(std::lround(1000.0 * logistic((-pawns - centre) / width))), 1000 - win);
  return {win, 1000 - win - loss, loss};
}

wdl_figures wdl_of_value(int value, const board& b) {
  if (value > MATE_BOUND) return {1000, 0, 0};
  if (value < -MATE_BOUND) return {0, 0, 1000};
  if (is_dead_position(b) || b.fifty_count <= 0 || is_draw_by_repetition(b) || table_draw(b)) return {0, 1000, 0};
  return wdl_of_model(value, material_points(b));
}
