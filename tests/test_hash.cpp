// The transposition and refutation tables: slots owned by open positions,
// repetitions counted through the open counts, mate values kept relative to
// the node, draw values never reused, the probe and store rules, and the
// ageing of refutations.
#include "hash.h"

#include "misc.h"
#include "test_support.h"

namespace {

// Two keys that share their slot in both tables (same low 32 bits).
constexpr u64 KEY_P = 0x0000'1111'0004'2345;
constexpr u64 KEY_Q = 0x0000'2222'0004'2345;
constexpr u64 KEY_R = 0x0000'3333'0000'0777;

struct probe_out {
  int result;
  int alpha, beta, best, value, null_ok;
  move transp_move, ref_move;
};

class Hash : public ::testing::Test {
 protected:
  void SetUp() override {
    init_engine_once();
    for (transp_entry& e : transp_table) e = transp_entry{};
    for (ref_entry& e : ref_table) e = ref_entry{};
    sequence = 1;
    hash_probing = 1;
    abort_search = 0;
  }
  void TearDown() override {
    hash_probing = 1;
    abort_search = 0;
  }

  static board position(u64 key, int pieces_each = 7) {
    board b{};
    b.zobrist_key = key;
    b.nbr_pieces = {pieces_each, pieces_each};
    return b;
  }

  static probe_out probe(u64 key, int depth, int alpha, int beta, int ply, int best = -INFINITY_VALUE) {
    probe_out o{};
    o.alpha = alpha;
    o.beta = beta;
    o.best = best;
    o.value = 12345;
    o.null_ok = 1;
    board b = position(key);
    o.result = probe_hash(depth, b, o.transp_move, o.ref_move, o.alpha, o.beta, o.best, ply, o.value, o.null_ok);
    return o;
  }

  static void close(u64 key, int depth, int bound, int ply, int value, const char* from = "e2",
                    const char* to = "e4") {
    move m{};
    m.from_square = static_cast<std::int8_t>(sq(from));
    m.to_square = static_cast<std::int8_t>(sq(to));
    close_transposition(depth, position(key), m, 1, bound, ply, value);
  }

  static void refute(u64 key, int depth, int ply, int value, const char* from = "d7", const char* to = "d5") {
    move m{};
    m.from_square = static_cast<std::int8_t>(sq(from));
    m.to_square = static_cast<std::int8_t>(sq(to));
    record_refutation(depth, position(key), m, LOWER_BOUND, ply, value);
  }

  static transp_fields slot(u64 key) { return unpack_transp(transp_table[get_hashkey(key, TRANSP_TABLE_SIZE)]); }
  static ref_fields ref_slot(u64 key) { return unpack_ref(ref_table[get_hashkey(key, REF_TABLE_SIZE)]); }

