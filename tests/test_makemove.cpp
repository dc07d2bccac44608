// Making and unmaking moves: the incrementally kept keys against what the
// keying rules promise, the edge cases of castling, en passant, promotions,
// corner-rook captures and the null move, exact restoration, and the
// corrupt-unmake failure.
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine_process.h"
#include "genmoves.h"
#include "makemove.h"
#include "move_walk.h"
#include "swap.h"
#include "test_support.h"

namespace {

class MakeMove : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_engine_once(); }
};

// ---------------------------------------------------------------- the keying rules as an oracle

u64 placement_key(const board& b) {
  u64 key = 0;
  for (int c = WHITE; c <= BLACK; c++)
    for (int k = PAWN; k <= KING; k++)
      for (int s = 0; s < 64; s++)
        if (b.pieces[c][k] & (u64{1} << s)) key ^= zobrist[k][c][s];
  return key;
}

// The number a right of the rook's file adds (nothing for a corner rook).
u64 rook_file_number(const board& start, int c, int right) {
  const int wing = right == SHORT_CASTLING_OK ? SHORT_WING : LONG_WING;
  return zobrist_castling_rook[c][wing][start.castling_rooks.square[c][wing] & 7];
}

// What the key of `now` must be after any line of moves and null moves from
// the set-up position `start`: the set-up key's castling and en-passant part
// stays, every piece on a square counts, the side to move toggles
// CHANGE_COLOR, and each lost right and a castled state toggle their numbers
// (a right of a rook off the corner, Chess960, its file's number too).
u64 key_by_the_rules(const board& start, const board& now) {
  u64 key = placement_key(now);
  key ^= zobrist_castling[start.castling[WHITE]] ^ zobrist_castling[start.castling[BLACK] + 5];
  key ^= zobrist_passant[start.passant];
  if (now.color_at_move != start.color_at_move) key ^= CHANGE_COLOR;
  for (int c = WHITE; c <= BLACK; c++) {
    for (int right : {LONG_CASTLING_OK, SHORT_CASTLING_OK}) {
      if (!(start.castling[c] & right)) continue;
      key ^= rook_file_number(start, c, right);
      if (!(now.castling[c] & right)) key ^= zobrist_castling[5 * c + right] ^ rook_file_number(start, c, right);
    }
    if (now.castling[c] == CASTLED) key ^= zobrist_castling[5 * c + 4];
  }
  return key;
}

move make_record(const board& b, const char* from, const char* to, int type) {
  move m{};
  m.from_square = static_cast<std::int8_t>(sq(from));
  m.to_square = static_cast<std::int8_t>(sq(to));
  m.piece = b.piece_at[sq(from)];
  m.type = static_cast<std::uint8_t>(type);
  save_undo_state(b, m);
  return m;
}

// Every legal move of the position, under-promotions included.
std::vector<move> legal_moves(board& b) {
  std::vector<move> result;
  walk_moves moves;
  const int count = pseudo_legal_moves(b, moves);
  for (int i = 0; i < count; i++) {
    move m = moves[static_cast<std::size_t>(i)];
    if (!leaves_mover_safe(b, m, 0)) continue;
    save_undo_state(b, m);
    result.push_back(m);
  }
  return result;
}

// ---------------------------------------------------------------- keys along random lines

struct step_record {
  board before;
  move m;
  int depth;
  bool null_move;
};

