// A series' fraction divided once into the quotient of its decimals:
// floor(factor T 10^E / (x B x^(2M))), with dividend and divisor cut to the
// bits the quotient needs, the bound of what the cut moved it, and the
// fraction the floor dropped, for the certification.
#pragma once

#include "ReciprocalDivision.h"
#include "SeriesFractions.h"

namespace uMachinPiRegister::splitting {

// The bits of the divisor kept beyond the quotient's: the truncation of
// dividend and divisor then moves the quotient by less than 2^-60 units.
constexpr std::size_t DivisionGuardBits = 64;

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
// so its divisor x B x^(2M) is known before the merges end, and so is its
// reciprocal.  The division then takes two products split across the workers.
struct PlannedDivisor {
    GmpInteger lcm;         // what the series' B must come to
    std::size_t shift = 0;  // the divisor's cut, from its own bits
    Reciprocal reciprocal;  // of floor(x lcm x^(2M) / 2^shift)
};

// `power` is x^(2M); it is read, not used up.  The quotient has at most
// powerOfTenBits + bits(factor) bits: factor arctan(1/x) < factor.
void PlanDivisor(const SeriesSplit& series, const GmpInteger& power, std::size_t powerOfTenBits,
                 const OddFactors& factors, PlannedDivisor& out);

// When the series' B is the planned lcm, its operands by the plan (B freed,
// T used up) and true; otherwise false, and nothing is touched.
bool PrepareDivisionByPlan(SeriesSplit& series, const PlannedDivisor& planned, DivisionOperands& out);

// The fraction r / d as a double.
double Ratio(mpz_srcptr r, mpz_srcptr d);

// The bound on what cutting dividend and divisor to the quotient's bits moved it.
void BoundTruncation(const DivisionOperands& operands, const GmpInteger& powerOfTen, SeriesQuotient& out);

// floor(t 10^E / d) with its fraction, t 10^E already in `dividend`.
void Divide(const GmpInteger& dividend, const DivisionOperands& operands, SeriesQuotient& out);

}  // namespace uMachinPiRegister::splitting
