// Won endings against a bare king, played out through the real program over
// UCI with a 20-second clock: the engine must mate before the fifty-move
// rule, without ever going back to a position of the game. The bare king is moved by a
// small referee in the test that keeps it as free, as central and as close
// to the enemy pawns as it can, and takes whatever it can take.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_session.h"
#include "move_walk.h"
#include "swap.h"
#include "test_support.h"

namespace {

// More plies than any of these games may take: the fifty-move rule ends
// them long before, unless the pawns keep moving.
constexpr int PLY_LIMIT = 300;

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int edge_distance(int s) {
  const int file = s % 8, rank = s / 8;
  return std::min({file, 7 - file, rank, 7 - rank});
}

int king_distance(int a, int b) { return std::max(std::abs(a % 8 - b % 8), std::abs(a / 8 - b / 8)); }

// How good the position after the bare king's move is for it: material
// taken first, then the squares around the king it could still go to, its
// distance from the edge, and its nearness to the pawns it must stop.
int defence_score(const board& after, int defender, bool captured) {
  const int attacker = 1 - defender;
  const int king = std::countr_zero(after.pieces[defender][KING]);
  const u64 covered = attacked_squares(after, attacker) | after.all_pieces[attacker];
  const int free_squares = std::popcount(attack.king[king] & ~covered);
  int pawn_nearness = 0;
  for (u64 pawns = after.pieces[attacker][PAWN]; pawns; pawns &= pawns - 1)
    pawn_nearness = std::max(pawn_nearness, 8 - king_distance(king, std::countr_zero(pawns)));
  return (captured ? 1000 : 0) + 10 * free_squares + 5 * edge_distance(king) + 6 * pawn_nearness;
}

// The referee's move for the bare king; false when it has none.
bool best_defence(board& b, move& chosen) {
  walk_moves moves;
  const int n = pseudo_legal_moves(b, moves);
  int best = -1;
  for (int i = 0; i < n; i++) {
    move m = moves[static_cast<std::size_t>(i)];
    if (!leaves_mover_safe(b, m, 0)) continue;
    board after = b;
    save_undo_state(after, m);
    makemove_new(after, m, 0);
    const int score = defence_score(after, b.color_at_move, (m.type & CAPTURE_MOVE) != 0);
    if (score > best) best = score, chosen = m;
  }
  return best >= 0;
}

bool has_legal_move(board& b) {
  walk_moves moves;
  const int n = pseudo_legal_moves(b, moves);
  for (int i = 0; i < n; i++)
    if (leaves_mover_safe(b, moves[static_cast<std::size_t>(i)], 0)) return true;
  return false;
}

// A position for the repetition count: placement, side to move and rights.
std::string position_of(const board& b) {
  std::string text;
  for (int c = WHITE; c <= BLACK; c++)
    for (int kind = PAWN; kind <= KING; kind++) text += std::to_string(b.pieces[c][kind]) + " ";
  return text + std::to_string(b.color_at_move) + " " + std::to_string(b.passant);
}

// The clock as the interface gives it before every move: long enough that
// the engine, given the position fresh, searches deep and fills the tables
// with the mates it sees on the way.
const char* const GO_WITH_CLOCK = "go wtime 20000 btime 20000";

struct won_ending {
  const char* name;
  const char* fen;  // the engine's side to move, its opponent a bare king
};

// Queen, rook and two pawns against the bare king, from the middle of the
// board and from the defender's best squares.
const won_ending WON_ENDINGS[] = {
    {"queen, kings apart", "8/8/8/3k4/8/8/8/Q3K3 w - - 0 1"},
    {"queen, black wins", "6q1/8/8/8/3K4/8/8/6k1 b - - 0 1"},
    {"rook, king in the centre", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1"},
    {"rook, kings in opposite corners", "7k/8/8/8/8/8/8/K5R1 w - - 0 1"},
    {"two pawns", "8/8/8/8/8/2k5/5PP1/6K1 w - - 0 1"},
};

std::string file_name_of(const char* text) {
  std::string name = text;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

// The engine's move in b after the moves played from fen, and the last
// line of its search report (for the failure messages).
void engine_move(engine_session& s, const char* fen, const std::string& played, board& b, move& m,
                 std::string& report) {
  std::string position = "position fen ";
  position += fen;
  if (!played.empty()) position.append(" moves").append(played);
  send_line(s, position);
  send_line(s, GO_WITH_CLOCK);
  const std::size_t first = s.lines.size();
  ASSERT_TRUE(wait_for_prefix(s, "bestmove", 60000)) << "no move after" << played;
  for (std::size_t i = first; i < s.lines.size(); ++i)
    if (s.lines[i].rfind("info depth", 0) == 0) report = s.lines[i].substr(0, s.lines[i].find(" nodes"));
  const std::vector<std::string> w = words_of(s.lines.back());
  ASSERT_GE(w.size(), 2u);
  ASSERT_EQ(str2move(w[1].c_str(), b, m), 1) << w[1];
  ASSERT_EQ(legal_move(m, b), 1) << w[1] << " after" << played;
}

void PrintTo(const won_ending& e, std::ostream* out) { *out << e.fen; }

class WonEnding : public ::testing::TestWithParam<won_ending> {};

// The engine plays every move toward the mate from a position the game has
// not been in (since the last pawn move), and mates before the fifty-move
// rule; the bare king never gets a piece.
TEST_P(WonEnding, IsMatedWithoutARepetitionBeforeTheFiftyMoveRule) {
  const won_ending& ending = GetParam();
  board b = board_from_fen(ending.fen);
  const int engine_side = b.color_at_move;
  engine_session s;
  ASSERT_TRUE(start_engine(s, scratch_dir(std::string("won_ending_") + file_name_of(ending.name))));
  send_line(s, "uci");
  ASSERT_TRUE(wait_for_line(s, [](const std::string& l) { return l == "uciok"; }));
  send_line(s, "ucinewgame");

  std::string played;  // the moves so far, as the position line gives them
  std::set<std::string> seen{position_of(b)};
  int quiet_plies = 0;  // since the last capture or pawn move
  std::string report;
  for (int ply = 0;; ++ply) {
    if (!has_legal_move(b)) {
      EXPECT_TRUE(king_attacked(b, b.color_at_move)) << "stalemate after" << played;
      EXPECT_NE(b.color_at_move, engine_side) << "the engine is mated after" << played;
      break;
    }
    ASSERT_LT(quiet_plies, 100) << "fifty-move rule after" << played << " (" << report << ")";
    ASSERT_LT(ply, PLY_LIMIT) << played;
    ASSERT_EQ(b.pieces[1 - engine_side][KING], b.all_pieces[1 - engine_side]) << "material lost:" << played;
    move m{};
    const bool engine_to_move = b.color_at_move == engine_side;
    if (engine_to_move) {
      engine_move(s, ending.fen, played, b, m, report);
    } else {
      ASSERT_TRUE(best_defence(b, m));
    }
    if (::testing::Test::HasFatalFailure()) return;
    const bool irreversible = m.piece == PAWN || (m.type & CAPTURE_MOVE);
    played.append(" ").append(coordinates(m));
    save_undo_state(b, m);
    makemove_new(b, m, 0);
    quiet_plies = irreversible ? 0 : quiet_plies + 1;
    if (irreversible) seen.clear();
    const bool repeated = !seen.insert(position_of(b)).second;
    if (engine_to_move) {
      ASSERT_FALSE(repeated) << "back to a position of the game:" << played << " (" << report << ")";
    }
  }
  send_line(s, "quit");
  EXPECT_EQ(finish_engine(s), 0);
}

INSTANTIATE_TEST_SUITE_P(AgainstABareKing, WonEnding, ::testing::ValuesIn(WON_ENDINGS),
                         [](const ::testing::TestParamInfo<won_ending>& info) { return file_name_of(info.param.name); });

}  // namespace
