// Bad input from a person, an interface or a file: seeded random and
// mutated set-ups, EPD lines, SAN and coordinate moves and command lines,
// in-process and through the real program. Nothing may crash or hang; a
// refused set-up or move leaves the position bit for bit as it was, an
// accepted one leaves a position the engine can work with.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "defs.h"
#include "engine_process.h"
#include "genmoves.h"
#include "hash.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "swap.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

using rng = std::mt19937_64;  // fixed seeds: every run sees the same inputs

std::size_t below(rng& r, std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(r() % n); }

template <typename T, std::size_t N>
const T& pick(rng& r, const std::array<T, N>& items) {
  return items[below(r, N)];
}

// Bytes that parsers care about, and bytes no parser expects (0x80-0xff).
char junk_byte(rng& r, bool allow_line_end) {
  static constexpr std::string_view special = " /;\"-=x+#!?.:0123456789KQRBNPkqrbnpwO\t\r";
  switch (below(r, 3)) {
    case 0: return special[below(r, special.size())];
    case 1: return static_cast<char>(0x80 + below(r, 0x80));
    default: {
      char c = static_cast<char>(1 + below(r, 0x7f));
      if (c == '\n' && !allow_line_end) c = ' ';
      return c;
    }
  }
}

std::string long_word(rng& r) {
  const std::size_t n = 90 + below(r, 1200);
  std::string w(n, 'a');
  for (char& c : w) c = static_cast<char>('a' + below(r, 26));
  return w;
}

constexpr std::array<const char*, 8> HUGE_NUMBERS = {
    "99999999999999999999", "2147483647", "2147483648", "-2147483649", "4294967296", "-0", "007", "1e9"};

// One random change: truncation, deletion, swap, junk byte, huge number,
// very long word, duplicated slice or a doubled blank.
void mutate_once(std::string& s, rng& r, bool allow_line_end) {
  const std::size_t at = below(r, s.size() + 1);
  switch (below(r, 9)) {
    case 0: s.resize(at); break;
    case 1:
      if (at < s.size()) s.erase(at, 1);
      break;
    case 2:
      if (!s.empty()) std::swap(s[below(r, s.size())], s[below(r, s.size())]);
      break;
    case 3: s.insert(at, 1, junk_byte(r, allow_line_end)); break;
    case 4:
      if (at < s.size()) s[at] = junk_byte(r, allow_line_end);
      break;
    case 5: s.insert(at, pick(r, HUGE_NUMBERS)); break;
    case 6: s.insert(at, long_word(r)); break;
    case 7: {
      const std::size_t length = below(r, s.size() - at + 1);
      s.insert(below(r, s.size() + 1), s.substr(at, length));
      break;
    }
    default:
      if (const std::size_t blank = s.find(' ', at); blank != std::string::npos) s.insert(blank, " ");
      break;
  }
}

std::string mutated(const std::string& seed, rng& r, bool allow_line_end = true) {
  std::string s = seed;
  const std::size_t changes = 1 + below(r, 3);
  for (std::size_t i = 0; i < changes; i++) mutate_once(s, r, allow_line_end);
  return s;
}

constexpr std::array<const char*, 9> FENS = {
    INITIAL_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 500",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 12 40",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 60",
};

// The first four FEN fields of each position, for EPD lines.
std::string epd_position(const char* fen) {
  std::string s = fen;
  std::size_t blank = 0;
  for (int i = 0; i < 4; i++) blank = s.find(' ', blank + 1);
  return s.substr(0, blank);
}

constexpr std::array<const char*, 8> EPD_OPERATIONS = {
    " bm e4; id \"start 1\";",
    " D1 20; D2 400;",
    " am Qxb7; bm Nf3 Nc3; id \"two moves\";",
    " bm e2e4; c0 \"a comment; with semicolon\";",
    " id x;",
    " ; bm O-O;",
    " bm exf6;\r\n",
    " acd 12; bm Qh4+;\n",
};

constexpr std::array<const char*, 24> SAN_TEXTS = {
    "e4",   "Nf3",    "O-O",    "O-O-O",  "exd6",  "Qxe6+", "e8=Q",   "bxa8=N#",
    "Rad1", "N1c3",   "Qh4xe1", "Kd2",    "a1=Q",  "exf6",  "dxe3",   "Bxa6",
    "Qf7#", "Rxh1+?", "Ng8",    "c8=R!?", "Kxf2",  "h8=Q",  "Nbxd2",  "fxe6",
};

