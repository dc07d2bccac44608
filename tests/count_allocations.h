// Counts every heap allocation of the program, so that a test or benchmark
// can see that a piece of code makes none. It replaces the global operator
// new, so include it in exactly one source file of a program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

inline std::int64_t allocations = 0;

void* operator new(std::size_t size) {
  allocations++;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Not inlined: GCC would then see free() called on what operator new
// returned and warn of a mismatch that is none (the new above uses malloc).
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
