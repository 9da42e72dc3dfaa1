// How much memory a run by binary splitting takes, and what GMP does where it cannot get it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace uMachinPiRegister {

// An upper bound of the memory a run by binary splitting of `decimals`
// decimals on `workers` workers takes beyond what the process held before
// it, in bytes: its numbers and GMP's temporaries.  From 3 000 000 decimals
// on, measured peaks of whole runs lie at most 1.3 times below it on one
// worker and 1.5 times on several, whose peaks move by a fifth between runs
// (AMD EPYC, GMP 6.2); below that, runs take a few tens of megabytes and
// the bound is looser.
std::uint64_t SplittingPeakBytes(std::size_t decimals, std::size_t workers);

// GMP ends the process when an allocation fails.  With a handler set, it is
// called instead (for a message) before the process ends; the estimate
// above keeps runs from getting there.  nullptr: GMP's own behaviour.
using OutOfMemoryHandler = void (*)();
void SetGmpOutOfMemoryHandler(OutOfMemoryHandler handler);

}  // namespace uMachinPiRegister
