// Machin's formula, pi = 16 arctan(1/5) - 4 arctan(1/239): the one table of its
// terms, which the reference, the engine, the certification and the benchmarks read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace uMachinPiRegister {

// One term of the formula: sign * factor * arctan(1/x).  The term bounds take
// the factor; the combination and the certification take its sign as well.
struct MachinTerm {
    std::int32_t x;
    std::int32_t factor;
    std::int32_t sign;  // +1 or -1
    constexpr std::int32_t Weight() const { return sign * factor; }
};

inline constexpr std::array<MachinTerm, 2> MachinTerms{{{5, 16, +1}, {239, 4, -1}}};
inline constexpr std::size_t MachinTermCount = MachinTerms.size();

// The combination on registers doubles 4 S5 - S239 twice, which holds just
// for these weights.
static_assert(MachinTerms[0].Weight() == 16 && MachinTerms[1].Weight() == -4);

// The sign of term k of arctan(1/x) = sum of (-1)^((k-1)/2) / (k x^k) over odd
// k: k = 1, 5, 9, ... are added, k = 3, 7, 11, ... subtracted.
constexpr int SeriesSign(std::int32_t k)
{
    return k % 4 == 3 ? -1 : 1;
}
static_assert(SeriesSign(1) == 1 && SeriesSign(3) == -1 && SeriesSign(5) == 1);

}  // namespace uMachinPiRegister
