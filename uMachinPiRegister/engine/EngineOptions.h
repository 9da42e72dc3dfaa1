// How a run's series are evaluated: a value the caller builds and passes down.
#pragma once

#include "SeriesKernel.h"
#include "SharePlan.h"

#include <cstddef>
#include <cstdint>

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
};

}  // namespace uMachinPiRegister
