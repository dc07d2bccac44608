// The xboard protocol as interfaces drive it while the engine thinks: move
// now, quit and abandoned searches, take-back, analysis, pondering, hash
// size, hints and book lines, moves before "new". Transcripts through the
// real binary, line by line (engine_session); the exactness of take-back
// (position, history, repetition record) in-process.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "defs.h"
#include "engine_session.h"
#include "hash.h"
#include "makemove.h"
#include "misc.h"
#include "parse.h"
#include "test_support.h"
#include "timectrl.h"

namespace {

using clock_type = std::chrono::steady_clock;

long long ms_since(clock_type::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t).count();
}

// An engine in xboard mode, line by line; the lines it printed from then on.
struct xboard_engine {
  engine_session s;
  std::size_t from = 0;

  explicit xboard_engine(const std::string& name, const std::string& book = "") {
    const std::filesystem::path dir = scratch_dir(name);
    if (!book.empty()) std::filesystem::copy_file(book, dir / "openings.bok");
    EXPECT_TRUE(start_engine(s, dir));
    send("xboard");
    sync();
    from = s.lines.size();
  }
  ~xboard_engine() {
    if (s.to_engine >= 0) finish_engine(s);
  }
  void send(const std::string& line) { send_line(s, line); }
  // Waits until the engine has handled everything sent so far.
  void sync(int timeout_ms = 60000) {
    static int n = 800000000;
    const std::string pong = "pong " + std::to_string(++n);
    send("ping " + std::to_string(n));
    EXPECT_TRUE(wait_for_line(s, [&](const std::string& l) { return l == pong; }, timeout_ms)) << pong;
  }
  // Waits for a line with the prefix among those not yet taken by answers().
  bool wait_for(const std::string& prefix, int timeout_ms = 60000) {
    for (std::size_t i = from; i < s.lines.size(); ++i)
      if (s.lines[i].rfind(prefix, 0) == 0) return true;
    return wait_for_prefix(s, prefix, timeout_ms);
  }
  // The lines printed since the last call that start with one of the
  // protocol's answers (thinking lines and the search's own report aside).
  std::vector<std::string> answers() {
    static const char* const prefixes[] = {"move ", "pong ", "Error", "Illegal move", "Hint:", "stat01:",
                                           "tellusererror", "1-0", "0-1", "1/2-1/2", "offer draw", "\t"};
    std::vector<std::string> kept;
    for (; from < s.lines.size(); ++from) {
      const std::string& l = s.lines[from];
      if (l.rfind("pong 8", 0) == 0 && l.size() == 14) continue;  // sync pongs
      for (const char* p : prefixes)
        if (l.rfind(p, 0) == 0) {
          kept.push_back(l);
          break;
        }
    }
    return kept;
  }
  std::vector<std::string> all_since(std::size_t first) const {
    return std::vector<std::string>(s.lines.begin() + static_cast<long>(first), s.lines.end());
  }
  // Waits (bounded) for the process to end with its input still open.
  int wait_for_exit(int timeout_ms) {
    const auto start = clock_type::now();
    int status = 0;
    while (ms_since(start) < timeout_ms) {
      wait_for_line(s, [](const std::string&) { return false; }, 5);
      if (waitpid(s.pid, &status, WNOHANG) == s.pid) {
        close(s.to_engine);
        close(s.from_engine);
        s.to_engine = s.from_engine = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -2;
  }
};

bool is_thinking_line(const std::string& line) {
  std::istringstream in(line);
  long long ply, score, time, nodes;
  std::string first;
  return static_cast<bool>(in >> ply >> score >> time >> nodes >> first) && first.size() >= 4;
}

// The moves of a thinking line (its principal variation).
std::vector<std::string> pv_of(const std::string& line) {
  std::istringstream in(line);
  long long skip;
  in >> skip >> skip >> skip >> skip;
  std::vector<std::string> moves;
  for (std::string w; in >> w;) moves.push_back(w);
  return moves;
}

bool legal_in(const std::string& text, board b) {
  move m{};
  return str2move(text.c_str(), b, m) == 1 && legal_move(m, b) == 1;
}

board after_moves(const std::vector<std::string>& moves) {
  board b = board_from_fen(INITIAL_FEN);
  for (const std::string& t : moves) {
    move m{};
    EXPECT_EQ(str2move(t.c_str(), b, m), 1) << t;
    save_undo_state(b, m);
    makemove_new(b, m, 0);
  }
  return b;
}

// A legal move of the side to move in b that captures nothing, or "".
std::string a_quiet_move(board b) {
  const u64 occupied = b.all_pieces[WHITE] | b.all_pieces[BLACK];
  for (int from = 0; from < 64; ++from) {
    if (!(b.all_pieces[b.color_at_move] & square[from])) continue;
    for (int to = 0; to < 64; ++to) {
      move m{};
      m.from_square = static_cast<std::int8_t>(from);
      m.to_square = static_cast<std::int8_t>(to);
      const std::string text = coordinates(m);
      if (!(occupied & square[to]) && legal_in(text, b)) return text;
    }
  }
  return "";
}

// ---------------------------------------------------------------- move now, quit, ping while thinking

TEST(XboardListening, MoveNowEndsAThirtySecondSearchWithALegalMoveAndThePingFollowsIt) {
  xboard_engine e("xi_move_now");
  e.send("new");
  e.send("st 30");
  e.send("usermove e2e4");
  e.send("ping 7");  // answered only after the move
  EXPECT_FALSE(e.wait_for("pong 7", 1000));
  EXPECT_TRUE(e.answers().empty());
  const auto sent = clock_type::now();
  e.send("?");
  ASSERT_TRUE(e.wait_for("move ", 20000));
  EXPECT_LT(ms_since(sent), 1000) << "move now";
  e.sync();
  const std::vector<std::string> answers = e.answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(legal_in(answers[0].substr(5), after_moves({"e2e4"}))) << answers[0];
  EXPECT_EQ(answers[1], "pong 7");
  // "?" with nothing to hurry is ignored.
  e.send("?");
  e.sync();
  EXPECT_TRUE(e.answers().empty());
}

TEST(XboardListening, QuitDuringAThirtySecondSearchEndsTheProgramAtOnceWithoutAMove) {
  xboard_engine e("xi_quit");
  e.send("new");
  e.send("st 30");
  e.send("e2e4");
  e.send("ping 1");
  EXPECT_FALSE(e.wait_for("pong 1", 1000));
  const auto sent = clock_type::now();
  e.send("quit");
  EXPECT_EQ(e.wait_for_exit(5000), 0);
  EXPECT_LT(ms_since(sent), 1000) << "quit";
  for (const std::string& l : e.answers()) EXPECT_NE(l.rfind("move ", 0), 0u) << l;
}

TEST(XboardListening, ForceAndNewAbandonTheSearchWithoutAStaleMove) {
  for (const char* abandon : {"force", "new"}) {
    SCOPED_TRACE(abandon);
    xboard_engine e(std::string("xi_abandon_") + abandon);
    e.send("new");
    e.send("st 30");
    e.send("e2e4");
    e.send("ping 1");
    EXPECT_FALSE(e.wait_for("pong 1", 1000));
    const auto sent = clock_type::now();
    e.send(abandon);
    e.sync(5000);
    EXPECT_LT(ms_since(sent), 1000);
    // No move came, and the position is the one the command left.
    const std::vector<std::string> answers = e.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "pong 1");
    e.send("force");
    e.send(std::string(abandon) == "new" ? "e7e5" : "d2d4");  // new: White on move; force: Black
    e.sync();
    EXPECT_EQ(e.answers(), std::vector<std::string>{"Illegal move: " +
                                                    std::string(std::string(abandon) == "new" ? "e7e5" : "d2d4")});
  }
}

// ---------------------------------------------------------------- take-back

TEST(XboardTakeBack, UndoAndRemoveGiveBackPliesInAnyStateAndSayWhenThereAreNone) {
  xboard_engine e("xi_undo");
  e.send("undo");
  e.send("remove");
  e.send("new");
  e.send("force");
  for (const char* m : {"e2e4", "e7e5", "g1f3"}) e.send(m);
  e.send("remove");  // back to 1. e4 e5 before g1f3... two plies: after 1. e4
  e.send("e7e5");    // legal again: Black to move after e2e4
  e.send("undo");
  e.send("undo");
  e.send("undo");  // nothing left
  e.send("e7e5");  // White to move at the start
  e.sync();
  EXPECT_EQ(e.answers(), (std::vector<std::string>{"Error (nothing to undo): undo", "Error (nothing to undo): remove",
                                                   "Error (nothing to undo): undo", "Illegal move: e7e5"}));
}

TEST(XboardTakeBack, RemoveInAGameLetsTheOpponentMoveAgainAndTheEngineAnswers) {
  xboard_engine e("xi_remove_game");
  e.send("new");
  e.send("sd 2");
  e.send("e2e4");
  ASSERT_TRUE(e.wait_for("move "));
  e.sync();
  e.answers();
  e.send("remove");  // the engine's reply and e2e4
  e.send("d2d4");
  ASSERT_TRUE(e.wait_for("move "));
  e.sync();
  const std::vector<std::string> answers = e.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(legal_in(answers[0].substr(5), after_moves({"d2d4"}))) << answers[0];
}

// A game end that was announced and then taken back is undone with it: the
// game goes on as if it had never ended. It used to stay recorded, so that
// every later end of the game went unannounced (a mate, the fifty-move
// rule completed by the opponent, whose move then got neither a claim nor
// a reply) and, outside force mode, no further move was answered. "force"
// after the end keeps the engine from playing on; "move *" is any engine
// move, "QUIET" a non-capture legal for the side to move.
TEST(XboardTakeBack, AGameTakenBackPastItsEndGoesOnAndEndsAgain) {
  struct step {
    const char* line;
    std::vector<std::string> answers;
  };
  struct row {
    const char* name;
    const char* fen;
    bool force;
    std::vector<step> steps;
  };
  const char* rooks_mate = "k7/8/1K6/8/8/8/8/1R5R w - - 0 1";
  const row rows[] = {
      {"mated, taken back, mated again later (force mode)", rooks_mate, true,
       {{"h1h8", {"1-0 {White mates}"}}, {"undo", {}}, {"b1a1", {}}, {"a8b8", {}}, {"h1h8", {"1-0 {White mates}"}}}},
      {"the opponent's mate taken back in a game", rooks_mate, false,
       {{"h1h8", {"1-0 {White mates}"}}, {"undo", {}}, {"b1a1", {"move a8b8"}}, {"h1h8", {"1-0 {White mates}"}}}},
      {"force after the end: the moves are only recorded", rooks_mate, false,
       {{"h1h8", {"1-0 {White mates}"}}, {"force", {}}, {"undo", {}}, {"b1a1", {}}, {"a8b8", {}},
        {"h1h8", {"1-0 {White mates}"}}}},
      {"the engine's mate removed, the fifty-move rule completed later", "K7/8/1k6/8/4N3/8/8/1r5r w - - 97 80", false,
       {{"e4d2", {"move *", "0-1 {Black mates}"}}, {"remove", {}}, {"e4f6", {"move *"}},
        {"QUIET", {"1/2-1/2 {50 move rule}"}}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    xboard_engine e(std::string("xi_end_taken_back_") + std::to_string(&r - rows));
    e.send("new");
    e.send("sd 3");
    if (r.force) e.send("force");
    e.send(std::string("setboard ") + r.fen);
    e.sync();
    e.answers();
    // The game as played, to check the engine's moves and find quiet ones.
    std::vector<board> positions{board_from_fen(r.fen)};
    auto play = [&](const std::string& text) {
      board b = positions.back();
      move m{};
      ASSERT_TRUE(str2move(text.c_str(), b, m) == 1 && legal_move(m, b) == 1) << text;
      save_undo_state(b, m);
      makemove_new(b, m, 0);
      positions.push_back(b);
    };
    for (const step& st : r.steps) {
      SCOPED_TRACE(st.line);
      std::string line = st.line;
      if (line == "QUIET") line = a_quiet_move(positions.back());
      ASSERT_FALSE(line.empty());
      e.send(line);
      if (line == "undo" || line == "remove") {
        positions.resize(positions.size() - (line == "undo" ? 1 : 2));
      } else if (line != "force") {
        play(line);
      }
      e.sync();
      const std::vector<std::string> got = e.answers();
      EXPECT_EQ(got.size(), st.answers.size()) << testing::PrintToString(got);
      if (got.size() != st.answers.size()) break;  // on to the next row
      for (std::size_t i = 0; i < got.size(); ++i) {
        const bool engine_move = got[i].rfind("move ", 0) == 0;
        if (st.answers[i] == "move *")
          EXPECT_TRUE(engine_move) << got[i];
        else
          EXPECT_EQ(got[i], st.answers[i]);
        if (engine_move) play(got[i].substr(5));
      }
    }
  }
}

// An interface judges a claim on the position it has when the claim
// arrives: the claim of a repetition made by the engine's own move must come
// in the same write as the move, before the opponent's reply can be relayed.
TEST(XboardClaims, TheEnginesOwnRepetitionIsClaimedInTheWriteOfItsMove) {
  xboard_engine e("xi_claim_with_move");
  e.send("new");
  e.send("sd 3");
  e.send("force");
  // Black's king has one move each time; the engine's h8g8 makes the third occurrence.
  e.send("setboard 6k1/8/6K1/8/8/8/8/5R2 w - - 0 1");
  for (const char* m : {"f1f2", "g8h8", "f2f1", "h8g8", "f1f2", "g8h8", "f2f1"}) e.send(m);
  e.sync();
  e.send("go");
  std::string chunk;
  const auto has_move_line = [&chunk] { return chunk.rfind("move ", 0) == 0 || chunk.find("\nmove ") != std::string::npos; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!has_move_line() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{e.s.from_engine, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(e.s.from_engine, buffer, sizeof buffer);
    if (n <= 0) break;
    chunk.assign(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_NE(chunk.find("move h8g8\n1/2-1/2 {Draw by repetition}\n"), std::string::npos) << chunk;
}

// The position, the history of the game and the open counts of the
// repetition record after a take-back equal those of the game that never
// had the moves taken back.
struct TakeBackState : testing::Test {
  game_state g{};
  void SetUp() override {
    init_engine_once();
    init_game_state(g);
    mode = 1;
    reset_clocks();
    handle_line(g, "new");
    handle_line(g, "force");
  }
  void TearDown() override {
    mode = 0;
    free_game_state(g);
  }
  struct snapshot {
    board position;
    std::vector<history_entry> history;
    std::vector<std::pair<u64, int>> open;
  };
  snapshot take() const {
    snapshot s{*g.pos, {}, {}};
    for (int i = history_first_ply(); i < g.pos->nbr_plies; ++i)
      s.history.push_back(historik->list[static_cast<std::size_t>(i)]);
    for (const transp_entry& e : transp_table)
      if (open_count_of(e) != 0) s.open.emplace_back(unpack_transp(e).key, open_count_of(e));
    return s;
  }
  static void expect_same(const snapshot& a, const snapshot& b) {
    EXPECT_TRUE(a.position == b.position);
    ASSERT_EQ(a.history.size(), b.history.size());
    for (std::size_t i = 0; i < a.history.size(); ++i) {
      EXPECT_TRUE(a.history[i].position == b.history[i].position) << i;
      EXPECT_TRUE(a.history[i].move == b.history[i].move) << i;
    }
    EXPECT_EQ(a.open, b.open);
  }
  void play(const std::vector<const char*>& moves) {
    for (const char* m : moves) handle_line(g, m);
  }
};

TEST_F(TakeBackState, EveryKindOfMoveIsTakenBackExactly) {
  struct row {
    const char* name;
    const char* fen;
    std::vector<const char*> before;  // played, then kept
    std::vector<const char*> taken;   // played, then taken back
  };
  const row rows[] = {
      {"castling both ways", "r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq - 0 1", {"a2a3"}, {"a7a6", "e1g1", "e8c8"}},
      {"promotion and capture-promotion", "1n6/P7/8/k7/8/8/6p1/4K2R w K - 0 1", {}, {"a7b8q", "g2h1n"}},
      {"under-promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"e1d1"}, {"e8d8", "a7a8r"}},
      {"en passant", "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {}, {"d7d5", "e5d6"}},
      {"quiet moves with repetitions", INITIAL_FEN, {"g1f3", "g8f6", "f3g1", "f6g8"}, {"g1f3", "g8f6", "f3g1"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    handle_line(g, (std::string("setboard ") + r.fen).c_str());
    play(r.before);
    const snapshot kept = take();
    play(r.taken);
    ASSERT_EQ(g.pos->nbr_plies, kept.position.nbr_plies + static_cast<int>(r.taken.size())) << "all moves played";
    // Undo one at a time for an odd count, remove pairs for the rest.
    std::size_t left = r.taken.size();
    if (left % 2 == 1) {
      handle_line(g, "undo");
      --left;
    }
    for (; left > 0; left -= 2) handle_line(g, "remove");
    expect_same(take(), kept);
  }
}

TEST_F(TakeBackState, ARepetitionAfterATakeBackIsCountedAsWithoutIt) {
  // Knights out and back twice: the third occurrence of the start ends the
  // game. Taken back one ply and played again, it must end it just the same.
  play({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"});
  const int before = g.game_started;
  handle_line(g, "undo");
  handle_line(g, "f3g1");
  EXPECT_EQ(is_draw_by_repetition(*g.pos), 0) << "second occurrence of this position";
  handle_line(g, "f6g8");
  EXPECT_EQ(is_draw_by_repetition(*g.pos), 1);
  EXPECT_EQ(before, 0);  // force mode throughout
}

// ---------------------------------------------------------------- analysis

TEST(XboardAnalysis, AnalysesFollowMovesUndoAndNewAndExitEndsIt) {
  xboard_engine e("xi_analyze");
  e.send("new");
  e.send("post");
  e.send("analyze");
  ASSERT_TRUE(e.wait_for("5 "));  // thinking lines of the start position, depth 5 reached
  // A ping is answered at once while the engine analyses.
  const auto pinged = clock_type::now();
  e.send("ping 3");
  ASSERT_TRUE(e.wait_for("pong 3", 20000));
  EXPECT_LT(ms_since(pinged), 1000);
  e.send(".");
  ASSERT_TRUE(e.wait_for("stat01: "));
  e.send("hint");
  ASSERT_TRUE(e.wait_for("Hint: "));
  // The analysis follows the position: thinking lines of Black's replies,
  // then of White's moves again.
  auto analysis_of = [&](const board& position) {
    return wait_for_line(e.s, [&](const std::string& l) {
      return is_thinking_line(l) && l.rfind("4 ", 0) == 0 && legal_in(pv_of(l)[0], position);
    });
  };
  e.send("usermove e2e4");
  EXPECT_TRUE(analysis_of(after_moves({"e2e4"})));
  e.send("undo");
  EXPECT_TRUE(analysis_of(after_moves({})));
  e.send("new");
  e.send("usermove d2d4");
  EXPECT_TRUE(analysis_of(after_moves({"d2d4"})));
  e.send("exit");
  e.sync(2000);
  const std::size_t mark = e.s.lines.size();
  e.sync();
  // Nothing is searched after exit, and the engine is in force mode.
  for (const std::string& l : e.all_since(mark)) EXPECT_FALSE(is_thinking_line(l)) << l;
  e.answers();
  e.send("quit");
  EXPECT_EQ(e.wait_for_exit(5000), 0);
}

TEST(XboardAnalysis, StatusLineHasTheProtocolsFields) {
  xboard_engine e("xi_stat01");
  e.send("new");
  e.send("post");
  e.send("analyze");
  ASSERT_TRUE(e.wait_for("3 "));  // the analysis runs
  e.send(".");
  ASSERT_TRUE(e.wait_for("stat01: "));
  std::string stat;
  for (const std::string& l : e.answers())
    if (l.rfind("stat01: ", 0) == 0) stat = l;
  std::istringstream in(stat.substr(8));
  long long time, nodes, ply, left, total;
  std::string current;
  ASSERT_TRUE(static_cast<bool>(in >> time >> nodes >> ply >> left >> total)) << stat;
  EXPECT_GE(time, 0);
  EXPECT_GT(nodes, 0);
  EXPECT_GE(ply, 2);
  EXPECT_EQ(total, 20);  // legal moves at the start
  EXPECT_LE(left, total);
  if (in >> current) {
    EXPECT_TRUE(legal_in(current, after_moves({}))) << stat;
  }
  // quit during an analysis ends the program at once.
  const auto sent = clock_type::now();
  e.send("quit");
  EXPECT_EQ(e.wait_for_exit(5000), 0);
  EXPECT_LT(ms_since(sent), 1000);
}

// ---------------------------------------------------------------- pondering

// The engine (Black) answers e2e4, says the reply it expects and ponders on
// it. The expected reply, sent once the engine has pondered longer than its
// fixed time, is answered at once; any other reply gets a search of its own.
TEST(XboardPondering, TheExpectedReplyIsAnsweredAtOnceAnotherOneIsSearched) {
  for (const bool hit : {true, false}) {
    SCOPED_TRACE(hit ? "hit" : "miss");
    xboard_engine e(hit ? "xi_ponder_hit" : "xi_ponder_miss");
    e.send("new");
    e.send("hard");
    e.send("post");
    e.send("st 2");
    // The engine ponders only when it knows the reply it expects (a move
    // picked among equal ones may have no line in the tables): play on until
    // it announces one.
    std::vector<std::string> game;
    std::string expected;
    board position{};
    for (const char* own : {"e2e4", "d2d4", "g1f3", "b1c3", "c2c3", "h2h3"}) {
      if (!legal_in(own, after_moves(game))) continue;
      game.push_back(own);
      e.send(std::string("usermove ") + own);
      ASSERT_TRUE(e.wait_for("move ", 20000));
      e.wait_for("Hint: ", 1500);
      e.sync();  // a ping is answered at once while the engine ponders
      for (const std::string& l : e.answers()) {
        if (l.rfind("move ", 0) == 0) game.push_back(l.substr(5));
        if (l.rfind("Hint: ", 0) == 0) expected = l.substr(6);
      }
      if (!expected.empty()) break;
    }
    ASSERT_FALSE(expected.empty()) << "the expected reply is announced before pondering";
    position = after_moves(game);
    ASSERT_TRUE(legal_in(expected, position)) << expected;
    const auto asked = clock_type::now();
    e.send("hint");
    e.sync();  // answered at once while pondering
    EXPECT_LT(ms_since(asked), 1000);
    EXPECT_EQ(e.answers(), std::vector<std::string>{"Hint: " + expected});
    // Ponder for longer than the 1.5 s a move may take.
    usleep(2500 * 1000);
    std::string other;
    for (const char* candidate : {"a2a3", "h2h3", "a2a4", "h2h4", "b2b3", "g2g3"})
      if (expected != candidate && legal_in(candidate, position)) {
        other = candidate;
        break;
      }
    const std::string sent_move = hit ? expected : other;
    const auto sent = clock_type::now();
    e.send("usermove " + sent_move);
    ASSERT_TRUE(e.wait_for("move ", 20000));
    const long long took = ms_since(sent);
    if (hit)
      EXPECT_LT(took, 1000) << "the time already pondered counts";
    else
      EXPECT_GE(took, 1400) << "a fresh search of its own time";
    e.sync();
    std::string answer;
    for (const std::string& l : e.answers())
      if (l.rfind("move ", 0) == 0) answer = l.substr(5);
    game.push_back(sent_move);
    EXPECT_TRUE(legal_in(answer, after_moves(game))) << answer;
    const std::string log = read_file(e.s.dir / "log.info");
    EXPECT_NE(log.find("Opponent's move: " + sent_move + "\n"), std::string::npos)
        << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    e.send("easy");  // no pondering after this move
    e.send("force");
    e.send("quit");
    EXPECT_EQ(e.wait_for_exit(5000), 0);
  }
}

// Each expected reply that comes ends with the engine's move, on whose
// expected reply it ponders again. After the move that followed a ponder
// hit the engine used to say nothing and ponder nothing until the
// opponent's move came: it pondered on every other move only.
TEST(XboardPondering, EveryMoveIsPonderedOnAlsoAfterAPonderHit) {
  xboard_engine e("xi_ponder_every_move");
  for (const char* line : {"new", "post", "hard", "force",
                           "setboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "st 1",
                           "go"})
    e.send(line);
  for (int hit = 1; hit <= 3; ++hit) {
    SCOPED_TRACE("ponder hit " + std::to_string(hit));
    ASSERT_TRUE(e.wait_for("move ", 20000));
    ASSERT_TRUE(e.wait_for("Hint: ", 10000)) << "the engine ponders after its move";
    std::string expected;
    for (const std::string& l : e.answers())
      if (l.rfind("Hint: ", 0) == 0) expected = l.substr(6);
    e.send("usermove " + expected);
  }
  ASSERT_TRUE(e.wait_for("move ", 20000));
  e.send("force");
  e.send("quit");
  EXPECT_EQ(e.wait_for_exit(5000), 0);
}

// After a book move the engine ponders as after a searched move, on the
// reply most book lines give, and says it as the hint; the expected reply
// is answered from the book again. (Book moves used to leave the engine
// idle and silent until the opponent moved.)
TEST(XboardPondering, BookMovesArePonderedOnAndTheBookAnswersTheHit) {
  xboard_engine e("xi_book_ponder", TULVAREN_TEST_DATA "/book_scholar.bok");
  for (const char* line : {"new", "post", "hard", "go"}) e.send(line);
  const std::vector<std::vector<std::string>> expected = {
      {"move e2e4", "Hint: e7e5"}, {"move f1c4", "Hint: b8c6"}, {"move d1h5", "Hint: g8f6"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(e.wait_for("Hint: ", 20000));
    EXPECT_EQ(e.answers(), expected[i]);
    e.send("usermove " + expected[i][1].substr(6));
  }
  ASSERT_TRUE(e.wait_for("move ", 20000));  // out of the book: searched (h5f7 mates)
  e.send("force");
  e.send("quit");
  EXPECT_EQ(e.wait_for_exit(5000), 0);
}

// scid's xboard driver says "ponder on" and "ponder off": read as "hard"
// and "easy" (they were unknown commands).
TEST(XboardPondering, PonderOnAndOffAreHardAndEasy) {
  xboard_engine e("xi_ponder_words");
  for (const char* line : {"new", "post", "ponder on", "sd 2", "e2e4"}) e.send(line);
  ASSERT_TRUE(e.wait_for("Hint: ", 20000)) << "the engine ponders after its move";
  e.send("ponder off");
  e.sync();
  const std::vector<std::string> first = e.answers();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].rfind("move ", 0), 0u) << first[0];
  e.send("usermove " + first[1].substr(6));
  ASSERT_TRUE(e.wait_for("move ", 20000));
  e.sync();
  const std::vector<std::string> second = e.answers();
  ASSERT_EQ(second.size(), 1u) << "no pondering, no hint: " << second.back();
  EXPECT_EQ(second[0].rfind("move ", 0), 0u) << second[0];
  e.send("quit");
  EXPECT_EQ(e.wait_for_exit(5000), 0);
}

// ---------------------------------------------------------------- memory, hint, bk, the start state

TEST(XboardSettings, MemorySizesTheTablesOrSaysWhyNot) {
  xboard_engine e("xi_memory");
  e.send("memory 64");
  e.send("memory 0");
  e.send("memory 100000000");
  e.send("memory");
  e.send("new");
  e.send("sd 3");
  e.send("e2e4");
  ASSERT_TRUE(e.wait_for("move "));
  e.sync();
  const std::vector<std::string> answers = e.answers();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], "Error (invalid size): memory 0");
  EXPECT_EQ(answers[1], "Error (cannot allocate that much memory): memory 100000000");
  EXPECT_EQ(answers[2], "Error (no size given): memory");
  EXPECT_TRUE(legal_in(answers[3].substr(5), after_moves({"e2e4"}))) << answers[3];
  const std::string log = read_file(e.s.dir / "log.info");
  EXPECT_NE(log.find("memory 64\nHash tables: 64 MB\n"), std::string::npos) << log;
}

TEST(XboardSettings, HintAndBookLines) {
  xboard_engine e("xi_bk", TULVAREN_TEST_DATA "/book_scholar.bok");
  e.send("new");
  e.send("hint");  // nothing expected yet: no answer
  e.send("bk");
  e.send("force");
  e.send("e2e4");
  e.send("bk");
  e.send("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  e.send("bk");
  e.sync();
  const std::vector<std::string> answers = e.answers();
  ASSERT_GE(answers.size(), 3u);
  EXPECT_EQ(answers.back(), "\tno book moves");
  for (const std::string& l : answers) {
    EXPECT_EQ(l[0], '\t') << l;
    if (l != "\tno book moves") {
      EXPECT_EQ(l.back(), '%') << l;
    }
  }
  // Each answer ends with an empty line.
  int empty = 0;
  for (const std::string& l : e.s.lines) empty += l.empty() ? 1 : 0;
  EXPECT_GE(empty, 3);
}

TEST(XboardSettings, MovesBeforeAnyNewAreAnswered) {
  // As knights sends them: no "new", and the engine is to play Black.
  xboard_engine e("xi_no_new");
  e.send("level 40 0 0");
  e.send("sd 3");
  e.send("e2e4");
  ASSERT_TRUE(e.wait_for("move ", 20000));
  e.sync();
  const std::vector<std::string> answers = e.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(legal_in(answers[0].substr(5), after_moves({"e2e4"}))) << answers[0];
}

// ---------------------------------------------------------------- positions set up by setboard

// Positions that can arise in a game are played from: a half-move clock of
// 100 or more (the engine, on move, may claim the draw after its move),
// move number 0, castling rights the pieces no longer allow (dropped, and
// the log says so). The position set before offers only g1g2, which is
// illegal in each of them.
TEST(XboardPositions, LegalFensWithOddFieldsArePlayedFrom) {
  const struct {
    const char* fen;
    bool claims_fifty_moves;
    const char* logged;  // a line log.info must hold, or none
  } cases[] = {
      {"6k1/8/8/8/8/8/8/R3K3 w - - 100 1", true, nullptr},
      {"6k1/8/8/8/8/8/8/R3K3 w - - 150 80", true, nullptr},
      {"6k1/8/8/8/8/8/8/R3K3 w Q - 0 0", false, nullptr},
      {"6k1/8/8/8/8/8/8/R3K3 w KQkq - 3 20", false, "FEN castling right K dropped: no rook on its home square"},
      {"r3k2r/8/8/8/8/8/8/4K3 b KQkq - 0 1", false, "FEN castling right Q dropped: no rook on its home square"},
  };
  for (const auto& c : cases) {
    xboard_engine e("xi_odd_fens");
    e.send("new");
    e.send("force");
    e.send("setboard 7k/8/8/8/8/8/6q1/6K1 w - - 0 1");
    e.send(std::string("setboard ") + c.fen);
    e.send("sd 3");
    e.send("go");
    ASSERT_TRUE(e.wait_for("move ", 20000)) << c.fen;
    e.sync();
    const std::vector<std::string> answers = e.answers();
    ASSERT_FALSE(answers.empty()) << c.fen;
    EXPECT_TRUE(legal_in(answers[0].substr(5), board_from_fen(c.fen))) << c.fen << ": " << answers[0];
    std::vector<std::string> after_move(answers.begin() + 1, answers.end());
    EXPECT_EQ(after_move, c.claims_fifty_moves ? std::vector<std::string>{"1/2-1/2 {50 move rule}"}
                                               : std::vector<std::string>{})
        << c.fen;
    if (c.logged != nullptr) {
      EXPECT_NE(read_file(e.s.dir / "log.info").find(c.logged), std::string::npos) << c.fen;
    }
  }
}

// A board that cannot be used leaves no position to move from until "new"
// or a good setboard: "go" is answered with an error, moves are refused,
// nothing is analysed; the old position is never played from.
TEST(XboardPositions, ARefusedBoardLeavesNoPositionToMoveFrom) {
  const char* refused[] = {
      "8/8/8/8 w - - 0 1",                                 // too few squares
      "4k3/8/8/8/8/8/8/3KR3 w - - 0 1",                    // the king not on move can be taken
      "rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w - - 0 1",  // nine pawns
  };
  for (const char* fen : refused) {
    xboard_engine e("xi_refused_board");
    e.send("new");
    e.send("post");
    e.send("sd 2");
    e.send("usermove e2e4");
    ASSERT_TRUE(e.wait_for("move ", 20000));
    e.sync();
    e.answers();
    const std::size_t mark = e.s.lines.size();
    e.send(std::string("setboard ") + fen);
    e.send("go");
    e.send("usermove d2d4");
    e.send("force");
    e.send("usermove g1f3");
    e.send("analyze");
    e.sync();
    e.send("exit");
    e.sync();
    EXPECT_EQ(e.answers(), (std::vector<std::string>{"tellusererror Illegal position", "Error (illegal position): go",
                                                     "Illegal move (no position set up): d2d4",
                                                     "Illegal move (no position set up): g1f3"}))
        << fen;
    for (const std::string& l : e.all_since(mark)) EXPECT_FALSE(is_thinking_line(l)) << fen << ": " << l;
    // A new game is played again.
    e.send("new");
    e.send("sd 2");
    e.send("usermove e2e4");
    ASSERT_TRUE(e.wait_for("move ", 20000)) << fen;
  }
}

// Some interfaces send a blank board before each position they analyse
// ("exit", "setboard 8/8/8/8/8/8/8/8 w - - 0 1", "force", "setboard FEN",
// "analyze"). Outside a game that board gets an error line, which they log,
// not a message for the user; the next position is analysed as usual. In a
// game, or with kings on it, a wrong board is still the user's to hear of.
TEST(XboardPositions, ABlankBoardOutsideAGameIsAnErrorLineNotAUserMessage) {
  const std::string blank = "setboard 8/8/8/8/8/8/8/8 w - - 0 1";
  const char* after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
  const char* after_e5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
  xboard_engine e("xi_blank_board");
  e.send("new");
  e.send("post");
  e.send("force");
  e.send(std::string("setboard ") + after_e4);
  e.send("analyze");
  // The two positions have different sides to move, so no move is legal in both.
  auto analysis_of = [&](const char* fen) {
    const board position = board_from_fen(fen);
    return wait_for_line(e.s, [&](const std::string& l) {
      return is_thinking_line(l) && l.rfind("4 ", 0) == 0 && legal_in(pv_of(l)[0], position);
    });
  };
  EXPECT_TRUE(analysis_of(after_e4));
  for (int round = 0; round < 2; round++) {
    e.send("exit");
    e.send(blank);
    e.send("force");
    e.send(std::string("setboard ") + (round == 0 ? after_e5 : after_e4));
    e.send("analyze");
    EXPECT_TRUE(analysis_of(round == 0 ? after_e5 : after_e4)) << round;
  }
  e.send("exit");
  e.sync();
  EXPECT_EQ(e.answers(), (std::vector<std::string>{"Error (illegal position): " + blank,
                                                   "Error (illegal position): " + blank}));
  // In a game the blank board is the user's mistake; so is a board with a
  // king missing, in any state.
  e.send("new");
  e.send(blank);
  e.send("force");
  e.send("setboard 4k3/8/8/8/8/8/8/8 w - - 0 1");
  e.sync();
  EXPECT_EQ(e.answers(), (std::vector<std::string>{"tellusererror Illegal position", "tellusererror Illegal position"}));
}

}  // namespace
