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

// The heap as runs need it (glibc; nothing with another allocator).  Called
// once at the start, before any thread allocates.
//
// Where the process's address space is limited (RLIMIT_AS), every thread
// allocates from one heap: an arena of its own would reserve 64 MiB of
// address space a thread, up to 128 MiB while it is made, for a few
// megabytes used, and a limit that holds a run's numbers would not hold
// those.
//
// Otherwise each worker allocates from an arena of its own, and glibc keeps
// free memory atop such an arena up to its trim threshold, which by default
// follows twice the largest block freed, up to 64 MiB: once a run freed a
// large number, every arena kept tens of megabytes after it, which
// malloc_trim cannot give back (it trims the main heap's top and the free
// blocks within every heap, not another arena's top).  8 workers at
// 6 500 000 decimals left 138 MB resident after the trim, for 14 MB in use.
// So both thresholds are fixed: blocks of 32 MiB and more mapped on their
// own, the dynamic rule's own ceiling, which a large run reaches with its
// first large number anyway; at most 8 MiB kept free atop an arena, where
// 2 and 4 MiB cost 3 % of a 6 500 000-decimal run on 8 workers in the
// kernel, re-mapping what the next number takes again.  (A mapping
// threshold of 1 MiB gave the memory back too, but made every GMP
// temporary of a megabyte a fresh mapping: 1.6 times the run's time.)
void SetUpHeap();

// Gives memory freed within the heaps back to the system (glibc's
// malloc_trim); nothing with another allocator.  For a program that goes
// on after a run: once the run's result is shown or the text cleared, never
// during a run, whose numbers take the heap as SetUpHeap left it.
void ReturnFreedHeapMemory();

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
