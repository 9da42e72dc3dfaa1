// A series' fraction divided into the quotient of its decimals.
#include "SeriesDivision.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace uMachinPiRegister::splitting {

void PrepareDivision(SeriesSplit& series, GmpInteger& power, std::size_t powerOfTenBits, DivisionOperands& out)
{
    Fraction& whole = series.nodes.front();
    // arctan(1/x) = T / (x B x^(2M)).
    GmpInteger denominator = std::move(power);
    mpz_mul_ui(denominator.get(), denominator.get(), static_cast<unsigned long>(series.term.x));
    mpz_mul(denominator.get(), denominator.get(), whole.B.get());
    whole.B.Free();
    mpz_mul_ui(whole.T.get(), whole.T.get(), static_cast<unsigned long>(series.term.factor));
    // The quotient has about powerOfTenBits + bits(T) - bits(denominator) bits.
    const std::size_t quotientBits = powerOfTenBits + whole.T.Bits() + 1 > denominator.Bits()
                                         ? powerOfTenBits + whole.T.Bits() + 1 - denominator.Bits()
                                         : 1;
    const std::size_t keep = quotientBits + DivisionGuardBits;
    out.shift = denominator.Bits() > keep ? denominator.Bits() - keep : 0;
    mpz_fdiv_q_2exp(out.divisor.get(), denominator.get(), out.shift);
    mpz_fdiv_q_2exp(out.dividendHead.get(), whole.T.get(), out.shift);
    whole.T.Free();
}

void PlanDivisor(const SeriesSplit& series, const GmpInteger& power, std::size_t powerOfTenBits,
                 const OddFactors& factors, PlannedDivisor& out)
{
    LcmOfOddNumbers(factors, series.terms, out.lcm);
    GmpInteger denominator;
    mpz_mul_ui(denominator.get(), power.get(), static_cast<unsigned long>(series.term.x));
    mpz_mul(denominator.get(), denominator.get(), out.lcm.get());
    const std::size_t quotientBits =
        powerOfTenBits + static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(series.term.factor)));
    const std::size_t keep = quotientBits + DivisionGuardBits;
    out.shift = denominator.Bits() > keep ? denominator.Bits() - keep : 0;
    mpz_fdiv_q_2exp(denominator.get(), denominator.get(), out.shift);
    // The dividend's head is cut by the same shift, so its quotient may have one bit more.
    out.reciprocal.Make(std::move(denominator), quotientBits + 1);
}

bool PrepareDivisionByPlan(SeriesSplit& series, const PlannedDivisor& planned, DivisionOperands& out)
{
    Fraction& whole = series.nodes.front();
    if (series.nodes.size() != 1 || mpz_cmp(whole.B.get(), planned.lcm.get()) != 0)
        return false;
    whole.B.Free();
    mpz_mul_ui(whole.T.get(), whole.T.get(), static_cast<unsigned long>(series.term.factor));
    out.shift = planned.shift;
    mpz_set(out.divisor.get(), planned.reciprocal.Divisor().get());
    mpz_fdiv_q_2exp(out.dividendHead.get(), whole.T.get(), out.shift);
    whole.T.Free();
    return true;
}

double Ratio(mpz_srcptr r, mpz_srcptr d)
{
    if (mpz_sgn(r) == 0)
        return 0;
    long er = 0, ed = 0;
    const double mr = mpz_get_d_2exp(&er, r), md = mpz_get_d_2exp(&ed, d);
    return std::ldexp(mr / md, static_cast<int>(er - ed));
}

void BoundTruncation(const DivisionOperands& operands, const GmpInteger& powerOfTen, SeriesQuotient& out)
{
    const GmpInteger& t = operands.dividendHead;
    const GmpInteger& d = operands.divisor;
    if (operands.shift > 0) {
        // t = t' + alpha, d = d' + beta before the cut (alpha, beta in [0, 1)
        // units of 2^s): the quotient t 10^E / d moves from t' 10^E / d' by
        // 10^E (alpha d' - beta t') / (d' (d' + beta)), at most
        // 10^E (d' + t') / d'^2 < 2^(bits(10^E) + max bits + 1 - 2 (bits(d') - 1)).
        const std::size_t larger = std::max(t.Bits(), d.Bits());
        out.truncationBound = std::ldexp(
            1.0, static_cast<int>(powerOfTen.Bits() + larger + 1) - 2 * static_cast<int>(d.Bits() - 1));
    }
}

void Divide(const GmpInteger& dividend, const DivisionOperands& operands, SeriesQuotient& out)
{
    GmpInteger r;
    mpz_fdiv_qr(out.q.get(), r.get(), dividend.get(), operands.divisor.get());
    out.fraction = Ratio(r.get(), operands.divisor.get());
}

}  // namespace uMachinPiRegister::splitting