constexpr std::array<const char*, 12> COORDINATE_MOVES = {
    "e2e4", "e7e8q", "a7a8n", "e1g1", "e1c1", "e5f6", "e4d3", "b7b8r", "h2h1q", "g2g1b", "e8c8", "f7g8",
};

// The side to move could take the enemy king: no search or walk applies.
bool king_can_be_taken(const board& b) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int count = 0;
  return generate_moves(b, sets.data(), count) != 0;
}

// Every pseudo-legal move of an accepted position must make and unmake
// cleanly, however odd the position (pawns on the back rank, an en-passant
// square with nothing to take, rights without the king's pawn cover).
void expect_every_move_takes_back(board& b, const std::string& input) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int count = 0;
  if (generate_moves(b, sets.data(), count) != 0) return;
  for (int i = 0; i < count; i++) {
    for (u64 targets = sets[static_cast<std::size_t>(i)].to; targets; targets &= targets - 1) {
      move m{};
      m.from_square = static_cast<std::int8_t>(get_first_bitpos(sets[static_cast<std::size_t>(i)].from));
      m.to_square = static_cast<std::int8_t>(get_first_bitpos(targets));
      m.piece = static_cast<std::int8_t>(sets[static_cast<std::size_t>(i)].piece);
      m.type = static_cast<std::uint8_t>(get_movetype(b, m));
      save_undo_state(b, m);
      const board before = b;
      makemove_new(b, m, 1);
      char text[8];
      move2str(m, text);
      EXPECT_TRUE(board_is_consistent(b)) << "after " << text << " from " << input;
      unmakemove_new(b, m, 1);
      ASSERT_TRUE(b == before) << "unmaking " << text << " from " << input;
    }
  }
}

// What an accepted set-up must give: a consistent record with its fields
// in their ranges and the key that belongs to it.
void expect_sound_position(const board& b, const std::string& input) {
  EXPECT_TRUE(board_is_consistent(b)) << input;
  EXPECT_EQ(b.zobrist_key, get_zobrist_key_for_board(b)) << input;
  for (int c = WHITE; c <= BLACK; c++) EXPECT_TRUE(b.castling[c] >= 0 && b.castling[c] <= 3) << input;
  EXPECT_TRUE(b.passant >= 0 && b.passant <= 63) << input;
  EXPECT_TRUE(b.fifty_count >= 0 && b.fifty_count <= 100) << input;  // 0: a clock of 100 or more
  EXPECT_GE(b.nbr_plies, 0) << input;
}

// Each in-process test works in a scratch directory of its own, so that
// the logs its input writes stay apart from every other test's.
struct Robustness : testing::Test {
  std::filesystem::path saved_dir;
  void SetUp() override {
    init_engine_once();
    saved_dir = std::filesystem::current_path();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::current_path(scratch_dir(std::string("robust_") + info->name()));
    mode = 0;
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    const std::string out = testing::internal::GetCapturedStdout();
    if (HasFailure()) print_failures(out);
    mode = 0;
    std::filesystem::current_path(saved_dir);
  }
  // The failure reports were written into the captured engine output: show
  // each of them (up to its empty line) without the rest.
  static void print_failures(const std::string& out) {
    for (std::size_t at = out.find(": Failure\n"); at != std::string::npos; at = out.find(": Failure\n", at + 1)) {
      const std::size_t begin = out.rfind('\n', at) + 1;
      const std::size_t end = out.find("\n\n", at);
      std::printf("%s\n", out.substr(begin, std::min<std::size_t>(end - begin, 3000)).c_str());
    }
  }
};

// Inputs that once did harm, kept as cases of their own.
constexpr std::array<const char*, 4> FEN_CASES = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq  0 1",
    "8/8/8/8/8/8/8/8 w - - 0 1",
    "rnbqkbnr/pppppppp/88/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999999999999",
};