  // A finished node: opened by a probe, closed with a result.
  static void store(u64 key, int depth, int bound, int ply, int value) {
    probe(key, depth, -INFINITY_VALUE, INFINITY_VALUE, ply);
    close(key, depth, bound, ply, value);
  }
};

TEST_F(Hash, IndexIsTheLowWordMasked) {
  EXPECT_EQ(get_hashkey(0xffff'ffff'0000'0000ULL, TRANSP_TABLE_SIZE), 0);
  EXPECT_EQ(get_hashkey(0x0000'0001'0012'3456ULL, TRANSP_TABLE_SIZE), 0x23456 & 0x7ffff);
  EXPECT_EQ(get_hashkey(0x1234'5678'9abc'def0ULL, REF_TABLE_SIZE), 0x9abcdef0 & 0x1ffff);
  EXPECT_EQ(get_hashkey(~0ULL, PAWN_TABLE_SIZE), 0x1fff);
  EXPECT_EQ(get_hashkey(KEY_P, TRANSP_TABLE_SIZE), get_hashkey(KEY_Q, TRANSP_TABLE_SIZE));
}

// ---------------------------------------------------------------- switched off

TEST_F(Hash, SwitchedOffNothingIsReadOrWritten) {
  store(KEY_P, 5, EXACT_VALUE, 0, 77);
  new_position_on_board(position(KEY_R));
  new_position_on_board(position(KEY_R));
  const transp_fields before = slot(KEY_P);
  turn_off_hash();
  probe_out o = probe(KEY_P, 3, -100, 100, 0);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.alpha, -100);
  EXPECT_EQ(o.beta, 100);
  EXPECT_EQ(o.null_ok, 1);
  EXPECT_EQ(o.value, 12345);
  // Not even the repetition test: the position is open twice and at ply 5 would be a draw.
  EXPECT_EQ(probe(KEY_R, 3, -100, 100, 6).result, 0);
  close(KEY_P, 9, LOWER_BOUND, 0, 500);
  refute(KEY_P, 9, 0, 500);
  turn_on_hash();
  EXPECT_EQ(slot(KEY_P).value, before.value);
  EXPECT_EQ(open_count_of(slot(KEY_P)), before.open_count);
  EXPECT_EQ(ref_slot(KEY_P).flags, 0);
}

// ---------------------------------------------------------------- open slots

TEST_F(Hash, ProbeOpensAndCloseStoresAndCloses) {
  probe_out o = probe(KEY_P, 4, -50, 50, 2);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(slot(KEY_P).key, KEY_P);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 1);
  close(KEY_P, 4, EXACT_VALUE, 2, 33, "g1", "f3");
  const transp_fields e = slot(KEY_P);
  EXPECT_EQ(open_count_of(e), 0);
  EXPECT_EQ(e.flags, EXACT_VALUE | MOVE_STORED);
  EXPECT_EQ(e.value, 33);
  EXPECT_EQ(e.depth, 4);
  EXPECT_EQ(e.from_square, sq("g1"));
  EXPECT_EQ(e.to_square, sq("f3"));
}

// A slot owned by another open position is not taken: that position's count
// is its repetition record. Refutations still work for the newcomer.
TEST_F(Hash, SlotOfAnotherOpenPositionIsLeftAlone) {
  new_position_on_board(position(KEY_Q));
  refute(KEY_P, 6, 0, 40);
  probe_out o = probe(KEY_P, 4, -50, 50, 1);
  EXPECT_EQ(o.result, FOUND_REF_MOVE);
  EXPECT_EQ(o.ref_move.from_square, sq("d7"));
  EXPECT_EQ(o.best, 40);
  EXPECT_EQ(o.alpha, 40);
  EXPECT_EQ(slot(KEY_P).key, KEY_Q);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 1);
  close(KEY_P, 4, EXACT_VALUE, 1, 45);
  EXPECT_EQ(slot(KEY_P).key, KEY_Q);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 1);
  EXPECT_EQ(slot(KEY_P).flags, 0);
  // A refutation value at or above beta ends the node even without a slot.
  o = probe(KEY_P, 4, -50, 30, 1);
  EXPECT_EQ(o.result, FOUND_VALUE);
  EXPECT_EQ(o.value, 40);
}

// Taking over a free slot never lends the old owner's result to the new one,
// whether the search or the game takes it.
TEST_F(Hash, TakenSlotForgetsTheFormerOwnersResult) {
  store(KEY_Q, 10, EXACT_VALUE, 0, 250);
  probe_out o = probe(KEY_P, 2, -50, 50, 1);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.null_ok, 1);
  close(KEY_P, 2, UPPER_BOUND, 1, -20);

  store(KEY_Q, 10, EXACT_VALUE, 0, 250);
  new_position_on_board(position(KEY_P));
  non_reversible_move();
  o = probe(KEY_P, 2, -50, 50, 1);
  EXPECT_EQ(o.result, 0) << "value " << o.value;
  EXPECT_EQ(o.null_ok, 1);
}

// ---------------------------------------------------------------- repetitions through the open counts

TEST_F(Hash, ThirdOccurrenceFromPly5IsADraw) {
  // Twice in the game since the last irreversible move: the third is on the path.
  new_position_on_board(position(KEY_P));
  new_position_on_board(position(KEY_P));
  EXPECT_EQ(open_count_of(slot(KEY_P)), 2);
  probe_out o = probe(KEY_P, 3, -50, 50, 5);
  EXPECT_EQ(o.result, FOUND_VALUE);
  EXPECT_EQ(o.value, draw_score());
  EXPECT_EQ(open_count_of(slot(KEY_P)), 2) << "a node that returns at once is not opened";

  // Below ply 5 the game history decides, and it holds no line here.
  o = probe(KEY_P, 3, -50, 50, 4);
  EXPECT_NE(o.result, FOUND_VALUE);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 3);
  close(KEY_P, 3, EXACT_VALUE, 4, 10);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 2);

