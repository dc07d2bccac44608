// The shipped opening book data/openings.bok: within the limits the book
// reader keeps (words, word length, four characters a move), every word
// replays legally from the initial position, and the lines begin with the
// mainstream first moves the book was built from.
#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "makemove.h"
#include "misc.h"
#include "test_support.h"

namespace {

constexpr std::size_t MAX_WORDS = 3144;
constexpr std::size_t MAX_WORD_LENGTH = 199;

std::vector<std::string> book_words() {
  std::ifstream in(TULVAREN_SOURCE_DIR "/data/openings.bok");
  EXPECT_TRUE(in) << "data/openings.bok is missing";
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool is_coordinate_text(const std::string& move) {
  return move.size() == 4 && move[0] >= 'a' && move[0] <= 'h' && move[1] >= '1' && move[1] <= '8' &&
         move[2] >= 'a' && move[2] <= 'h' && move[3] >= '1' && move[3] <= '8';
}

TEST(BookFile, RespectsTheLimitsOfTheReader) {
  const std::vector<std::string> words = book_words();
  ASSERT_FALSE(words.empty());
  EXPECT_LE(words.size(), MAX_WORDS);
  for (const std::string& w : words) {
    SCOPED_TRACE(w);
    EXPECT_FALSE(w.empty());
    EXPECT_LE(w.size(), MAX_WORD_LENGTH);
    EXPECT_EQ(w.size() % 4, 0u);
  }
}

TEST(BookFile, EveryWordReplaysLegallyFromTheInitialPosition) {
  const board start = board_from_fen(INITIAL_FEN);
  for (const std::string& w : book_words()) {
    SCOPED_TRACE(w);
    board b = start;
    for (std::size_t i = 0; i + 4 <= w.size(); i += 4) {
      const std::string text = w.substr(i, 4);
      ASSERT_TRUE(is_coordinate_text(text)) << "move " << i / 4 + 1;
      move m{};
      // str2move refuses a pawn reaching the last rank without a promotion letter.
      ASSERT_EQ(str2move(text.c_str(), b, m), 1) << "move " << i / 4 + 1;
      ASSERT_NE(m.piece, EMPTY) << "no piece of the side to move on " << text.substr(0, 2);
      ASSERT_EQ(legal_move(m, b), 1) << "illegal move " << text;
      save_undo_state(b, m);
      makemove_new(b, m, 1);
    }
  }
}

// The curation rule keeps lines beginning 1.e4, 1.d4, 1.c4 and 1.Nf3 only,
// and each of the four is there; no word merely repeats the start of another.
TEST(BookFile, HoldsTheMainstreamFirstMovesOnly) {
  const std::vector<std::string> words = book_words();
  const std::array<std::string, 4> first_moves = {"e2e4", "d2d4", "c2c4", "g1f3"};
  std::array<int, 4> seen{};
  for (const std::string& w : words) {
    SCOPED_TRACE(w);
    int which = -1;
    for (std::size_t k = 0; k < first_moves.size(); k++)
      if (w.compare(0, 4, first_moves[k]) == 0) which = static_cast<int>(k);
    ASSERT_NE(which, -1);
    seen[static_cast<std::size_t>(which)]++;
  }
  for (std::size_t k = 0; k < first_moves.size(); k++) EXPECT_GT(seen[k], 0) << first_moves[k];

  std::vector<std::string> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i + 1 < sorted.size(); i++)
    EXPECT_NE(sorted[i + 1].compare(0, sorted[i].size(), sorted[i]), 0) << sorted[i] << " begins " << sorted[i + 1];
}

}  // namespace
