// How much memory a run by binary splitting takes, and what GMP does where it cannot get it.
#include "SplittingMemory.h"

#include <gmp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace uMachinPiRegister {

namespace {

// Bytes per decimal at the peak of a run on 1, 2, 3 and 4 workers: the
// peaks above the process's start measured at 3 000 000 and 6 500 000
// decimals (1 worker: 8.9 and 10.4 bytes; 2: 15.3 to 19.6 and 16.8; 3:
// 19.0 and 19.0; 4: 26.7 to 27.3 and 27.7; from 4 workers on, the
// divisions by planned reciprocals hold those beside the series), each the
// largest with a tenth or more to spare: on several workers the peak moves
// with when their merges meet, by a fifth and more between runs (2 workers
// at 3 000 000: 46 to 59 MB, the largest while other programs loaded the
// machine).  Each worker beyond four adds 2.5 bytes: 8 workers took 33.7 to
// 36.8 at 3 000 000 and 32.7 at 6 500 000.
constexpr std::array<double, 4> BytesPerDecimalUpToFour = {10.5, 21.5, 23.0, 32.0};
constexpr double BytesPerDecimalPerWorkerBeyondFour = 2.5;
static_assert(BytesPerDecimalUpToFour[3] + 4 * BytesPerDecimalPerWorkerBeyondFour >= 36.8 * 1.1,
              "8 workers: at least the largest measured peak with a tenth to spare");
// What every run takes beside its numbers: the sieve's table, the plan,
// the progress.
constexpr std::uint64_t RunBytes = 2u << 20;

double BytesPerDecimal(std::size_t workers)
{
    if (workers <= BytesPerDecimalUpToFour.size())
        return BytesPerDecimalUpToFour[std::max<std::size_t>(workers, 1) - 1];
    return BytesPerDecimalUpToFour.back() +
           BytesPerDecimalPerWorkerBeyondFour * static_cast<double>(workers - BytesPerDecimalUpToFour.size());
}

std::atomic<OutOfMemoryHandler> Handler{nullptr};

[[noreturn]] void OutOfMemory()
{
    if (const OutOfMemoryHandler handler = Handler.load())
        handler();
    std::fputs("GNU MP: Cannot allocate memory\n", stderr);
    std::abort();
}

void* Allocate(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    if (!block)
        OutOfMemory();
    return block;
}

void* Reallocate(void* block, std::size_t, std::size_t bytes)
{
    void* moved = std::realloc(block, bytes);
    if (!moved)
        OutOfMemory();
    return moved;
}

void Free(void* block, std::size_t)
{
    std::free(block);
}

}  // namespace

std::uint64_t SplittingPeakBytes(std::size_t decimals, std::size_t workers)
{
    return RunBytes + static_cast<std::uint64_t>(BytesPerDecimal(workers) * static_cast<double>(decimals));
}

void SetGmpOutOfMemoryHandler(OutOfMemoryHandler handler)
{
    Handler.store(handler);
    if (handler)
        mp_set_memory_functions(Allocate, Reallocate, Free);
    else
        mp_set_memory_functions(nullptr, nullptr, nullptr);
}

}  // namespace uMachinPiRegister
