// The passes of a share running side by side on the same limbs.
#include "PassPipeline.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace uMachinPiRegister {

using engine::Lanes;

namespace {

// A block of a pass takes from some microseconds up to a millisecond: a
// waiter first spins briefly, then yields, then naps a few microseconds at a time.
constexpr int SpinRounds = 2000;
constexpr int YieldRounds = 50;
constexpr auto NapWhileWaiting = std::chrono::microseconds(20);

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

PassPipeline::PassPipeline(std::size_t passes)
    : count_(passes), progress_(std::make_unique<std::atomic<std::int32_t>[]>(passes))
{
    for (std::size_t i = 0; i < passes; ++i)
        progress_[i].store(PassNotStarted, std::memory_order_relaxed);
}

void PassPipeline::SkipTo(std::size_t first)
{
    for (std::size_t i = 0; i < first && i < count_; ++i)
        Complete(i);
}

bool PassPipeline::PredecessorReached(std::size_t index, std::int32_t steps, const StopSignal* stop)
{
    return index == 0 || WaitForProgress(index - 1, steps, stop) != PassGivenUp;
}

bool PassPipeline::GiveUp(std::size_t index)
{
    SetProgress(index, PassGivenUp);
    return false;
}

// Waits until pass `index` has done its steps below `steps`, is complete or
// gave up, and returns its progress then.  (Not std::atomic::wait: GCC 12's
// fallback for systems without futexes, MinGW's among them, can miss a
// wake-up and hang.)
std::int32_t PassPipeline::WaitForProgress(std::size_t index, std::int32_t steps, const StopSignal* stop)
{
    const std::atomic<std::int32_t>& progress = progress_[index];
    std::int32_t reached;
    for (int round = 0; (reached = progress.load(std::memory_order_acquire)) < steps && reached != PassGivenUp;
         ++round) {
        if (round < SpinRounds)
            CpuRelax();
        else if (round < SpinRounds + YieldRounds)
            std::this_thread::yield();
        else if (stop && stop->Requested())
            return PassGivenUp;
        else
            std::this_thread::sleep_for(NapWhileWaiting);
    }
    return reached;
}

bool PassPipeline::Gate::Enter(std::int32_t to)
{
    // The stop is asked again after the wait, which may have been long.
    refused_ = stop_.Requested() || !pipeline_.PredecessorReached(index_, to + Lanes - 1, &stop_) || stop_.Requested();
    return !refused_;
}

}  // namespace uMachinPiRegister
