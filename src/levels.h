// Playing levels: a skill level from 0 to 20 (20 is the full engine) shapes
// the search (a depth and node limit that grow with it) and the choice of
// the move (among the near-best root moves the search ranked, within a
// margin that shrinks with it). A strength in Elo maps to a level.
#pragma once

#include <array>
#include <cstdint>

#include "defs.h"

inline constexpr int MIN_SKILL_LEVEL = 0;
inline constexpr int MAX_SKILL_LEVEL = 20;  // the full engine, unchanged
// A level's strength as the level ladder measured it (every fifth level at
// 10 s + 0.1 s against one another and against fairymax and hoichess, both
// taken at 2000; level 15 measured again once its choice came from whole
// sets of lines); the levels between lie on the straight line between
// their measured neighbours.
struct level_strength {
  int skill;
  int elo;
};
inline constexpr std::array<level_strength, 4> MEASURED_LEVELS{{{5, 1630}, {10, 1965}, {15, 2220}, {20, 2505}}};
// The strengths a level can be asked for in Elo: those measured, from the
// lowest measured level's to the full engine's.
inline constexpr int MIN_LEVEL_ELO = MEASURED_LEVELS.front().elo;
inline constexpr int MAX_LEVEL_ELO = MEASURED_LEVELS.back().elo;

// The strength of a level from the lowest measured one up.
int elo_of_skill(int skill);
// The level whose strength is nearest to elo (clamped to the range; the
// lower level where two are as near).
int skill_of_elo(int elo);
// The level the options ask for, given their values: UCI_Elo's (elo) when
// UCI_LimitStrength is on, else Skill Level's.
int playing_skill(int skill_level, bool limit_strength, int elo);

// What a level below the full one searches: at most this depth and these
// nodes, and this many ranked root moves to choose from.
struct level_search {
  int max_depth;
  std::int64_t node_limit;
  int lines;
};
level_search level_search_of(int skill);
// How far below the best value a move may be and still be played.
int level_margin(int skill);

// The most root moves a search ranks (MultiPV's largest).
inline constexpr int MAX_RANKED_MOVES = 64;
// A ranked root move: the move and its value, best first in a list.
struct ranked_move {
  move m;
  int value;
};
// The move a level plays from the ranked moves (best first, values not
// rising): one within the margin of the best, drawn with weights that grow
// as its value nears the best. A mate the engine gives is always played.
// Returns the index into ranked.
int level_choice(int skill, const ranked_move* ranked, int count);
