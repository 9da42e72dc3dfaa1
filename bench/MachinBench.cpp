// Timings of Berechnung: the step-by-step reference against the evaluation the program uses.
#include "MachinPi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace uMachinPiRegister;

// Times a computation passed as a template argument, on registers that Init sets up once before
// the loop and ReleaseRegisters frees after it, both outside the measured time.
template <void (*Compute)()>
void RunComputation(benchmark::State& state)
{
    const auto digits = static_cast<std::int32_t>(state.range(0));
    Init(std::to_string(digits));
    RunState.AbortFlag = false;
    SetPendingEventHook({});
    for (auto _ : state) {
        Compute();
        benchmark::DoNotOptimize(RunState.PiReg.Limbs());
    }
    ReleaseRegisters();
    state.counters["digits"] = static_cast<double>(digits);
}

void Reference(benchmark::State& state) { RunComputation<BerechnungReference>(state); }
// Gives Berechnung with its default options the plain void() form that the template parameter
// requires.
void ProgramDefaults()
{
    Berechnung();
}
void Program(benchmark::State& state) { RunComputation<ProgramDefaults>(state); }

// One iteration stops the library from repeating the reference to fill its minimum time.
BENCHMARK(Reference)->Arg(4000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Program)->Arg(4000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
