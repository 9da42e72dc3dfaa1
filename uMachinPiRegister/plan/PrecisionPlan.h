// The precision plan of a digit count and the bounds of the series that follow from it.
#pragma once

#include <cstdint>

namespace uMachinPiRegister {

// D decimals are printed from LimbCount limbs after the integer limb, the last
// one holding DigitRest of them when D is not a multiple of RegLimbDigits (12); one guard limb
// beyond takes the truncation errors of the series.
struct PrecisionPlan {
    std::int32_t DigitCount = 0;  // decimals requested
    std::int32_t DigitRest = 0;   // DigitCount mod RegLimbDigits
    std::int32_t WorkDigits = 0;  // DigitCount + RegLimbDigits, the precision the term bounds aim at
    std::int32_t LimbCount = 0;   // limb LimbCount-1 is the last printed limb
    std::int32_t RegLength = 0;   // LimbCount + 1: one guard limb beyond the printed ones
};

// DigitRest = D mod 12, WorkDigits = D + 12, LimbCount = WorkDigits div 12
// (plus 1 when DigitRest > 0), RegLength = LimbCount + 1.
PrecisionPlan PlanFor(std::int32_t digitCount);

// log10(y) as the series bounds use it: ln(y) * log10(e) in double precision.
double Log10(double y);

// Term bound N of arctan(1/x) weighted by factor: the least N with
// N log10 x > log10(factor / 2) + workDigits, so that factor times the first
// omitted term lies below 10^-workDigits.  factor / 2 is computed in single
// precision as the original plan does; 8 and 2 are exact there, so the bound
// is the same as in double.
std::int32_t TermBound(std::int32_t x, std::int32_t factor, std::int32_t workDigits);

// Start limb h = trunc((log10 k + k lx) / 12) of the term 1/(k x^k), lx = log10 x:
// the term is below 10^(-12 h), so its limbs 0 .. h are zero.  The power
// 1/x^(k-2) that is divided to make the term's power has its limbs below h zero
// as well while log10 k + 2 lx < 12: for every k the series reach (up to
// 9 299 417 for x = 5, where the sum is 8.4, and 2 732 939 for x = 239, 11.2).
std::int32_t StartLimb(std::int32_t k, double lx);

// The last series index k used for term bound N: N when odd, N+1 when even.
constexpr std::int32_t LastIndex(std::int32_t termBound)
{
    return termBound % 2 != 0 ? termBound : termBound + 1;
}

}  // namespace uMachinPiRegister
