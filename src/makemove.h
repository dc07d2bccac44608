// Making and unmaking moves and null moves, incrementally and exactly.
#pragma once

#include "defs.h"

void add_piece(board& b, int colour, int kind, int sq);
void remove_piece(board& b, int colour, int kind, int sq);
void makemove_new(board& b, move& m, int depth);
void unmakemove_new(board& b, move& m, int depth);
void make_nullmove_new(board& b);
void unmake_nullmove_new(board& b, int old_passant);

// Sets every field that follows from the twelve piece boards (with castling
// and en passant for the key): unions, rotated boards, piece counts,
// material, square values, piece_at and both keys. Used by every set-up.
void derive_position_fields(board& b);

// Debug check: no square holds two men, each side has one king, the side to
// move is a colour, and every derived field but the full key is what
// derive_position_fields makes of the piece boards.
bool board_is_consistent(const board& b);

// A build with TULVAREN_CHECKS (the sanitizer build) checks the board after
// every set-up, make, unmake and null move; without it the check is no code.
#ifdef TULVAREN_CHECKS
inline constexpr bool BOARD_CHECKS = true;
#else
inline constexpr bool BOARD_CHECKS = false;
#endif

// Ends the program, saying where, when the board is no longer consistent.
[[noreturn]] void inconsistent_board(const board& b, const char* after);
inline void check_board(const board& b, const char* after) {
  if constexpr (BOARD_CHECKS) {
    if (!board_is_consistent(b)) inconsistent_board(b, after);
  }
}

// Copies the position's castling, en-passant and fifty-move state into bytes 5-8 of m.
inline void save_undo_state(const board& b, move& m) {
  m.old_castling = b.castling;
  m.old_passant = b.passant;
  m.old_fifty_count = static_cast<std::uint8_t>(b.fifty_count);
}

// The key after m as far as its piece and victim change it (castling rights
// and promotions aside): enough to start loading the child's table slots
// before the move is made, so that the miss overlaps the parent's work.
inline u64 key_after_move(const board& b, const move& m) {
  const int c = b.color_at_move;
  u64 key = b.zobrist_key ^ CHANGE_COLOR ^ zobrist[m.piece][c][m.from_square] ^ zobrist[m.piece][c][m.to_square];
  const int victim = b.piece_at[m.to_square];
  if (victim != EMPTY) key ^= zobrist[victim][1 - c][m.to_square];
  return key;
}

// The pawn key after m as far as a pawn moving or taken changes it
// (promotions and en passant aside), for prefetching the pawn slot.
inline u64 pawn_key_after_move(const board& b, const move& m) {
  const int c = b.color_at_move;
  u64 key = b.zobrist_pawn_key;
  if (m.piece == PAWN) key ^= zobrist[PAWN][c][m.from_square] ^ zobrist[PAWN][c][m.to_square];
  if (b.piece_at[m.to_square] == PAWN) key ^= zobrist[PAWN][1 - c][m.to_square];
  return key;
}
