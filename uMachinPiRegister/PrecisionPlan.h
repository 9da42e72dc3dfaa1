// The precision plan of a digit count and the bounds of the series that follow from it.
#pragma once

#include "TRegister.h"

#include <cstdint>

namespace uMachinPiRegister {

// D decimals are printed from LimbCount limbs after the integer limb, the last
// one holding DigitRest of them when D is not a multiple of 12; one guard limb
// beyond takes the truncation errors of the series.
struct PrecisionPlan {
    std::int32_t DigitCount, DigitRest, WorkDigits, LimbCount, RegLength;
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

// Sum of the truncation errors of both series, times 16 and 4, plus the
// series tails, in units of the last limb of an n-limb register: each term
// truncates by less than one unit, and the alternating tail is below the
// first omitted term.
double ErrorBoundInLastLimbUnits(std::int32_t n, std::int32_t workDigits);

// B (pi - 16 s5 - 4 s239) in units of the last limb of an n-limb register,
// B its one and s5, s239 the partial sums of arctan(1/5) and arctan(1/239)
// up to their last terms: the series' omitted tails, to within Uncertainty.
struct SeriesTail {
    double Value = 0;
    double Uncertainty = 0;
};
SeriesTail SeriesTailInLastLimbUnits(std::int32_t n, std::int32_t workDigits);

// The sides of a register that hold pi when pi lies within uncertainty of
// the register plus correction (last-limb units): the register - Below ..
// the register + Above, the register itself included.
struct ErrorSides {
    double Below = 0;
    double Above = 0;
};
ErrorSides SidesAround(double correction, double uncertainty);

// True when every value from below to above last-limb units around pi (pi -
// below .. pi + above, both at least 0) prints the same decimals as pi itself
// (LimbCount and DigitRest of the plan).
bool PrintedDigitsCertain(const uLazRegisterArithDyn::TRegister& pi, std::int32_t limbCount, std::int32_t digitRest,
                          double below, double above);

}  // namespace uMachinPiRegister
