// The 960 start positions of Fischer Random chess (Chess960) by their
// standard number 0-959: bishops, queen and knights placed by the number's
// digits, then rook, king, rook on the three squares left; 518 is the
// orthodox array.
#pragma once

#include <string>

inline constexpr int START_POSITION_COUNT = 960;
inline constexpr int ORTHODOX_START_NUMBER = 518;

// White's back rank of start position number (0-959), a to h ("RNBQKBNR"
// for 518); empty for a number out of range.
std::string start_back_rank(int number);
// Its FEN: Black's rank the mirror of White's, every castling right kept
// ("KQkq": each side's rooks are its outermost), White to move.
std::string start_position_fen(int number);
// A start position drawn at random, every number equally likely.
int random_start_number();