// Random lines (with null moves mixed in) from positions rich in castling,
// en passant, promotions and corner captures; after every step the keys
// follow the rules, the record is self-consistent, and unwinding the line
// gives back every position bit for bit.
TEST_F(MakeMove, KeysFollowTheRulesAlongRandomLines) {
  const char* starts[] = {
      INITIAL_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      // Chess960: king and rook beside each other, the king on its
      // destination already, a rook on its destination already, inner rooks
      // named by file, and a start position with every piece.
      "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1",
      "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1",
      "2r1kr2/8/8/8/8/8/8/2R1KR2 b FCfc - 0 1",
      "1r3kr1/8/8/8/8/8/8/rR3KR1 w GBg - 0 1",
      "qnrnbbkr/pppppppp/8/8/8/8/PPPPPPPP/QNRNBBKR w HChc - 0 1",
  };
  std::mt19937 random(20240607);
  for (const char* fen : starts) {
    SCOPED_TRACE(fen);
    const board start = board_from_fen(fen);
    for (int line = 0; line < 40; line++) {
      board b = start;
      std::vector<step_record> path;
      for (int ply = 0; ply < 60; ply++) {
        step_record r{b, move{}, static_cast<int>(random() % 30), false};
        if (random() % 10 == 0 && !king_attacked(b, b.color_at_move)) {
          r.null_move = true;
          make_nullmove_new(b);
        } else {
          std::vector<move> moves = legal_moves(b);
          if (moves.empty()) break;
          r.m = moves[random() % moves.size()];
          makemove_new(b, r.m, r.depth);
        }
        path.push_back(r);
        ASSERT_EQ(b.zobrist_key, key_by_the_rules(start, b)) << "line " << line << " ply " << ply;
        ASSERT_EQ(b.zobrist_pawn_key, get_zobrist_pawn_key_for_board(b));
        ASSERT_TRUE(board_is_consistent(b)) << "line " << line << " ply " << ply;
      }
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (it->null_move)
          unmake_nullmove_new(b, it->before.passant);
        else
          unmakemove_new(b, it->m, it->depth);
        ASSERT_TRUE(b == it->before);
      }
    }
  }
}

// The same placement reached by different orders, without a change of rights
// or side, has the same key; returning to the set-up gives its key back.
TEST_F(MakeMove, TranspositionsShareTheirKey) {
  auto play = [](board b, std::initializer_list<std::array<const char*, 2>> line) {
    for (const auto& [from, to] : line) {
      move m = make_record(b, from, to, NORMAL_MOVE);
      makemove_new(b, m, 0);
    }
    return b;
  };
  const board start = board_from_fen(INITIAL_FEN);
  board a = play(start, {{"g1", "f3"}, {"b8", "c6"}, {"b1", "c3"}, {"g8", "f6"}});
  board b = play(start, {{"b1", "c3"}, {"g8", "f6"}, {"g1", "f3"}, {"b8", "c6"}});
  EXPECT_EQ(a.zobrist_key, b.zobrist_key);
  board back = play(start, {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}});
  EXPECT_EQ(back.zobrist_key, start.zobrist_key);
  board one = play(start, {{"g1", "f3"}});
  EXPECT_EQ(one.zobrist_key, start.zobrist_key ^ CHANGE_COLOR ^ zobrist[KNIGHT][WHITE][sq("g1")] ^
                                 zobrist[KNIGHT][WHITE][sq("f3")]);
}

// ---------------------------------------------------------------- edge cases of single moves

struct piece_on {
  int colour, kind;
  const char* where;
};

struct single_move_case {
  const char* name;
  const char* fen;
  const char* from;
  const char* to;
  int type;
  int depth;
  int castling_white, castling_black;
  int passant;
  int fifty_count;
  int old_to_square;
  std::vector<piece_on> appear;     // pieces that stand on a square after the move only
  std::vector<piece_on> disappear;  // pieces that stood on a square before the move only
  std::vector<int> castling_numbers;  // entries of zobrist_castling the key toggles
};

