// One fused pass of the series engine, in portable 64-bit integer arithmetic.
#include "SeriesKernel.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <limits>

namespace uMachinPiRegister::engine {

namespace {

constexpr std::uint64_t Base = 1'000'000'000'000;

// The largest d with d * 10^12 <= 2^64: up to it v = r * 10^12 + limb (r < d)
// fits 64 bits; the engine's divisors stay below it (x^6 = 15 625, x^2 = 57 121,
// k <= 9 299 417), larger ones take a 128-bit intermediate.
constexpr std::uint64_t PortableDivisorMax = std::numeric_limits<std::uint64_t>::max() / Base;
static_assert(PortableDivisorMax == 18'446'744);

}  // namespace

void RunGroupPassPortable(const GroupPass& pass)
{
    std::uint64_t powerRemainder[2][Lanes] = {};
    std::uint64_t termRemainder[2][Lanes] = {};
    std::uint64_t stepRemainder[Lanes] = {};
    std::uint64_t power[Lanes] = {};
    std::int64_t sum[Lanes] = {};
    std::uint64_t powerDivisor[2][Lanes], termDivisor[2][Lanes], stepDivisor[Lanes];
    std::int64_t sign[2][Lanes];  // -1, 0 or 1
    const bool second = pass.second != SecondTerm::None;
    for (int j = 0; j < Lanes; ++j) {
        for (int s = 0; s < 2; ++s)
            powerDivisor[s][j] = static_cast<std::uint64_t>(pass.powerDivisor[s][j]);
        termDivisor[0][j] = static_cast<std::uint64_t>(pass.termDivisor[j]);
        sign[0][j] = static_cast<std::int64_t>(pass.sign[j]);
        // Both ways of dividing the second term give the same digits; here it
        // is always in two steps, which keeps every intermediate below 2^64.
        stepDivisor[j] = second ? static_cast<std::uint64_t>(pass.secondStepDivisor[j]) : 1;
        termDivisor[1][j] = second ? static_cast<std::uint64_t>(pass.secondTermDivisor[j]) : 1;
        sign[1][j] = second ? static_cast<std::int64_t>(pass.secondSign[j]) : 0;
        for (std::uint64_t d : {termDivisor[0][j], termDivisor[1][j], stepDivisor[j], powerDivisor[0][j]}) {
            assert(d >= 1 && d <= static_cast<std::uint64_t>(LazyDivisorMax));
            (void)d;
        }
    }

    auto divide = [](std::uint64_t p, std::uint64_t& remainder, std::uint64_t d) {
        if (d > PortableDivisorMax) {
            const unsigned __int128 v = static_cast<unsigned __int128>(remainder) * Base + p;
            remainder = static_cast<std::uint64_t>(v % d);
            return static_cast<std::uint64_t>(v / d);
        }
        const std::uint64_t v = remainder * Base + p;
        remainder = v % d;
        return v / d;
    };
    const std::int32_t lastStep = pass.n - 1 + Lanes - 1;
    std::int32_t blockEnd = pass.start;
    for (std::int32_t t = pass.start; t <= lastStep; ++t) {
        if (t == blockEnd && pass.gate) {
            if (t != pass.start)
                pass.gate->Leave(t);
            blockEnd = std::min(lastStep + 1, t + GateBlockSteps);
            if (!pass.gate->Enter(blockEnd))
                return;
        }
        // Lanes from the back, so each reads what the lane before produced in the last step.
        for (int j = Lanes - 1; j >= 0; --j) {
            std::uint64_t p = j == 0 ? static_cast<std::uint64_t>(pass.power[t]) : power[j - 1];
            for (int s = 0; s < pass.powerSteps; ++s)
                p = divide(p, powerRemainder[s][j], powerDivisor[s][j]);
            power[j] = p;
            const std::int32_t limb = t - j;
            const bool capturing = pass.term && t - pass.start < pass.captureSteps;
            std::int64_t below = j == 0 ? static_cast<std::int64_t>(pass.sum[t]) : sum[j - 1];
            const std::uint64_t q = divide(p, termRemainder[0][j], termDivisor[0][j]);
            below += sign[0][j] * static_cast<std::int64_t>(q);
            if (capturing && limb >= pass.captureBegin[j] && limb < pass.captureEnd[j])
                pass.term[limb] = static_cast<std::int64_t>(q);
            if (second) {
                const std::uint64_t stepped = divide(p, stepRemainder[j], stepDivisor[j]);
                const std::uint64_t q2 = divide(stepped, termRemainder[1][j], termDivisor[1][j]);
                below += sign[1][j] * static_cast<std::int64_t>(q2);
                if (capturing && limb >= pass.secondCaptureBegin[j] && limb < pass.secondCaptureEnd[j])
                    pass.term[limb] = static_cast<std::int64_t>(q2);
            }
            sum[j] = below;
            if (pass.remainders && limb == pass.n - 1) {
                // P = d1 (d2 Q + r2) + r1, and P = x^2 (k T + r) + r_x for the second term.
                pass.remainders->power[j] =
                    static_cast<double>(powerRemainder[0][j] + powerDivisor[0][j] * powerRemainder[1][j]);
                pass.remainders->term[j] = static_cast<double>(termRemainder[0][j]);
                pass.remainders->second[j] =
                    static_cast<double>(stepRemainder[j] + stepDivisor[j] * termRemainder[1][j]);
            }
        }
        const std::int32_t out = t - (Lanes - 1);
        if (out >= pass.start) {
            pass.power[out] = static_cast<double>(power[Lanes - 1]);
            pass.sum[out] = static_cast<double>(sum[Lanes - 1]);
        }
    }
    if (pass.gate)
        pass.gate->Leave(lastStep + 1);
}

}  // namespace uMachinPiRegister::engine
