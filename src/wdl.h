// Win, draw and loss figures beside a score (UCI_ShowWDL): the chances per
// mille of the side to move, from a model fitted on the engine's own games,
// and exact where the position or the score leaves no doubt.
#pragma once

#include "defs.h"

struct wdl_figures {
  int win;
  int draw;
  int loss;  // the three sum to 1000
};

// The figures of a search value (the side to move's) in position b: a mate
// the side to move gives is 1000 0 0, one it gets 0 0 1000; a position drawn
// by the rules (no mate possible, the fifty moves used up, a threefold
// repetition) or by the endgame tables 0 1000 0; otherwise the model, in the
// value and the material on the board (a table win's value is beyond every
// evaluation, which the model gives as 1000 0 0).
wdl_figures wdl_of_value(int value, const board& b);
// The model alone: value in centipawns, material in points (pawn 1, knight
// and bishop 3, rook 5, queen 9, both sides together).
wdl_figures wdl_of_model(int value, int material);
