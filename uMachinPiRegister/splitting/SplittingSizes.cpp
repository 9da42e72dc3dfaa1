// What a run by binary splitting's sizes decide before its first GMP call.
#include "SplittingSizes.h"

#include "ProcessMemory.h"
#include "SplittingMemory.h"

namespace uMachinPiRegister::splitting {

namespace {

// The workers that pay for themselves at a run's size, measured on an 8-core
// AMD EPYC (Zen 3), whole runs: at 10 000 decimals 2 workers took 11 ms, 4
// took 14 ms and 8 took 17 ms (1 took 15 ms); at 30 000 two to eight took the
// same 24 ms; from 100 000 on every worker gained.  Below, a run's tasks are
// too short for the start and the wake-ups of more threads.
struct WorkersUpTo {
    std::size_t decimals;
    std::size_t workers;
};
constexpr WorkersUpTo WorkersPaying[] = {{20'000, 2}, {60'000, 4}};

}  // namespace

std::size_t WorkersThatPay(std::size_t decimals, std::size_t available)
{
    for (const WorkersUpTo& limit : WorkersPaying)
        if (decimals < limit.decimals)
            return std::min(available, limit.workers);
    return available;
}

// Divisions by what is made beside the series (each series' planned divisor
// and its scaled inverse, the conversion's reciprocals): one GMP division
// costs about three products on one worker, where a quotient by them costs one
// product (a halving two), split across the workers; making them costs as much
// again, beside the series.  On fewer workers that is more work for little
// gain: on 8 workers of a Zen 3 EPYC whole runs took 1.04 times as long with
// them at 100 000 decimals, 0.95 at 200 000 and 0.89 at 1 000 000.
constexpr std::size_t ReciprocalsFromWorkers = 4;
constexpr std::size_t ReciprocalsFromDecimals = 150'000;

std::size_t WorkersForMemory(std::size_t decimals, std::size_t wanted)
{
    return WorkersForGmpRun(wanted, [decimals](std::size_t workers) { return SplittingPeakBytes(decimals, workers); });
}

bool ByReciprocals(std::size_t decimals, std::size_t workers)
{
    return workers >= ReciprocalsFromWorkers && decimals >= ReciprocalsFromDecimals;
}

}  // namespace uMachinPiRegister::splitting
