// How a run's series are evaluated: a value the caller builds and passes down.
#pragma once

#include "SeriesKernel.h"
#include "SharePlan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace uMachinPiRegister {

struct EngineOptions {
    // The pass kernel; Automatic takes AVX-512 where the CPU has it, else AVX2
    // with FMA, else the portable one.  A kernel the CPU lacks falls back the same way.
    EngineKernel Kernel = EngineKernel::Automatic;
    // The worker threads, at most one per task; 0 takes one per core the process may use.
    std::size_t Workers = 0;
    // Paired terms k + 2 are divided by x^2 (k + 2) at once up to this divisor
    // and in two steps above it (never above engine::LazyDivisorMax); lowering
    // it lets tests reach the two-step way with small digit counts.
    std::int64_t CombinedDivisorLimit = engine::LazyDivisorMax;
    // Called by binary splitting at the start of each task with the name of
    // its step ("chunks and powers", "merge: ...", "plan", "division: ...",
    // "conversion: ..."), on the thread that runs it; a test throws from it to
    // show that a failure anywhere ends the run as a failure.  Empty in the
    // program's own runs.
    std::function<void(std::string_view step)> TaskFault = nullptr;
};

}  // namespace uMachinPiRegister
