// The passes of a share running side by side on the same limbs, each a little
// behind the one before: their progress, the waits, the gate.
#pragma once

#include "RunProgress.h"
#include "SeriesKernel.h"
#include "WorkerScheduler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace uMachinPiRegister {

// The progress of each pass of one share.  A pass goes on only with work that
// was done: it stops when the run stops or when the pass before it gave up,
// whose limbs and accounting are unfinished while the pass before that may
// still be writing them.  A pass that gives up says so, and never that it is
// complete; each hand-off is a release store of the progress after the limbs,
// read by an acquire load before them.
class PassPipeline {
public:
    explicit PassPipeline(std::size_t passes);

    std::size_t Count() const { return count_; }

    // Marks the passes before `first` done, for a benchmark that times later passes alone.
    void SkipTo(std::size_t first);

    // True once the pass before pass `index` has done its steps below
    // `steps`, or is complete; false when it gave up, or when `stop` is
    // requested while it waits (a pass that threw never gives up).  The first
    // pass has none before it.
    bool PredecessorReached(std::size_t index, std::int32_t steps, const StopSignal* stop = nullptr);
    bool PredecessorComplete(std::size_t index, const StopSignal* stop = nullptr)
    {
        return PredecessorReached(index, PassComplete, stop);
    }

    // Pass `index` is done, its limbs and accounting final.
    void Complete(std::size_t index) { SetProgress(index, PassComplete); }
    // Pass `index` stopped unfinished; returns false, for the caller to pass on.
    bool GiveUp(std::size_t index);

    // The gate of pass `index`: before each block it waits until the pass
    // before has written the limbs the block reads, and it refuses once the
    // run stops; each block done is reported.
    class Gate final : public engine::PassGate {
    public:
        Gate(PassPipeline& pipeline, std::size_t index, const StopSignal& stop)
            : pipeline_(pipeline), index_(index), stop_(stop)
        {
        }
        bool Enter(std::int32_t to) override;
        void Leave(std::int32_t done) override { pipeline_.SetProgress(index_, done); }
        // The kernel was told to stop, its pass unfinished.
        bool Refused() const { return refused_; }

    private:
        PassPipeline& pipeline_;
        std::size_t index_;
        const StopSignal& stop_;
        bool refused_ = false;
    };

private:
    // A pass's progress once it is done.
    static constexpr std::int32_t PassComplete = std::numeric_limits<std::int32_t>::max();
    // A pass's progress once it gave up, its limbs and accounting unfinished.
    static constexpr std::int32_t PassGivenUp = std::numeric_limits<std::int32_t>::min() + 1;
    // A pass's progress before its first block.
    static constexpr std::int32_t PassNotStarted = std::numeric_limits<std::int32_t>::min();

    void SetProgress(std::size_t index, std::int32_t steps)
    {
        progress_[index].store(steps, std::memory_order_release);
    }
    std::int32_t WaitForProgress(std::size_t index, std::int32_t steps, const StopSignal* stop);

    std::size_t count_;
    std::unique_ptr<std::atomic<std::int32_t>[]> progress_;  // steps each pass has done
};

}  // namespace uMachinPiRegister
