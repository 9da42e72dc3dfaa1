// The precision plan of a digit count and the bounds of the series that follow from it.
#include "PrecisionPlan.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

namespace {

// log10(e) to double precision.
constexpr double Log10OfE = 0.4342944819032518;

}  // namespace

PrecisionPlan PlanFor(std::int32_t digitCount)
{
    PrecisionPlan plan{};
    plan.DigitCount = digitCount;
    plan.DigitRest = digitCount % 12;
    plan.WorkDigits = digitCount + 12;
    plan.LimbCount = plan.WorkDigits / 12 + (plan.DigitRest > 0 ? 1 : 0);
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
    return static_cast<std::int32_t>((Log10(k) + k * lx) / 12);
}

double ErrorBoundInLastLimbUnits(std::int32_t n, std::int32_t workDigits)
{
    double bound = 0;
    for (auto [x, factor] : {std::pair{5, 16}, std::pair{239, 4}}) {
        const std::int32_t lastK = LastIndex(TermBound(x, factor, workDigits));
        const double terms = (lastK - 1) / 2 + 1.0;  // each truncation loses less than one unit
        // The first omitted term, 1/((lastK+2) x^(lastK+2)), bounds the alternating tail.
        const double tailExponent = 12.0 * (n - 1) - std::log10(lastK + 2.0) - (lastK + 2.0) * std::log10(x);
        const double tail = std::pow(10.0, tailExponent);
        bound += factor * (terms + tail);
    }
    // Slack for the rounding of the logarithms above.
    return std::ceil(bound * 1.001) + 2;
}

SeriesTail SeriesTailInLastLimbUnits(std::int32_t n, std::int32_t workDigits)
{
    // The terms fall by x^2 or more each: they are summed while they matter,
    // and the rest lies below the first term left out, as the series alternate.
    constexpr double NegligibleTerm = 1e-12;
    constexpr int MaxTerms = 64;
    static_assert(MaxTerms * 1.3979400086720377 > 12 + 12, "25^-64 takes any tail below 10^-12 of a unit");
    // Each of log10, pow and the products may be some ulps off; 16 ulps each
    // bound the error of the exponent e and of 10^e.
    constexpr double Ulps = 16 * 2.220446049250313e-16;
    SeriesTail tail;
    // pi = 16 arctan(1/5) - 4 arctan(1/239).
    for (auto [x, factor, weight] : {std::tuple{5, 16, 16.0}, std::tuple{239, 4, -4.0}}) {
        const double log10x = std::log10(static_cast<double>(x));
        std::int32_t k = LastIndex(TermBound(x, factor, workDigits)) + 2;
        for (int i = 0; i < MaxTerms; ++i, k += 2) {
            const double scale = 12.0 * (n - 1), kLog10x = k * log10x, log10k = std::log10(static_cast<double>(k));
            const double term = std::fabs(weight) * std::pow(10.0, (scale - kLog10x) - log10k);
            if (term < NegligibleTerm) {
                tail.Uncertainty += term;
                break;
            }
            // k = 3, 7, 11, ... are subtracted in the series, k = 5, 9, 13, ... added.
            tail.Value += (weight > 0) == (k % 4 == 1) ? term : -term;
            const double exponentError = Ulps * (scale + kLog10x + log10k);
            tail.Uncertainty += (2.302585092994046 * exponentError + Ulps) * term;
        }
    }
    return tail;
}

ErrorSides SidesAround(double correction, double uncertainty)
{
    return {std::max(0.0, uncertainty - correction), std::max(0.0, correction + uncertainty)};
}

bool PrintedDigitsCertain(const TRegister& pi, std::int32_t limbCount, std::int32_t digitRest, double below,
                          double above)
{
    if (!(below >= 0 && above >= 0 && below < static_cast<double>(RegBase) && above < static_cast<double>(RegBase)))
        return false;
    const std::vector<std::int64_t> limbs = NormalizedLimbs(pi);
    // The digits beyond the printed ones, most significant part first, each with its modulus.
    std::vector<std::pair<std::int64_t, std::int64_t>> tail;
    if (digitRest > 0) {
        std::int64_t modulus = 1;
        for (int i = 0; i < 12 - digitRest; ++i)
            modulus *= 10;
        tail.emplace_back(limbs[static_cast<std::size_t>(limbCount - 1)] % modulus, modulus);
    }
    for (std::size_t i = static_cast<std::size_t>(limbCount); i < limbs.size(); ++i)
        tail.emplace_back(limbs[i], RegBase);
    if (tail.empty())
        return false;
    bool higherAllZero = true, higherAllTop = true;
    for (std::size_t i = 0; i + 1 < tail.size(); ++i) {
        higherAllZero = higherAllZero && tail[i].first == 0;
        higherAllTop = higherAllTop && tail[i].first == tail[i].second - 1;
    }
    const auto [last, lastModulus] = tail.back();
    // Within the error of a multiple of the printed unit, a true digit may differ.
    const bool nearBelow = higherAllZero && static_cast<double>(last) < below;
    const bool nearAbove = higherAllTop && static_cast<double>(lastModulus - 1 - last) < above;
    return !nearBelow && !nearAbove;
}

}  // namespace uMachinPiRegister
