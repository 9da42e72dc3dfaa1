// What the benchmarks time of the series engine alone: the passes' work and
// one share's passes, with the kernel Automatic takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace uMachinPiRegister {

// For the benchmarks and their schedule model, with the kernel Automatic takes.
namespace enginebench {

// The work of each pass of each share, in RunProgress units, in the order the
// shares are listed (arctan(1/5)'s first).
std::vector<std::vector<std::int64_t>> PassWork(std::int32_t n, std::int32_t workDigits);

// Runs the passes of share `share` (in PassWork's order) alone on `workers`
// threads of the scheduler; returns the seconds the passes took.
double RunOneShare(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t workers);

// Runs passes first .. first + count - 1 of share `share` (in PassWork's
// order) on one thread, as if the passes before were done: the seconds they
// took.  Their limbs are not the series' any more, but a division costs the
// same whatever it divides.
double RunSharePasses(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t first,
                      std::size_t count);

}  // namespace enginebench

}  // namespace uMachinPiRegister
