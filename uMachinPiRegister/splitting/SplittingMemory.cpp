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
// decimals, with each series taken from its terms to its quotient on its own,
// each the largest with a tenth or more to spare.  GMP's thresholds follow
// the CPU, and with them its scratch memory: on an AMD EPYC Zen 3 (GMP 6.2)
// 1 worker took 8.9 and 10.4 bytes, 2 workers 17.3 to 18.4, 3 18.2 to 21.3,
// 4 21.1 to 24.3; on a Zen 5 one 1 worker took 11.5 to 12.5, 2 18.7 to 19.1,
// 3 19.3 to 21.7, 4 25.5 to 28.2.  On several workers the peak moves with
// when their merges meet, by a fifth and more between runs.  Each worker
// beyond four adds 1.7 bytes: 8 workers took 27.8 to 30.3 on Zen 3 and 30.9
// to 34.3 on Zen 5, 15 took 39.3 to 41.2 and 40.4 to 41.9.
constexpr std::array<double, 4> BytesPerDecimalUpToFour = {13.8, 21.5, 24.0, 31.1};
constexpr double BytesPerDecimalPerWorkerBeyondFour = 1.7;
static_assert(BytesPerDecimalUpToFour[0] >= 12.5 * 1.1 && BytesPerDecimalUpToFour[3] >= 28.2 * 1.1,
              "1 and 4 workers: at least the largest measured peak with a tenth to spare");
static_assert(BytesPerDecimalUpToFour[3] + 4 * BytesPerDecimalPerWorkerBeyondFour >= 34.3 * 1.1,
              "8 workers: at least the largest measured peak with a tenth to spare");
static_assert(BytesPerDecimalUpToFour[3] + 11 * BytesPerDecimalPerWorkerBeyondFour >= 41.9 * 1.1,
              "15 workers: at least the largest measured peak with a tenth to spare");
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
