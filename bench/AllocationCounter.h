#pragma once
// Counts the heap allocations of the benchmark program: every global
// operator new of the running thread adds one. Read it before and after the
// work measured.
#include <cstdint>

namespace tessarel::bench {

std::uint64_t Allocations();

} // namespace tessarel::bench
