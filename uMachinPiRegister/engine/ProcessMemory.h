// How much memory the process can still get, and how many workers a run
// whose peak grows with them may take within it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace uMachinPiRegister {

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

// Where the process's address space is limited (RLIMIT_AS), every thread
// allocates from one heap (glibc): an arena of its own would reserve 64 MiB
// of address space a thread, up to 128 MiB while it is made, for a few
// megabytes used, and a limit that holds a run's numbers would not hold
// those.  Called once at the start, before any thread allocates; nothing
// where the address space is not limited or the allocator is not glibc's.
void ShareOneHeapUnderAddressSpaceLimit();

// The address space `threads` threads take beside a run's numbers: each
// thread's stack is reserved whole, and (glibc, unless the heap is shared
// as above) each thread that allocates reserves an arena of its own,
// touched or not.  Counts only where the address space is limited.
std::uint64_t ThreadsAddressSpaceBytes(std::size_t threads);

// The workers of a run by GMP, at most `workers`, with one thread each:
// fewer where only fewer fit into what the process can get now
// (AvailableNow); std::bad_alloc where not even one does, before the run's
// first GMP call, whose failure would end the process.
std::size_t WorkersForGmpRun(std::size_t workers, const std::function<std::uint64_t(std::size_t workers)>& peakOf);

// The most workers, at most `workers`, whose run fits into `available`: on
// w workers it holds peakOf(w) bytes at its peak (mapping a quarter more,
// the heap's freed blocks between GMP's temporaries) and has threadsOf(w)
// threads; 0 where not even one worker's run fits.  peakOf must grow with w.
std::size_t WorkersThatFit(std::size_t workers, const AvailableMemory& available,
                           const std::function<std::uint64_t(std::size_t workers)>& peakOf,
                           const std::function<std::size_t(std::size_t workers)>& threadsOf);

}  // namespace uMachinPiRegister