void check_fen(board& b, const std::string& fen) {
  const board before = b;
  set_fen_board(b, fen.c_str());
  if (b == before) return;  // refused (or the same position again)
  expect_sound_position(b, fen);
  expect_every_move_takes_back(b, fen);
  if (!king_can_be_taken(b) && b.fifty_count > 0) run_perft(b, 2, MAX_DEPTH_DEFAULT);
  EXPECT_TRUE(board_is_consistent(b)) << "after perft of " << fen;
}

TEST_F(Robustness, MutatedFenSetUpIsRefusedWholeOrSound) {
  rng r(20240611);
  board b{};
  set_fen_board(b, FENS[0]);
  for (const char* fen : FEN_CASES) check_fen(b, fen);
  for (int i = 0; i < 2500; i++) {
    // A refusal must restore whatever stood before, so start from varied positions.
    if (i % 50 == 0) set_fen_board(b, pick(r, FENS));
    check_fen(b, mutated(pick(r, FENS), r));
  }
}

// Whether some pawn of the side to move is offered the en-passant square.
bool passant_square_offered(const board& b) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int count = 0;
  if (b.passant == 0 || generate_moves(b, sets.data(), count) != 0) return false;
  for (int i = 0; i < count; i++) {
    const move_set& set = sets[static_cast<std::size_t>(i)];
    if (set.piece == PAWN && (set.to & square[b.passant])) return true;
  }
  return false;
}

