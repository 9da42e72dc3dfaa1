// How often a digit count must be computed again with one more guard limb:
// under the worst-case bound of the truncation errors, and under the exact
// accounting of them, for every count from 0 to 6 500 000 and for a sample of
// 10 000 counts.  Computed from the error figures and π's decimals (from
// MPFR), not by running every count.
//
//   certification_bench [runs]   (runs: counts measured against the model, 300 by default)
#include "MachinPi.h"
#include "PiReference.h"
#include "PrecisionPlan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;

// Terms after the first of a series, for the model below.
double Terms(const MachinTerm& term, std::int32_t workDigits)
{
    return (LastIndex(TermBound(term.x, term.factor, workDigits)) - 1) / 2.0;
}

// The model of the truncation part of the correction: each term misses a
// fraction spread evenly over [0, 1), with signs that alternate, so the sum
// of 16 times arctan(1/5)'s and 4 times arctan(1/239)'s has mean near 0 and
// standard deviation sqrt((16^2 N5 + 4^2 N239) / 12).
double TruncationSpread(const PrecisionPlan& plan)
{
    double variance = 0;
    for (const MachinTerm& term : MachinTerms)
        variance += double(term.factor) * term.factor * Terms(term, plan.WorkDigits);
    return std::sqrt(variance / 12.0);
}

// E |m + G| for G normal with mean 0 and deviation s.
double MeanAbsolute(double m, double s)
{
    const double z = m / s;
    return s * std::sqrt(2.0 / std::numbers::pi) * std::exp(-0.5 * z * z) + m * std::erf(z / std::sqrt(2.0));
}

// The digits below the last printed one in a register of the plan.
int GuardDigits(const PrecisionPlan& plan)
{
    return 12 * (plan.RegLength - 1) - plan.DigitCount;
}

struct Distances {
    std::vector<std::int32_t> zeros, nines;  // runs of 0s and 9s starting at each decimal
};

Distances RunsOf(const std::string& decimals)
{
    Distances runs{std::vector<std::int32_t>(decimals.size() + 1, 0), std::vector<std::int32_t>(decimals.size() + 1, 0)};
    for (std::size_t i = decimals.size(); i-- > 0;) {
        runs.zeros[i] = decimals[i] == '0' ? runs.zeros[i + 1] + 1 : 0;
        runs.nines[i] = decimals[i] == '9' ? runs.nines[i + 1] + 1 : 0;
    }
    return runs;
}

