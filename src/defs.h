// Shared records, codes, constants and the declarations of every global
// table and variable of the engine. Each global is defined in the module
// that owns it (named beside its declaration).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

using u64 = std::uint64_t;

inline constexpr const char* PROGRAM_NAME = "tulvaren";
inline constexpr const char* PROGRAM_VERSION = "3.08 QX";
inline constexpr const char* PROGRAM_FULL_NAME = "tulvaren 3.08 QX";

// ---------------------------------------------------------------- codes

enum : int { WHITE = 0, BLACK = 1 };
enum : int { PAWN = 0, KNIGHT = 1, BISHOP = 2, ROOK = 3, QUEEN = 4, KING = 5, EMPTY = 7 };
enum : int { HUMAN = 1, ENGINE = 2 };

// Values of mode: who reads standard output.
enum : int { CONSOLE_MODE = 0, XBOARD_MODE = 1, UCI_MODE = 2 };

// The position every game starts from.
constexpr const char* START_POSITION = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Castling state of one colour.
enum : int { LONG_CASTLING_OK = 1, SHORT_CASTLING_OK = 2, CASTLED = 4 };

// The wings of castling: the king's side (towards the h-file) and the
// queen's side, as indices of castling_rook_record.
enum : int { SHORT_WING = 0, LONG_WING = 1 };
inline constexpr std::int8_t NO_CASTLING_ROOK = -1;

// Move-kind bits of move::type.
enum : int {
  NORMAL_MOVE = 0x01,
  CAPTURE_MOVE = 0x02,
  CASTLING_MOVE = 0x04,
  PASSANT_MOVE = 0x08,
  QUEEN_PROMOTION_MOVE = 0x10,
  ROOK_PROMOTION_MOVE = 0x20,
  BISHOP_PROMOTION_MOVE = 0x40,
  KNIGHT_PROMOTION_MOVE = 0x80,
  PROMOTION_MASK = 0xf0,
  CAPTURE_OR_PROMOTION = 0xf2,
};

// Hash-entry flags.
enum : int { MOVE_STORED = 0x01, EXACT_VALUE = 0x04, UPPER_BOUND = 0x08, LOWER_BOUND = 0x10 };

// Probe results.
enum : int { FOUND_TRANSP_MOVE = 1, FOUND_REF_MOVE = 2, FOUND_VALUE = 4 };

// Game-end codes of game_ended.
enum : int {
  GAME_GOES_ON = 0,
  STALEMATE = 1,
  CHECKMATE = 2,
  FIFTY_MOVE_RULE = 3,
  INSUFFICIENT_MATERIAL = 4,
  REPETITION = 5,
};

// Endgame classes set by preanalysis.
enum : int { NO_ENDGAME = 0, KRK_ENDGAME = 1, KQK_ENDGAME = 2, OTHER_ENDGAME = 3 };

inline constexpr int INFINITY_VALUE = 1000000;
inline constexpr int KING_TAKEN_VALUE = 500000;
inline constexpr int MATE_BOUND = 999849;  // |value| above this is a mate value
// The value of a drawn position; the evaluation avoids it for positions that
// are not draws. Inline, since the evaluation asks at every call.
inline constexpr int draw_score() { return 0; }
// Below this ply from the root a search line is written into the game
// history, so a repetition is read from there (a return to a position the
// game went through counts too); deeper the tables' open counts decide.
inline constexpr int REPETITION_HORIZON = 5;
inline constexpr int NO_ATTACKER = -1000000;  // swap: no capturer

inline constexpr int TRANSP_TABLE_SIZE = 524288;
inline constexpr int REF_TABLE_SIZE = 131072;
inline constexpr int PAWN_TABLE_SIZE = 8192;

inline constexpr int MAX_MOVE_SETS = 16;
inline constexpr int MAX_TARGETS = 16;
inline constexpr int HISTORY_CANDIDATES = 5;
inline constexpr int MAX_DEPTH_DEFAULT = 40;
inline constexpr int HISTORY_GROWTH = 60;

// ---------------------------------------------------------------- records

// Which rook each castling right belongs to: its square, per colour and
// wing, or NO_CASTLING_ROOK where the position was set up without that
// right. Filled once when a position is set up and never changed by a move
// (a right, once lost, is not looked up again), so orthodox chess has the
// corner squares here and Chess960 any file on either side of the king,
// White's and Black's independently.
struct castling_rook_record {
  std::array<std::array<std::int8_t, 2>, 2> square;  // [colour][wing]

