// Time per limb and term of one fused pass of the series engine, for each kernel.
#include "SeriesKernel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace uMachinPiRegister::engine;

template <void (*Kernel)(const GroupPass&)>
void Pass(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const int powerSteps = static_cast<int>(state.range(1));
    const auto second = static_cast<SecondTerm>(state.range(2));
    std::vector<double> power(static_cast<std::size_t>(n) + 2 * Lanes, 0.0), sum(power.size(), 0.0);
    for (std::int32_t i = Lanes; i < n + Lanes; ++i)
        power[static_cast<std::size_t>(i)] = static_cast<double>((i * 7919LL * 104729LL) % 1000000000000LL);
    GroupPass pass{};
    pass.power = power.data() + Lanes;
    pass.sum = sum.data() + Lanes;
    pass.n = n;
    pass.powerSteps = powerSteps;
    for (int j = 0; j < Lanes; ++j) {
        // Pass-through powers keep the input alive over many iterations.
        pass.powerDivisor[0][j] = pass.powerDivisor[1][j] = 1.0;
        pass.termDivisor[j] = 4'000'001 + 4 * j;
        pass.sign[j] = 1.0;
        pass.secondStepDivisor[j] = second == SecondTerm::None ? 1.0 : 25.0;
        pass.secondTermDivisor[j] = second == SecondTerm::None ? 1.0 : 4'000'003 + 4 * j;
        pass.secondSign[j] = second == SecondTerm::None ? 0.0 : -1.0;
    }
    pass.second = second;
    for (auto _ : state) {
        Kernel(pass);
        benchmark::DoNotOptimize(pass.sum[n - 1]);
        std::fill(sum.begin(), sum.end(), 0.0);
    }
    const double limbSteps = static_cast<double>(n) * Lanes * (second == SecondTerm::None ? 1 : 2);
    state.counters["ns_per_limb_term"] =
        benchmark::Counter(limbSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: limbs, power divisions per lane, second term (0 none, 1 combined, 2 stepped).
BENCHMARK(Pass<RunGroupPassAvx512>)
    ->Args({100000, 1, 0})
    ->Args({100000, 2, 0})
    ->Args({100000, 1, 1})
    ->Args({100000, 1, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Pass<RunGroupPassAvx2>)
    ->Args({100000, 1, 0})
    ->Args({100000, 2, 0})
    ->Args({100000, 1, 1})
    ->Args({100000, 1, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Pass<RunGroupPassPortable>)->Args({100000, 1, 0})->Args({100000, 1, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