TEST_F(MakeMove, SingleMovesChangeExactlyWhatTheyShould) {
  const char* CASTLE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* CASTLE_BLACK = "r3k2r/8/8/8/8/8/8/R3K2R b KQq - 5 1";
  const std::vector<single_move_case> cases = {
      {"double step sets the en-passant square", INITIAL_FEN, "e2", "e4", 0x01, 0, 3, 3, 44, 100, EMPTY,
       {{WHITE, PAWN, "e4"}}, {{WHITE, PAWN, "e2"}}, {}},
      {"black double step", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "d7", "d5", 0x01,
       0, 3, 3, sq("d6"), 100, EMPTY, {{BLACK, PAWN, "d5"}}, {{BLACK, PAWN, "d7"}}, {}},
      {"single step leaves no en-passant square", INITIAL_FEN, "e2", "e3", 0x01, 0, 3, 3, 0, 100, EMPTY,
       {{WHITE, PAWN, "e3"}}, {{WHITE, PAWN, "e2"}}, {}},
      {"knight move counts down", "4k3/8/8/8/8/8/8/1N2K3 w - - 10 20", "b1", "c3", 0x01, 0, 0, 0, 0, 89, EMPTY,
       {{WHITE, KNIGHT, "c3"}}, {{WHITE, KNIGHT, "b1"}}, {}},
      {"white castles short", CASTLE, "e1", "g1", 0x04, 0, CASTLED, 3, 0, 99, EMPTY,
       {{WHITE, KING, "g1"}, {WHITE, ROOK, "f1"}}, {{WHITE, KING, "e1"}, {WHITE, ROOK, "h1"}}, {1, 2, 4}},
      {"white castles long", CASTLE, "e1", "c1", 0x04, 0, CASTLED, 3, 0, 99, EMPTY,
       {{WHITE, KING, "c1"}, {WHITE, ROOK, "d1"}}, {{WHITE, KING, "e1"}, {WHITE, ROOK, "a1"}}, {1, 2, 4}},
      {"black castles long holding only that right", CASTLE_BLACK, "e8", "c8", 0x04, 0, 3, CASTLED, 0, 94,
       EMPTY, {{BLACK, KING, "c8"}, {BLACK, ROOK, "d8"}}, {{BLACK, KING, "e8"}, {BLACK, ROOK, "a8"}}, {6, 9}},
      {"black castles short without the right", CASTLE_BLACK, "e8", "g8", 0x04, 0, 3, CASTLED, 0, 94, EMPTY,
       {{BLACK, KING, "g8"}, {BLACK, ROOK, "f8"}}, {{BLACK, KING, "e8"}, {BLACK, ROOK, "h8"}}, {6, 9}},
      {"king move loses both rights", CASTLE, "e1", "d1", 0x01, 0, 0, 3, 0, 99, EMPTY, {{WHITE, KING, "d1"}},
       {{WHITE, KING, "e1"}}, {1, 2}},
      {"king move without rights changes no right", "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", "e1", "e2", 0x01, 0,
       0, 3, 0, 99, EMPTY, {{WHITE, KING, "e2"}}, {{WHITE, KING, "e1"}}, {}},
      {"a1 rook move keeps only the short right", CASTLE, "a1", "b1", 0x01, 0, SHORT_CASTLING_OK, 3, 0, 99,
       EMPTY, {{WHITE, ROOK, "b1"}}, {{WHITE, ROOK, "a1"}}, {1}},
      {"h8 rook move keeps only the long right", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8", "h5", 0x01, 0, 3,
       LONG_CASTLING_OK, 0, 99, EMPTY, {{BLACK, ROOK, "h5"}}, {{BLACK, ROOK, "h8"}}, {7}},
      {"rook takes rook corner to corner, depth 5", CASTLE, "h1", "h8", 0x02, 5, LONG_CASTLING_OK,
       LONG_CASTLING_OK, 0, 100, ROOK, {{WHITE, ROOK, "h8"}}, {{WHITE, ROOK, "h1"}, {BLACK, ROOK, "h8"}}, {2, 7}},
      {"black rook takes the a1 rook", "r3k3/8/8/8/8/8/8/R3K3 b Qq - 7 30", "a8", "a1", 0x02, 3, 0, 0, 0, 100,
       ROOK, {{BLACK, ROOK, "a1"}}, {{BLACK, ROOK, "a8"}, {WHITE, ROOK, "a1"}}, {1, 6}},
      {"rook taken away from its corner keeps the rights", "4k3/8/8/8/7r/8/8/R3K2R w KQ - 0 1", "h1", "h4", 0x02,
       0, LONG_CASTLING_OK, 0, 0, 100, ROOK, {{WHITE, ROOK, "h4"}}, {{WHITE, ROOK, "h1"}, {BLACK, ROOK, "h4"}},
       {2}},
      {"white takes en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5", "d6", 0x0a, 2, 0, 0, 0, 100, EMPTY,
       {{WHITE, PAWN, "d6"}}, {{WHITE, PAWN, "e5"}, {BLACK, PAWN, "d5"}}, {}},
      {"black takes en passant", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4", "d3", 0x0a, 0, 0, 0, 0, 100, EMPTY,
       {{BLACK, PAWN, "d3"}}, {{BLACK, PAWN, "e4"}, {WHITE, PAWN, "d4"}}, {}},
      {"queen promotion", "7k/4P3/8/8/8/8/8/4K3 w - - 3 40", "e7", "e8", 0x11, 4, 0, 0, 0, 100, EMPTY,
       {{WHITE, QUEEN, "e8"}}, {{WHITE, PAWN, "e7"}}, {}},
      {"knight promotion", "7k/4P3/8/8/8/8/8/4K3 w - - 3 40", "e7", "e8", 0x81, 4, 0, 0, 0, 100, EMPTY,
       {{WHITE, KNIGHT, "e8"}}, {{WHITE, PAWN, "e7"}}, {}},
      {"black rook promotion", "4k3/8/8/8/8/8/3p4/K7 b - - 0 1", "d2", "d1", 0x21, 1, 0, 0, 0, 100, EMPTY,
       {{BLACK, ROOK, "d1"}}, {{BLACK, PAWN, "d2"}}, {}},
      {"capturing promotion on the rook's corner", "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", "b7", "a8", 0x42, 6, 0, 0,
       0, 100, ROOK, {{WHITE, BISHOP, "a8"}}, {{WHITE, PAWN, "b7"}, {BLACK, ROOK, "a8"}}, {6}},
  };
  for (const single_move_case& c : cases) {
    SCOPED_TRACE(c.name);
    board b = board_from_fen(c.fen);
    const board before = b;
    move m = make_record(b, c.from, c.to, c.type);
    makemove_new(b, m, c.depth);

    const int mover = before.color_at_move;
    EXPECT_EQ(b.color_at_move, 1 - mover);
    EXPECT_EQ(b.nbr_plies, before.nbr_plies + 1);
    EXPECT_EQ(b.castling[WHITE], c.castling_white);
    EXPECT_EQ(b.castling[BLACK], c.castling_black);
    EXPECT_EQ(b.passant, c.passant);
    EXPECT_EQ(b.fifty_count, c.fifty_count);
    EXPECT_EQ(m.old_to_square, c.old_to_square);
    const bool bonus = (c.type & CAPTURE_OR_PROMOTION) != 0;
    EXPECT_EQ(b.capture_bonus[mover], before.capture_bonus[mover] + (bonus ? c.depth : 0));
    EXPECT_EQ(b.capture_bonus[1 - mover], before.capture_bonus[1 - mover]);

    u64 key = before.zobrist_key ^ CHANGE_COLOR;
    u64 pawn_key = before.zobrist_pawn_key;
    board expected_placement = before;
    for (const piece_on& p : c.disappear) {
      EXPECT_NE(before.pieces[p.colour][p.kind] & square[sq(p.where)], 0u) << p.where;
      expected_placement.pieces[p.colour][p.kind] &= ~square[sq(p.where)];
      key ^= zobrist[p.kind][p.colour][sq(p.where)];
      if (p.kind == PAWN) pawn_key ^= zobrist[PAWN][p.colour][sq(p.where)];
    }
    for (const piece_on& p : c.appear) {
      expected_placement.pieces[p.colour][p.kind] |= square[sq(p.where)];
      key ^= zobrist[p.kind][p.colour][sq(p.where)];
      if (p.kind == PAWN) pawn_key ^= zobrist[PAWN][p.colour][sq(p.where)];
      EXPECT_EQ(b.piece_at[sq(p.where)], p.kind) << p.where;
    }
    for (int entry : c.castling_numbers) key ^= zobrist_castling[entry];
    EXPECT_TRUE(b.pieces == expected_placement.pieces);
    EXPECT_EQ(b.zobrist_key, key);
    EXPECT_EQ(b.zobrist_pawn_key, pawn_key);
    EXPECT_TRUE(board_is_consistent(b));

    unmakemove_new(b, m, c.depth);
    EXPECT_TRUE(b == before);
  }
}

