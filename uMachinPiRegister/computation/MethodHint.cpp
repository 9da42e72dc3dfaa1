// A long register run pointed to binary splitting.
#include "MethodHint.h"

#include <algorithm>
#include <cmath>

namespace uMachinPiRegister {

// Predicts how long a register run will take and words a hint towards binary splitting when that
// is too long. The run's total is extrapolated linearly from its progress, and splitting's time is
// scaled from the last recorded run on the same number of workers. Callers record a timing first,
// then pass the estimate in; without one the hint names no time.
SplittingTimes MeasuredSplittingTimes;

namespace {

// Binary splitting's cost for n decimals, in arbitrary units.
double SplittingCost(double n)
{
    // Below 2 the logarithm is held at 1, so 0 decimals cost 0 instead of NaN.
    const double log2n = std::log2(std::max(n, 2.0));
    return n * log2n * log2n;
}

std::string AboutSeconds(double seconds)
{
    // Rounding up happens twice: 89.2 s becomes 90 and so reads as 2 min.
    const double shown = std::max(1.0, std::ceil(seconds));
    if (shown < 90)
        return "etwa " + std::to_string(static_cast<long long>(shown)) + " s";
    return "etwa " + std::to_string(static_cast<long long>(std::ceil(shown / 60))) + " min";
}

}  // namespace

void SplittingTimes::Record(std::int32_t decimals, std::size_t workers, double seconds)
{
    if (decimals >= MinTimedDecimals && seconds > 0)
        byWorkers_[workers] = {decimals, seconds};
}

std::optional<double> SplittingTimes::Estimate(std::int32_t decimals, std::size_t workers) const
{
    const auto timed = byWorkers_.find(workers);
    if (timed == byWorkers_.end())
        return std::nullopt;
    // The arbitrary units cancel in this ratio.
    return timed->second.seconds * SplittingCost(decimals) / SplittingCost(timed->second.decimals);
}

std::int32_t CalibrationDecimals(std::int32_t decimals)
{
    constexpr std::int32_t RegistersCanTakeLongFrom = 400'000;
    if (decimals < RegistersCanTakeLongFrom)
        return 0;
    // Up to 2 000 000 decimals the minimum decides; Record would drop a shorter run.
    return std::max(decimals / 8, SplittingTimes::MinTimedDecimals);
}

MethodHint FasterMethodHint(ComputationMethod method, double elapsedSeconds, double fraction,
                            std::optional<double> splittingSeconds)
{
    // Before half a second and 1 % the rate still swings with the set-up.
    if (method != ComputationMethod::Registers || !(fraction >= 0.01) || !(elapsedSeconds >= 0.5) || fraction > 1.0)
        return {};
    // Assumes a steady rate: 5 s for 10 % gives 50 s.
    const double expected = elapsedSeconds / fraction;
    if (expected <= LongRunSeconds)
        return {};
    if (!splittingSeconds)
        return {"Bin\u00e4res Aufteilen ist schneller",
                "Schneller: Bin\u00e4res Aufteilen (Berechnung \u2192 Verfahren)."};
    const std::string about = AboutSeconds(*splittingSeconds);
    return {"Bin\u00e4res Aufteilen: " + about,
            "Schneller: Bin\u00e4res Aufteilen (Berechnung \u2192 Verfahren) br\u00e4uchte f\u00fcr diese Rechnung " +
                about + "."};
}

}  // namespace uMachinPiRegister
