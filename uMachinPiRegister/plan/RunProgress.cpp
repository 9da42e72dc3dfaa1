// The progress of the current run.
#include "RunProgress.h"

#include <algorithm>

namespace uMachinPiRegister {

RunProgressCounters RunProgress;

namespace {

// The largest fraction reported in this run: a repeat with one more guard
// limb adds its work to the total, and the fraction must not go back for it.
std::atomic<double> ReportedFraction{0.0};

}  // namespace

void ResetRunProgress()
{
    RunProgress.WorkDone = 0;
    RunProgress.WorkTotal = 0;
    ReportedFraction = 0.0;
}

double RunProgressFraction()
{
    const std::int64_t total = RunProgress.WorkTotal.load(std::memory_order_relaxed);
    const std::int64_t done = RunProgress.WorkDone.load(std::memory_order_relaxed);
    const double now = total <= 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    double reported = ReportedFraction.load();
    while (now > reported && !ReportedFraction.compare_exchange_weak(reported, now)) {
    }
    return std::max(now, reported);
}

}  // namespace uMachinPiRegister