  // Once in the game and once higher up the path.
  non_reversible_move();
  new_position_on_board(position(KEY_P));
  o = probe(KEY_P, 6, -50, 50, 5);
  EXPECT_NE(o.result, FOUND_VALUE);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 2);
  o = probe(KEY_P, 2, -50, 50, 9);
  EXPECT_EQ(o.result, FOUND_VALUE);
  EXPECT_EQ(o.value, 0);
}

TEST_F(Hash, IrreversibleMoveClearsEveryOpenCount) {
  new_position_on_board(position(KEY_P));
  new_position_on_board(position(KEY_P));
  new_position_on_board(position(KEY_R));
  store(KEY_Q ^ 0x10, 4, EXACT_VALUE, 0, 5);
  non_reversible_move();
  EXPECT_EQ(open_count_of(slot(KEY_P)), 0);
  EXPECT_EQ(open_count_of(slot(KEY_R)), 0);
  EXPECT_EQ(slot(KEY_Q ^ 0x10).flags, EXACT_VALUE | MOVE_STORED) << "results survive";
  EXPECT_NE(probe(KEY_P, 3, -50, 50, 7).result, FOUND_VALUE);
}

// An open position of an endless shuffle keeps its slot: the count stops at
// its ceiling instead of wrapping round to "free".
TEST_F(Hash, OpenCountDoesNotWrap) {
  for (int i = 0; i < 300; i++) new_position_on_board(position(KEY_P));
  EXPECT_EQ(open_count_of(slot(KEY_P)), 255);
  probe(KEY_Q, 3, -50, 50, 6);
  EXPECT_EQ(slot(KEY_P).key, KEY_P);
}

// A node whose slot was freed under it (the counts cleared) closes without wrapping.
TEST_F(Hash, CloseOfAFreedSlotKeepsTheCountAtZero) {
  probe(KEY_P, 3, -50, 50, 1);
  non_reversible_move();
  close(KEY_P, 3, EXACT_VALUE, 1, 8);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 0);
}

// ---------------------------------------------------------------- values, bounds and moves

TEST_F(Hash, BoundsEndTheNodeOrNarrowTheWindow) {
  struct bound_case {
    const char* name;
    int bound, stored, alpha, beta;
    int result;  // FOUND_VALUE or FOUND_TRANSP_MOVE
    int value, alpha_after, beta_after, best_after;
  };
  const int NONE = -INFINITY_VALUE;
  const bound_case cases[] = {
      {"exact", EXACT_VALUE, 60, -50, 50, FOUND_VALUE, 60, -50, 50, NONE},
      {"upper bound at alpha", UPPER_BOUND, -50, -50, 50, FOUND_VALUE, -50, -50, 50, NONE},
      {"upper bound inside", UPPER_BOUND, 20, -50, 50, FOUND_TRANSP_MOVE, 0, -50, 20, NONE},
      {"upper bound above beta", UPPER_BOUND, 90, -50, 50, FOUND_TRANSP_MOVE, 0, -50, 50, NONE},
      {"lower bound at beta", LOWER_BOUND, 50, -50, 50, FOUND_VALUE, 50, -50, 50, NONE},
      {"lower bound inside", LOWER_BOUND, 20, -50, 50, FOUND_TRANSP_MOVE, 0, 20, 50, 20},
      {"lower bound below alpha", LOWER_BOUND, -90, -50, 50, FOUND_TRANSP_MOVE, 0, -50, 50, -90},
  };
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    store(KEY_P, 6, c.bound, 2, c.stored);
    probe_out o = probe(KEY_P, 6, c.alpha, c.beta, 2);
    EXPECT_EQ(o.result, c.result);
    if (c.result == FOUND_VALUE) {
      EXPECT_EQ(o.value, c.value);
      EXPECT_EQ(open_count_of(slot(KEY_P)), 0);
    } else {
      EXPECT_EQ(o.alpha, c.alpha_after);
      EXPECT_EQ(o.beta, c.beta_after);
      EXPECT_EQ(o.best, c.best_after);
      EXPECT_EQ(o.transp_move.from_square, sq("e2"));
      EXPECT_EQ(o.transp_move.to_square, sq("e4"));
      EXPECT_EQ(open_count_of(slot(KEY_P)), 1);
    }
  }
}