  bool operator==(const castling_rook_record&) const = default;
};

// The position. Squares: 0 = a8 ... 63 = h1.
struct board {
  std::array<std::array<u64, 6>, 2> pieces;  // [colour][kind]
  std::array<u64, 2> all_pieces;
  std::array<u64, 2> rot90_pieces;
  std::array<u64, 2> rotNE_pieces;
  std::array<u64, 2> rotNW_pieces;
  std::array<std::int8_t, 2> castling;
  std::int8_t passant;  // en-passant target square, 0 = none
  // Sum of search depths at which a side captured or promoted on the
  // current line; kept in 16 bits so long capture lines cannot wrap.
  std::array<std::int16_t, 2> capture_bonus;
  // Half-moves left before the fifty-move rule. A quiet move on a spent
  // countdown leaves it at 0 (a GUI replaying a long game in force mode), so
  // it never wraps and every "fifty_count <= 0" test still holds; only the
  // null move of the search may take it one below, and back.
  std::int8_t fifty_count;
  std::int32_t nbr_plies;
  std::int8_t color_at_move;
  castling_rook_record castling_rooks;
  // 1 for a Chess960 game: castling written as the king taking its own rook
  // (UCI) and FEN rights that name rook files where KQkq would not say
  // which. Set by the FEN reader for rights orthodox chess cannot have, and
  // by the protocols for a Chess960 game; the move rules do not read it.
  std::int8_t chess960;
  u64 zobrist_key;
  u64 zobrist_pawn_key;
  std::array<std::int32_t, 2> material_pieces;  // king counted as 10000
  std::array<std::int32_t, 2> material_pawns;
  std::array<std::int32_t, 2> nbr_pieces;  // knights to queens
  // The evaluation's square values of the knights, bishops, rooks and
  // queens, summed per side (piece_square_value).
  std::array<std::int32_t, 2> piece_square;
  std::array<std::int8_t, 64> piece_at;

  bool operator==(const board&) const = default;
};

// A move and the state that make/unmake need to take it back.
struct move {
  std::int8_t from_square;
  std::int8_t to_square;
  std::int8_t piece;
  std::uint8_t type;
  std::int8_t old_to_square;  // written by makemove_new
  std::array<std::int8_t, 2> old_castling;  // bytes 5-8: filled by the caller
  std::int8_t old_passant;
  std::uint8_t old_fifty_count;

  bool operator==(const move&) const = default;
};
static_assert(sizeof(move) == 9);

// One piece's targets, as listed by generate_moves.
struct move_set {
  u64 from;
  u64 to;
  std::int32_t piece;
  std::int32_t spare;
};

// A capture target (or interposition square) of the pickers.
struct target_entry {
  u64 from;  // next mover, 0 when used up
  u64 to;
  std::int32_t piece;
  std::int32_t value;
  std::int64_t spare;
  u64 tried;
};

struct root_move {
  u64 from;
  u64 to;
  std::int32_t piece;
  std::int32_t type;
  std::int32_t value;
  std::int32_t spare;
};

struct killer_entry {
  u64 from;
  u64 to;
  std::int32_t value;
  std::int32_t spare;
};

struct history_candidate {
  u64 from;
  u64 to;
  std::int32_t value;
  std::int32_t available;
  std::int32_t list_index;
  std::int32_t spare;
};

// Enemy pieces whose capture a picker weighs only when a pick needs it:
// those of kind `kind` left in `victims`, then those of the lower kinds down
// to `lowest_kind` that stand on `reachable`. `kind` is below PAWN once
// every victim is weighed.
struct victim_queue {
  u64 victims;
  u64 reachable;
  std::int32_t kind;
  std::int32_t lowest_kind;
};

// Per-node state of get_next_move, owned by the caller's stack frame.
struct picker_state {
  std::array<move_set, MAX_MOVE_SETS> sets;
  std::int32_t set_count;
  std::array<target_entry, MAX_TARGETS> targets;
  std::int32_t target_count;
  std::int32_t stage;
  std::int32_t killer_count;
  std::int32_t quiet_set;  // the quiet-move stage: no earlier set has a quiet move left
  std::array<history_candidate, HISTORY_CANDIDATES> candidates;
  u64 scratch;
  victim_queue waiting;
};

