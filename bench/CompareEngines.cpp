// Reference against engine in one run: seconds, ratio and time per limb-step.
#include "MachinPi.h"
#include "SeriesEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <vector>

namespace {

using namespace uMachinPiRegister;

// Puts the reference and the engine's kernels through the same digit counts and relates their wall
// times. For each count main calls Init, times the computations through Seconds on the same
// RunState, and calls ReleaseRegisters after the last of them. LimbSteps supplies the amount of
// work for the time per step; it is counted from the plan, not measured. With --abort-latency as
// the first argument, AbortLatency runs instead of the comparison.
double Seconds(const std::function<void()>& compute)
{
    const auto start = std::chrono::steady_clock::now();
    compute();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Limb-steps of the reference: each term works on limbs h .. RegLength-1.
double LimbSteps(std::int32_t digits)
{
    const PrecisionPlan plan = PlanFor(digits);
    double steps = 0;
    for (const MachinTerm& term : MachinTerms) {
        const double lx = Log10(term.x);
        const std::int32_t lastK = LastIndex(TermBound(term.x, term.factor, plan.WorkDigits));
        // k = 1 is left out: lastK = 7 counts k = 3, 5 and 7. A term that starts at limb 10 of 100
        // adds 90 steps.
        for (std::int32_t k = 3; k <= lastK; k += 2)
            steps += plan.RegLength - StartLimb(k, lx);
    }
    return steps;
}

}  // namespace

// Time from setting the abort flag (from the pending-event hook, one second
// into a run of 6 500 000 decimals) until Berechnung returns, and the largest
// gap between two hook calls.
int AbortLatency()
{
    Init("6500000");
    RunState.AbortFlag = false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // lastCall begins at start, so the wait before the first hook call counts as a gap too.
    Clock::time_point abortedAt{}, lastCall = start;
    double largestGap = 0;
    SetPendingEventHook([&] {
        const Clock::time_point now = Clock::now();
        largestGap = std::max(largestGap, std::chrono::duration<double>(now - lastCall).count());
        lastCall = now;
        // Testing the flag first keeps abortedAt at the moment of the first setting; a later call
        // would move it forward and shorten the latency.
        if (!RunState.AbortFlag && now - start > std::chrono::seconds(1)) {
            abortedAt = now;
            RunState.AbortFlag = true;
        }
    });
    Berechnung();
    const double latency = std::chrono::duration<double>(Clock::now() - abortedAt).count();
    // The hook refers to local variables of this function, so it must be gone before they are.
    SetPendingEventHook({});
    ReleaseRegisters();
    std::printf("abort at 6500000 decimals: returned %.1f ms after the flag was set; largest gap between "
                "pending-event calls %.1f ms\n",
                latency * 1e3, largestGap * 1e3);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--abort-latency")
        return AbortLatency();
    std::vector<int> counts = {20000, 100000, 1000000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.push_back(std::atoi(argv[i]));
    }
    std::printf("%9s %12s %12s %12s %12s %8s %10s %14s\n", "digits", "reference s", "avx512 s", "avx2 s",
                "portable s", "ratio", "ps/step", "limb-steps");
    for (int digits : counts) {
        Init(std::to_string(digits));
        RunState.AbortFlag = false;
        // A time of 0 marks a computation that was not run; the ratio below depends on that.
        const double reference = digits <= 100000 ? Seconds(BerechnungReference) : 0.0;
        // A kernel the CPU lacks is skipped, not run on the one it falls back to.
        auto withKernel = [](EngineKernel kernel) {
            return Seconds([kernel] { Berechnung(RunOptions{.Engine = {.Kernel = kernel}}); });
        };
        const double avx = KernelFor(EngineKernel::Avx512) == EngineKernel::Avx512 ? withKernel(EngineKernel::Avx512) : 0.0;
        const double avx2 = KernelFor(EngineKernel::Avx2) == EngineKernel::Avx2 ? withKernel(EngineKernel::Avx2) : 0.0;
        const double portable = digits <= 100000 ? withKernel(EngineKernel::Portable) : 0.0;
        // Picks by availability, AVX-512 before AVX2 before portable, without comparing times.
        // Whenever the reference ran, the portable kernel ran too, so the ratio has a divisor.
        const double fast = avx > 0 ? avx : avx2 > 0 ? avx2 : portable;
        const double steps = LimbSteps(digits);
        // Seconds per step times 1e12 gives picoseconds: 2 s over 4e9 steps prints 500.
        std::printf("%9d %12.3f %12.3f %12.3f %12.3f %8.1f %10.1f %14.4g\n", digits, reference, avx, avx2, portable,
                    reference > 0 ? reference / fast : 0.0, fast / steps * 1e12, steps);
        ReleaseRegisters();
    }
    std::printf("ratio = reference / fastest engine; ps/step = engine wall time per reference limb-step (both cores)\n");
    return 0;
}
