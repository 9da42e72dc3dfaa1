// One fused pass of the series engine, in portable 64-bit integer arithmetic.
#include "SeriesKernel.h"

#include <cassert>

namespace uMachinPiRegister::engine {

namespace {

constexpr std::uint64_t Base = 1'000'000'000'000;

// v = r * 10^12 + limb < d * 10^12 <= 3.7e19 would pass 2^64 only for d above
// 18 446 744; the kernel's divisors stay below that in every use (x^4 = 625,
// x^2 = 57 121, k <= 9 299 417), checked on entry.
constexpr std::uint64_t PortableDivisorMax = 18'446'744;

}  // namespace

void RunGroupPassPortable(const GroupPass& pass)
{
    std::uint64_t powerRemainder[2][Lanes] = {};
    std::uint64_t termRemainder[Lanes] = {};
    std::uint64_t power[Lanes] = {};
    std::int64_t sum[Lanes] = {};
    std::uint64_t powerDivisor[2][Lanes], termDivisor[Lanes];
    std::int64_t active[Lanes];  // -1, 0 or 1
    for (int j = 0; j < Lanes; ++j) {
        for (int s = 0; s < 2; ++s)
            powerDivisor[s][j] = static_cast<std::uint64_t>(pass.powerDivisor[s][j]);
        termDivisor[j] = static_cast<std::uint64_t>(pass.termDivisor[j]);
        active[j] = static_cast<std::int64_t>(pass.active[j]);
        assert(termDivisor[j] >= 1 && termDivisor[j] <= PortableDivisorMax);
        assert(powerDivisor[0][j] >= 1 && powerDivisor[0][j] <= PortableDivisorMax);
    }

    const std::int32_t lastStep = pass.n - 1 + Lanes - 1;
    for (std::int32_t t = pass.start; t <= lastStep; ++t) {
        // Lanes from the back, so each reads what the lane before produced in the last step.
        for (int j = Lanes - 1; j >= 0; --j) {
            std::uint64_t p = j == 0 ? static_cast<std::uint64_t>(pass.power[t]) : power[j - 1];
            for (int s = 0; s < pass.powerSteps; ++s) {
                std::uint64_t v = powerRemainder[s][j] * Base + p;
                p = v / powerDivisor[s][j];
                powerRemainder[s][j] = v % powerDivisor[s][j];
            }
            power[j] = p;
            std::uint64_t v = termRemainder[j] * Base + p;
            std::uint64_t q = v / termDivisor[j];
            termRemainder[j] = v % termDivisor[j];
            std::int64_t below = j == 0 ? static_cast<std::int64_t>(pass.sum[t]) : sum[j - 1];
            sum[j] = below + active[j] * static_cast<std::int64_t>(q);
            const std::int32_t limb = t - j;
            if (pass.term && t - pass.start < pass.captureSteps && limb >= pass.captureBegin[j] &&
                limb < pass.captureEnd[j])
                pass.term[limb] = static_cast<std::int64_t>(q);
        }
        const std::int32_t out = t - (Lanes - 1);
        if (out >= pass.start) {
            pass.power[out] = static_cast<double>(power[Lanes - 1]);
            pass.sum[out] = static_cast<double>(sum[Lanes - 1]);
        }
    }
}

}  // namespace uMachinPiRegister::engine
