// What a run by binary splitting's sizes decide before its first GMP call:
// its workers, whether it divides by planned reciprocals, and its progress.
#pragma once

#include "RunProgress.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace uMachinPiRegister::splitting {

// The work of one evaluation as it adds to the run's progress; what its
// plan got wrong is made up at its end, so that it ends at its total.
class EvaluationProgress {
public:
    void Plan(std::int64_t total)
    {
        total_ = total;
        RunProgress.WorkTotal.fetch_add(total, std::memory_order_relaxed);
    }
    void Done(std::int64_t work)
    {
        work = std::min(work, total_ - done_.fetch_add(work, std::memory_order_relaxed));
        if (work > 0)
            RunProgress.WorkDone.fetch_add(work, std::memory_order_relaxed);
    }
    void Finish() { Done(total_); }

private:
    std::int64_t total_ = 0;
    std::atomic<std::int64_t> done_{0};
};

// Of `available` workers, those that pay for themselves at a run's size.
std::size_t WorkersThatPay(std::size_t decimals, std::size_t available);

// Whether a run's series divide by their planned divisors and its
// conversion's first halvings by reciprocals.
bool ByReciprocals(std::size_t decimals, std::size_t workers);

// The workers of a run, fewer than wanted where only fewer fit into the
// memory the process can get; a run that does not fit on one is refused
// (std::bad_alloc) before its first GMP call, whose failure would end the process.
std::size_t WorkersForMemory(std::size_t decimals, std::size_t wanted);

}  // namespace uMachinPiRegister::splitting
