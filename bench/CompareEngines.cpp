// Reference against engine in one run: seconds, ratio and time per limb-step.
#include "MachinPi.h"
#include "SeriesEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;

double Seconds(void (*compute)())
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
    for (auto [x, factor] : {std::pair{5, 16}, std::pair{239, 4}}) {
        const double lx = Log10(x);
        const std::int32_t lastK = LastIndex(TermBound(x, factor, plan.WorkDigits));
        for (std::int32_t k = 3; k <= lastK; k += 2)
            steps += plan.RegLength - StartLimb(k, lx);
    }
    return steps;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts = {20000, 100000, 1000000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.push_back(std::atoi(argv[i]));
    }
    std::printf("%9s %12s %12s %12s %8s %10s %14s\n", "digits", "reference s", "avx512 s", "portable s", "ratio",
                "ps/step", "limb-steps");
    for (int digits : counts) {
        Init(std::to_string(digits));
        RunState.AbortFlag = false;
        const double reference = digits <= 100000 ? Seconds(BerechnungReference) : 0.0;
        SetEngineKernel(EngineKernel::Avx512);
        const double avx = ActiveEngineKernel() == EngineKernel::Avx512 ? Seconds(Berechnung) : 0.0;
        SetEngineKernel(EngineKernel::Portable);
        const double portable = digits <= 100000 ? Seconds(Berechnung) : 0.0;
        SetEngineKernel(EngineKernel::Automatic);
        const double fast = avx > 0 ? avx : portable;
        const double steps = LimbSteps(digits);
        std::printf("%9d %12.3f %12.3f %12.3f %8.1f %10.1f %14.4g\n", digits, reference, avx, portable,
                    reference > 0 ? reference / fast : 0.0, fast / steps * 1e12, steps);
        ReleaseRegisters();
    }
    std::printf("ratio = reference / fastest engine; ps/step = engine wall time per reference limb-step (both cores)\n");
    return 0;
}
