// A series' fraction divided once into the quotient of its decimals:
// floor(factor T 10^E / (x B x^(2M))), with dividend and divisor cut to the
// bits the quotient needs, the bound of what the cut moved it, and the
// fraction the floor dropped, for the certification.
#pragma once

#include "SeriesFractions.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace uMachinPiRegister::splitting {

// The bits of the divisor kept beyond the quotient's: the truncation of
// dividend and divisor then moves the quotient by less than 2^-60 units.
constexpr std::size_t DivisionGuardBits = 64;

// A series' last merge truncated to the cut with these guard bits puts the
// head t below factor T / 2^s by less than 1 + factor 2^(1 - guard) units,
// below 2 while factor < 2^(guard - 1), which the truncation's bound needs.
static_assert(std::all_of(MachinTerms.begin(), MachinTerms.end(), [](const MachinTerm& term) {
    return term.factor > 0 && static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(term.factor))) < DivisionGuardBits;
}));

// floor(factor T 10^E / (B x^(2M+1))) for a whole series, with the fraction
// that floor dropped and a bound on what truncating dividend and divisor to
// the quotient's precision moved it.
struct SeriesQuotient {
    GmpInteger q;
    double fraction = 0;  // in [0, 1)
    double truncationBound = 0;
};

// Dividend and divisor, both cut to the bits the quotient needs.
struct DivisionOperands {
    GmpInteger dividendHead;  // floor(factor T / 2^s), times 10^E later
    GmpInteger divisor;       // floor(B x^(2M+1) / 2^s)
    std::size_t shift = 0;
};

// `power` is x^(2M), M the series' terms; it is used up.
void PrepareDivision(SeriesSplit& series, GmpInteger& power, std::size_t powerOfTenBits, DivisionOperands& out);

// A series' divisor made from its count of terms M alone, while the chunks
// run: once every range is reduced, the series' B is lcm(1, 3, ..., 2M - 1),
// so its divisor P = x B x^(2M) (cut) is known before the merges end, and so
// is I = floor(10^E 2^z / P).  Where the series' last merge goes unreduced,
// its B is that lcm times g, the gcd of the two ranges' lcms, which is known
// as early, and P holds g too.  The quotient is then one product, split
// across the workers:
//   t 10^E / P = t I / 2^z + delta,   0 <= delta < t / 2^z <= 2^-ScaledGuardBits,
// floor(t I / 2^z) the register's quotient, and the bits below 2^z its
// fraction, delta added to its bound.  The certification needs no more: the
// quotient lies below t 10^E / P by that fraction within that bound, whether
// or not it is the exact floor, and no remainder is needed.
struct PlannedDivisor {
    GmpInteger powerOfTen;  // 10^E
    GmpInteger lcm;         // what the series' B must come to: the lcm, times g where the last merge goes unreduced
    std::size_t shift = 0;  // the divisor's cut, from its own bits
    GmpInteger divisor;     // P = floor(x lcm x^(2M) / 2^shift)
    GmpInteger scaledInverse;  // I = floor(10^E 2^z / P)
    std::size_t inverseShift = 0;  // z, 0 until made
    bool Made() const { return inverseShift > 0; }
};

// What the scaled inverse's floor moves the quotient: less than 2^-64 units.
constexpr std::size_t ScaledGuardBits = 64;

// The scaled inverse's division in this many steps, an abort looked at
// between them, where its divisor has more bits than StepwiseDivisionFromBits:
// one step of 10 million bits (3 000 000 decimals) took about 0.15 s on a
// Zen 3 core, a third of the time an abort may wait; at 1 000 000 decimals
// two steps made the plan the chunk phase's longest path.
constexpr int PlannedDivisionSteps = 2;
constexpr std::size_t StepwiseDivisionFromBits = 10'000'000;

// `power` is x^(2M), read, not used up; out.powerOfTen holds 10^E and
// out.lcm what B must come to already (LcmOfOddNumbers, times g).  Left
// unmade where the run stops meanwhile.
void PlanDivisor(const SeriesSplit& series, const GmpInteger& power, PlannedDivisor& out, const StopSignal& stop);

// When the series' B is the planned lcm (and its head t within what the
// plan serves), its operands by the plan (B freed, T used up, the plan's P
// taken) and true; otherwise false, and nothing is touched.
bool PrepareDivisionByPlan(SeriesSplit& series, PlannedDivisor& planned, DivisionOperands& out);

// The quotient from the product t I: floor(t I / 2^z), its fraction, and
// delta's bound on top of the truncation's (already in `out`).
void QuotientByPlan(const GmpInteger& product, const PlannedDivisor& planned, const DivisionOperands& operands,
                    SeriesQuotient& out);

// The fraction r / d as a double.
double Ratio(mpz_srcptr r, mpz_srcptr d);

// The bound on what cutting dividend and divisor to the quotient's bits moved it.
void BoundTruncation(const DivisionOperands& operands, std::size_t powerOfTenBits, SeriesQuotient& out);

// floor(t 10^E / d) with its fraction, t 10^E already in `dividend`.
void Divide(const GmpInteger& dividend, const DivisionOperands& operands, SeriesQuotient& out);

}  // namespace uMachinPiRegister::splitting
