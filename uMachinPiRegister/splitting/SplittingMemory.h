// How much memory a run by binary splitting takes, and how much the process can get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace uMachinPiRegister {

// An upper bound of the memory a run by binary splitting of `decimals`
// decimals on `workers` workers takes beyond what the process held before
// it, in bytes: its numbers and GMP's temporaries.  Measured peaks of whole
// runs lie at most 1.3 times below it from 3 000 000 decimals on (AMD EPYC,
// GMP 6.2); below that, runs take a few tens of megabytes and the bound is looser.
std::uint64_t SplittingPeakBytes(std::size_t decimals, std::size_t workers);

// The address space the run's `threads` threads take beside that: each
// thread's stack is reserved whole, and (glibc) each thread that allocates
// reserves an arena of its own, touched or not.  Counts only where the
// address space is limited.
std::uint64_t ThreadsAddressSpaceBytes(std::size_t threads);

// What the process can still get, in bytes; UINT64_MAX where nothing is known.
struct AvailableMemory {
    // The system's available memory (Linux's MemAvailable); on Windows the
    // least of the available physical memory and what may still be committed.
    std::uint64_t memory;
    // The address-space limit (RLIMIT_AS) less what the process has mapped;
    // on Windows its free virtual address space.
    std::uint64_t addressSpace;
};
AvailableMemory AvailableNow();

// The most workers, at most `workers`, whose run of `decimals` decimals
// fits into `available`, the run on w workers having threadsOf(w) threads;
// 0 where not even one worker's does.
std::size_t WorkersThatFit(std::size_t decimals, std::size_t workers, const AvailableMemory& available,
                           const std::function<std::size_t(std::size_t workers)>& threadsOf);

// GMP ends the process when an allocation fails.  With a handler set, it is
// called instead (for a message) before the process ends; the estimate
// above keeps runs from getting there.  nullptr: GMP's own behaviour.
using OutOfMemoryHandler = void (*)();
void SetGmpOutOfMemoryHandler(OutOfMemoryHandler handler);

}  // namespace uMachinPiRegister
