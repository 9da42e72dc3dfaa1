// Why every printed decimal is pi's: the tails, the sides, the predicate and the retry.
#include "Certification.h"

#include "PrecisionPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

namespace {

// log10(25) = 2 - 2 log10(2): how many decimals each term of arctan(1/5) falls by.
constexpr double Log10Of25 = 2.0 - 2.0 * std::numbers::ln2 / std::numbers::ln10;

// Each of log10, pow and the products may be some ulps off; 16 ulps each
// bound the relative error of an exponent e and of 10^e.
constexpr double Ulps = 16 * std::numeric_limits<double>::epsilon();

// The worst-case bound's slack for the rounding of its logarithms.  Its
// largest exponent is about RegLimbDigits times the largest register's
// length, some 6.5 million, so 10^e is off by at most ln 10 * Ulps * 6.5e6
// (below 10^-7) relatively: a thousandth covers it many times, and two units
// cover the rounding of the term counts.
constexpr double BoundSlackFactor = 1.001;
constexpr double BoundSlackUnits = 2;
static_assert(std::numbers::ln10 * Ulps * RegLimbDigits * 541'669.0 < (BoundSlackFactor - 1) / 100);

}  // namespace

double ErrorBoundInLastLimbUnits(std::int32_t n, std::int32_t workDigits)
{
    double bound = 0;
    for (const MachinTerm& term : MachinTerms) {
        const std::int32_t lastK = LastIndex(TermBound(term.x, term.factor, workDigits));
        const double terms = (lastK - 1) / 2 + 1.0;  // each truncation loses less than one unit
        // The first omitted term, 1/((lastK+2) x^(lastK+2)), bounds the alternating tail.
        const double tailExponent =
            RegLimbDigits * (n - 1.0) - std::log10(lastK + 2.0) - (lastK + 2.0) * std::log10(term.x);
        const double tail = std::pow(10.0, tailExponent);
        bound += term.factor * (terms + tail);
    }
    return std::ceil(bound * BoundSlackFactor) + BoundSlackUnits;
}

SeriesTail SeriesTailInLastLimbUnits(std::int32_t n, std::int32_t workDigits)
{
    // The terms fall by x^2 or more each: they are summed while they matter,
    // and the rest lies below the first term left out, as the series alternate.
    constexpr int NegligibleDecimals = 12;
    constexpr double NegligibleTerm = 1e-12;  // 10^-NegligibleDecimals
    constexpr int MaxTerms = 64;
    // The first term left out is far below a limb (10^RegLimbDigits units), and
    // each term falls by 25 or more: 25^-64 takes any tail below NegligibleTerm.
    static_assert(MaxTerms * Log10Of25 > RegLimbDigits + NegligibleDecimals);
    SeriesTail tail;
    for (const MachinTerm& machin : MachinTerms) {
        const double log10x = std::log10(static_cast<double>(machin.x));
        std::int32_t k = LastIndex(TermBound(machin.x, machin.factor, workDigits)) + 2;
        for (int i = 0; i < MaxTerms; ++i, k += 2) {
            const double scale = RegLimbDigits * (n - 1.0), kLog10x = k * log10x, log10k = std::log10(static_cast<double>(k));
            const double term = machin.factor * std::pow(10.0, (scale - kLog10x) - log10k);
            if (term < NegligibleTerm) {
                tail.Uncertainty += term;
                break;
            }
            tail.Value += machin.sign * SeriesSign(k) * term;
            const double exponentError = Ulps * (scale + kLog10x + log10k);
            tail.Uncertainty += (std::numbers::ln10 * exponentError + Ulps) * term;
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
        for (int i = 0; i < RegLimbDigits - digitRest; ++i)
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

CertificationRecord Certify(const Evaluation& evaluation, std::int32_t limbCount, std::int32_t digitRest,
                            PrintedDigitsCheck check)
{
    // PiReg = sum of w S exactly, so it lies sum of w D below the partial sums
    // of Machin's formula, and the series' tails below pi.
    const SeriesTail tail = SeriesTailInLastLimbUnits(evaluation.n, evaluation.workDigits);
    double correction = tail.Value, uncertainty = tail.Uncertainty;
    for (std::size_t i = 0; i < MachinTermCount; ++i) {
        correction += MachinTerms[i].Weight() * evaluation.deficits[i].Value;
        uncertainty += MachinTerms[i].factor * evaluation.deficits[i].Uncertainty;
    }
    // PiReg's decimals are pi's when every value between PiReg and pi prints the same.
    const ErrorSides sides = SidesAround(correction, uncertainty);
    if (!check(evaluation.pi, limbCount, digitRest, sides.Below, sides.Above))
        return {};
    return {true, std::max(sides.Below, sides.Above), evaluation.n, evaluation.extra, correction, uncertainty};
}

EUncertainDigits::EUncertainDigits()
    : std::runtime_error("Die letzten Dezimalen ließen sich nicht sicher bestimmen; "
                         "das Ergebnis wird nicht ausgegeben")
{
}

void RetryWithMoreGuardLimbs(const std::function<bool(std::int32_t extra)>& evaluate)
{
    // The register lies a known distance from pi; where a printed digit's
    // boundary lies between them, one more guard limb settles it.
    for (std::int32_t extra = 0; extra <= MaxExtraGuardLimbs; ++extra)
        if (evaluate(extra))
            return;
    throw EUncertainDigits();
}

}  // namespace uMachinPiRegister
