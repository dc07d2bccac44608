// The staged pickers: exact move order of the search picker, the check
// evasions, the quiescence and the root picker on hand-made positions, and
// completeness of the search picker over whole move trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "case_names.h"
#include "genmoves.h"
#include "makemove.h"
#include "move_walk.h"
#include "perft_data.h"
#include "swap.h"
#include "test_support.h"

namespace {

// Squares count from the top row down: 0 is a8, 7 is h8, 56 is a1 and 63 is h1. So s % 8 gives the
// file, and the row digit falls as s grows.
std::string square_name(int s) { return {static_cast<char>('a' + s % 8), static_cast<char>('8' - s / 8)}; }
// The text holds the two squares and nothing of the piece or kind, so promotions to different
// pieces read the same. Tests that care about the kind collect the types beside it.
std::string move_text(const move& m) { return square_name(m.from_square) + square_name(m.to_square); }

u64 bit_at(const char* name) { return u64{1} << sq(name); }

// Only the squares are filled in; piece and type stay zero. The picker has to work them out from
// the position before it hands such a move out.
move hash_move(const char* from, const char* to) {
  move m{};
  m.from_square = static_cast<std::int8_t>(sq(from));
  m.to_square = static_cast<std::int8_t>(sq(to));
  return m;
}

// A killer is kept as two bitboards, one bit for the from-square and one for the to-square, not as
// square numbers.
killer_entry killer_move(const char* from, const char* to) { return {bit_at(from), bit_at(to), 0, 0}; }

// The history table is global and outlives a test, so a value left behind would change the move
// order of whatever runs next.
void clear_history() { std::memset(historymovestable, 0, sizeof historymovestable); }

// The value goes to the side to move in b, so the board must be set up before this is called.
void set_history(const board& b, const char* from, const char* to, int value) {
  historymovestable[b.color_at_move][sq(from)][sq(to)] = value;
}

// What one node of the search hands out, in order; the position must be
// the same after every call.
struct picker_setup {
  // The defaults describe a node with no hash move, no killer and no check. Tests also fill this
  // struct by position, as in {0, {}, {}, killer, 1}, so the order of the fields matters.
  int probe_result = 0;
  move ref{};
  move transp{};
  killer_entry killer{};
  int in_check = 0;
};

// Runs the picker to its end and returns the moves as text in the order they came. If types is
// given, it receives the kind of each move at the same index.
std::vector<std::string> search_order(board& b, const picker_setup& s, std::vector<int>* types = nullptr) {
  const board before = b;
  picker_state ps;
  clear_picker(ps);
  std::vector<std::string> out;
  move m{};
  // The cap turns a picker that repeats moves without end into a failed comparison instead of a
  // hang. The state in ps must live across the calls, because it holds the stage reached so far.
  while (out.size() < 300 && get_next_move(b, ps, s.probe_result, s.ref, s.transp, s.killer, m, s.in_check)) {
    out.push_back(move_text(m));
    if (types) types->push_back(m.type);
    EXPECT_TRUE(b == before) << "position changed after " << move_text(m);
  }
  // Once exhausted the picker stays exhausted.
  EXPECT_EQ(get_next_move(b, ps, s.probe_result, s.ref, s.transp, s.killer, m, s.in_check), 0);
  return out;
}

// Drives the evasion generator directly. Its whole progress sits in targets, stage, count and
// scratch, which the caller owns, starts at zero stage and count, and must leave alone between
// calls.
std::vector<std::string> evasion_order(board& b) {
  const board before = b;
  target_entry targets[MAX_TARGETS];
  int stage = 0, count = 0;
  u64 scratch = 0;
  std::vector<std::string> out;
  move m{};
  while (out.size() < 300 && get_check_evasion_moves(b, m, targets, stage, count, scratch)) {
    out.push_back(move_text(m));
    EXPECT_TRUE(b == before) << "position changed after " << move_text(m);
  }
  // 10 is the stage in which the generator must stand once it has run dry. Renumbering its stages
  // means changing this value too.
  EXPECT_EQ(stage, 10);
  return out;
}

// Stand-pat and alpha stay fixed for the whole run, so the result shows which captures the delta
// test lets through for that one pair. Note that the picker itself takes in_check ahead of these
// two.
std::vector<std::string> quiescence_order(board& b, int stand_pat, int alpha, int in_check = 0,
                                          std::vector<int>* types = nullptr) {
  const board before = b;
  quiet_picker_state qs;
  clear_quiet_picker(qs);
  std::vector<std::string> out;
  move m{};
  while (out.size() < 300 && get_next_quiet_move(b, m, qs, in_check, stand_pat, alpha)) {
    out.push_back(move_text(m));
    if (types) types->push_back(m.type);
    EXPECT_TRUE(b == before) << "position changed after " << move_text(m);
  }
  return out;
}

using moves = std::vector<std::string>;

// White Ke1 Qd1 Nb1, pawns a2 b7 c6; Black Kh8, rook g4, pawns a3 c4 d3.
constexpr const char* STAGES_FEN = "7k/1P6/2P5/8/2p3r1/p2p4/P7/1N1QK3 w - - 0 1";
// White Ke1 Qd1 Bc1 Nb1, pawns a3 c2, in check from a bishop on b4.
constexpr const char* EVASION_FEN = "7k/8/8/8/1b6/P7/2P5/1NBQK3 w - - 0 1";

// ---------------------------------------------------------------- search picker

class search_picker : public ::testing::Test {
 protected:
  // Clearing on both sides keeps these tests independent of values left by others, and the others
  // independent of theirs.
  void SetUp() override { clear_history(); }
  void TearDown() override { clear_history(); }
};

// The queen takes the undefended rook and the knight the undefended pawn a3, so both win. Qd1xd3
// loses the queen for a pawn, since c4 defends d3, and so comes last. The quiet moves go knight,
// queen, king, and within a piece by rising square number: a4 is 32, b3 is 41, f3 is 45.
TEST_F(search_picker, stages_in_order) {
  board b = board_from_fen(STAGES_FEN);
  set_history(b, "d1", "d2", 5);
  set_history(b, "e1", "f2", 3);
  picker_setup s;
  s.killer = killer_move("b1", "c3");
  std::vector<int> types;
  EXPECT_EQ(search_order(b, s, &types),
            (moves{"d1g4", "b1a3",                                                  // winning captures
                   "b1c3",                                                          // killer
                   "d1d2", "e1f2",                                                  // history
                   "b7b8", "c6c7",                                                  // pushes
                   "b1d2", "d1a4", "d1b3", "d1f3", "d1c2", "d1e2", "d1c1", "e1d2", "e1e2", "e1f1",  // quiet
                   "d1d3"}));                                                       // losing capture
  // An assert, not an expect: the indexes below reach 17 and would run past the end of a shorter
  // list.
  ASSERT_EQ(types.size(), 18u);
  EXPECT_EQ(types[0], CAPTURE_MOVE);
  EXPECT_EQ(types[2], NORMAL_MOVE);
  // The kind is a set of flags. A push to the last row carries the promotion flag together with
  // NORMAL_MOVE, a capturing promotion carries it with CAPTURE_MOVE.
  EXPECT_EQ(types[5], QUEEN_PROMOTION_MOVE | NORMAL_MOVE);
  EXPECT_EQ(types[17], CAPTURE_MOVE);
}

TEST_F(search_picker, stale_refutation_and_identical_transposition_are_skipped) {
  board b = board_from_fen(STAGES_FEN);
  set_history(b, "d1", "d2", 5);
  set_history(b, "e1", "f2", 3);
  picker_setup s;
  s.killer = killer_move("b1", "c3");
  s.probe_result = FOUND_REF_MOVE | FOUND_TRANSP_MOVE;
  s.ref = hash_move("a2", "a4");  // blocked pawn: not possible here
  s.transp = hash_move("a2", "a4");
  // The reference run has the same history and killer but no probe bits. Equality with it shows
  // that a rejected hash move neither appears nor disturbs a later stage.
  const moves plain = search_order(b, picker_setup{0, {}, {}, killer_move("b1", "c3"), 0});
  EXPECT_EQ(search_order(b, s), plain);
  s.ref = hash_move("e4", "e5");  // empty from-square
  s.transp = hash_move("g4", "g1");  // enemy piece
  EXPECT_EQ(search_order(b, s), plain);
}

// d1d2 is both hash moves and has the second-stage history value 5 as well, yet it may appear
// once. The history stage then starts with e1f2.
TEST_F(search_picker, hash_moves_come_first_and_only_once) {
  board b = board_from_fen(STAGES_FEN);
  set_history(b, "d1", "d2", 5);
  set_history(b, "e1", "f2", 3);
  picker_setup s;
  s.killer = killer_move("b1", "c3");
  s.probe_result = FOUND_REF_MOVE | FOUND_TRANSP_MOVE;
  s.ref = hash_move("d1", "d2");
  s.transp = hash_move("d1", "d2");
  EXPECT_EQ(search_order(b, s), (moves{"d1d2", "d1g4", "b1a3", "b1c3", "e1f2", "b7b8", "c6c7", "b1d2", "d1a4",
                                       "d1b3", "d1f3", "d1c2", "d1e2", "d1c1", "e1d2", "e1e2", "e1f1", "d1d3"}));
  // A capture as transposition move: its capturer is kept out of the target.
  s.probe_result = FOUND_TRANSP_MOVE;
  // Taking the capture first must not remove the rest of that stage: b1a3 still follows, and d1d2
  // is back in its history place.
  s.transp = hash_move("d1", "g4");
  EXPECT_EQ(search_order(b, s), (moves{"d1g4", "b1a3", "b1c3", "d1d2", "e1f2", "b7b8", "c6c7", "b1d2", "d1a4",
                                       "d1b3", "d1f3", "d1c2", "d1e2", "d1c1", "e1d2", "e1e2", "e1f1", "d1d3"}));
  // Only the probe bits count: a refutation move without its bit is ignored.
  s.probe_result = 0;
  // The transposition move d1g4 is still set here, also without its bit. It leads the list as a
  // winning capture; e1f1 at the front would mean that the refutation move was used despite the
  // missing bit.
  s.ref = hash_move("e1", "f1");
  EXPECT_EQ(search_order(b, s)[0], "d1g4");
}

TEST_F(search_picker, killer_capture_goes_through_its_target) {
  board b = board_from_fen(STAGES_FEN);
  set_history(b, "d1", "d2", 5);
  set_history(b, "e1", "f2", 3);
  picker_setup s;
  // A losing capture as killer comes right after the winning captures, once.
  s.killer = killer_move("d1", "d3");
  EXPECT_EQ(search_order(b, s), (moves{"d1g4", "b1a3", "d1d3", "d1d2", "e1f2", "b7b8", "c6c7", "b1c3", "b1d2",
                                       "d1a4", "d1b3", "d1f3", "d1c2", "d1e2", "d1c1", "e1d2", "e1e2", "e1f1"}));
  // A killer capture already handed out as a winning capture is not repeated.
  s.killer = killer_move("b1", "a3");
  EXPECT_EQ(search_order(b, s), (moves{"d1g4", "b1a3", "d1d2", "e1f2", "b7b8", "c6c7", "b1c3", "b1d2", "d1a4",
                                       "d1b3", "d1f3", "d1c2", "d1e2", "d1c1", "e1d2", "e1e2", "e1f1", "d1d3"}));
}

// No history is set here, so nothing stands between the killer and the pushes. That makes the
// index of b7b8 a direct sign of whether the killer was handed out.
TEST_F(search_picker, killer_that_repeats_a_hash_move_or_is_stale_is_skipped) {
  board b = board_from_fen(STAGES_FEN);
  picker_setup s;
  s.probe_result = FOUND_REF_MOVE;
  s.ref = hash_move("b1", "c3");
  s.killer = killer_move("b1", "c3");
  const moves with_hash = search_order(b, s);
  EXPECT_EQ(std::count(with_hash.begin(), with_hash.end(), "b1c3"), 1);
  EXPECT_EQ(with_hash[0], "b1c3");
  EXPECT_EQ(with_hash[1], "d1g4");
  // The order is hash move, two winning captures, then the push at index 3. A repeated killer
  // would move the push to index 4.
  EXPECT_EQ(with_hash[3], "b7b8");
  s.probe_result = 0;
  s.killer = killer_move("e4", "e5");  // nothing on e4
  // With no hash move the two winning captures fill indexes 0 and 1, so a rejected killer leaves
  // b7b8 at index 2.
  EXPECT_EQ(search_order(b, s)[2], "b7b8");
  s.killer = killer_move("g4", "g1");  // the enemy's rook
  EXPECT_EQ(search_order(b, s)[2], "b7b8");
}

// Six moves have a value but the stage holds five. The values come out as 6, 5, 4, 2, 2, and b1d2
// with 1 turns up in its usual quiet place after b1c3.
TEST_F(search_picker, five_best_history_moves_by_value_first_of_equals) {
  board b = board_from_fen(STAGES_FEN);
  set_history(b, "b1", "d2", 1);  // sixth best: waits for the quiet moves
  set_history(b, "d1", "a4", 2);
  set_history(b, "d1", "b3", 2);
  set_history(b, "d1", "c2", 4);
  set_history(b, "e1", "e2", 6);
  set_history(b, "e1", "f1", 5);
  EXPECT_EQ(search_order(b, picker_setup{}),
            (moves{"d1g4", "b1a3", "e1e2", "e1f1", "d1c2", "d1a4", "d1b3", "b7b8", "c6c7", "b1c3", "b1d2", "d1f3",
                   "d1d2", "d1e2", "d1c1", "e1d2", "e1f2", "d1d3"}));
}

TEST_F(search_picker, equal_history_values_keep_the_first_five_found) {
  // Candidates fill in list order and only a higher value displaces one;
  // among equals the earlier candidate comes first.
  board b = board_from_fen(STAGES_FEN);
  // The first element is written as a std::pair to fix the element type; the bare braces after it
  // are then converted to the same type.
  for (const auto& [from, to] : {std::pair{"b1", "c3"}, {"b1", "d2"}, {"d1", "a4"}, {"d1", "b3"}, {"d1", "f3"},
                                 {"d1", "c2"}})
    set_history(b, from, to, 3);
  // Six moves share the value 3, and d1c2 is the one left over; it returns among the quiet moves.
  // The order within the five, queen moves before knight moves, differs from the order of the
  // quiet stage, so the two must not be assumed alike.
  EXPECT_EQ(search_order(b, picker_setup{}),
            (moves{"d1g4", "b1a3", "d1a4", "d1b3", "d1f3", "b1c3", "b1d2", "b7b8", "c6c7", "d1c2", "d1d2", "d1e2",
                   "d1c1", "e1d2", "e1e2", "e1f2", "e1f1", "d1d3"}));
}

// History does not ask whether a move is quiet: the losing capture d1d3 has 7 against 5 for d1d2
// and goes first. It must then be missing from the losing captures at the end.
TEST_F(search_picker, history_capture_goes_through_its_target) {
  board b = board_from_fen(STAGES_FEN);
  set_history(b, "d1", "d3", 7);
  set_history(b, "d1", "d2", 5);
  EXPECT_EQ(search_order(b, picker_setup{}),
            (moves{"d1g4", "b1a3", "d1d3", "d1d2", "b7b8", "c6c7", "b1c3", "b1d2", "d1a4", "d1b3", "d1f3", "d1c2",
                   "d1e2", "d1c1", "e1d2", "e1e2", "e1f2", "e1f1"}));
}

TEST_F(search_picker, even_capture_after_the_pushes_before_the_quiet_moves) {
  // Knight takes a knight that a pawn defends: even; the push from the
  // sixth row comes before it.
  board b = board_from_fen("7k/8/P1p5/3n4/8/4N3/8/4K3 w - - 0 1");
  EXPECT_EQ(search_order(b, picker_setup{}),
            (moves{"a6a7", "e3d5", "e3f5", "e3c4", "e3g4", "e3c2", "e3g2", "e3d1", "e3f1", "e1d2", "e1e2", "e1f2", "e1d1",
                   "e1f1"}));
}

TEST_F(search_picker, nothing_to_hand_out_without_pseudo_legal_moves) {
  // White is walled in by its own men and by the black pawns on a4, c4 and d3: no pawn can push or
  // capture, and each piece has only its own men around it.
  board b = board_from_fen("7k/8/8/8/p1p5/P1Pp4/PB1P4/KNB5 w - - 0 1");
  EXPECT_EQ(search_order(b, picker_setup{}), moves{});
  // All three remembered moves end on a white pawn, so they must be turned down even with both
  // probe bits set.
  EXPECT_EQ(search_order(b, picker_setup{FOUND_REF_MOVE | FOUND_TRANSP_MOVE, hash_move("a2", "a3"),
                                         hash_move("b1", "c3"), killer_move("c1", "d2"), 0}),
            moves{});
}

// The bishop checks along b4, c3, d2, e1. c2c3 blocks and e1e2 steps aside; after them come the
// other evasions in their usual order, without these two.
TEST_F(search_picker, in_check_hash_moves_first_then_the_other_evasions) {
  board b = board_from_fen(EVASION_FEN);
  picker_setup s;
  s.probe_result = FOUND_REF_MOVE | FOUND_TRANSP_MOVE;
  s.ref = hash_move("c2", "c3");
  s.transp = hash_move("e1", "e2");
  s.in_check = 1;
  EXPECT_EQ(search_order(b, s),
            (moves{"c2c3", "e1e2", "a3b4", "e1d2", "e1f2", "e1f1", "b1d2", "c1d2", "d1d2", "b1c3"}));
  // Without hash moves the picker hands out exactly the evasions.
  EXPECT_EQ(search_order(b, picker_setup{0, {}, {}, killer_move("b1", "c3"), 1}), evasion_order(b));
}

// ---------------------------------------------------------------- check evasions

struct evasion_case {
  const char* label;
  // Printed when a case fails, to say what the position is about.
  const char* what;
  const char* fen;
  // The list is pseudo-legal. In the first case e1d2 is expected although the bishop on b4 still
  // attacks d2, so whoever plays these moves has to test the king afterwards.
  moves expected;
};

// The order across the cases is captures of the checker by other men, then king moves with the
// king's own capture first, then pawn blocks, then piece blocks. In double check c2xd3 is left out
// although it takes a checker, because the rook on e8 would still give check.
const evasion_case EVASION_CASES[] = {
    {"capture steps and blocks", "capture, king captures and steps, pawn block, piece blocks by value", EVASION_FEN,
     {"a3b4", "e1d2", "e1e2", "e1f2", "e1f1", "c2c3", "b1d2", "c1d2", "d1d2", "b1c3"}},
    {"double check", "double check: only king moves", "4r2k/8/8/8/8/3n4/2P5/4K3 w - - 0 1",
     {"e1d2", "e1e2", "e1f2", "e1d1", "e1f1"}},
    {"pawn check", "pawn check: en passant, then the king, which alone can take the checker",
     "7k/8/8/3pP3/4K3/8/8/8 w - d6 0 2", {"e5d6", "e4d5", "e4f5", "e4d4", "e4f4", "e4d3", "e4e3", "e4f3"}},
    {"knight check", "knight check: cheapest capturer first, the other next, no block",
     "k7/8/8/8/8/3n3Q/2P5/4K3 w - - 0 1", {"c2d3", "h3d3", "e1d2", "e1e2", "e1f2", "e1d1", "e1f1"}},
    {"adjacent checker", "adjacent checker only the king can take", "7k/8/8/8/8/8/4q3/4K3 w - - 0 1",
     {"e1e2", "e1d2", "e1f2", "e1d1", "e1f1"}},
    {"double push block", "block by a double push", "7k/8/8/8/r6K/8/2P5/8 w - - 0 1",
     {"h4g5", "h4h5", "h4g4", "h4g3", "h4h3", "c2c4"}},
    {"black in check", "black in check: losing capture of the checker, king steps, queen block",
     "4k3/8/8/7q/8/8/4R3/4K3 b - - 0 1", {"h5e2", "e8d8", "e8f8", "e8d7", "e8e7", "e8f7", "h5e5"}},
};

class evasion_test : public ::testing::TestWithParam<evasion_case> {};

TEST_P(evasion_test, exact_order) {
  const evasion_case& c = GetParam();
  board b = board_from_fen(c.fen);
  EXPECT_EQ(evasion_order(b), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, evasion_test, ::testing::ValuesIn(EVASION_CASES), case_label{});

// ---------------------------------------------------------------- quiescence picker

TEST(quiescence_picker, promotion_first_then_winning_captures_cut_against_alpha) {
  board b = board_from_fen(STAGES_FEN);
  std::vector<int> types;
  EXPECT_EQ(quiescence_order(b, 0, 0, 0, &types), (moves{"b7b8", "d1g4", "b1a3"}));
  EXPECT_EQ(types, (std::vector<int>{QUEEN_PROMOTION_MOVE | NORMAL_MOVE, CAPTURE_MOVE, CAPTURE_MOVE}));
  // The pawn on a3 gives 100 + 0 + 49 = 149, short of 200, so b1a3 drops out. At 600 the rook is
  // out of reach too, but the promotion stays, as it does not go through the alpha test.
  EXPECT_EQ(quiescence_order(b, 0, 200), (moves{"b7b8", "d1g4"}));
  EXPECT_EQ(quiescence_order(b, 0, 600), (moves{"b7b8"}));
}

// One target yields a move for each capturer in turn, cheapest first: both pawns, then the knight.
// With alpha at minus infinity the delta test cuts nothing, so this shows the listing alone.
TEST(quiescence_picker, recaptures_on_the_same_square) {
  board b = board_from_fen("4k3/8/4p3/3n4/2P1P3/2N5/8/4K3 w - - 0 1");
  EXPECT_EQ(quiescence_order(b, 0, -INFINITY_VALUE), (moves{"c4d5", "e4d5", "c3d5"}));
}

TEST(quiescence_picker, losing_follow_up_passes_only_the_delta_test) {
  // c4xd5 wins 200; the follow-up Qd1xd5 is worth -600 by exchange.
  board b = board_from_fen("4k3/8/2p1p3/3n4/2P5/8/8/3QK3 w - - 0 1");
  EXPECT_EQ(quiescence_order(b, 0, -1000), (moves{"c4d5", "d1d5"}));
  // The follow-up reaches -600 + 0 + 49 = -551. That equals alpha here and passes; one point more,
  // in the next line, cuts it, while c4d5 passes both times.
  EXPECT_EQ(quiescence_order(b, 0, -551), (moves{"c4d5", "d1d5"}));
  EXPECT_EQ(quiescence_order(b, 0, -550), (moves{"c4d5"}));
}

TEST(quiescence_picker, delta_margin_is_49) {
  // e4xd5 wins a pawn (100): passes while 100 + stand-pat + 49 reaches alpha.
  board b = board_from_fen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  // 100 - 49 + 49 is exactly 100, and reaching alpha is enough. With stand-pat -50 the sum is 99
  // and the capture goes.
  EXPECT_EQ(quiescence_order(b, -49, 100), (moves{"e4d5"}));
  EXPECT_EQ(quiescence_order(b, -50, 100), (moves{}));
  EXPECT_EQ(quiescence_order(b, 1, 150), (moves{"e4d5"}));
  EXPECT_EQ(quiescence_order(b, 0, 150), (moves{}));
}

TEST(quiescence_picker, equal_gains_go_to_the_later_kind_and_small_victims_wait) {
  // Nc3 wins the bishop b5, the knight d5 (300 each) and the pawn e4 (100).
  // Of equal gains the knight, weighed after the bishop, goes first; the
  // pawn comes last, and not at all once alpha is out of its reach.
  board b = board_from_fen("4k3/8/8/1b1n4/4p3/2N5/8/4K3 w - - 0 1");
  EXPECT_EQ(quiescence_order(b, 0, -INFINITY_VALUE), (moves{"c3d5", "c3b5", "c3e4"}));
  // The pawn reaches 100 + 49 = 149 and the pieces 300 + 49 = 349, so 149, 150 and 350 sit right
  // at the edges of the two gains.
  EXPECT_EQ(quiescence_order(b, 0, 149), (moves{"c3d5", "c3b5", "c3e4"}));
  EXPECT_EQ(quiescence_order(b, 0, 150), (moves{"c3d5", "c3b5"}));
  EXPECT_EQ(quiescence_order(b, 0, 350), (moves{}));
}

// Alpha at minus infinity rules out the delta test as the reason: the exchange value alone keeps
// these captures off the list. The search picker does hand out such captures, in later stages.
TEST(quiescence_picker, even_and_losing_captures_are_never_listed) {
  board b = board_from_fen("4k3/1p6/2p5/3p4/Q3P3/8/8/4K3 w - - 0 1");  // e4xd5 is even, Qa4xc6 loses
  EXPECT_EQ(quiescence_order(b, 0, -INFINITY_VALUE), (moves{}));
}

TEST(quiescence_picker, capturing_promotions_without_follow_up_then_the_push) {
  board b = board_from_fen("r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  std::vector<int> types;
  // Alpha at plus infinity would cut any capture that goes through the delta test, so these three
  // moves show that promotions are exempt from it.
  EXPECT_EQ(quiescence_order(b, 0, INFINITY_VALUE, 0, &types), (moves{"b7a8", "b7c8", "b7b8"}));
  EXPECT_EQ(types, (std::vector<int>{QUEEN_PROMOTION_MOVE | CAPTURE_MOVE, QUEEN_PROMOTION_MOVE | CAPTURE_MOVE,
                                     QUEEN_PROMOTION_MOVE | NORMAL_MOVE}));
}

// The pawn can neither push onto the knight on b8 nor capture, as a8 and c8 are empty.
TEST(quiescence_picker, blocked_promotion_is_skipped) {
  board b = board_from_fen("1n2k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(quiescence_order(b, 0, -INFINITY_VALUE), (moves{}));
  b = board_from_fen("4k3/8/8/8/8/8/1p4p1/4K1N1 b - - 0 1");  // black: b2-b1 pushes, g2 is blocked
  EXPECT_EQ(quiescence_order(b, 0, INFINITY_VALUE), (moves{"b2b1"}));
}

TEST(quiescence_picker, in_check_hands_out_the_evasions) {
  board b = board_from_fen(EVASION_FEN);
  // The highest alpha must not thin out the evasions: in check, a move missing here would be a way
  // out of check that is not looked at.
  EXPECT_EQ(quiescence_order(b, 0, INFINITY_VALUE, 1), evasion_order(b));
}

// ---------------------------------------------------------------- root picker

TEST(root_picker, highest_unsearched_value_first_of_equals) {
  const board b = board_from_fen(INITIAL_FEN);
  root_move list[5] = {};
  const int values[5] = {5, 9, 9, 3, 9};
  for (int i = 0; i < 5; ++i) list[i].value = values[i];
  int flags[5] = {};
  std::vector<int> order;
  // The size test ends the loop should the picker keep returning moves whose flag is already set.
  for (int a; (a = get_next_root_move(b, list, 5, flags)) != -1 && order.size() < 10;) {
    order.push_back(a);
    flags[a] = 1;
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 0, 3}));
}

TEST(root_picker, start_index_and_exhaustion) {
  const board b = board_from_fen(INITIAL_FEN);
  root_move list[4] = {};
  const int values[4] = {1, 1, 7, 1};
  for (int i = 0; i < 4; ++i) list[i].value = values[i];
  // Moves 0 and 1 count as searched, so the scan must not get stuck on them. Move 2 goes first
  // with its 7, then move 3, although its value is no higher than theirs.
  int flags[4] = {1, 1, 0, 0};
  EXPECT_EQ(get_next_root_move(b, list, 4, flags), 2);
  flags[2] = 1;
  EXPECT_EQ(get_next_root_move(b, list, 4, flags), 3);
  flags[3] = 1;
  EXPECT_EQ(get_next_root_move(b, list, 4, flags), -1);
  EXPECT_EQ(get_next_root_move(b, list, 0, flags), -1);
  // Move 0 unsearched: the start, unless a later unsearched move is higher.
  int fresh[4] = {0, 0, 0, 0};
  // Now all four values are 1, and the first index wins the tie.
  list[2].value = 1;
  EXPECT_EQ(get_next_root_move(b, list, 4, fresh), 0);
}

// ---------------------------------------------------------------- completeness over move trees

// A move as the generators describe it: squares, piece and kind.
using move_key = std::tuple<int, int, int, int>;

// Other fields of the move are left out, so they cannot make equal moves differ. As a tuple the
// key also has the ordering that the sorting and set comparisons below need.
move_key key_of(const move& m) { return {m.from_square, m.to_square, m.piece, m.type}; }

// Fields outside the key come back as zero, so the result is a fresh move without anything the
// picker or generator may have stored beside it.
move move_of(const move_key& k) {
  move m{};
  m.from_square = static_cast<std::int8_t>(std::get<0>(k));
  m.to_square = static_cast<std::int8_t>(std::get<1>(k));
  m.piece = static_cast<std::int8_t>(std::get<2>(k));
  m.type = static_cast<std::uint8_t>(std::get<3>(k));
  return m;
}

// Every target of generate_moves as a move, promotions as queen promotions.
std::vector<move_key> generated_moves(const board& b) {
  move_set list[MAX_MOVE_SETS];
  int count = 0;
  EXPECT_EQ(generate_moves(b, list, count), 0);
  listed_moves moves;
  const int n = expand_move_sets(b, list, count, moves);
  std::vector<move_key> out;
  for (int i = 0; i < n; ++i) out.push_back(key_of(moves[static_cast<std::size_t>(i)]));
  return out;
}

// Takes its own copy, filters it and returns it sorted, so two results can be compared directly
// whatever order the moves came in.
std::vector<move_key> legal_only(board& b, std::vector<move_key> moves) {
  std::erase_if(moves, [&](const move_key& k) { return !leaves_mover_safe(b, move_of(k), 1); });
  std::sort(moves.begin(), moves.end());
  return moves;
}

enum class hash_mode { none, random };

// Walks the move tree through get_next_move, checking at every node that the
// picker hands out each pseudo-legal move exactly once (in check: exactly
// the legal moves among its evasions), and returns the leaf count with
// under-promotions expanded, so it can be checked against known counts.
struct tree_walk {
  hash_mode mode;
  // The fixed seed makes a failure repeatable. Every random choice of the walk draws from this one
  // generator, so an added or removed pick() changes all the choices after it.
  std::mt19937_64 rng{20240611};
  // Indexed by remaining depth, so a walk must start at a depth below 16.
  std::vector<killer_entry> killers = std::vector<killer_entry>(16);
  int nodes_in_check = 0;
  // Set at the first mismatch. From then on walk() returns 0 at once, which keeps one fault from
  // flooding the output.
  bool failed = false;

  // Gives 0 to n - 1; n must not be zero.
  int pick(int n) { return static_cast<int>(rng() % static_cast<u64>(n)); }

  // A move of the node, a move of some other node, or squares at random.
  move remembered(const std::vector<move_key>& here) {
    move m{};
    const int kind = pick(4);
    // Half of the draws take a move of this node, which gives the picker real duplicates to
    // suppress. The rest, and any draw at a node without moves, fall through to random squares,
    // mostly impossible moves.
    if (kind <= 1 && !here.empty()) return move_of(here[static_cast<std::size_t>(pick(static_cast<int>(here.size())))]);
    m.from_square = static_cast<std::int8_t>(pick(64));
    m.to_square = static_cast<std::int8_t>(pick(64));
    return m;
  }

  void setup_node(const std::vector<move_key>& here, int depth, picker_setup& s) {
    // Set in both modes, so the run without hash moves still tries killers left by sibling nodes.
    s.killer = killers[static_cast<std::size_t>(depth)];
    if (mode == hash_mode::none) return;
    // The two moves below are filled in whatever is drawn here, so a move can also be present
    // without its probe bit.
    s.probe_result = pick(4);
    s.ref = remembered(here);
    // At least a quarter of the nodes get the same move twice, to exercise the rule that it is
    // handed out once.
    s.transp = pick(4) == 0 ? s.ref : remembered(here);
    switch (pick(4)) {
      case 0: s.killer = {}; break;
      case 1: {
        const move k = remembered(here);
        s.killer = {square[k.from_square], square[k.to_square], 0, 0};
        break;
      }
      default: break;  // the killer a sibling left behind
    }
  }

  std::vector<move_key> picked_moves(board& b, const picker_setup& s) {
    const board before = b;
    picker_state ps;
    clear_picker(ps);
    std::vector<move_key> out;
    move m{};
    while (out.size() < 400 && get_next_move(b, ps, s.probe_result, s.ref, s.transp, s.killer, m, s.in_check))
      out.push_back(key_of(m));
    // The position is put back after a failure, so that the walk goes on from a sound board and
    // reports the picker, not what follows from the damage.
    if (!(b == before)) {
      ADD_FAILURE() << "picker changed the position";
      b = before;
    }
    return out;
  }

  // Quiescence moves are pseudo-legal and handed out once each.
  void check_quiescence(board& b, const std::vector<move_key>& sorted_pseudo, int in_check) {
    const board before = b;
    quiet_picker_state qs;
    clear_quiet_picker(qs);
    std::vector<move_key> out;
    move m{};
    while (out.size() < 400 && get_next_quiet_move(b, m, qs, in_check, 0, -INFINITY_VALUE)) out.push_back(key_of(m));
    EXPECT_TRUE(b == before);
    // Both the search for repeats and std::includes need sorted input; sorted_pseudo must arrive
    // sorted as well.
    std::sort(out.begin(), out.end());
    EXPECT_TRUE(std::adjacent_find(out.begin(), out.end()) == out.end()) << "quiescence move repeated";
    EXPECT_TRUE(std::includes(sorted_pseudo.begin(), sorted_pseudo.end(), out.begin(), out.end()))
        << "quiescence move not pseudo-legal";
  }

  bool check_node(board& b, const std::vector<move_key>& picked, std::vector<move_key> pseudo, int in_check) {
    // Sorting comes first because check_quiescence and the comparisons below rely on it.
    std::sort(pseudo.begin(), pseudo.end());
    std::vector<move_key> sorted = picked;
    std::sort(sorted.begin(), sorted.end());
    check_quiescence(b, pseudo, in_check);
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    // Outside check the picker must match the generator exactly, moves that expose the king
    // included.
    if (!in_check) return sorted == pseudo;
    ++nodes_in_check;
    // In check the picker may leave out moves that do not answer the check, so the lists can
    // differ. It must invent nothing, and after the legality filter both sides must agree.
    if (!std::includes(pseudo.begin(), pseudo.end(), sorted.begin(), sorted.end())) return false;
    return legal_only(b, sorted) == legal_only(b, pseudo);
  }

  std::uint64_t walk(board& b, int depth) {
    if (failed) return 0;
    const std::vector<move_key> pseudo = generated_moves(b);
    picker_setup s;
    s.in_check = king_attacked(b, b.color_at_move) ? 1 : 0;
    setup_node(pseudo, depth, s);
    const std::vector<move_key> picked = picked_moves(b, s);
    if (!check_node(b, picked, pseudo, s.in_check)) {
      failed = true;
      ADD_FAILURE() << "picker moves differ from the generated moves at depth " << depth << ", in check "
                    << s.in_check << ", probe " << s.probe_result << " ref " << move_text(s.ref) << " transp "
                    << move_text(s.transp);
      return 0;
    }
    // This comes after the check, so the leaves of the tree are tested as well, not just the nodes
    // above them.
    if (depth == 0) return 1;
    std::uint64_t leaves = 0;
    // The walk follows the picker's own moves, so a wrong list would also show in the leaf count.
    for (const move_key& k : picked) {
      move m = move_of(k);
      std::array<std::uint8_t, 4> kinds;
      // The picker hands out a promotion once, as a queen promotion. It is spread into its kinds
      // here, because the known counts hold each of them as a separate move.
      const int kind_count = promotion_kinds(m.type, kinds);
      for (int kind = 0; kind < kind_count; ++kind) {
        m.type = kinds[static_cast<std::size_t>(kind)];
        // The undo data must be saved before the move is made; unmakemove_new below needs it to
        // restore the position.
        save_undo_state(b, m);
        // Read before the move, since the side to move changes with it and the test below is about
        // the king of the side that moved.
        const int mover = b.color_at_move;
        makemove_new(b, m, depth);
        if (!king_attacked(b, mover)) {
          leaves += walk(b, depth - 1);
          // A cut-off leaves this move behind for the siblings' nodes.
          if (pick(3) == 0) killers[static_cast<std::size_t>(depth - 1)] = {square[m.from_square], square[m.to_square], 0, 0};
        }
        // Outside the king test, because an illegal move has been made too and must be taken back.
        unmakemove_new(b, m, depth);
      }
    }
    return leaves;
  }
};

// A tree of the perft data file, its leaf count read there.
struct tree_case {
  const char* label;
  const char* position;
  int depth;
};

const tree_case TREE_CASES[] = {
    {"initial depth 3", "initial", 3},
    {"kiwipete depth 2", "kiwipete", 2},
    {"rank pins depth 4", "rank_pins", 4},
    {"castling trouble depth 3", "castling_trouble", 3},
    {"castling trouble mirrored depth 3", "castling_trouble_mirrored", 3},
    {"pawn on d7 depth 2", "pawn_on_d7", 2},
    {"promotions depth 3", "promotions", 3},
};

class tree_test : public ::testing::TestWithParam<tree_case> {
 protected:
  // The random history of these cases must not leak into later tests, even when an assert ends a
  // case early.
  void TearDown() override { clear_history(); }
};

TEST_P(tree_test, picker_is_complete_without_hash_moves) {
  perft_case c;
  ASSERT_TRUE(find_standard_perft(GetParam().position, GetParam().depth, c));
  clear_history();
  board b = board_from_fen(c.fen.c_str());
  tree_walk w{hash_mode::none};
  EXPECT_EQ(w.walk(b, c.depth), static_cast<std::uint64_t>(c.leaves)) << c.fen;
}

// Sparse history counters, so that the history stage takes quiet moves and captures alike.
void fill_random_history(tree_walk& w) {
  // About one in six of the 2 x 64 x 64 counters gets a value from 0 to 39. They are drawn from
  // the walk's own generator, so table and tree repeat together from the one seed.
  clear_history();
  for (int colour = 0; colour < 2; ++colour)
    for (int from = 0; from < 64; ++from)
      for (int to = 0; to < 64; ++to)
        if (w.pick(6) == 0) historymovestable[colour][from][to] = w.pick(40);
}

TEST_P(tree_test, picker_is_complete_with_random_hash_moves_killers_and_history) {
  perft_case c;
  ASSERT_TRUE(find_standard_perft(GetParam().position, GetParam().depth, c));
  board b = board_from_fen(c.fen.c_str());
  tree_walk w{hash_mode::random};
  // Must come before the walk, which both reads the table and goes on drawing from the same
  // generator.
  fill_random_history(w);
  EXPECT_EQ(w.walk(b, c.depth), static_cast<std::uint64_t>(c.leaves)) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(positions, tree_test, ::testing::ValuesIn(TREE_CASES), case_label{});

TEST(tree_walk, castling_en_passant_and_pins_one_ply_deeper) {
  perft_case c;
  ASSERT_TRUE(find_standard_perft("kiwipete", 3, c));
  board b = board_from_fen(c.fen.c_str());
  tree_walk w{hash_mode::random};
  fill_random_history(w);
  EXPECT_EQ(w.walk(b, c.depth), static_cast<std::uint64_t>(c.leaves));
  // This test has no fixture to clean up after it, so the history is cleared by hand.
  clear_history();
}

TEST(tree_walk, checks_are_met_along_the_way) {
  // The evasion branch must actually be walked.
  board b = board_from_fen(POSITION_3);
  tree_walk w{hash_mode::none};
  // The leaf count is not compared here. Mismatches are reported inside the walk, and this test
  // adds that more than 50 nodes in check were met.
  w.walk(b, 3);
  EXPECT_GT(w.nodes_in_check, 50);
}

}  // namespace