TEST_F(MakeMove, PromotionsMoveMaterialFromPawnsToPieces) {
  struct promotion_case {
    int type;
    int value;
  };
  const promotion_case cases[] = {{0x11, 900}, {0x21, 500}, {0x41, 300}, {0x81, 300}};
  for (const promotion_case& c : cases) {
    SCOPED_TRACE(c.type);
    board b = board_from_fen("7k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const board before = b;
    move m = make_record(b, "e7", "e8", c.type);
    makemove_new(b, m, 3);
    EXPECT_EQ(b.material_pawns[WHITE], before.material_pawns[WHITE] - 100);
    EXPECT_EQ(b.material_pieces[WHITE], before.material_pieces[WHITE] + c.value);
    EXPECT_EQ(b.nbr_pieces[WHITE], before.nbr_pieces[WHITE] + 1);
    EXPECT_EQ(b.capture_bonus[WHITE], 3);
    unmakemove_new(b, m, 3);
    EXPECT_TRUE(b == before);
  }
}

// A quiet piece move is taken back by counting up again, not from the saved
// count; a capture or pawn move restores the saved count.
TEST_F(MakeMove, FiftyMoveCountOnTheWayBack) {
  board b = board_from_fen("4k3/8/8/8/8/8/4P3/1N2K3 w - - 20 30");
  ASSERT_EQ(b.fifty_count, 80);
  move quiet = make_record(b, "b1", "c3", NORMAL_MOVE);
  makemove_new(b, quiet, 0);
  EXPECT_EQ(b.fifty_count, 79);
  quiet.old_fifty_count = 50;
  unmakemove_new(b, quiet, 0);
  EXPECT_EQ(b.fifty_count, 80);

  move king_step = make_record(b, "e1", "f1", NORMAL_MOVE);
  makemove_new(b, king_step, 0);
  EXPECT_EQ(b.fifty_count, 79);
  unmakemove_new(b, king_step, 0);

  const board before = b;
  move pawn = make_record(b, "e2", "e4", NORMAL_MOVE);
  makemove_new(b, pawn, 0);
  EXPECT_EQ(b.fifty_count, 100);
  unmakemove_new(b, pawn, 0);
  EXPECT_TRUE(b == before);
}

// Chess960 castling and rights, move by move: the move found among the
// legal ones (so the generator offers it), the position after it written
// as FEN, the key by the rules, and the unmake bit for bit. The king may
// stay on its square or land on the rook's, the rook may stay or land on
// the king's; a right goes with its own rook, moved or taken.
TEST_F(MakeMove, ChessNineSixtyCastlingAndRights) {
  const struct {
    const char* label;
    const char* fen;
    const char* from;
    const char* to;
    const char* after;
  } cases[] = {
      {"king b1 castles long with the a1 rook", "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1", "a1",
       "rk5r/8/8/8/8/8/8/2KR3R b kq - 1 1"},
      {"king b1 castles short across the rank", "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1", "h1",
       "rk5r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {"king already on g1", "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "g1", "h1", "r5kr/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {"rook already on f1", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1", "f1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
      {"king lands on the rook's square", "2r1kr2/8/8/8/8/8/8/R3K2R b KQfc - 0 1", "e8", "c8",
       "2kr1r2/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
      {"black rook stays on f8", "2r1kr2/8/8/8/8/8/8/R3K2R b KQfc - 0 1", "e8", "f8",
       "2r2rk1/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
      {"orthodox castling from a Chess960 set-up", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w HAha - 0 1",
       "e1", "g1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 b kq - 1 1"},
      {"a1 rook move keeps the h1 right", "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "a1", "a2",
       "rk5r/8/8/8/8/8/R7/1K5R b Kkq - 1 1"},
      {"king move loses both rights", "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1", "b2",
       "rk5r/8/8/8/8/8/1K6/R6R b kq - 1 1"},
      {"inner rook taken loses its right", "1r3kr1/8/8/8/8/8/8/RR3KR1 b KBk - 0 1", "b8", "b1",
       "5kr1/8/8/8/8/8/8/Rr3KR1 w Kk - 0 2"},
      {"outer rook taken leaves the inner rook's right", "1r3kr1/8/8/8/8/8/8/RR3KR1 b KBk - 0 1", "g8", "g1",
       "1r3k2/8/8/8/8/8/8/RR3Kr1 w B - 0 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    board b = board_from_fen(c.fen);
    const board before = b;
    move m{};
    for (const move& legal : legal_moves(b))
      if (legal.from_square == sq(c.from) && legal.to_square == sq(c.to)) m = legal;
    ASSERT_EQ(m.from_square, sq(c.from)) << "not a legal move";
    makemove_new(b, m, 0);
    EXPECT_EQ(fen_of_board(b), c.after);
    EXPECT_EQ(b.castling[before.color_at_move] == CASTLED, (m.type & CASTLING_MOVE) != 0);
    EXPECT_EQ(b.zobrist_key, key_by_the_rules(before, b));
    EXPECT_TRUE(board_is_consistent(b));
    unmakemove_new(b, m, 0);
    EXPECT_TRUE(b == before);
  }
}

// A castled side keeps its state through later king and rook moves, and unmake
// of those moves does not touch it.
TEST_F(MakeMove, CastledStateSurvivesLaterKingAndRookMoves) {
  board b = board_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const board start = b;
  move castle = make_record(b, "e1", "g1", CASTLING_MOVE);
  makemove_new(b, castle, 0);
  move reply = make_record(b, "a8", "b8", NORMAL_MOVE);
  makemove_new(b, reply, 0);
  const board castled = b;
  for (auto [from, to] : {std::array{"g1", "h1"}, std::array{"f1", "f5"}, std::array{"a1", "a5"}}) {
    SCOPED_TRACE(from);
    move m = make_record(b, from, to, NORMAL_MOVE);
    makemove_new(b, m, 0);
    EXPECT_EQ(b.castling[WHITE], CASTLED);
    EXPECT_EQ(b.zobrist_key, key_by_the_rules(start, b));
    unmakemove_new(b, m, 0);
    EXPECT_TRUE(b == castled);
  }
}

// Moves made after the countdown ran out (a GUI replaying a long game in
// force mode) keep the count at or below zero, never wrapping round to 255.
TEST_F(MakeMove, CountdownGoesOnBelowZero) {
  board b = board_from_fen("4k3/8/8/8/8/8/8/1N2K3 w - - 99 80");
  move first = make_record(b, "b1", "c3", NORMAL_MOVE);
  makemove_new(b, first, 0);
  ASSERT_EQ(b.fifty_count, 0);
  const board spent = b;
  move king = make_record(b, "e8", "d8", NORMAL_MOVE);
  makemove_new(b, king, 0);
  EXPECT_LE(b.fifty_count, 0);
  make_nullmove_new(b);
  EXPECT_LE(b.fifty_count, 0);
  unmake_nullmove_new(b, 0);
  unmakemove_new(b, king, 0);
  EXPECT_TRUE(b == spent);
}

// 16-bit capture bonus: a long line of captures deep in the tree neither wraps
// nor loses its exact undo.
TEST_F(MakeMove, CaptureBonusDoesNotWrapOnLongCaptureLines) {
  board b = board_from_fen("rrrrk3/8/8/8/8/8/8/RRRRK3 w - - 0 1");
  const board start = b;
  std::vector<move> line;
  const char* captures[][2] = {{"a1", "a8"}, {"b8", "a8"}, {"c1", "c8"}, {"d8", "c8"}};
  for (const auto& [from, to] : captures) {
    line.push_back(make_record(b, from, to, CAPTURE_MOVE));
    makemove_new(b, line.back(), 100);
  }
  EXPECT_EQ(b.capture_bonus[WHITE], 200);
  EXPECT_EQ(b.capture_bonus[BLACK], 200);
  for (auto it = line.rbegin(); it != line.rend(); ++it) unmakemove_new(b, *it, 100);
  EXPECT_TRUE(b == start);
}

// ---------------------------------------------------------------- null move

TEST_F(MakeMove, NullMovePassesTheTurnAndClearsEnPassant) {
  board b = board_from_fen("rnbqkbnr/pppp1ppp/8/8/4p3/8/PPPPPPPP/RNBQKBNR b KQkq e3 12 30");
  const board before = b;
  make_nullmove_new(b);
  EXPECT_EQ(b.color_at_move, WHITE);
  EXPECT_EQ(b.passant, 0);
  EXPECT_EQ(b.fifty_count, before.fifty_count - 1);
  EXPECT_EQ(b.nbr_plies, before.nbr_plies);
  EXPECT_EQ(b.zobrist_key, before.zobrist_key ^ CHANGE_COLOR);
  EXPECT_TRUE(b.pieces == before.pieces);
  unmake_nullmove_new(b, before.passant);
  EXPECT_TRUE(b == before);
}

// ---------------------------------------------------------------- corrupt unmake

// The corrupt record is caught at unmake: the board and the move are shown,
// the fault goes to the information log and the program ends with status 1.
void unmake_with_corrupt_capture(const std::filesystem::path& dir, int corrupt_value) {
  if (chdir(dir.c_str()) != 0) std::_Exit(3);
  dup2(STDERR_FILENO, STDOUT_FILENO);  // death tests match standard error
  board b = board_from_fen("4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1");
  move m = make_record(b, "e4", "d5", CAPTURE_MOVE);
  makemove_new(b, m, 0);
  m.old_to_square = static_cast<std::int8_t>(corrupt_value);
  unmakemove_new(b, m, 0);
}

TEST_F(MakeMove, CorruptUnmakeReportsAndExitsWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int value : {int{EMPTY}, int{KING}, -1}) {
    SCOPED_TRACE(value);
    auto dir = scratch_dir("makemove_corrupt_" + std::to_string(value + 1));
    const std::string expected = "Error, move->old_to_square = " + std::to_string(value) + "\n(.|\n)*move e4d5";
    EXPECT_EXIT(unmake_with_corrupt_capture(dir, value), testing::ExitedWithCode(1), expected);
    EXPECT_EQ(read_file(dir / "log.info"), "Error, move->old_to_square is faulty.\n");
  }
}

// A capture flag on an empty square is a corrupt record too: make takes
// nothing away, and the unmake reports it instead of inventing a piece.
void unmake_capture_of_nothing(const std::filesystem::path& dir) {
  if (chdir(dir.c_str()) != 0) std::_Exit(3);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  board b = board_from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  move m = make_record(b, "a1", "a5", CAPTURE_MOVE);
  makemove_new(b, m, 0);
  if (!board_is_consistent(b)) std::_Exit(4);
  unmakemove_new(b, m, 0);
}

TEST_F(MakeMove, CaptureOfAnEmptySquareIsCaughtAtUnmake) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dir = scratch_dir("makemove_capture_nothing");
  EXPECT_EXIT(unmake_capture_of_nothing(dir), testing::ExitedWithCode(1), "Error, move->old_to_square = 7");
}

}  // namespace

// ---------------------------------------------------------------- board checks

namespace {

enum checked_step : int { CHECKED_MAKE, CHECKED_UNMAKE, CHECKED_NULL_MOVE };

// A board whose square table names a piece on an empty square (a8 here,
// which none of the steps touches) is caught at the next step.
void step_on_a_corrupt_board(const std::filesystem::path& dir, checked_step step) {
  if (chdir(dir.c_str()) != 0) std::_Exit(3);
  dup2(STDERR_FILENO, STDOUT_FILENO);  // death tests match standard error
  board b = board_from_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  move m = make_record(b, "e2", "e3", NORMAL_MOVE);
  if (step == CHECKED_UNMAKE) makemove_new(b, m, 0);
  b.piece_at[0] = QUEEN;
  if (step == CHECKED_MAKE) makemove_new(b, m, 0);
  if (step == CHECKED_UNMAKE) unmakemove_new(b, m, 0);
  if (step == CHECKED_NULL_MOVE) make_nullmove_new(b);
  std::_Exit(0);
}

}  // namespace

// The sanitizer build (TULVAREN_CHECKS) checks the board after every
// set-up, make, unmake and null move: a fault is caught where it shows,
// not many moves later as a wrong search result.
TEST_F(MakeMove, BoardChecksCatchAnInconsistentBoardAtTheNextStep) {
  if (!BOARD_CHECKS) GTEST_SKIP() << "built without TULVAREN_CHECKS";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    checked_step step;
    const char* said;
  } cases[] = {
      {CHECKED_MAKE, "after make"},
      {CHECKED_UNMAKE, "after unmake"},
      {CHECKED_NULL_MOVE, "after null move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    auto dir = scratch_dir("makemove_checks");
    EXPECT_EXIT(step_on_a_corrupt_board(dir, c.step), testing::ExitedWithCode(1),
                std::string("Error, the board is inconsistent ") + c.said);
    EXPECT_EQ(read_file(dir / "log.info"), std::string("Error, the board is inconsistent ") + c.said + ".\n");
  }
}
