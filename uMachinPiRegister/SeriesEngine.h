// The fast evaluation of both series: the same registers as the step-by-step reference.
#pragma once

#include "Certification.h"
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

// Chooses the pass kernel; Automatic takes AVX-512 where the CPU has it, else
// AVX2 with FMA, else the portable one.  A kernel the CPU lacks falls back the same way.
void SetEngineKernel(EngineKernel kernel);
EngineKernel ActiveEngineKernel();
// True when this CPU can run the kernel (Automatic and Portable always).
bool EngineKernelSupported(EngineKernel kernel);

// Paired terms k + 2 are divided by x^2 (k + 2) at once up to this divisor and
// in two steps above it; lowering it lets tests reach the two-step way with
// small digit counts.
void SetCombinedDivisorLimit(std::int64_t limit);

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
EngineResult EvaluateSeries(std::int32_t n, std::int32_t workDigits, const std::function<void()>& pendingEvents,
                            const std::atomic<bool>& abortFlag);

// For the benchmarks and their schedule model.
namespace enginebench {

// The work of each pass of each share, in RunProgress units, in the order the
// shares are listed (arctan(1/5)'s first) for the active kernel.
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
