// The fast evaluation of both series: the same registers as the step-by-step reference.
#pragma once

#include "Certification.h"
#include "EngineOptions.h"
#include "SharePlan.h"
#include "TRegister.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace uMachinPiRegister {

using uLazRegisterArithDyn::TRegister;

// The kernel that runs when `requested` is asked for on this CPU: never Automatic.
EngineKernel KernelFor(EngineKernel requested);
// True when this CPU can run the kernel (Automatic and Portable always).
bool EngineKernelSupported(EngineKernel kernel);

// What ArcTanSeries leaves behind for one series.
struct SeriesOutcome {
    TRegister SumReg;
    TRegister PowerReg;
    TRegister TermReg;
    bool SubtractNext = true;
    std::int32_t Terms = 0;   // terms after the first
    std::int32_t LastK = 1;
    // The exact partial sum of the series up to LastK minus SumReg, in units
    // of SumReg's last limb: each truncated term lost a fraction of a unit.
    SeriesDeficit Deficit;
};

struct EngineResult {
    std::array<SeriesOutcome, MachinTermCount> Series;  // in the order of MachinTerms
    bool Aborted = false;
};

// Both series for registers of n limbs and the precision workDigits, split into
// interleaved shares of terms on one worker thread per core.
// The calling thread runs `pendingEvents` every few milliseconds until they
// finish; the workers stop early once `abortFlag` is set.
EngineResult EvaluateSeries(std::int32_t n, std::int32_t workDigits, const EngineOptions& options,
                            const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag);

}  // namespace uMachinPiRegister
