// The instruction-set level the engine was built for. On a processor without
// it the engine would stop at the first instruction the processor lacks
// ("Illegal instruction"); it is checked before anything else runs, and the
// engine says what is wrong instead.
#pragma once

// The x86-64 level the build was made for ("x86-64-v3"), or nullptr when the
// build names none (the compiler's default, or a -march it cannot check).
const char* build_instruction_set();

// Whether this processor runs everything the build uses.
bool processor_runs_build();