TEST_F(Hash, ShallowEntryGivesOnlyItsMove) {
  store(KEY_P, 3, EXACT_VALUE, 0, 60);
  probe_out o = probe(KEY_P, 4, -50, 50, 0);
  EXPECT_EQ(o.result, FOUND_TRANSP_MOVE);
  EXPECT_EQ(o.alpha, -50);
  EXPECT_EQ(o.beta, 50);
  // Depths compare as signed 8-bit values.
  SetUp();
  store(KEY_P, 127, EXACT_VALUE, 0, 60);
  EXPECT_EQ(probe(KEY_P, 128, -50, 50, 0).result, FOUND_VALUE);
}

TEST_F(Hash, DrawValueIsNeverReused) {
  store(KEY_P, 8, EXACT_VALUE, 0, 0);
  probe_out o = probe(KEY_P, 2, -50, 50, 0);
  EXPECT_EQ(o.result, FOUND_TRANSP_MOVE);
  EXPECT_EQ(o.alpha, -50);
  EXPECT_EQ(o.beta, 50);
  close(KEY_P, 2, EXACT_VALUE, 0, 0);

  refute(KEY_R, 8, 0, 0);
  o = probe(KEY_R, 2, -50, -10, 0);
  EXPECT_EQ(o.result, FOUND_REF_MOVE);
  EXPECT_EQ(o.alpha, -50);
  EXPECT_EQ(o.best, -INFINITY_VALUE);
}

TEST_F(Hash, MateValuesStayRelativeToTheNode) {
  struct mate_case {
    int stored_value, store_ply, read_ply, read_value;
  };
  const mate_case cases[] = {
      {INFINITY_VALUE - 10, 3, 7, INFINITY_VALUE - 14},
      {INFINITY_VALUE - 10, 7, 3, INFINITY_VALUE - 6},
      {-INFINITY_VALUE + 9, 3, 1, -INFINITY_VALUE + 7},
      {-INFINITY_VALUE + 9, 1, 6, -INFINITY_VALUE + 14},
      {MATE_BOUND, 3, 7, MATE_BOUND},  // not a mate value: unchanged
      {-MATE_BOUND, 3, 7, -MATE_BOUND},
      {MATE_BOUND + 1, 0, 4, MATE_BOUND - 3},
  };
  for (const mate_case& c : cases) {
    SCOPED_TRACE(c.stored_value);
    SetUp();
    store(KEY_P, 5, EXACT_VALUE, c.store_ply, c.stored_value);
    probe_out o = probe(KEY_P, 5, -INFINITY_VALUE, INFINITY_VALUE, c.read_ply);
    ASSERT_EQ(o.result, FOUND_VALUE);
    EXPECT_EQ(o.value, c.read_value);
    // The refutation table keeps mate values the same way.
    refute(KEY_R, 5, c.store_ply, c.stored_value);
    o = probe(KEY_R, 5, -INFINITY_VALUE, -INFINITY_VALUE + 1, c.read_ply);
    ASSERT_EQ(o.result, FOUND_VALUE);
    EXPECT_EQ(o.value, c.read_value);
  }
}