// How far π * 10^D lies from the nearest multiple of its last printed unit,
// in units of a register's last limb (its guard digits as a number), when
// that is below 10^9; otherwise 10^9.
double BoundaryDistance(const std::string& decimals, const Distances& runs, std::int32_t digits, int guard)
{
    constexpr int Kept = 9;
    constexpr double Far = 1e9;
    const auto d = static_cast<std::size_t>(digits);
    // The last Kept guard digits and a few below them, as a number below 10^Kept.
    auto tailValue = [&] {
        double value = 0;
        for (std::size_t i = d + guard - Kept; i < d + guard + 6; ++i)
            value = value * 10 + (decimals[i] - '0');
        return value * 1e-6;
    };
    if (runs.zeros[d] >= guard - Kept)
        return std::min(Far, tailValue());
    if (runs.nines[d] >= guard - Kept)
        return std::min(Far, Far - tailValue());
    return Far;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 300;

    // 1. The model against measured runs: the correction minus the series'
    // tails, over its modelled deviation.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::int32_t> smallCount(2'000, 30'000);
    double squares = 0, largest = 0, worstRatio = 1e300;
    for (int run = 0; run < runs; ++run) {
        const std::int32_t digits = smallCount(random);
        Init(std::to_string(digits));
        Berechnung();
        const PrecisionPlan plan = PlanFor(digits);
        const double tail = SeriesTailInLastLimbUnits(RunState.PiReg.Length(), RunState.WorkDigits).Value;
        const double z = (LastCertification.Correction - tail) / TruncationSpread(plan);
        squares += z * z;
        largest = std::max(largest, std::fabs(z));
        worstRatio = std::min(worstRatio, ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits) /
                                              std::fabs(LastCertification.Correction));
        ReleaseRegisters();
    }
    std::printf("%d runs of 2 000 .. 30 000 decimals: truncation part of the correction over the model's deviation:\n"
                "  root mean square %.3f (the model says 1), largest %.2f; the worst-case bound held, bound / |correction| >= %.2f\n",
                runs, std::sqrt(squares / runs), largest, worstRatio);
    for (std::int32_t digits : {100'000, 1'000'000}) {
        Init(std::to_string(digits));
        const auto start = std::chrono::steady_clock::now();
        Berechnung();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const PrecisionPlan plan = PlanFor(digits);
        const CertificationRecord record = LastCertification;
        std::printf("%9d decimals (%.1f s): correction %.6f +- %.1e units, series tails %.3f, model deviation %.0f, "
                    "worst-case bound %.0f\n",
                    digits, seconds, record.Correction, record.Uncertainty,
                    SeriesTailInLastLimbUnits(RunState.PiReg.Length(), RunState.WorkDigits).Value,
                    TruncationSpread(plan), ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits));
        ReleaseRegisters();
    }

    // 2. Every count, with π's decimals: a count repeats when the register's
    // guard digits lie within the error of a printed boundary.  The worst-case
    // bound repeats it when π lies within the bound of a boundary; the exact
    // accounting only when the boundary lies between the register and π (or
    // within the accounting's uncertainty of π).  Its correction is taken as
    // the series' tails plus six model deviations: an upper estimate.
    const auto start = std::chrono::steady_clock::now();
    const std::string decimals = PiDecimalsFromMpfr(MaxDigitCount + 40);
    const Distances zeroAndNineRuns = RunsOf(decimals);
    std::printf("\npi's decimals from MPFR in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    struct Tally {
        long long oldRepeats = 0, newRepeatsAtMost = 0;
        double oldExpected = 0, newExpected = 0;
        long long counts = 0;
        std::vector<std::int32_t> oldRepeated;  // the first few counts the worst-case bound repeats
    };
    auto tallyOf = [&](std::int32_t digits, Tally& tally) {
        const PrecisionPlan plan = PlanFor(digits);
        const int guard = GuardDigits(plan);
        const double modulus = std::pow(10.0, guard);
        const double bound = ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits);
        const SeriesTail tail = SeriesTailInLastLimbUnits(plan.RegLength, plan.WorkDigits);
        const double spread = TruncationSpread(plan);
        const double distance = BoundaryDistance(decimals, zeroAndNineRuns, digits, guard);
        if (distance < bound && tally.oldRepeated.size() < 8)
            tally.oldRepeated.push_back(digits);
        tally.oldRepeats += distance < bound;
        tally.newRepeatsAtMost += distance < std::fabs(tail.Value) + 6 * spread + tail.Uncertainty;
        tally.oldExpected += std::min(1.0, 2 * bound / modulus);
        tally.newExpected += std::min(1.0, (MeanAbsolute(tail.Value, spread) + 2 * tail.Uncertainty) / modulus);
        ++tally.counts;
    };
    Tally all, sample;
    for (std::int32_t digits = 0; digits <= MaxDigitCount; ++digits)
        tallyOf(digits, all);
    std::uniform_int_distribution<std::int32_t> anyCount(0, MaxDigitCount);
    for (int i = 0; i < 10'000; ++i)
        tallyOf(anyCount(random), sample);
    for (auto [name, tally] : {std::pair{"every count 0 .. 6 500 000", &all}, std::pair{"10 000 drawn counts", &sample}})
        std::printf("%-27s worst-case bound: %lld repeat (%.3f expected); exact accounting: at most %lld "
                    "(%.5f expected)\n",
                    name, tally->oldRepeats, tally->oldExpected, tally->newRepeatsAtMost, tally->newExpected);
    std::printf("the first counts the worst-case bound repeats:");
    for (std::int32_t digits : all.oldRepeated)
        std::printf(" %d", digits);
    std::printf("\n");
    return 0;
}
