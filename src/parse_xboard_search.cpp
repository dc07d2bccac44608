// The searches that listen to the xboard interface while they run: the
// engine's own move ("?" and the commands that end it), analysis with its
// status line, and pondering on the reply the engine expects.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alfabeta.h"
#include "defs.h"
#include "display.h"
#include "genmoves.h"
#include "iterdeep.h"
#include "makemove.h"
#include "misc.h"
#include "options.h"
#include "parse.h"
#include "parse_internal.h"
#include "search.h"
#include "swap.h"
#include "timectrl.h"
#include "variant.h"

namespace command_loop {

namespace {

// ---------------------------------------------------------------- searches that listen (xboard)

// What the engine is searching for while it listens to its input: its own
// move, the move it expects from the opponent (pondering), or an analysis.
enum search_kind : int { NOT_SEARCHING, THINKING, PONDERING, ANALYSING };
// How the interface ended a search: play the best move now, abandon the
// search (the line that did so is kept and carried out afterwards), or quit.
enum interruption : int { NOT_INTERRUPTED, MOVE_NOW, ABANDONED, QUIT_NOW };

struct listening_search {
  search_kind kind = NOT_SEARCHING;
  interruption interrupted = NOT_INTERRUPTED;
  game_state* game = nullptr;
  board root{};           // the position searched: the live board is the search's
  board before_ponder{};  // pondering: the position before the expected reply
  move ponder_move{};
  bool ponder_hit = false;
  bool book_answer = false;  // the expected reply came and the book answers it with book_move
  move book_move{};
};
listening_search listening;

bool xboard_listener(const std::string& line);

void begin_listening(game_state& g, search_kind kind) {
  listening.kind = kind;
  listening.interrupted = NOT_INTERRUPTED;
  listening.game = &g;
  listening.root = *g.pos;
  listening.ponder_hit = false;
  listening.book_answer = false;
}

void end_listening() { listening.kind = NOT_SEARCHING; }

}  // namespace

// In xboard mode the engine listens while it thinks: "?" plays the best
// move so far, some commands end the search without a move.
void engine_turn(game_state& g) {
  if (!engine_can_move(g)) return;
  start_own_clock();
  if (mode == XBOARD_MODE) {
    begin_listening(g, THINKING);
    engine_turn_listener = xboard_listener;
  }
  computer_make_move(g, g.max_depth, g.in_book);
  engine_turn_listener = nullptr;
  end_listening();
  stop_own_clock();
  if (!engine_turn_abandoned) start_opp_clock();
}

// "stat01: time nodes ply mvleft mvtot mvname" of the analysis.
void print_search_status() {
  const search_status st = current_search_status();
  std::printf("stat01: %d %lld %d %d %d", search_elapsed_ms() / 10, static_cast<long long>(nodes_of_all_threads()),
              st.depth, st.moves_left, st.moves_total);
  if (st.has_current && listening.kind == ANALYSING) {
    char text[8] = {};
    move2str(st.current, text);
    std::printf(" %s", text);
  }
  std::printf("\n");
}

namespace {

// ---------------------------------------------------------------- the listener

// True when the book answers the reply: the search has nothing to find.
bool take_ponder_hit(game_state& g, const std::string& line) {
  infolog(line.c_str());
  std::string text = line;
  if (text.rfind("usermove", 0) == 0) text.erase(0, text.find_first_not_of(" \t", std::strlen("usermove")));
  log_line("Opponent's move: %s", text.c_str());
  stop_opp_clock();
  // The position the search runs on is the one after the expected reply.
  board after = listening.before_ponder;
  move m = listening.ponder_move;
  save_undo_state(after, m);
  makemove_new(after, m, 0);
  ponder_hit(after);
  listening.kind = THINKING;
  listening.ponder_hit = true;
  g.has_hint = 0;
  listening.book_answer = choose_book_move(g, g.in_book, after, listening.book_move);
  return listening.book_answer;
}

bool abandon_with(const std::string& line) {
  keep_line(line);
  listening.interrupted = ABANDONED;
  if (listening.kind == THINKING) engine_turn_abandoned = true;
  return true;
}

// Lines that end the engine's own search without a move.
bool ends_thinking(command_code code) {
  return code == CMD_NEW || code == CMD_FORCE || code == CMD_RESULT || code == CMD_SETBOARD || code == CMD_UNDO ||
         code == CMD_REMOVE;
}

// Heard at the search's clock checks. While the engine thinks on its own
// move, "?" plays the best move so far, a few commands end the search
// without a move and everything else waits until the move is out (a ping is
// answered right after it). While it ponders or analyses, pings, hints,
// status lines and settings are answered at once, the expected reply turns
// pondering into thinking, and anything else ends the search and is then
// carried out.
bool xboard_listener(const std::string& line) {
  game_state& g = *listening.game;
  if (line.size() > MAX_LINE_LENGTH) {
    keep_line(line);
    return false;
  }
  const char* text = line.c_str();
  const command_code code = xboard_command_code(text);
  const bool thinking = listening.kind == THINKING;
  auto handle_now = [&] {
    handle_line(g, text);
    return false;
  };
  switch (code) {
    case CMD_QUIT:
      infolog(text);
      g.game_started = 0;
      g.quit = 1;
      listening.interrupted = QUIT_NOW;
      if (thinking) engine_turn_abandoned = true;
      return true;
    case CMD_MOVE_NOW:
      infolog(text);
      if (!thinking) return false;
      listening.interrupted = MOVE_NOW;
      return true;
    case CMD_TIME:
    case CMD_OTIM:
    case CMD_POST:
    case CMD_NOPOST:
    case CMD_HARD:
      return handle_now();
    case CMD_EASY:
      handle_now();
      return listening.kind == PONDERING ? (listening.interrupted = ABANDONED, true) : false;
    case CMD_STATUS:
      infolog(text);
      if (listening.kind == ANALYSING) print_search_status();
      return false;
    case CMD_PING:
    case CMD_HINT:
    case CMD_BOOK:
    case CMD_IGNORED:
    case CMD_COMPUTER:
    case CMD_NAME:
    case CMD_RATING:
      if (thinking) {
        keep_line(line);
        return false;
      }
      infolog(text);
      if (code == CMD_HINT) {
        // Pondering: the reply the engine expects; analysing: its best move so far.
        if (listening.kind == PONDERING) {
          answer_hint(g, listening.before_ponder);
        } else if (current_search_status().has_best) {
          char hint[8] = {};
          move2str(current_search_status().best, hint);
          std::printf("Hint: %s\n", hint);
        }
      } else if (code == CMD_BOOK) {
        show_book_moves(g, listening.kind == PONDERING ? listening.before_ponder : listening.root);
      } else {
        xboard_command(g, text);
      }
      return false;
    case CMD_MOVE:
    case CMD_USERMOVE: {
      move m{};
      if (listening.kind == PONDERING && line_names_move(line, listening.before_ponder, m) &&
          m.from_square == listening.ponder_move.from_square && m.to_square == listening.ponder_move.to_square &&
          (m.type & PROMOTION_MASK) == (listening.ponder_move.type & PROMOTION_MASK)) {
        return take_ponder_hit(g, line);
      }
      if (thinking) {
        keep_line(line);
        return false;
      }
      return abandon_with(line);
    }
    default:
      if (thinking && !ends_thinking(code)) {
        keep_line(line);
        return false;
      }
      return abandon_with(line);
  }
}

// ---------------------------------------------------------------- analysis and pondering

// The best legal move of a scored root list, or false if the list holds none.
bool best_listed_move(const std::vector<root_move>& list, move& best) {
  int value = -INFINITY_VALUE - 1;
  for (const root_move& r : list) {
    if (r.value == KING_TAKEN_VALUE || r.value <= value) continue;
    value = r.value;
    best = move_of(r);
  }
  return value > -INFINITY_VALUE - 1;
}

// Searches the position without a clock until the depth limit or until a
// line ends it; its best move becomes the hint. An interrupted analysis is
// begun again once the line that interrupted it has been carried out.
void analyse(game_state& g) {
  g.analysis_pending = 0;
  board& b = *g.pos;
  if (g.no_position || king_attacked(b, 1 - b.color_at_move) || !has_a_legal_move(b)) return;
  // Every move excluded: nothing to analyse, as in a position without
  // moves, until one is included again.
  if (!has_unexcluded_move(b, excluded_root_moves())) return;
  begin_listening(g, ANALYSING);
  search_request request{g.max_depth};
  request.clock = without_clock(g.clock);
  request.threads = option_values.threads;
  request.listener = xboard_listener;
  request.excluded_moves = &excluded_root_moves();
  request.multipv = option_values.multipv;
  const search_result r = search_position(b, request);
  move best{};
  if (r.finished && best_listed_move(r.list, best)) {
    g.has_hint = 1;
    g.hint_move = best;
    g.hint_key = b.zobrist_key;
    g.hint_plies = b.nbr_plies;
  }
  if (listening.interrupted != NOT_INTERRUPTED) g.analysis_pending = 1;
  end_listening();
}

// The engine's colour, the one `white` and `black` give to ENGINE.
int engine_colour() { return white == ENGINE ? WHITE : BLACK; }

// After its move the engine ponders when pondering is on, the game goes on
// with the opponent to move, and the tables gave the reply it expects. Never
// on the node clock (nps): the interface charges a move by the nodes of its
// thinking lines, and a pondered search's would be charged to the move.
bool should_ponder(const game_state& g) {
  const board& b = *g.pos;
  return g.ponder && g.game_started && !g.analysing && b.color_at_move != engine_colour() &&
         get_clock_source() != NODE_CLOCK && hint_fits(g, b);
}

// The search ended on its own before the opponent moved: the next lines
// decide, as they would have during the search.
void wait_for_the_reply(game_state& g) {
  std::string line;
  while (listening.interrupted == NOT_INTERRUPTED && !listening.ponder_hit) {
    if (!read_line(line)) {
      g.quit = 1;
      listening.interrupted = QUIT_NOW;
      return;
    }
    if (xboard_listener(line)) return;
  }
}

// Plays the expected reply on the board, as the opponent would, and searches
// the position after it without a clock. The real reply then either matches
// (the search goes on as the engine's own, the time already spent counted)
// or not (the reply is taken back and the real one is carried out).
void ponder(game_state& g) {
  board& b = *g.pos;
  move reply = g.hint_move;
  if (!legal_move(reply, b)) {
    g.has_hint = 0;
    return;
  }
  listening.before_ponder = b;
  save_undo_state(b, reply);
  move2history(b, reply, 0);
  makemove_new(b, reply, 0);
  register_game_move(b, reply);
  if (game_ended(b) != GAME_GOES_ON || !has_a_legal_move(b)) {
    take_back(g, 1);
    g.has_hint = 0;
    return;
  }
  if (g.xboard_reporter->post) {
    std::printf("Hint: %s\n", xboard_move_text(reply).c_str());
  }
  begin_listening(g, PONDERING);
  listening.ponder_move = reply;
  engine_turn_abandoned = false;
  search_request request{g.max_depth};
  request.clock = without_clock(g.clock);
  request.threads = option_values.threads;
  request.listener = xboard_listener;
  request.multipv = option_values.multipv;
  request.skill = playing_skill(option_values.skill_level, option_values.limit_strength != 0, option_values.elo);
  search_result r = search_position(b, request);
  if (listening.interrupted == NOT_INTERRUPTED && !listening.ponder_hit) wait_for_the_reply(g);
  const bool hit = listening.ponder_hit;
  const interruption how = listening.interrupted;
  const bool book_answer = listening.book_answer;
  end_listening();
  if (!hit) {
    if (!g.quit) take_back(g, 1);
    return;
  }
  if (how == ABANDONED || how == QUIT_NOW) {
    // The reply was real; the line that came after it ends the engine's turn.
    stop_own_clock();
    return;
  }
  if (book_answer) {
    play_book_move(g, listening.book_move);
  } else {
    choose_searched_move(b, r);
    choose_at_level(request.skill, r);
    report_level_choice(b, r);
    play_engine_move(g, r.best);
  }
  stop_own_clock();
  start_opp_clock();
}

}  // namespace

// Between lines of input, the engine analyses or ponders when it should;
// never while lines wait to be read, which come first. A ponder hit ends
// with the engine's move, on whose expected reply it ponders again.
void search_in_background(game_state& g) {
  while (mode == XBOARD_MODE && !g.quit && !lines_kept() && !line_waiting()) {
    if (g.analysing && g.analysis_pending) analyse(g);
    else if (!g.analysing && should_ponder(g)) ponder(g);
    else return;
  }
}

}  // namespace command_loop
