// Program entry: the tables come up in a fixed order (the seed before the
// Zobrist keys drawn from it), the banner is printed and the command loop
// runs until quit or the end of input, or until "uci" hands over to the
// UCI loop.
#include "chess.h"

#include <cstdio>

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

int main() {
  // Unbuffered, so that a driving interface sees every answer at once.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  infolog("------------------------------");
  init_random_seed();
  set_bitboards();
  init_hashtables();
  report_data_files();
  print_banner();
  // A command that hands standard input to another loop returns here.
  const loop_handover next = parse();
  if (next.code == LOOP_UCI) run_uci_loop();
  free_hashtables();
  free_history();
  return 0;
}
