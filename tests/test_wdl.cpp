// Win/draw/loss figures (UCI_ShowWDL): exact at mates and drawn positions,
// the model between (summing to 1000, monotone in the score, the same for
// either side), through the real program, and absent unless asked.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine_process.h"
#include "tablebases.h"
#include "test_support.h"
#include "uci_talk.h"
#include "wdl.h"

namespace {

TEST(WdlModel, SumsToAThousandAndFollowsTheScore) {
  for (const int material : {0, 6, 20, 40, 62, 78, 100}) {
    SCOPED_TRACE(material);
    wdl_figures before = wdl_of_model(-3000, material);
    for (int value = -3000; value <= 3000; value += 10) {
      const wdl_figures f = wdl_of_model(value, material);
      EXPECT_EQ(f.win + f.draw + f.loss, 1000) << value;
      EXPECT_GE(f.draw, 0) << value;
      EXPECT_GE(f.win, before.win) << value;
      EXPECT_LE(f.loss, before.loss) << value;
      const wdl_figures mirrored = wdl_of_model(-value, material);
      EXPECT_EQ(f.win, mirrored.loss) << value;
      before = f;
    }
    EXPECT_GE(wdl_of_model(3000, material).win, 990);
    EXPECT_GE(wdl_of_model(-3000, material).loss, 990);
    const wdl_figures even = wdl_of_model(0, material);
    EXPECT_EQ(even.win, even.loss);
    EXPECT_GT(even.draw, 0);
  }
  // With less on the board an edge is drawn more often.
  EXPECT_GT(wdl_of_model(100, 10).draw, wdl_of_model(100, 78).draw);
}

// The " wdl W D L" of an info line; "" without one.
std::string wdl_of(const std::string& info) {
  const std::size_t at = info.find(" wdl ");
  if (at == std::string::npos) return "";
  const std::size_t end = info.find(" nodes ", at);
  return info.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

struct wdl_case {
  const char* label;
  const char* position;
  const char* go;
  const char* figures;  // of the last info line
};

const std::array<wdl_case, 6> EXACT_CASES = {{
    {"mate_in_one_given", "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "go depth 3", "1000 0 0"},
    {"mate_in_one_taken", "position fen 7k/8/6K1/8/8/8/8/R7 b - - 0 1", "go depth 4", "0 0 1000"},
    {"mated", "position fen R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", "go depth 2", "0 0 1000"},
    {"stalemated", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 2", "0 1000 0"},
    {"lone_bishop", "position fen 8/8/3k4/8/8/2BK4/8/8 w - - 0 1", "go depth 3", "0 1000 0"},
    {"fifty_moves_used", "position fen 8/8/3k4/8/8/2QK4/8/8 w - - 100 80", "go depth 3", "0 1000 0"},
}};

TEST(WdlTranscript, ExactAtMatesAndDrawsTheModelBetweenAbsentUnlessAsked) {
  uci_talk t;
  start_talk(t, scratch_dir("wdl_transcript"));
  // Not asked: no figures.
  const std::vector<std::string> plain = talk(t, {"position startpos", "go depth 3"}, "bestmove");
  ASSERT_GT(count_prefix(plain, "info depth"), 0);
  for (const std::string& l : plain) EXPECT_EQ(l.find(" wdl "), std::string::npos) << l;
  talk(t, {"setoption name UCI_ShowWDL value true", "isready"}, "readyok");
  for (const wdl_case& c : EXACT_CASES) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> lines = talk(t, {c.position, c.go}, "bestmove");
    std::string last;
    for (const std::string& l : lines) {
      if (l.rfind("info depth", 0) != 0) continue;
      last = l;
      // Every mate found is certain, whatever the depth.
      if (l.find(" score mate -") != std::string::npos || l.find(" score mate 0") != std::string::npos) {
        EXPECT_EQ(wdl_of(l), "0 0 1000") << l;
      } else if (l.find(" score mate ") != std::string::npos) {
        EXPECT_EQ(wdl_of(l), "1000 0 0") << l;
      }
    }
    EXPECT_EQ(wdl_of(last), c.figures) << last;
  }
  // Between: the model, after the score, on every line with one.
  const std::vector<std::string> modelled = talk(t, {"position startpos", "go depth 4"}, "bestmove");
  for (const std::string& l : modelled) {
    if (l.rfind("info depth", 0) != 0) continue;
    const std::string w = wdl_of(l);
    int win = -1, draw = -1, loss = -1;
    ASSERT_EQ(std::sscanf(w.c_str(), "%d %d %d", &win, &draw, &loss), 3) << l;
    EXPECT_EQ(win + draw + loss, 1000) << l;
    EXPECT_GT(draw, 0) << l;
    EXPECT_LT(l.find(" score cp "), l.find(" wdl ")) << l;
  }
  // The tables' draw of a position with material enough to win, and their win.
  if (syzygy_built()) {
    talk(t, {"setoption name SyzygyPath value " TULVAREN_SOURCE_DIR "/data/syzygy", "isready"}, "readyok");
    for (const auto& [position, figures] :
         {std::pair<std::string, std::string>{"position fen 8/8/3k4/3r4/8/3K4/3R4/8 w - - 0 1", "0 1000 0"},
          std::pair<std::string, std::string>{"position fen 8/8/3k4/8/8/3K4/3Q4/8 w - - 0 1", "1000 0 0"}}) {
      SCOPED_TRACE(position);
      std::string last;
      for (const std::string& l : talk(t, {position, "go depth 3"}, "bestmove"))
        if (l.rfind("info depth", 0) == 0) last = l;
      EXPECT_EQ(wdl_of(last), figures) << last;
    }
  }
  talk(t, {"setoption name UCI_ShowWDL value false", "isready"}, "readyok");
  for (const std::string& l : talk(t, {"position startpos", "go depth 2"}, "bestmove"))
    EXPECT_EQ(l.find(" wdl "), std::string::npos) << l;
  end_talk(t);
}

}  // namespace