// Per-node state of get_next_quiet_move (and of the evasion generator).
struct quiet_picker_state {
  std::array<target_entry, MAX_TARGETS> targets;
  std::int32_t target_count;
  std::int32_t stage;
  u64 scratch;
  victim_queue waiting;
};

struct history_entry {
  board position;
  struct move move;
  std::int32_t null_move;
};

struct history_holder {
  std::vector<history_entry> list;
};

// A transposition slot: three words that every search thread reads and
// writes one word at a time, without a lock (hash.h packs and unpacks them).
// check is the key XOR data, so that a slot whose words come from two
// writers at once reads as some other position's, never as this one's with
// another's result. open holds the open count of the repetition record,
// the open_generation it was written in and the owner's key bits; only the
// main search thread writes it.
struct transp_entry {
  u64 check;
  u64 data;
  u64 open;
};
static_assert(sizeof(transp_entry) == 24, "the slot must not grow");

// A transposition slot unpacked.
struct transp_fields {
  u64 key;
  std::int32_t value;
  std::int8_t depth;
  std::uint8_t open_count;
  std::uint8_t flags;
  std::int8_t from_square;
  std::int8_t to_square;
  // The open_generation in which open_count was written: a count of an
  // earlier one is void.
  std::uint32_t open_generation;
  // The key bits of the position open_count was written for: a count left
  // on a slot another thread gave to another position is void too.
  std::uint32_t open_owner;
};

// A refutation slot: check is the key XOR data, as in transp_entry. The
// spare word keeps the slot at the size the table sizes are reckoned in
// (a transposition slot's).
struct ref_entry {
  u64 check;
  u64 data;
  u64 spare;
};
static_assert(sizeof(ref_entry) == sizeof(transp_entry));

// A refutation slot unpacked.
struct ref_fields {
  u64 key;
  std::int32_t value;
  std::int8_t depth;
  std::uint8_t sequence;
  std::uint8_t flags;
  std::int8_t from_square;
  std::int8_t to_square;
};

struct pawn_entry {
  u64 key;
  std::array<std::int32_t, 2> score;
  std::array<u64, 2> passed_files;
  std::array<u64, 2> backward_files;
  std::array<u64, 2> weak_squares;
  u64 open_files;
  std::array<u64, 2> half_open_files;
  std::uint8_t centre_type;
  std::uint8_t written;  // 1 once the entry holds a computed structure
};

struct attack_tables {
  u64 pawn[2][64];
  u64 hslider[64][256];
  u64 vslider[64][256];
  u64 sliderNE[64][256];
  u64 sliderNW[64][256];
  u64 knight[64];
  u64 king[64];
};

// ---------------------------------------------------------------- tables (bitboards)

extern u64 square[64];
extern int bits_in_16bits[65536];
extern int first_bit_in_16bits[65536];
extern int last_bit_in_16bits[65536];
extern int square2col[64];
extern int square2row[64];
extern u64 col_bitboard[8];
extern int rotate0to90[64], rotate90to0[64];
extern int rotate0toNE[64], rotateNEto0[64];
extern int rotate0toNW[64], rotateNWto0[64];
// The bit of a square in each rotated layout (square[rotate0to90[s]] and so on).
extern u64 square90[64], squareNE[64], squareNW[64];
extern int dist_to_side[64];
extern int dist_to_corn[64];
extern int dist_to_square[64][64];
extern int direction[64][64];
extern u64 ray[64][19];
extern u64 horiz_vert_cross[64];
extern u64 nw_ne_cross[64];
extern u64 rook_starting_square[2];
extern u64 adj_cols_not_self[8];
extern int ones[9];
extern int pieceval[8];
extern u64 pawn_start[2], pawn_2nd_row[2], pawn_lastrow[2], pawn_passantrow[2];
extern int diagNE_length[64], diagNE_start[64], diagNW_length[64], diagNW_start[64];
// Where a square's diagonal lies in the rotated occupancy: its shift
// (rotate0toNE[diagNE_start[s]]) and its mask (ones[diagNE_length[s]]), read in one step.
extern int diagNE_shift[64], diagNE_mask[64], diagNW_shift[64], diagNW_mask[64];
extern attack_tables attack;
extern u64 possible_pawn_attack[2][64];
extern u64 passed_pawn[2][64];
extern u64 white_squares, black_squares;
extern int pawn_forward[2][64];
extern u64 ab_col, abc_col, abcd_col, efgh_col, fgh_col, gh_col;
extern u64 pawn_duo[64];
extern u64 d3d4d5d6, e3e4e5e6;
extern int promotion_piece[256];

