// The engine's and the opponent's clocks, the thinking time per move and
// the time checks of the search.
#pragma once

#include <cstdint>

#include "defs.h"

std::int64_t get_checkpoint_time();
int time_elapsed(std::int64_t checkpoint);
void start_own_clock();
void stop_own_clock();
void start_opp_clock();
void stop_opp_clock();
void level_completed();
void set_clock_mode(int m);
int get_clock_mode();
void set_fixed_thinking_time(int ms);
void set_nbr_moves(int n);
void set_time_per_move(const board& b);
int time_is_up(int inside_iteration);
void print_elapsed_time(std::int64_t nodes);
void showtime(int engine_colour);
