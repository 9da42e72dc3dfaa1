// A long register run pointed to binary splitting.
#include "MethodHint.h"

#include <algorithm>
#include <cmath>

namespace uMachinPiRegister {

namespace {

// The register method's work grows as n², binary splitting's as about
// n log² n, so their times' ratio is SplittingRatio · log2(n)² / n.  Measured
// on an 8-core AMD EPYC (Zen 3, AVX2), whole runs: 1 000 000 decimals took
// 4.96 s by the registers and 0.59 s by splitting (ratio 0.119, so 0.119 ·
// 10^6 / log2(10^6)² = 300); the model then gives 0.0236 at 6 500 000, where
// the runs took 5.02 s against about 210 s.
constexpr double SplittingRatio = 300.0;

// The same figures' least: a run of splitting never takes less than its start.
constexpr double LeastSplittingSeconds = 0.1;

std::string AboutSeconds(double seconds)
{
    const double shown = std::max(1.0, std::ceil(seconds));
    if (shown < 90)
        return "etwa " + std::to_string(static_cast<long long>(shown)) + " s";
    return "etwa " + std::to_string(static_cast<long long>(std::ceil(shown / 60))) + " min";
}

}  // namespace

double EstimatedSplittingSeconds(std::int32_t digits, double registerSeconds)
{
    const double n = std::max(digits, 2);
    const double log2n = std::log2(n);
    return std::max(LeastSplittingSeconds, registerSeconds * SplittingRatio * log2n * log2n / n);
}

MethodHint FasterMethodHint(ComputationMethod method, std::int32_t digits, double elapsedSeconds, double fraction)
{
    // Before half a second and 1 % the rate still swings with the set-up.
    if (method != ComputationMethod::Registers || !(fraction >= 0.01) || !(elapsedSeconds >= 0.5) || fraction > 1.0)
        return {};
    const double expected = elapsedSeconds / fraction;
    if (expected <= LongRunSeconds)
        return {};
    const std::string about = AboutSeconds(EstimatedSplittingSeconds(digits, expected));
    return {"Bin\u00e4res Aufteilen: " + about,
            "Schneller: Bin\u00e4res Aufteilen (Berechnung \u2192 Verfahren) br\u00e4uchte f\u00fcr diese Rechnung " +
                about + "."};
}

}  // namespace uMachinPiRegister
