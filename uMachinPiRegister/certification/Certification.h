// Why every printed decimal is pi's: the ledger of the series' truncations, the
// tails, the sides around pi, the printed-digits predicate and the retry with
// one more guard limb.
#pragma once

#include "ComputationMethod.h"
#include "MachinTerms.h"
#include "TRegister.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace uMachinPiRegister {

// ---- The ledger of truncations ------------------------------------------------

// A sum of doubles with Neumaier's compensation: its error stays within a
// few units in the last place of the sum, however many terms it takes.
class CompensatedSum {
public:
    void Add(double x)
    {
        const double t = sum_ + x;
        compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }
    double Value() const { return sum_ + compensation_; }

private:
    double sum_ = 0, compensation_ = 0;
};

// A term's missed fraction, below 1, takes some five roundings of 2^-53
// each; the fraction of the power it starts from, carried from lane to lane,
// shrinks its own error by the divisor every time.
inline constexpr double AccountingErrorPerTerm = 2e-15;
static_assert(AccountingErrorPerTerm > 2 * 5 * 1.1102230246251565e-16);
// The compensated sums of the shares and of the series add a few units in
// the last place of their values.
inline constexpr double AccountingErrorOfSum = 1e-15;

// What the truncations of one share of a series lost, in units of the sum's
// last limb, from the remainders its divisions leave after the last limb.
// The power P = trunc(B / x^k) misses the fraction f; dividing it by d with
// remainder r leaves (f + r) / d behind (the floor identity), so the fraction
// follows the power from division to division, and a term T = trunc(P / d)
// misses (f + r) / d of a unit.  Each value is below 1 and rounds by a few
// units of 2^-53.
class TruncationLedger {
public:
    explicit TruncationLedger(double powerFraction) : powerFraction_(powerFraction) {}

    // The power was divided by `divisor`, leaving `remainder`.
    void PowerDivided(double remainder, double divisor) { powerFraction_ = (powerFraction_ + remainder) / divisor; }
    // A term trunc(P / divisor) of the power as it is now, leaving
    // `remainder`, went into the sum with `sign`.
    void TermTaken(double sign, double remainder, double divisor)
    {
        deficit_.Add(sign * ((powerFraction_ + remainder) / divisor));
        ++terms_;
    }

    // The exact sum of the terms taken minus the sum computed.
    double Deficit() const { return deficit_.Value(); }
    std::int64_t Terms() const { return terms_; }
    // What the power's value misses now, below 1.
    double PowerFraction() const { return powerFraction_; }

private:
    double powerFraction_;  // what the power's value misses
    CompensatedSum deficit_;
    std::int64_t terms_ = 0;
};

// The exact partial sum of a series minus its computed sum, in last-limb
// units, to within Uncertainty.
struct SeriesDeficit {
    double Value = 0;
    double Uncertainty = 0;
};

// A series' deficit from its first term's lost fraction and its shares' ledgers.
template <class Ledgers>
SeriesDeficit DeficitOf(double firstFraction, const Ledgers& ledgers)
{
    CompensatedSum deficit;
    deficit.Add(firstFraction);
    std::int64_t terms = 1;
    for (const TruncationLedger& ledger : ledgers) {
        deficit.Add(ledger.Deficit());
        terms += ledger.Terms();
    }
    const double value = deficit.Value();
    return {value, AccountingErrorPerTerm * static_cast<double>(terms) + AccountingErrorOfSum * std::fabs(value)};
}

// ---- The tails and the sides around pi ------------------------------------------

// Sum of the truncation errors of both series, times their factors, plus the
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

// ---- The predicate ----------------------------------------------------------------

// True when every value from below to above last-limb units around pi (pi -
// below .. pi + above, both at least 0) prints the same decimals as pi itself
// (LimbCount and DigitRest of the plan).
bool PrintedDigitsCertain(const uLazRegisterArithDyn::TRegister& pi, std::int32_t limbCount, std::int32_t digitRest,
                          double below, double above);

// The form of that predicate; tests put a failing one in its place.
using PrintedDigitsCheck = bool (*)(const uLazRegisterArithDyn::TRegister& pi, std::int32_t limbCount,
                                    std::int32_t digitRest, double below, double above);

// How a run made sure of its printed decimals.  Its PiReg, of RegLength
// limbs, lies Correction units of the last limb below pi (above it when
// negative), known to within Uncertainty: every truncation of the series is
// accounted for.  Every value within ErrorBound units of PiReg, which takes
// in pi, prints the same decimals.  Certified is false before a run, after an
// abort, after a failure and for a register whose decimals are not certain.
struct CertificationRecord {
    bool Certified = false;
    double ErrorBound = 0;
    std::int32_t RegLength = 0;
    std::int32_t ExtraGuardLimbs = 0;  // the repeats it took, each with one more guard limb
    double Correction = 0;
    double Uncertainty = 0;
    ComputationMethod Method = ComputationMethod::Registers;  // how the series were summed
    // Where the run took fewer workers than it would have, so that it fit
    // into the memory the process could get: how many it took of how many.
    std::size_t WorkersForMemory = 0;
    std::size_t WorkersWanted = 0;
};

// What is known of one evaluation: PiReg = sum of Weight * S over Machin's
// terms exactly, each S `deficits[i]` below its series' partial sum, the
// register n limbs long for the precision workDigits, `extra` guard limbs
// beyond the plan's.
struct Evaluation {
    const uLazRegisterArithDyn::TRegister& pi;
    std::array<SeriesDeficit, MachinTermCount> deficits;
    std::int32_t n;
    std::int32_t workDigits;
    std::int32_t extra;
};

// The record of an evaluation for the plan's limbCount and digitRest:
// Certified when `check` finds its printed decimals certain.
CertificationRecord Certify(const Evaluation& evaluation, std::int32_t limbCount, std::int32_t digitRest,
                            PrintedDigitsCheck check);

// ---- The retry --------------------------------------------------------------------

// The refusal of a result whose printed decimals stay uncertain even with the
// extra guard limbs: such digits are never printed as pi's.
class EUncertainDigits : public std::runtime_error {
public:
    EUncertainDigits();
};

// Extra guard limbs tried when the printed digits are not certain yet.
inline constexpr std::int32_t MaxExtraGuardLimbs = 4;

// Runs `evaluate` with 0, 1, ... MaxExtraGuardLimbs extra guard limbs until it
// reports done (certain, or aborted); throws EUncertainDigits when none was.
void RetryWithMoreGuardLimbs(const std::function<bool(std::int32_t extra)>& evaluate);

}  // namespace uMachinPiRegister