// ---------------------------------------------------------------- keys and hash tables (hash)

extern u64 zobrist[6][2][64];
extern u64 zobrist_castling[10];
// Added to a castling right's number for its rook's file, [colour][wing][file];
// 0 for the corner files, so that orthodox keys are as without it.
extern u64 zobrist_castling_rook[2][2][8];
extern u64 zobrist_passant[64];
extern u64 CHANGE_COLOR;
extern std::vector<transp_entry> transp_table;
extern std::vector<ref_entry> ref_table;
// The thread's own pawn table (each search thread has one).
extern thread_local constinit std::span<pawn_entry> pawn_table;
extern std::uint8_t sequence;
extern std::uint32_t open_generation;
extern int hash_probing;

// ---------------------------------------------------------------- command loop (parse)

extern int mode;   // CONSOLE_MODE, XBOARD_MODE or UCI_MODE
extern int white;  // HUMAN or ENGINE
extern int black;

// ---------------------------------------------------------------- game history (misc)

extern history_holder* historik;
extern int hlistsize;

// ---------------------------------------------------------------- clocks (timectrl)

extern int own_time, opp_time;
extern std::int64_t own_checkpoint_time, opp_checkpoint_time;  // -1 = not running
extern int timectrl;
extern int moves_per_timecontrol;
extern int base;
extern int increment;
extern int time_per_move;
extern int fixed_thinking_time;
extern int clock_mode;
extern int total_nbr_moves;
extern std::int64_t new_level_checkpoint;
extern std::int64_t vain_thinking;

// ---------------------------------------------------------------- search (alfabeta, iterdeep)
// Each search thread has its own copy of the globals marked thread_local;
// the main thread (the one that runs the clock and reads the input) is the
// only one that uses the others during a search.

// Values of search_role.
enum : int { MAIN_SEARCH = 0, HELPER_SEARCH = 1 };
extern thread_local constinit int search_role;
extern thread_local constinit int abort_search;
// The search was ended by its clock, its node limit or a line of input, not
// by itself: set where abort_search is, cleared as the next search begins.
extern bool search_stopped;
// Of those, by a line of input (a stop, a move now, a new command).
extern bool search_stopped_by_input;
extern int NODES_TO_SEARCH_BETWEEN_TIME_CHECKS;
extern std::int64_t search_node_limit;  // 0: none; else the search ends at its clock check past it
extern thread_local constinit int seldepth;  // the deepest ply the current search has reached
extern thread_local constinit std::span<killer_entry> killers;  // one entry per remaining depth
extern thread_local constinit int historymovestable[2][64][64];
// The most threads a search uses, the main one included.
inline constexpr int MAX_SEARCH_THREADS = 256;
extern int total_moves;
extern int at_move;
extern int nbr_researches_at_curr_level;

// ---------------------------------------------------------------- evaluation (eval)

extern int endgame;
extern int presearch_pieceval[2];
extern int presearch_pawnval[2];
extern thread_local constinit pawn_entry pawn_struct;

// ---------------------------------------------------------------- statistics (alfabeta)
// Node and probe counters are 64-bit: long runs pass 2^31. Each search
// thread counts its own.

extern thread_local constinit std::int64_t visited_nodes, quiescence_nodes, fpruned_moves;
extern thread_local constinit std::int64_t probes, sc_hits, m_hits, b_hits, an_hits, misses;
extern thread_local constinit std::int64_t node_count_at_last_check;
extern thread_local constinit std::int64_t pawn_probes, pawn_hits, pawn_misses;
extern thread_local constinit std::int64_t cutoffs, cutoffs_first, nullmoves_tried, nullmove_cutoffs;
extern thread_local constinit std::int64_t lmr_reductions, lmr_reductions_tried;
extern std::int64_t searches, search_depth, total_time_aborts;
extern std::int64_t tot_visited_nodes, tot_elapsed_time, tot_probes, tot_hits;
// The nodes of the search so far, every thread's (the clock reads them
// when it runs on nodes).
std::int64_t nodes_of_all_threads();