TEST_F(Hash, NullMoveIsSwitchedOffWhenItCouldNotReachBeta) {
  struct null_case {
    const char* name;
    int bound, stored_depth, stored_value, depth, pieces_each, beta;
    int null_ok;
  };
  const null_case cases[] = {
      {"upper bound deep enough", UPPER_BOUND, 4, 10, 6, 7, 50, 0},
      {"exact deep enough", EXACT_VALUE, 4, 10, 6, 7, 50, 0},
      {"too shallow for R 2", UPPER_BOUND, 3, 10, 6, 7, 50, 1},
      {"value at beta", UPPER_BOUND, 4, 50, 6, 7, 50, 1},
      {"lower bound", LOWER_BOUND, 9, 10, 6, 7, 50, 1},
      {"R 3 at depth 9", UPPER_BOUND, 6, 10, 9, 1, 50, 0},
      {"R 3 at depth 7 with pieces", UPPER_BOUND, 4, 10, 7, 3, 50, 0},
      {"R 2 at depth 7 without pieces", UPPER_BOUND, 4, 10, 7, 2, 50, 1},
  };
  for (const null_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    probe(KEY_P, c.stored_depth, -INFINITY_VALUE, INFINITY_VALUE, 0);
    close(KEY_P, c.stored_depth, c.bound, 0, c.stored_value);
    // Opened once in the game, so no value can end the probe before the test.
    new_position_on_board(position(KEY_P));
    probe_out o{};
    o.alpha = -INFINITY_VALUE;
    o.beta = c.beta;
    o.best = -INFINITY_VALUE;
    o.null_ok = 1;
    board b = position(KEY_P, c.pieces_each);
    probe_hash(c.depth, b, o.transp_move, o.ref_move, o.alpha, o.beta, o.best, 1, o.value, o.null_ok);
    EXPECT_EQ(o.null_ok, c.null_ok);
  }
}

// An open entry (the position is on the path or in the game) lends nothing of
// its own, but refutations still come.
TEST_F(Hash, OpenEntryLendsNothing) {
  store(KEY_P, 9, EXACT_VALUE, 0, 60);
  new_position_on_board(position(KEY_P));
  refute(KEY_P, 2, 0, 10);
  probe_out o = probe(KEY_P, 3, -50, 50, 1);
  EXPECT_EQ(o.result, FOUND_REF_MOVE);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 2);
}

TEST_F(Hash, AbortedSearchLeavesNothingUsable) {
  probe(KEY_P, 5, -50, 50, 0);
  abort_search = 1;
  close(KEY_P, 5, EXACT_VALUE, 0, 70);
  refute(KEY_R, 5, 0, 70);
  abort_search = 0;
  EXPECT_EQ(slot(KEY_P).flags, 0);
  EXPECT_EQ(open_count_of(slot(KEY_P)), 0);
  EXPECT_EQ(ref_slot(KEY_R).flags, 0);
  EXPECT_EQ(probe(KEY_P, 1, -50, 50, 0).result, 0);
}

// ---------------------------------------------------------------- refutations and their ageing

TEST_F(Hash, RefutationKeepsTheDeeperEntryOfTheSameSearch) {
  refute(KEY_R, 8, 0, 30, "a7", "a5");
  refute(KEY_R, 3, 0, 10, "b7", "b5");
  EXPECT_EQ(ref_slot(KEY_R).from_square, sq("a7"));
  refute(KEY_R, 8, 0, 10, "c7", "c5");  // equal depth replaces
  EXPECT_EQ(ref_slot(KEY_R).from_square, sq("c7"));
  clear_hashtable();  // the next search
  EXPECT_EQ(sequence, 2);
  refute(KEY_R, 1, 0, 10, "h7", "h5");
  EXPECT_EQ(ref_slot(KEY_R).from_square, sq("h7"));
  EXPECT_EQ(ref_slot(KEY_R).sequence, 2);
}

TEST_F(Hash, RefutationProbeRules) {
  refute(KEY_R, 6, 0, 40);
  // Deep enough: a value at or above beta ends the node, else it raises best and alpha.
  probe_out o = probe(KEY_R, 6, -50, 40, 0);
  EXPECT_EQ(o.result, FOUND_VALUE);
  EXPECT_EQ(o.value, 40);
  o = probe(KEY_R ^ (u64{1} << 40), 6, -50, 50, 0);
  EXPECT_EQ(o.result, 0) << "another key finds nothing";
  SetUp();
  refute(KEY_R, 6, 0, 40);
  o = probe(KEY_R, 6, -50, 50, 0, 45);
  EXPECT_EQ(o.result, FOUND_REF_MOVE);
  EXPECT_EQ(o.best, 45);
  EXPECT_EQ(o.alpha, 45);
  // Too shallow: only the move.
  SetUp();
  refute(KEY_R, 6, 0, 40);
  o = probe(KEY_R, 7, -50, 30, 0);
  EXPECT_EQ(o.result, FOUND_REF_MOVE);
  EXPECT_EQ(o.alpha, -50);
  EXPECT_EQ(o.ref_move.to_square, sq("d5"));
}

