// The start-up check of the processor against the build's instruction-set
// level. This file is compiled for every x86-64 processor, and its check
// runs before the program's own initialisation, which may already use the
// build's instructions.
#include "processor.h"

#include <cstdio>
#include <cstdlib>

#if !defined(__GNUC__) || !defined(__x86_64__)
#undef TULVAREN_ISA_LEVEL
#endif

const char* build_instruction_set() {
#if defined(TULVAREN_ISA_LEVEL)
  return TULVAREN_ISA_LEVEL;
#else
  return nullptr;
#endif
}

namespace {

#if defined(TULVAREN_ISA_LEVEL) && !defined(TULVAREN_CPU_KNOWS_LEVELS)
// A compiler that knows the features but not the levels: each level is
// asked by the features of it that the compiler emits for the engine.
bool has_level_features(int level) {
  bool ok = true;
  if (level >= 2)
    ok = ok && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("sse3") &&
         __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2");
  if (level >= 3)
    ok = ok && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
  if (level >= 4)
    ok = ok && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl");
  return ok;
}
#endif

}  // namespace

bool processor_runs_build() {
#if defined(TULVAREN_ISA_LEVEL) && defined(TULVAREN_CPU_KNOWS_LEVELS)
  __builtin_cpu_init();
  return __builtin_cpu_supports(TULVAREN_ISA_LEVEL);
#elif defined(TULVAREN_ISA_LEVEL)
  __builtin_cpu_init();
  return has_level_features(TULVAREN_ISA_LEVEL_NUMBER);
#else
  return true;
#endif
}

namespace {

// Priority 101 runs before every constructor of the engine's globals.
[[gnu::constructor(101)]] void refuse_a_processor_without_the_build_level() {
  if (processor_runs_build()) return;
  std::fprintf(stderr,
               "This build of tulvaren needs an %s processor, and this one is not.\n"
               "Build it again on this machine (cmake -DTULVAREN_ARCH=auto), or for older\n"
               "processors with -DTULVAREN_ARCH=x86-64-v2 (or x86-64 for every one).\n",
               build_instruction_set());
  std::exit(1);
}

}  // namespace
