// The fast evaluation of both series: the same registers as the step-by-step reference.
#pragma once

#include "TRegister.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace uMachinPiRegister {

using uLazRegisterArithDyn::TRegister;

enum class EngineKernel { Automatic, Portable, Avx2, Avx512 };

// Chooses the pass kernel; Automatic takes AVX-512 where the CPU has it, else
// AVX2 with FMA, else the portable one.  A kernel the CPU lacks falls back the same way.
void SetEngineKernel(EngineKernel kernel);
EngineKernel ActiveEngineKernel();
// True when this CPU can run the kernel (Automatic and Portable always).
bool EngineKernelSupported(EngineKernel kernel);

// The cores the process may use: on Linux those of its CPU affinity mask,
// elsewhere std::thread::hardware_concurrency; at least 1.
std::size_t UsableCores();

// The worker threads of a run, at most one per piece of work; 0 (the
// default) takes UsableCores().
void SetWorkerCount(std::size_t workers);

// Paired terms k + 2 are divided by x^2 (k + 2) at once up to this divisor and
// in two steps above it; lowering it lets tests reach the two-step way with
// small digit counts.
void SetCombinedDivisorLimit(std::int64_t limit);

// The work of the current run, in limb divisions of the passes of both series:
// the total is known once the series are set up, before their first pass, and
// the done part grows as the workers finish passes.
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

// What ArcTanSeries leaves behind for one series.
struct SeriesOutcome {
    TRegister SumReg;
    TRegister PowerReg;
    TRegister TermReg;
    bool SubtractNext = true;
    std::int32_t Terms = 0;   // terms after the first
    std::int32_t LastK = 1;
    // The exact partial sum of the series up to LastK minus SumReg, in units
    // of SumReg's last limb (each truncated term lost a fraction of a unit),
    // known to within DeficitUncertainty.
    double Deficit = 0;
    double DeficitUncertainty = 0;
};

struct EngineResult {
    SeriesOutcome Series5;
    SeriesOutcome Series239;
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
// threads; returns the seconds the passes took.
double RunOneShare(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t workers);

// Runs passes first .. first + count - 1 of share `share` (in PassWork's
// order) on one thread, as if the passes before were done: the seconds they
// took.  Their limbs are not the series' any more, but a division costs the
// same whatever it divides.
double RunSharePasses(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t first,
                      std::size_t count);

}  // namespace enginebench

}  // namespace uMachinPiRegister
