// The static evaluation: each term on small positions with its exact
// contribution, the pawn hash, the driver (material, trade-down, tie rule)
// and the colour-mirror symmetry over whole move trees.
#include <cstdlib>

#include "bitboards.h"
#include "case_names.h"
#include "eval.h"
#include "genmoves.h"
#include "makemove.h"
#include "test_support.h"

namespace {

using term_fn = void (*)(const board&, int&, int&);

struct totals {
  int white;
  int black;
};

// The globals a search started from position b would have set.
void as_search_root(const board& b, int endgame_class) {
  endgame = endgame_class;
  for (int c = WHITE; c <= BLACK; c++) {
    presearch_pieceval[c] = b.material_pieces[c];
    presearch_pawnval[c] = b.material_pawns[c];
  }
}

void forget_pawn_hash() { std::fill(pawn_table.begin(), pawn_table.end(), pawn_entry{}); }

totals pawn_totals(const board& b) {
  totals t{0, 0};
  eval_pawns(b, t.white, t.black);
  return t;
}

// One term function's own contribution; the pawn record it reads is filled first.
totals term_totals(const board& b, term_fn term) {
  pawn_totals(b);
  totals t{0, 0};
  term(b, t.white, t.black);
  return t;
}

u64 file_of(char f) { return col_bitboard[f - 'a']; }
u64 bit_at(const char* name) { return u64{1} << sq(name); }

// ---------------------------------------------------------------- term tables

struct term_case {
  const char* label;
  const char* fen;
  int endgame_class;
  term_fn term;
  int white;
  int black;
};

class EvalTerm : public testing::TestWithParam<term_case> {};

TEST_P(EvalTerm, GivesItsExactContribution) {
  const term_case& c = GetParam();
  board b = board_from_fen(c.fen);
  as_search_root(b, c.endgame_class);
  const totals t = term_totals(b, c.term);
  EXPECT_EQ(t.white, c.white) << c.label;
  EXPECT_EQ(t.black, c.black) << c.label;
}

// Each value is worked out from the tables by hand; the comment gives the sum.
const term_case PAWN_CASES[] = {
    // e5: square 16, passed 72, isolated(1) -20, open isolated(1) -10, blockade by the knight -36.
    {"passed pawn blockaded by a knight", "4k3/8/4n3/4P3/8/8/8/4K3 w - - 0 1", 0, eval_pawns, 22, 0},
    {"the same pawn free", "4k3/8/n7/4P3/8/8/8/4K3 w - - 0 1", 0, eval_pawns, 58, 0},
    // e4 13+10, e3 10+10, only the rearmost e3 passed 20, isolated(2) -40, open isolated(2) -16; no doubled penalty.
    {"doubled isolated pawns", "4k3/8/8/8/4P3/4P3/8/4K3 w - - 0 1", 0, eval_pawns, 7, 0},
    // squares 3, +10 x 8, four rearmost passed 12 x 4, isolated(8) charged as 7: -80 and -24.
    {"eight isolated pawns", "4k3/8/8/8/8/P1P1P1P1/P1P1P1P1/4K3 w - - 0 1", 0, eval_pawns, 27, 0},
    // squares 2, +10 x 6, passed 48, isolated(7) -80, open isolated(7) -24.
    {"seven isolated pawns", "4k3/8/8/8/8/P1P1P3/P1P1P1P1/4K3 w - - 0 1", 0, eval_pawns, 6, 0},
    // d2/e2 -10 each, duo +2 x 8, a pawn on every file -20.
    {"initial pawns", INITIAL_FEN, 0, eval_pawns, -24, -24},
    // each: 16, weak -6, duo +2, passed 72; connected at row 3: 40.
    {"connected passed pawns", "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", 0, eval_pawns, 208, 0},
    // squares 38, weak -18, duos +6, passed 216, two connected pairs 80.
    {"three connected passed pawns", "4k3/8/8/2PPP3/8/8/8/4K3 w - - 0 1", 0, eval_pawns, 322, 0},
    // b6 10 + hidden passed 40 (helper c5 free to advance), c5 6 - weak 6; black b7 isolated -20.
    {"hidden passed pawn", "4k3/1p6/1P6/2P5/8/8/8/4K3 w - - 0 1", 0, eval_pawns, 50, -20},
    // a6 10 and no helper left of the a-file (h6 is not one), h6 10 + passed 120, isolated(2) -40, open(1) -10.
    {"no support across the board edge", "4k3/p7/P6P/8/8/8/8/4K3 w - - 0 1", 0, eval_pawns, 90, -20},
    // d4 13, backward -20; c2 0. Black: c6 1, e5 13, isolated(2) -40, open isolated(2) -16.
    {"backward pawn", "4k3/8/2p5/4p3/3P4/8/2P5/4K3 w - - 0 1", 0, eval_pawns, -7, -42},
    // The mirror image of the row above.
    {"backward pawn, black", "4k3/2p5/8/3p4/4P3/2P5/8/4K3 w - - 0 1", 0, eval_pawns, -42, -7},
    // d2: square -10, blocked by d3 -12, isolated -20. Black d3: square 30, isolated -20.
    {"blocked centre pawn", "4k3/8/8/8/8/3p4/3P4/4K3 w - - 0 1", 0, eval_pawns, -42, 10},
};
INSTANTIATE_TEST_SUITE_P(Pawns, EvalTerm, testing::ValuesIn(PAWN_CASES), case_label{});

const term_case KNIGHT_CASES[] = {
    // d5: square 0 + outpost 24.
    {"outpost", "4k3/8/8/3N4/2P5/8/8/4K3 w - - 0 1", 0, eval_knights, 24, 0},
    {"outpost an enemy pawn can still attack", "4k3/4p3/8/3N4/2P5/8/8/4K3 w - - 0 1", 0, eval_knights, 0, 0},
    {"outpost without a defending pawn", "4k3/8/8/3N4/8/8/8/4K3 w - - 0 1", 0, eval_knights, 0, 0},
    // The white backward pawn on d4 leaves d5 weak: +8 (c2 can still chase the knight).
    {"knight on a weak square", "4k3/8/2p5/3np3/3P4/8/2P5/4K3 w - - 0 1", 0, eval_knights, 0, 8},
    // square -6, blockade +12.
    {"blockade of d7", "4k3/3p4/3N4/8/8/8/8/4K3 w - - 0 1", 0, eval_knights, 6, 0},
    {"blockade of e2", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", 0, eval_knights, 0, 6},
    {"corner knights", "n3k3/8/8/8/8/8/8/4K2N w - - 0 1", 0, eval_knights, -60, -60},
};
INSTANTIATE_TEST_SUITE_P(Knights, EvalTerm, testing::ValuesIn(KNIGHT_CASES), case_label{});

const term_case BISHOP_CASES[] = {
    // square -20, trapped -174.
    {"trapped on a7", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", 0, eval_bishops, -194, 0},
    {"free on a7", "4k3/B7/8/8/8/8/8/4K3 w - - 0 1", 0, eval_bishops, -20, 0},
    {"trapped on h2", "4k3/8/8/8/8/6P1/7b/4K3 w - - 0 1", 0, eval_bishops, 0, -194},
    {"trapped on g8", "4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", 0, eval_bishops, -194, 0},
    // squares -40, pair with an open centre +60.
    {"pair, open centre", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 0, eval_bishops, 20, 0},
    {"pair, locked centre", "4k3/8/4p3/3pP3/3P4/8/8/2B1KB2 w - - 0 1", 0, eval_bishops, -40, 0},
    {"pair, other centre", "4k3/8/8/3pp3/3PP3/8/8/2B1KB2 w - - 0 1", 0, eval_bishops, -10, 0},
    // square -20, shut in by its own pawn one or two steps towards the centre -10.
    {"hemmed in by d2", "4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", 0, eval_bishops, -30, 0},
    {"hemmed in by e3", "4k3/8/8/8/8/4P3/8/2B1K3 w - - 0 1", 0, eval_bishops, -30, 0},
    {"pawn three steps away", "4k3/8/8/8/5P2/8/8/2B1K3 w - - 0 1", 0, eval_bishops, -20, 0},
    {"black hemmed in by e7", "4kb2/4p3/8/8/8/8/8/4K3 w - - 0 1", 0, eval_bishops, 0, -30},
    // blockade +12 on top of the square 6.
    {"blockade of e7", "4k3/4p3/4B3/8/8/8/8/4K3 w - - 0 1", 0, eval_bishops, 18, 0},
    // square -20, pawns on both wings and no enemy bishop +36 in an endgame only.
    {"bishop against none, endgame", "4k3/p7/8/8/8/8/7P/2B1K3 w - - 0 1", 3, eval_bishops, 16, 0},
    {"bishop against none, middle game", "4k3/p7/8/8/8/8/7P/2B1K3 w - - 0 1", 0, eval_bishops, -20, 0},
};
INSTANTIATE_TEST_SUITE_P(Bishops, EvalTerm, testing::ValuesIn(BISHOP_CASES), case_label{});

const term_case QUEEN_CASES[] = {
    // square -20, queen and rook on the seventh +50.
    {"queen and rook on the seventh", "4k3/Q6R/8/8/8/8/8/4K3 w - - 0 1", 0, eval_queens, 30, 0},
    {"queen alone on the seventh", "4k3/Q7/8/8/8/8/8/4K2R w - - 0 1", 0, eval_queens, -20, 0},
    {"queen and rook on the second", "4k3/8/8/8/8/8/q6r/4K3 w - - 0 1", 0, eval_queens, 0, 30},
    {"queen on the wrong wing", "6k1/8/8/8/Q7/8/PPPPP3/4K3 w - - 0 1", 0, eval_queens, -30, 0},
    {"wrong wing with only four pawns", "6k1/8/8/8/Q7/8/PPPP4/4K3 w - - 0 1", 0, eval_queens, 0, 0},
    {"centre queen", "4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", 0, eval_queens, 16, 0},
};
INSTANTIATE_TEST_SUITE_P(Queens, EvalTerm, testing::ValuesIn(QUEEN_CASES), case_label{});

const term_case ROOK_CASES[] = {
    // file 2 + open d-file with three open files 20.
    {"open file among three", "4k3/8/8/8/8/8/PPP1P2P/3RK3 w - - 0 1", 0, eval_rooks, 22, 0},
    // file 2, cannot reach the open f- and g-files along its rank -16, behind the lone passed d2 +24.
    {"shut off from the open files", "4k3/8/8/8/8/8/PPPPP2P/3RK3 w - - 0 1", 0, eval_rooks, 10, 0},
    {"shut off, pawn not passed", "4k3/3p4/8/8/8/8/PPPPP2P/3RK3 w - - 0 1", 0, eval_rooks, -14, 0},
    // file 2, half-open +10, no open file at all.
    {"half-open file", "4k3/3p4/8/8/8/8/PPP1PPPP/3RK3 w - - 0 1", 0, eval_rooks, 12, 0},
    // files -20, open files (eight) 10 + 10, on the seventh with the king on the eighth 34 + 34.
    {"two rooks on the seventh", "4k3/R6R/8/8/8/8/8/4K3 w - - 0 1", 0, eval_rooks, 68, 0},
    {"one rook on the seventh", "4k3/R7/8/8/8/8/8/4K2R w - - 0 1", 0, eval_rooks, -20 + 20 + 24, 0},
    {"seventh without a target", "8/R7/3k4/8/8/8/8/3K4 w - - 0 1", 0, eval_rooks, -10 + 10, 0},
    // file 2, behind its own lone passed pawn +24 (it reaches the open f-file).
    {"behind own passed pawn", "4k3/8/8/4P3/8/8/8/4R1K1 w - - 0 1", 0, eval_rooks, 26, 0},
    {"in front of own passed pawn", "4k3/8/4R3/4P3/8/8/8/6K1 w - - 0 1", 0, eval_rooks, 2, 0},
    // file -10, half-open +10, behind the enemy's lone passed pawn +5.
    {"behind enemy passed pawn", "R3k3/8/8/8/p7/8/8/4K3 w - - 0 1", 0, eval_rooks, 5, 0},
    // file 2, half-open +10, in front of the black backward pawn d5 +15.
    {"against a backward pawn", "4k3/2p5/8/3p4/4P3/2P5/8/3R2K1 w - - 0 1", 0, eval_rooks, 27, 0},
    // A black rook reaches the open c-file by taking the knight on c5, whoever is to move.
    {"black rook reach, white to move", "4k3/pp6/8/r1N5/8/8/PP6/4K3 w - - 0 1", 0, eval_rooks, 0, -10},
    {"black rook reach, black to move", "4k3/pp6/8/r1N5/8/8/PP6/4K3 b - - 0 1", 0, eval_rooks, 0, -10},
};
INSTANTIATE_TEST_SUITE_P(Rooks, EvalTerm, testing::ValuesIn(ROOK_CASES), case_label{});

// King placement and castling need castling states a FEN cannot express.
struct king_case {
  const char* what;
  const char* fen;
  int endgame_class;
  int white_castling;  // -1: as the FEN sets it
  int white;
  int black;
};

TEST(EvalKings, PlacementAndCastling) {
  const king_case cases[] = {
      // early table e1/e8 -6, castling rights +10.
      {"initial", INITIAL_FEN, 0, -1, 4, 4},
      {"castled", INITIAL_FEN, 0, CASTLED, 44, 4},
      {"rights lost", INITIAL_FEN, 0, 0, -56, 4},
      {"castled in an endgame", INITIAL_FEN, 3, CASTLED, -20, -20},
      // Black has 11000 in pieces: White's king uses the late table (5 on the edge); no rights -50.
      {"late table", "r3k2r/8/8/8/8/8/8/4K3 w kq - 0 1", 0, -1, -45, 15},
      // 11900 is still an early middle game.
      {"early table", "r2qk2r/8/8/8/8/8/8/4K3 w - - 0 1", 0, -1, -56, -45},
      {"pawns on both wings", "4k3/p7/8/8/8/8/7P/4K3 w - - 0 1", 3, -1, -20, -20},
      {"pawns on the queen side", "4k3/p7/8/8/8/8/1K6/8 w - - 0 1", 3, -1, 0, -20},
      {"pawns on the king side", "8/8/4k3/8/8/8/7P/1K6 w - - 0 1", 3, -1, -40, 20},
      {"no pawns", "4k3/8/8/8/8/8/8/1K6 w - - 0 1", 3, -1, 0, 0},
  };
  for (const king_case& c : cases) {
    board b = board_from_fen(c.fen);
    if (c.white_castling >= 0) b.castling[WHITE] = static_cast<std::int8_t>(c.white_castling);
    as_search_root(b, c.endgame_class);
    totals t{0, 0};
    eval_kings(b, t.white, t.black);
    EXPECT_EQ(t.white, c.white) << c.what;
    EXPECT_EQ(t.black, c.black) << c.what;
  }
}

// ---------------------------------------------------------------- pawn records

TEST(EvalPawns, DescribesFilesAndWeakSquares) {
  board b = board_from_fen("4k3/8/2p5/4p3/3P4/8/2P5/4K3 w - - 0 1");
  pawn_totals(b);
  EXPECT_EQ(pawn_struct.backward_files[WHITE], file_of('d'));
  EXPECT_EQ(pawn_struct.weak_squares[WHITE], bit_at("d5"));
  EXPECT_EQ(pawn_struct.backward_files[BLACK], 0u);
  EXPECT_EQ(pawn_struct.open_files, file_of('a') | file_of('b') | file_of('f') | file_of('g') | file_of('h'));
  EXPECT_EQ(pawn_struct.half_open_files[WHITE], file_of('e'));
  EXPECT_EQ(pawn_struct.half_open_files[BLACK], file_of('d'));
  EXPECT_EQ(pawn_struct.passed_files[WHITE] | pawn_struct.passed_files[BLACK], 0u);

  // A pawn on b2 can come up to c3 and guard d4's advance: d4 is then only weak.
  b = board_from_fen("4k3/8/2p5/4p3/3P4/8/1PP5/4K3 w - - 0 1");
  pawn_totals(b);
  EXPECT_EQ(pawn_struct.backward_files[WHITE], 0u);
  EXPECT_EQ(pawn_struct.weak_squares[WHITE], 0u);
}

TEST(EvalPawns, CentreTypes) {
  const struct {
    const char* fen;
    int centre_type;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 2},
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", 2},
      {"4k3/8/4p3/3pP3/3P4/8/8/4K3 w - - 0 1", 0},
      {"4k3/8/8/3pp3/3PP3/8/8/4K3 w - - 0 1", 1},  // white pawns level
      {INITIAL_FEN, 1},
  };
  for (const auto& c : cases) {
    pawn_totals(board_from_fen(c.fen));
    EXPECT_EQ(pawn_struct.centre_type, c.centre_type) << c.fen;
  }
}

TEST(EvalPawns, PositionWithoutPawns) {
  const totals t = pawn_totals(board_from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
  EXPECT_EQ(t.white, 0);
  EXPECT_EQ(t.black, 0);
  EXPECT_EQ(pawn_struct.open_files, ~u64{0});
  EXPECT_EQ(pawn_struct.centre_type, 2);
}

TEST(EvalPawns, PassedFilesAndTheirRearmostPawn) {
  // e6 is passed and marks the e-file, but only the rearmost pawn of a file
  // earns the passed value, and that is e2, which e4 stops.
  // White: e6 30 + 10, e2 -10 + 10, isolated(2) -40, open isolated(2) -16.
  // Black: e4 16, isolated(1) -20, open isolated(1) -10.
  board b = board_from_fen("4k3/8/4P3/8/4p3/8/4P3/4K3 w - - 0 1");
  const totals t = pawn_totals(b);
  EXPECT_EQ(pawn_struct.passed_files[WHITE], file_of('e'));
  EXPECT_EQ(pawn_struct.passed_files[BLACK], 0u);
  EXPECT_EQ(t.white, -16);
  EXPECT_EQ(t.black, -14);
}

// ---------------------------------------------------------------- pawn hash

bool same_record(const pawn_entry& a, const pawn_entry& b) {
  return a.key == b.key && a.score == b.score && a.passed_files == b.passed_files &&
         a.backward_files == b.backward_files && a.weak_squares == b.weak_squares && a.open_files == b.open_files &&
         a.half_open_files == b.half_open_files && a.centre_type == b.centre_type;
}

TEST(PawnHash, NeverWrittenEntryIsNoHitEvenForKeyZero) {
  init_engine_once();
  forget_pawn_hash();
  const board b = board_from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  ASSERT_EQ(b.zobrist_pawn_key, 0u);
  const auto probes = pawn_probes, hits = pawn_hits, misses = pawn_misses;
  pawn_entry dest{};
  EXPECT_EQ(probe_pawn_hash(b, dest), 2000000);
  EXPECT_EQ(pawn_probes, probes + 1);
  EXPECT_EQ(pawn_hits, hits);
  EXPECT_EQ(pawn_misses, misses + 1);

  pawn_totals(b);  // computes and records
  EXPECT_EQ(probe_pawn_hash(b, dest), 0);
  EXPECT_EQ(pawn_hits, hits + 1);
  EXPECT_TRUE(same_record(dest, pawn_struct));
}

TEST(PawnHash, HitGivesWhatTheMissComputed) {
  const char* fens[] = {
      INITIAL_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "4k3/8/2p5/4p3/3P4/8/2P5/4K3 w - - 0 1",
      "4k3/1p6/1P6/2P5/8/8/8/4K3 w - - 0 1",
      "4k3/8/4n3/4P3/8/8/8/4K3 w - - 0 1",
  };
  for (const char* fen : fens) {
    const board b = board_from_fen(fen);
    forget_pawn_hash();
    const totals missed = pawn_totals(b);
    const pawn_entry computed = pawn_struct;
    const auto hits = pawn_hits;
    const totals hit = pawn_totals(b);
    EXPECT_EQ(pawn_hits, hits + 1) << fen;
    EXPECT_EQ(hit.white, missed.white) << fen;
    EXPECT_EQ(hit.black, missed.black) << fen;
    EXPECT_TRUE(same_record(pawn_struct, computed)) << fen;
  }
}

TEST(PawnHash, PiecesMovedAroundTheSameSkeletonAreJudgedAfresh) {
  // Same pawns, the knight in front of the passed pawn or not: the hit made
  // by the second position must not carry the first one's blockade.
  const board blocked = board_from_fen("4k3/8/4n3/4P3/8/8/8/4K3 w - - 0 1");
  const board free = board_from_fen("4k3/8/n7/4P3/8/8/8/4K3 w - - 0 1");
  ASSERT_EQ(blocked.zobrist_pawn_key, free.zobrist_pawn_key);
  forget_pawn_hash();
  const int fresh_free = pawn_totals(free).white;
  forget_pawn_hash();
  const int fresh_blocked = pawn_totals(blocked).white;
  EXPECT_EQ(pawn_totals(free).white, fresh_free);  // a hit on the blocked position's entry
  EXPECT_EQ(pawn_totals(blocked).white, fresh_blocked);
  EXPECT_EQ(fresh_free - fresh_blocked, 36);
}

// ---------------------------------------------------------------- endgame terms

TEST(EvalEndgame, MatingDrive) {
  init_engine_once();
  // Defending king in the corner, attacker a knight's move away: -2 x 3 + 1.
  EXPECT_EQ(mating_drive(sq("a8"), sq("c7")), -5);
  EXPECT_EQ(mating_drive(sq("a8"), sq("b6")), -5);
  // Centre defender: -10 x 3 - 6; attacker on the edge next to it in rows and files.
  EXPECT_EQ(mating_drive(sq("d4"), sq("d1")), -30 - 6 - 6 + 0);
  EXPECT_EQ(mating_drive(-1, sq("d1")), 0);
}

TEST(EvalEndgame, KrkAndKqkDriveTheLoneKing) {
  const struct {
    const char* fen;
    int endgame_class;
    int white;
    int black;
  } cases[] = {
      {"k7/2K5/8/8/8/8/8/7R w - - 0 1", 1, -5, 0},
      {"K7/2k5/8/8/8/8/8/7r w - - 0 1", 1, 0, -5},
      {"k7/2K5/8/8/8/8/8/7Q b - - 0 1", 2, -5, 0},
      // The side with the queen drives, whatever pawns the lone king still has.
      // Defender on c7 (-10 - 3), attacker three steps away in rows and files (-6), on the edge.
      {"k7/2K5/8/8/8/8/P7/7q w - - 0 1", 2, 0, -19},
      {"K7/2k5/8/8/8/8/p7/7R b - - 0 1", 1, -19, 0},
      // The rook has gone in the search: bare kings, nobody drives.
      {"k7/2K5/8/8/8/8/8/8 w - - 0 1", 1, 0, 0},
  };
  for (const auto& c : cases) {
    board b = board_from_fen(c.fen);
    as_search_root(b, c.endgame_class);
    totals t{0, 0};
    pawn_totals(b);
    t = {0, 0};
    eval_endgame(b, t.white, t.black);
    EXPECT_EQ(t.white, c.white) << c.fen;
    EXPECT_EQ(t.black, c.black) << c.fen;
  }
}

TEST(EvalEndgame, RunawayPawnAndDrivesInOtherEndgames) {
  const struct {
    const char* what;
    const char* fen;
    int white;
    int black;
  } cases[] = {
      // a4 needs three moves; the king on c2 is two away from a1: no penalty. Black drives the bare
      // white king: c2 -10 - 3, distance 11 (-22), h8 on the edge.
      {"king catches the pawn", "7k/8/8/8/p7/8/2K5/8 w - - 0 1", 0, -35},
      {"king too far", "7k/8/8/8/p7/8/4K3/8 w - - 0 1", -600, -32},
      // a3 needs five moves, the king on g6 six: -600. White drives the bare black king:
      // g6 -10 - 3, distance 11 (-22), a1 on the edge.
      {"white pawn runs", "8/8/6k1/8/8/P7/8/K7 b - - 0 1", -35, -600},
      {"white pawn caught", "8/8/5k2/8/8/P7/8/K7 b - - 0 1", -20 - 4 - 2 * 10, 0},
      // White has a bishop, not a bare king: no runaway test, but still driven; against
      // that dark-squared bishop Black's pawn on the light a4 is safe: +2.
      {"bishop is not a bare king", "7k/8/8/8/p7/8/4K3/B7 w - - 0 1", 0, -30},
      // Against the lone light-squared bishop c8 the pawn on b2 (dark) is safe: +2.
      // White's own passed pawns spare it the drive; Black is driven: e8 -3, distance 7 (-14).
      {"pawns off the bishop's colour", "2b1k3/8/8/8/8/8/PP6/4K3 w - - 0 1", 2 - 17, 0},
  };
  for (const auto& c : cases) {
    board b = board_from_fen(c.fen);
    as_search_root(b, OTHER_ENDGAME);
    pawn_totals(b);
    totals t{0, 0};
    eval_endgame(b, t.white, t.black);
    EXPECT_EQ(t.white, c.white) << c.what;
    EXPECT_EQ(t.black, c.black) << c.what;
  }
}

// ---------------------------------------------------------------- the driver

TEST(Eval, EvenPositionIsNeverZero) {
  board b = board_from_fen(INITIAL_FEN);
  as_search_root(b, 0);
  EXPECT_EQ(eval(b), 1);
  b = board_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(eval(b), -1);
  b = board_from_fen("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  as_search_root(b, 3);
  EXPECT_EQ(eval(b), -1);
}

TEST(Eval, SignFollowsTheSideToMove) {
  board w = board_from_fen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  board bl = board_from_fen("4k3/8/8/8/8/8/8/Q3K3 b - - 0 1");
  as_search_root(w, 0);
  EXPECT_GT(eval(w), 800);
  EXPECT_EQ(eval(bl), -eval(w));
}

TEST(Eval, TradeDownAndCaptureBonus) {
  board b = board_from_fen("r3k3/8/8/8/8/8/PP6/Q2RK3 w - - 0 1");
  as_search_root(b, 0);
  const int at_root = eval(b);
  // Black had another rook at the root: White, ahead in pieces, gains a tenth of it.
  presearch_pieceval[BLACK] = b.material_pieces[BLACK] + 500;
  EXPECT_EQ(eval(b), at_root + 50);
  // White has given up a pawn since the root: Black gets 1.
  as_search_root(b, 0);
  presearch_pawnval[WHITE] = b.material_pawns[WHITE] + 100;
  EXPECT_EQ(eval(b), at_root - 1);
  // Equal piece material: no trade-down at all.
  board even = board_from_fen("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  as_search_root(even, 0);
  const int even_root = eval(even);
  presearch_pieceval[BLACK] += 900;
  presearch_pieceval[WHITE] += 900;
  EXPECT_EQ(eval(even), even_root);

  as_search_root(b, 0);
  b.capture_bonus[WHITE] = 7;
  EXPECT_EQ(eval(b), at_root + 7);
  b.capture_bonus[BLACK] = 9;
  EXPECT_EQ(eval(b), at_root - 2);
}

TEST(Eval, OddSetUpsGiveAnAnswer) {
  // Pawns on the first and last ranks and crowds of pieces are accepted by
  // the FEN reader; the evaluation must stay within its tables.
  const char* fens[] = {
      "P3k3/8/8/8/8/8/8/p3K3 w - - 0 1",
      "PPPPkPPP/8/8/8/8/8/8/ppppKppp b - - 0 1",
      "k7/8/8/NNNNNNN1/8/8/PPPPPPPP/4K3 w - - 0 1",
      "QQQQkQQQ/QQQ5/8/8/8/8/qqq5/qqqqKqqq w - - 0 1",
  };
  for (const char* fen : fens) {
    for (int e = 0; e <= 3; e++) {
      board b = board_from_fen(fen);
      as_search_root(b, e);
      EXPECT_NE(eval(b), 0) << fen;
    }
  }
}

// ---------------------------------------------------------------- colour mirror

// The position seen from the other side: ranks reversed, colours swapped,
// the other side to move. Built piece by piece (no FEN set-up, which would
// touch the hash tables for every node).
board mirrored(const board& b) {
  board m{};
  m.piece_at.fill(static_cast<std::int8_t>(EMPTY));
  for (int c = WHITE; c <= BLACK; c++)
    for (int kind = PAWN; kind <= KING; kind++)
      for (u64 set = b.pieces[c][kind]; set;) add_piece(m, 1 - c, kind, pop_first(set) ^ 56);
  m.castling = {b.castling[BLACK], b.castling[WHITE]};
  for (int c = WHITE; c <= BLACK; c++)
    for (int wing : {SHORT_WING, LONG_WING}) {
      const int rook = b.castling_rooks.square[1 - c][wing];
      m.castling_rooks.square[c][wing] = static_cast<std::int8_t>(rook < 0 ? rook : rook ^ 56);
    }
  m.capture_bonus = {b.capture_bonus[BLACK], b.capture_bonus[WHITE]};
  m.passant = static_cast<std::int8_t>(b.passant ? b.passant ^ 56 : 0);
  m.fifty_count = b.fifty_count;
  m.nbr_plies = b.nbr_plies;
  m.color_at_move = static_cast<std::int8_t>(1 - b.color_at_move);
  return m;
}

struct mirror_root {
  const char* fen;
  int depth;
  int endgame_class;
};

int mirror_failures = 0;
std::int64_t mirror_nodes = 0;

void check_mirror(const board& b, const mirror_root& root, const board& root_board) {
  as_search_root(root_board, root.endgame_class);
  const int here = eval(b);
  const board m = mirrored(b);
  const board m_root = mirrored(root_board);
  as_search_root(m_root, root.endgame_class);
  const int there = eval(m);
  mirror_nodes++;
  // Equal totals: the tie rule gives +1 with White to move and -1 with Black.
  const bool tie = std::abs(here) == 1 && there == -here && here == (b.color_at_move == WHITE ? 1 : -1);
  if (here != there && !tie && mirror_failures++ < 5)
    ADD_FAILURE() << "mirror differs: " << here << " vs " << there << " under " << root.fen;
}

void walk_tree(board& b, int depth, const mirror_root& root, const board& root_board) {
  check_mirror(b, root, root_board);
  if (depth == 0) return;
  move_set list[MAX_MOVE_SETS];
  int count = 0;
  if (generate_moves(b, list, count) != 0) return;  // the last move left a king en prise
  for (int i = 0; i < count; i++) {
    for (u64 targets = list[i].to; targets;) {
      move m{};
      m.from_square = static_cast<std::int8_t>(std::countr_zero(list[i].from));
      m.to_square = static_cast<std::int8_t>(pop_first(targets));
      m.piece = static_cast<std::int8_t>(list[i].piece);
      m.type = static_cast<std::uint8_t>(get_movetype(b, m));
      save_undo_state(b, m);
      const board before = b;
      makemove_new(b, m, depth);
      walk_tree(b, depth - 1, root, root_board);
      unmakemove_new(b, m, depth);
      ASSERT_TRUE(b == before);
    }
  }
}

TEST(EvalMirror, SameScoreForTheMirroredPositionOverMoveTrees) {
  const mirror_root roots[] = {
      {INITIAL_FEN, 3, 0},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 0},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 3},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2, 0},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 0},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 3},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 2, 3},
      {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", 3, 1},
      {"8/8/2q5/3k4/8/8/8/4K3 b - - 0 1", 3, 2},
      {"4k3/pp3ppp/2n5/3p4/3P4/2B2N2/PP3PPP/4K3 w - - 0 1", 2, 3},
  };
  for (const mirror_root& root : roots) {
    board b = board_from_fen(root.fen);
    const board root_board = b;
    walk_tree(b, root.depth, root, root_board);
  }
  EXPECT_EQ(mirror_failures, 0);
  EXPECT_GT(mirror_nodes, 10000);
}

}  // namespace