TEST_F(Hash, EndOfThe255thSearchEmptiesTheRefutationTable) {
  refute(KEY_R, 6, 0, 40);
  store(KEY_P, 6, EXACT_VALUE, 0, 60);
  sequence = 254;
  clear_hashtable();
  EXPECT_EQ(sequence, 255);
  EXPECT_EQ(ref_slot(KEY_R).key, KEY_R);
  clear_hashtable();
  EXPECT_EQ(sequence, 1);
  EXPECT_EQ(ref_slot(KEY_R).key, 0u);
  EXPECT_EQ(ref_slot(KEY_R).sequence, 0);
  EXPECT_EQ(probe(KEY_R, 1, -50, 50, 0).result, 0);
  EXPECT_EQ(slot(KEY_P).flags, EXACT_VALUE | MOVE_STORED) << "the transposition table is never emptied";
}

TEST(HashSize, MemoryGivesTheTwoTablesTogetherAtMostThatManyMegabytes) {
  init_engine_once();
  struct row {
    int megabytes;
    std::size_t transp, ref;
  };
  // Powers of two, the refutation table a quarter of the transposition table.
  const row rows[] = {{64, 1u << 21, 1u << 19}, {16, 1u << 19, 1u << 17}, {1, 1u << 15, 1u << 13}};
  for (const row& r : rows) {
    ASSERT_TRUE(resize_hashtables(r.megabytes)) << r.megabytes;
    EXPECT_EQ(transp_table.size(), r.transp) << r.megabytes;
    EXPECT_EQ(ref_table.size(), r.ref) << r.megabytes;
    EXPECT_LE((transp_table.size() + ref_table.size()) * sizeof(transp_entry), std::size_t(r.megabytes) << 20);
    // The smaller tables still answer probes and stores of every key.
    board b{};
    b.zobrist_key = 0xfedc'ba98'7654'3210ULL;
    move none{};
    int alpha = -100, beta = 100, best = -INFINITY_VALUE, value = 0, null_ok = 1;
    EXPECT_EQ(probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok), 0);
    close_transposition(3, b, none, 0, EXACT_VALUE, 0, 42);
    EXPECT_EQ(probe_hash(3, b, none, none, alpha, beta, best, 0, value, null_ok), FOUND_VALUE);
    EXPECT_EQ(value, 42);
  }
  // Refused sizes keep the tables as they were.
  const std::size_t before = transp_table.size();
  for (int refused : {0, -5, 2000000000}) {
    EXPECT_FALSE(resize_hashtables(refused)) << refused;
    EXPECT_EQ(transp_table.size(), before) << refused;
  }
  // Back to the start-up sizes for the other tests.
  ASSERT_TRUE(resize_hashtables(15));
  EXPECT_EQ(transp_table.size(), std::size_t(TRANSP_TABLE_SIZE));
  EXPECT_EQ(ref_table.size(), std::size_t(REF_TABLE_SIZE));
}

TEST(HashSize, EmptyingForgetsEveryEntryAndRestartsTheAge) {
  init_engine_once();
  board b{};
  b.zobrist_key = 0x1111'2222'3333'4444ULL;
  new_position_on_board(b);
  record_refutation(4, b, move{}, LOWER_BOUND, 0, 10);
  sequence = 7;
  empty_hashtables();
  EXPECT_EQ(sequence, 1);
  EXPECT_TRUE(std::all_of(transp_table.begin(), transp_table.end(),
                          [](const transp_entry& e) {
                            return unpack_transp(e).key == 0 && open_count_of(e) == 0 && unpack_transp(e).flags == 0;
                          }));
  EXPECT_TRUE(std::all_of(ref_table.begin(), ref_table.end(), [](const ref_entry& e) { return unpack_ref(e).flags == 0; }));
}

}  // namespace
