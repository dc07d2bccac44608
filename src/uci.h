// The UCI protocol loop: the engine behind UCI interfaces, tournament
// managers and scripts. It takes over standard input after the console
// command "uci" and runs until "quit" or the end of input.
#pragma once

// Answers the "uci" that handed over, then reads UCI commands to the end.
void run_uci_loop();