// A set-up may name any en-passant square: only a square that a pawn of
// the other side has really just passed can be taken on.
TEST_F(Robustness, EnPassantSquareWithoutItsPawnTakesNothing) {
  struct passant_case {
    const char* fen;
    bool capture;
  };
  const passant_case cases[] = {
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", true},
      {"rnbqkpnr/ppp1p1pp/8/3pPb2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},  // a bishop beyond it
      {"4k3/8/4N3/3P4/8/8/8/4K3 w - e6 0 1", false},                           // own knight on it
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", false},  // its own side's step
      {"4k3/8/8/8/8/8/8/4K3 w - i2 0 1", false},                               // the square a1
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", true},
      {"4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1", false},                            // the wrong row for Black
  };
  for (const passant_case& c : cases) {
    SCOPED_TRACE(c.fen);
    board b = board_from_fen(c.fen);
    EXPECT_EQ(passant_square_offered(b), c.capture);
    expect_every_move_takes_back(b, c.fen);
    run_perft(b, 2, MAX_DEPTH_DEFAULT);
    EXPECT_TRUE(board_is_consistent(b));
  }
}

// After 1. e4 the interface puts White on move again: the square e3 of
// White's own step must not let d2 or f2 "capture" onto it.
TEST_F(Robustness, SideChangedByCommandCannotTakeOnItsOwnPassantSquare) {
  game_state g{};
  init_game_state(g);
  mode = 1;
  for (const char* line : {"new", "force", "e2e4", "white"}) handle_line(g, line);
  ASSERT_EQ(g.pos->passant, sq("e3"));
  const board before = *g.pos;
  for (const char* line : {"d2e3", "f2e3"}) {
    handle_line(g, line);
    EXPECT_TRUE(*g.pos == before) << line;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Illegal move: d2e3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Illegal move: f2e3\n"), std::string::npos) << out;
  testing::internal::CaptureStdout();
  free_game_state(g);
}

TEST_F(Robustness, MutatedEpdLinesNeverHarmThePosition) {
  rng r(7001);
  board b{};
  set_fen_board(b, FENS[1]);
  for (int i = 0; i < 3000; i++) {
    const std::string seed = epd_position(pick(r, FENS)) + pick(r, EPD_OPERATIONS);
    const std::string line = mutated(seed, r);
    const board before = b;
    epd_operations ops;
    const bool parsed = set_epd_board(b, line.c_str(), ops);
    if (parsed) {
      ASSERT_FALSE(ops.operations.empty()) << line;
      for (const epd_operation& op : ops.operations) {
        EXPECT_TRUE(op.op_code.size() >= 1 && op.op_code.size() <= 15) << line;
        for (const std::string& operand : op.operands) EXPECT_LE(operand.size(), 255u) << line;
      }
    }
    if (!(b == before)) {
      expect_sound_position(b, line);
      EXPECT_EQ(b.fifty_count, 100) << line;
      EXPECT_EQ(b.nbr_plies, 0) << line;
      expect_every_move_takes_back(b, line);
    }
    // The operations reader on its own, with text that never held a position.
    epd_operations alone;
    get_epd_operations(mutated(pick(r, EPD_OPERATIONS), r).c_str(), alone);
  }
}

TEST_F(Robustness, MutatedSanFindsOnlyLegalMovesAndLeavesThePosition) {
  rng r(99);
  for (const char* fen : FENS) {
    const board b = board_from_fen(fen);
    for (int i = 0; i < 300; i++) {
      std::string text = i < static_cast<int>(SAN_TEXTS.size()) ? SAN_TEXTS[static_cast<std::size_t>(i)]
                                                                 : mutated(pick(r, SAN_TEXTS), r);
      const std::string shown = text;
      text.push_back('\0');  // the reader shortens the text in place
      move m{};
      const board before = b;
      const int found = san2move(text.data(), b, m);
      ASSERT_TRUE(b == before) << shown;
      if (found) {
        ASSERT_TRUE(m.from_square >= 0 && m.from_square < 64 && m.to_square >= 0 && m.to_square < 64) << shown;
        board scratch = b;
        EXPECT_EQ(legal_move(m, scratch), 1) << shown << " in " << fen;
        EXPECT_TRUE(scratch == b) << shown;
      }
    }
  }
}

// A typed move either is legal and played, leaving a sound position, or is
// refused and the position stays bit for bit as it was: in both modes, for
// junk, for moves of pieces that are not there and for illegal moves.
TEST_F(Robustness, MutatedCoordinateMovesArePlayedOnlyWhenLegal) {
  rng r(4242);
  game_state g{};
  init_game_state(g);
  for (int i = 0; i < 1500; i++) {
    mode = static_cast<int>(below(r, 2));
    set_fen_board(*g.pos, pick(r, FENS));
    reset_history_for(*g.pos);
    g.game_started = 1;
    const std::string text = below(r, 4) == 0 ? pick(r, COORDINATE_MOVES) : mutated(pick(r, COORDINATE_MOVES), r);
    const board before = *g.pos;
    move m{};
    board scratch = before;
    const bool legal = str2move(text.c_str(), before, m) == 1 && legal_move(m, scratch) == 1;
    parsemove(text.c_str(), g);
    if (legal) {
      EXPECT_FALSE(*g.pos == before) << text << " refused in " << FENS[0];
      EXPECT_TRUE(board_is_consistent(*g.pos)) << text;
    } else {
      ASSERT_TRUE(*g.pos == before) << "mode " << mode << ": " << text;
    }
  }
  free_game_state(g);
}

// Command lines of both tables, each kept or mutated, mixed with legal
// moves of the current position, through the loop's per-line entry.
constexpr std::array<const char*, 27> CONSOLE_LINES = {
    "show", "hist", "help", "?", "set", "enginewhite", "engineblack", "humanwhite", "humanblack",
    "start", "dumpa", "perft 1", "perft 2", "perft 0", "perft -1", "perft x", "perft", "play",
    "play -d 1", "play -t 0", "play -x", "testsuite nonexistent.epd", "testsuite ", "testsuite",
    "testsuite .", "testsuite log.info", "",
};

constexpr std::array<const char*, 31> XBOARD_LINES = {
    "new",        "force",         "go",          "white",       "black",     "post",
    "nopost",     "draw",          "dumpa",       "random",      "computer",  "protover 2",
    "accepted ping", "rejected x", "ping 7",      "name Foo",    "rating 2000 1800",
    "time 3000",  "otim 3000",     "level 40 5 0", "level 0 2 12", "level 0 0 0", "st 1",
    "sd 2",       "result 1-0 {White mates}", "e2e4", "e7e5", "g1f3", "b8c6", "time 0", "",
};

// A legal move of the position in coordinates, or "" when it has none.
std::string random_legal_move(const board& b, rng& r) {
  std::array<move_set, MAX_MOVE_SETS> sets;
  int count = 0;
  if (generate_moves(b, sets.data(), count) != 0) return "";
  std::vector<std::string> legal;
  for (int i = 0; i < count; i++) {
    for (u64 targets = sets[static_cast<std::size_t>(i)].to; targets; targets &= targets - 1) {
      move m{};
      m.from_square = static_cast<std::int8_t>(get_first_bitpos(sets[static_cast<std::size_t>(i)].from));
      m.to_square = static_cast<std::int8_t>(get_first_bitpos(targets));
      m.piece = static_cast<std::int8_t>(sets[static_cast<std::size_t>(i)].piece);
      m.type = static_cast<std::uint8_t>(get_movetype(b, m));
      board scratch = b;
      if (!legal_move(m, scratch)) continue;
      char text[8];
      move2str(m, text);
      legal.emplace_back(text);
    }
  }
  return legal.empty() ? "" : legal[below(r, legal.size())];
}

std::string random_command_line(const board& b, rng& r, bool xboard) {
  switch (below(r, 6)) {
    case 0:
    case 1: return random_legal_move(b, r);
    case 2: return std::string("setboard ") + (below(r, 2) ? mutated(pick(r, FENS), r, false) : pick(r, FENS));
    case 3: return mutated(xboard ? pick(r, XBOARD_LINES) : pick(r, CONSOLE_LINES), r, false);
    default: return xboard ? pick(r, XBOARD_LINES) : pick(r, CONSOLE_LINES);
  }
}

// Searches are kept to a shallow depth and a few milliseconds, whatever the
// lines ask for, so that the run stays short; the commands themselves run
// as they are.
void keep_searches_short(game_state& g) {
  if (g.max_depth > 2) g.max_depth = 2;
  g.clock = clock_plan{CLOCK_FIXED, 5};
}

void run_random_lines(game_state& g, rng& r, bool xboard, int lines) {
  for (int i = 0; i < lines; i++) {
    keep_searches_short(g);
    const std::string line = random_command_line(*g.pos, r, xboard);
    handle_line(g, line.c_str());
    ASSERT_TRUE(board_is_consistent(*g.pos)) << "after: " << line;
    g.quit = 0;
  }
}

TEST_F(Robustness, RandomCommandLinesInBothModesKeepThePositionSound) {
  rng r(31337);
  game_state g{};
  init_game_state(g);
  white = HUMAN;
  black = ENGINE;
  mode = 0;
  run_random_lines(g, r, false, 500);
  mode = 1;
  run_random_lines(g, r, true, 700);
  free_game_state(g);
}

// A random placement: the two kings and up to twenty men anywhere, pawns on
// the back ranks included, with random side, rights, en-passant square and
// clocks. Most rights and many squares do not fit the placement.
std::string random_fen(rng& r) {
  std::array<char, 64> men;
  men.fill('.');
  const auto put = [&](char man) {
    std::size_t s = below(r, 64);
    while (men[s] != '.') s = (s + 1) % 64;
    men[s] = man;
  };
  put('K');
  put('k');
  static constexpr std::string_view kinds = "PPPPpppNnBbRrQqPp";
  for (std::size_t n = below(r, 21); n > 0; n--) put(kinds[below(r, kinds.size())]);
  std::string fen;
  for (int row = 0; row < 8; row++) {
    int run = 0;
    for (int col = 0; col < 8; col++) {
      const char man = men[static_cast<std::size_t>(8 * row + col)];
      if (man == '.') {
        run++;
        continue;
      }
      if (run > 0) fen += static_cast<char>('0' + run);
      run = 0;
      fen += man;
    }
    if (run > 0) fen += static_cast<char>('0' + run);
    if (row < 7) fen += '/';
  }
  fen += below(r, 2) ? " w " : " b ";
  static constexpr std::array<const char*, 6> rights = {"-", "-", "-", "K", "kq", "KQkq"};
  fen += pick(r, rights);
  if (below(r, 2)) {
    fen += " -";
  } else {
    fen += ' ';
    fen += static_cast<char>('a' + below(r, 8));
    fen += static_cast<char>('1' + below(r, 8));
  }
  fen += " " + std::to_string(below(r, 100)) + " " + std::to_string(1 + below(r, 300));
  return fen;
}

// Odd but accepted positions must survive set-up, move walks, perft and a
// short search with a few moves played, through the command loop.
TEST_F(Robustness, RandomPlacementsAreSetUpWalkedAndSearched) {
  rng r(777);
  game_state g{};
  init_game_state(g);
  mode = 1;
  handle_line(g, "new");
  handle_line(g, "force");
  int searched = 0;
  for (int i = 0; i < 400; i++) {
    const std::string fen = random_fen(r);
    board b{};
    set_fen_board(b, FENS[0]);
    check_fen(b, fen);
    // A tenth of them also through setboard, with a short game from there.
    if (i % 10 != 0) continue;
    keep_searches_short(g);
    handle_line(g, ("setboard " + fen).c_str());
    ASSERT_TRUE(board_is_consistent(*g.pos)) << fen;
    for (int ply = 0; ply < 4; ply++) {
      keep_searches_short(g);
      handle_line(g, below(r, 2) ? "go" : random_legal_move(*g.pos, r).c_str());
      ASSERT_TRUE(board_is_consistent(*g.pos)) << fen << " ply " << ply;
      handle_line(g, "force");
      searched++;
    }
  }
  EXPECT_GT(searched, 0);
  free_game_state(g);
}

// A suite file of mutated lines: every line gets a verdict or a parse
// error, the run ends with its summary and the position stays sound.
TEST_F(Robustness, MutatedSuiteFileRunsToItsSummary) {
  rng r(5150);
  static constexpr std::array<const char*, 6> operations = {
      " bm Ra8#; id \"mate\";", " am Ra8; id x;", " D1 20; D2 400; D3 8902;",
      " D1 3; D2 x;",           " bm Kf1 Ra8+;", " D2 ; id y;",
  };
  std::string file;
  for (int i = 0; i < 40; i++) {
    std::string line = (i % 2 ? epd_position(FENS[0]) : std::string("6k1/5ppp/8/8/8/8/8/R5K1 w - -")) +
                       pick(r, operations);
    file += (i % 4 == 0 ? line : mutated(line, r)) + (i % 3 ? "\n" : "\r\n");
  }
  write_file("junk.epd", file);
  board b = board_from_fen(FENS[1]);
  testsuite(b, "testsuite junk.epd", 2);
  EXPECT_TRUE(board_is_consistent(b));
  const std::string log = read_file("log.testsuite");
  EXPECT_NE(log.find("Total positions: "), std::string::npos) << log;
  EXPECT_NE(log.find("---------------------------------------------\n\n\n"), std::string::npos);
}

// A book of mutated lines only ever offers legal moves of the game.
TEST_F(Robustness, MutatedBookOffersOnlyLegalMoves) {
  rng r(8080);
  static constexpr std::array<const char*, 5> lines = {
      "e2e4e7e5g1f3b8c6f1b5", "e2e4c7c5g1f3d7d6", "d2d4d7d5c2c4e7e6", "g1f3g8f6c2c4", "e2e4e7e5f1c4f8c5d1h5g8f6h5f7",
  };
  std::string book;
  for (int i = 0; i < 300; i++) book += (i % 5 == 0 ? std::string(pick(r, lines)) : mutated(pick(r, lines), r)) + "\n";
  write_file("openings.bok", book);
  game_state g{};
  init_game_state(g);
  mode = 1;
  int offered = 0;
  for (int game = 0; game < 20; game++) {
    handle_line(g, "new");
    handle_line(g, "force");
    int in_book = 1;
    for (int ply = 0; ply < 8; ply++) {
      move m{};
      std::string text;
      if (in_book && bookmove(in_book, *g.pos, m)) {
        board scratch = *g.pos;
        ASSERT_EQ(legal_move(m, scratch), 1);
        char coordinates[8];
        move2str(m, coordinates);
        text = coordinates;
        offered++;
      } else {
        text = random_legal_move(*g.pos, r);
        if (text.empty()) break;  // mated (the book holds the scholar's mate)
      }
      const board before = *g.pos;
      handle_line(g, text.c_str());
      ASSERT_FALSE(*g.pos == before) << "game " << game << " ply " << ply << " move " << text;
      ASSERT_TRUE(board_is_consistent(*g.pos)) << text;
    }
  }
  EXPECT_GT(offered, 0);
  free_game_state(g);
}

// Through the real program: scripted sessions of random lines, ending in
// quit. Depth 1 is kept after every line that could have changed it.
std::string random_session(std::uint64_t seed, bool xboard) {
  rng r(seed);
  std::string input;
  if (xboard) input += "xboard\nprotover 2\nnew\nsd 1\n";
  board b = board_from_fen(FENS[0]);
  for (int i = 0; i < 60; i++) {
    std::string line;
    switch (below(r, 5)) {
      case 0: line = random_legal_move(b, r); break;
      case 1: line = "setboard " + mutated(pick(r, FENS), r, false); break;
      case 2:
        // In the console every engine move would think for seconds, so only
        // the xboard session lets the engine answer.
        line = xboard ? mutated(pick(r, XBOARD_LINES), r, false)
                      : mutated(pick(r, std::array<const char*, 6>{"perft 1", "testsuite x.epd", "show",
                                                                   "set", "dumpa", "play -d 1"}),
                                r, false);
        break;
      case 3: line = mutated(pick(r, COORDINATE_MOVES), r, false); break;
      default:
        line = xboard ? pick(r, std::array<const char*, 8>{"go", "go", "force", "new", "white", "black",
                                                           "draw", "setboard 8/8/8/8/8/8/8/8 w - - 0 1"})
                      : pick(r, std::array<const char*, 7>{"perft 1", "play -d 1", "testsuite .",
                                                           "testsuite", "humanblack", "enginewhite", "help"});
        break;
    }
    // A mutated line could raise the depth ("sd 99", "new"), start a long
    // perft or a long console play: those are left out of the scripts.
    if (!xboard && (line.rfind("perft", 0) == 0 || line.rfind("play", 0) == 0 || line.rfind("start", 0) == 0) &&
        line != "perft 1" && line != "play -d 1")
      line = "show";
    input += line + "\n";
    if (xboard) input += "sd 1\n";
  }
  input += "quit\n";
  return input;
}

// The runner appends to its logs while it reads: a suite named after one
// of them is read as it stood when the run began, and the run ends.
TEST(RobustnessTranscript, SuiteReadFromTheLogsItWritesEnds) {
  const auto dir = scratch_dir("robust_suite_of_logs");
  write_file(dir / "log.testsuite", "not a position at all\nnor is this line\n");
  const engine_run run = run_engine_in(dir, "testsuite log.info\ntestsuite log.testsuite\nquit\n");
  EXPECT_EQ(run.status, 0);
  // log.info holds three lines then: the dashes of the start, the random seed
  // and the book used.
  EXPECT_EQ(run.out.find("positions = "), run.out.find("positions = 3\n")) << run.out;
  std::size_t summaries = 0;
  for (std::size_t at = run.out.find("positions = "); at != std::string::npos;
       at = run.out.find("positions = ", at + 1))
    summaries++;
  EXPECT_EQ(summaries, 2u) << run.out;
}

// Raw bytes of every value, NUL and line ends included, in both modes;
// the input ends without a final line end.
std::string random_bytes_session(std::uint64_t seed, bool xboard) {
  rng r(seed);
  std::string input = xboard ? "xboard\r\nnew\r\nsd 1\r\n" : "";
  for (int i = 0; i < 4000; i++) input += below(r, 30) == 0 ? '\n' : static_cast<char>(below(r, 256));
  return input;
}

TEST(RobustnessTranscript, RawByteInputEndsCleanly) {
  for (const bool xboard : {false, true}) {
    SCOPED_TRACE(xboard ? "xboard" : "console");
    const engine_run run =
        run_engine(xboard ? "robust_bytes_xboard" : "robust_bytes_console", random_bytes_session(xboard ? 2 : 1, xboard));
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err.substr(0, 2000);
  }
}

TEST(RobustnessTranscript, RandomSessionsEndCleanly) {
  struct session_case {
    const char* name;
    std::uint64_t seed;
    bool xboard;
  };
  const session_case cases[] = {
      {"robust_console_a", 11, false},
      {"robust_console_b", 12, false},
      {"robust_xboard_a", 21, true},
      {"robust_xboard_b", 22, true},
  };
  for (const session_case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine_run run = run_engine(c.name, random_session(c.seed, c.xboard));
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err.substr(0, 2000);
  }
}

}  // namespace
