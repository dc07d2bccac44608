#include "timectrl.h"

#include "defs.h"

int own_time = 300000, opp_time = 300000;
std::int64_t own_checkpoint_time = -1, opp_checkpoint_time = -1;
int timectrl = 1;
int moves_per_timecontrol = 40;
int base = 300000;
int increment = 0;
int time_per_move = 1000;
int fixed_thinking_time = 1000;
int clock_mode = 0;
int total_nbr_moves = 0;
std::int64_t new_level_checkpoint = 0;
std::int64_t vain_thinking = 0;

std::int64_t get_checkpoint_time() { return 0; }  // not yet built
int time_elapsed(std::int64_t checkpoint) { return 0; }  // not yet built
void start_own_clock() {}  // not yet built
void stop_own_clock() {}  // not yet built
void start_opp_clock() {}  // not yet built
void stop_opp_clock() {}  // not yet built
void level_completed() {}  // not yet built
void set_clock_mode(int m) {}  // not yet built
int get_clock_mode() { return 0; }  // not yet built
void set_fixed_thinking_time(int ms) {}  // not yet built
void set_nbr_moves(int n) {}  // not yet built
void set_time_per_move(const board& b) {}  // not yet built
int time_is_up(int inside_iteration) { return 0; }  // not yet built
void print_elapsed_time(std::int64_t nodes) {}  // not yet built
void showtime(int engine_colour) {}  // not yet built
