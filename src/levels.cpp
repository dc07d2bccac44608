// Playing levels: how a level narrows the search and chooses among the
// near-best root moves, and the strength in Elo each level stands for.
#include "levels.h"

#include <array>
#include <cstdlib>

#include "slump.h"

namespace {

// The node budget of level 0, multiplied by 3/2 for each level above.
constexpr std::int64_t LEVEL_0_NODES = 1000;
constexpr int LEVEL_LINES = 4;
constexpr int MARGIN_PER_LEVEL = 5;  // centipawns below the best, per level under the full one

std::int64_t level_nodes(int skill) {
  std::int64_t n = LEVEL_0_NODES;
  for (int s = 0; s < skill; ++s) n = n * 3 / 2;
  return n;
}

}  // namespace

int elo_of_skill(int skill) {
  const level_strength* lower = &MEASURED_LEVELS.front();
  if (skill <= lower->skill) return lower->elo;
  for (const level_strength& upper : MEASURED_LEVELS) {
    if (skill <= upper.skill)
      return lower->elo + (upper.elo - lower->elo) * (skill - lower->skill) / (upper.skill - lower->skill);
    lower = &upper;
  }
  return MEASURED_LEVELS.back().elo;
}

int skill_of_elo(int elo) {
  int best = MEASURED_LEVELS.front().skill;
  for (int skill = best + 1; skill <= MAX_SKILL_LEVEL; ++skill)
    if (std::abs(elo_of_skill(skill) - elo) < std::abs(elo_of_skill(best) - elo)) best = skill;
  return best;
}

int playing_skill(int skill_level, bool limit_strength, int elo) {
  return limit_strength ? skill_of_elo(elo) : skill_level;
}

level_search level_search_of(int skill) { return {2 + skill / 2, level_nodes(skill), LEVEL_LINES}; }

int level_margin(int skill) { return MARGIN_PER_LEVEL * (MAX_SKILL_LEVEL - skill); }

int level_choice(int skill, const ranked_move* ranked, int count) {
  if (count <= 1 || ranked[0].value > MATE_BOUND) return 0;
  const int margin = level_margin(skill);
  // A weight (margin + 1 - shortfall) squared: the best move weighs most, a
  // move at the margin's edge hardly at all, one beyond it nothing.
  std::array<std::int64_t, MAX_RANKED_MOVES> weights{};
  std::int64_t total = 0;
  int n = 0;
  for (; n < count && n < MAX_RANKED_MOVES; ++n) {
    const int shortfall = ranked[0].value - ranked[n].value;
    if (shortfall > margin || ranked[n].value < -MATE_BOUND) break;
    const std::int64_t w = margin + 1 - shortfall;
    weights[static_cast<std::size_t>(n)] = w * w;
    total += w * w;
  }
  if (n <= 1) return 0;
  // get_random_number covers an int: the total stays far below its range.
  std::int64_t draw = get_random_number(static_cast<int>(total - 1));
  for (int i = 0; i < n; ++i) {
    draw -= weights[static_cast<std::size_t>(i)];
    if (draw < 0) return i;
  }
  return 0;
}
