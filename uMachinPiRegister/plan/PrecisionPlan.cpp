// The precision plan of a digit count and the bounds of the series that follow from it.
#include "PrecisionPlan.h"

#include "TRegister.h"

#include <cmath>

namespace uMachinPiRegister {

using uLazRegisterArithDyn::RegLimbDigits;

namespace {

// log10(e) to double precision.
constexpr double Log10OfE = 0.4342944819032518;

}  // namespace

PrecisionPlan PlanFor(std::int32_t digitCount)
{
    PrecisionPlan plan{};
    plan.DigitCount = digitCount;
    plan.DigitRest = digitCount % RegLimbDigits;
    // One limb of guard digits beyond the printed ones.
    plan.WorkDigits = digitCount + RegLimbDigits;
    plan.LimbCount = plan.WorkDigits / RegLimbDigits + (plan.DigitRest > 0 ? 1 : 0);
    plan.RegLength = plan.LimbCount + 1;
    return plan;
}

double Log10(double y)
{
    return std::log(y) * Log10OfE;
}

std::int32_t TermBound(std::int32_t x, std::int32_t factor, std::int32_t workDigits)
{
    float f = static_cast<float>(factor) * 0.5f;
    double lx = Log10(x);
    return static_cast<std::int32_t>((Log10(static_cast<double>(f)) + workDigits) / lx) + 1;
}

std::int32_t StartLimb(std::int32_t k, double lx)
{
    return static_cast<std::int32_t>((Log10(k) + k * lx) / RegLimbDigits);
}

}  // namespace uMachinPiRegister
