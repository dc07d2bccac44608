// Program entry: the tables come up in a fixed order, the banner is printed
// and the command loop runs until quit or the end of input, or until "uci"
// hands over to the UCI loop. "tulvaren bench [depth] [file|-] [threads]"
// runs the bench instead and ends.
#include "chess.h"

#include <cstdio>
#include <string>

#include "bench.h"
#include "bitboards.h"
#include "datafiles.h"
#include "defs.h"
#include "hash.h"
#include "misc.h"
#include "parse.h"
#include "slump.h"
#include "uci.h"

void print_banner() {
  std::printf("\nThis is %s v. %s\n", PROGRAM_NAME, PROGRAM_VERSION);
  std::printf("Copyright (C) the tulvaren authors.\n");
  std::printf("\nType 'help' for a list of commands.\n");
}

namespace {

// The words after "bench" on the command line, as the console command has them.
std::string bench_arguments(int argc, char** argv) {
  std::string text;
  for (int i = 2; i < argc; i++) text += std::string(" ") + argv[i];
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so that a driving interface sees every answer at once.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  infolog("------------------------------");
  if (const int seed = init_random_seed(); seed != -1) {
    char text[100];
    std::snprintf(text, sizeof text, "Random seed: %d\n", seed);
    infolog(text);
  }
  set_bitboards();
  init_hashtables();
  if (argc >= 2 && std::string(argv[1]) == "bench") {
    bench_totals totals{};
    const bool ran = run_bench(bench_arguments(argc, argv), totals);
    free_hashtables();
    free_history();
    return ran ? 0 : 1;
  }
  report_data_files();
  print_banner();
  // A command that hands standard input to another loop returns here; after
  // the bench the console starts afresh at the initial position.
  for (;;) {
    const loop_handover next = parse();
    if (next.code == LOOP_UCI) run_uci_loop();
    if (next.code != LOOP_BENCH) break;
    bench_totals totals{};
    run_bench(next.text, totals);
  }
  free_hashtables();
  free_history();
  return 0;
}
