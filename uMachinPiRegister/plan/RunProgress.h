// The progress of the current run, which both methods count and the window reads.
#pragma once

#include <atomic>
#include <cstdint>

namespace uMachinPiRegister {

// The work of the current run in the method's own units (limb divisions of the
// passes, or the planned products of binary splitting): the total is known
// once the run is planned, before its first step, and the done part grows as
// the workers finish their steps.
struct RunProgressCounters {
    std::atomic<std::int64_t> WorkDone{0};
    std::atomic<std::int64_t> WorkTotal{0};
};
extern RunProgressCounters RunProgress;

// Both counters to 0, at the start of a run.
void ResetRunProgress();

// WorkDone / WorkTotal in 0 .. 1, never less than it returned before in this
// run; 0 while the total is not yet known.  Safe to call from any thread.
double RunProgressFraction();

}  // namespace uMachinPiRegister
