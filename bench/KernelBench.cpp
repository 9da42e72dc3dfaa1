// Time per limb and term of one fused pass of the series engine, for each kernel.
#include "SeriesKernel.h"
#include "SharePlan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace uMachinPiRegister::engine;

// Measures single kernel passes over made-up limbs, without the rest of a computation. main takes
// its own option out of the arguments, registers the wanted kernels through RegisterPasses and
// then lets the benchmark library run them. Each set of numbers given to Args comes back in Pass
// as state.range(0) to state.range(2). Pass builds one GroupPass before the timed loop and hands
// the same one to the kernel in each iteration.
void Pass(benchmark::State& state, void (*kernel)(const GroupPass&))
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const int powerSteps = static_cast<int>(state.range(1));
    const auto second = static_cast<SecondTerm>(state.range(2));
    std::vector<double> power(static_cast<std::size_t>(n) + 2 * Lanes, 0.0), sum(power.size(), 0.0);
    // The remainder keeps each limb below 10^12, which a double holds exactly; i = 1206 gives
    // 194834906. The LL factors make the product 64 bits wide. The Lanes entries at either end
    // stay zero.
    for (std::int32_t i = Lanes; i < n + Lanes; ++i)
        power[static_cast<std::size_t>(i)] = static_cast<double>((i * 7919LL * 104729LL) % 1000000000000LL);
    GroupPass pass{};
    // Limb 0 lies Lanes entries into the buffer, so indices from -Lanes to n + Lanes - 1 stay
    // inside it.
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
        // Without a second term, divisors of 1 and a sign of 0 are neutral values.
        pass.secondSign[j] = second == SecondTerm::None ? 0.0 : -1.0;
    }
    pass.second = second;
    for (auto _ : state) {
        kernel(pass);
        benchmark::DoNotOptimize(pass.sum[n - 1]);
        // Clears the sums so that they don't grow from one iteration to the next; this fill is
        // part of the measured time.
        std::fill(sum.begin(), sum.end(), 0.0);
    }
    const double limbSteps = static_cast<double>(n) * Lanes * (second == SecondTerm::None ? 1 : 2);
    // The library multiplies limbSteps by the iterations and inverts the rate, giving time per
    // limb and term. A second term doubles the work counted, so both cases compare directly.
    state.counters["ns_per_limb_term"] =
        benchmark::Counter(limbSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: limbs, power divisions per lane, second term (0 none, 1 combined,
// 2 stepped).  The portable kernel divides at once or in two steps alike.
void RegisterPasses(const uMachinPiRegister::KernelEntry& kernel)
{
    auto* bench = benchmark::RegisterBenchmark((std::string("Pass/") + kernel.name).c_str(), Pass, kernel.run);
    bench->Args({100000, 1, 0});
    if (kernel.kernel != uMachinPiRegister::EngineKernel::Portable)
        bench->Args({100000, 2, 0});
    bench->Args({100000, 1, 1});
    if (kernel.kernel != uMachinPiRegister::EngineKernel::Portable)
        bench->Args({100000, 1, 2});
    bench->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Runs only the kernels this CPU has, and says which it skipped.
// --as-if-missing=NAME[,NAME...] skips kernels as if the CPU lacked them.
int main(int argc, char** argv)
{
    std::string_view missing;
    // Keeps argv[0] as well, since the library expects the program name first.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--as-if-missing="))
            missing = argument.substr(16);
        else
            rest.push_back(argv[i]);
    }
    auto listed = [&](std::string_view name) {
        // Compares whole names between commas. For "a,bc" the pieces are at 0 to 1 and 2 to 4;
        // then start = 5 exceeds the size and ends the loop.
        for (std::size_t start = 0; start <= missing.size();) {
            const std::size_t end = std::min(missing.find(',', start), missing.size());
            if (missing.substr(start, end - start) == name)
                return true;
            start = end + 1;
        }
        return false;
    };
    for (const uMachinPiRegister::KernelEntry& kernel : uMachinPiRegister::EngineKernels()) {
        const bool masked = listed(kernel.name);
        if (kernel.supported() && !masked)
            RegisterPasses(kernel);
        else
            std::printf("skipped: the %s kernel (%s)\n", kernel.name,
                        masked ? "as if this CPU lacked it" : "this CPU lacks it");
    }
    int count = static_cast<int>(rest.size());
    // Initialize removes the options it knows and lowers count, so what remains after the program
    // name is unrecognized.
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
