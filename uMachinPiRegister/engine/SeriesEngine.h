// The fast evaluation of both series: the same registers as the step-by-step reference.
#pragma once

#include "Certification.h"
#include "EngineOptions.h"
#include "PassPipeline.h"
#include "SharePlan.h"
#include "TRegister.h"
#include "WorkerScheduler.h"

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

// For the benchmarks and their schedule model, with the kernel Automatic takes.
namespace enginebench {

// The work of each pass of each share, in RunProgress units, in the order the
// shares are listed (arctan(1/5)'s first).
std::vector<std::vector<std::int64_t>> PassWork(std::int32_t n, std::int32_t workDigits);

// Runs the passes of share `share` (in PassWork's order) alone on `workers`
// threads of the scheduler; returns the seconds the passes took.
double RunOneShare(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t workers);

// Runs passes first .. first + count - 1 of share `share` (in PassWork's
// order) on one thread, as if the passes before were done: the seconds they
// took.  Their limbs are not the series' any more, but a division costs the
// same whatever it divides.
double RunSharePasses(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t first,
                      std::size_t count);

}  // namespace enginebench

}  // namespace uMachinPiRegister
