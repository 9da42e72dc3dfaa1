// A series' fraction divided into the quotient of its decimals.
#include "SeriesDivision.h"

#include "ReciprocalDivision.h"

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

void PlanDivisor(const SeriesSplit& series, const GmpInteger& power, PlannedDivisor& out, const StopSignal& stop)
{
    const GmpInteger& tenToE = out.powerOfTen;
    GmpInteger& denominator = out.divisor;
    mpz_mul_ui(denominator.get(), power.get(), static_cast<unsigned long>(series.term.x));
    mpz_mul(denominator.get(), denominator.get(), out.lcm.get());
    // factor arctan(1/x) < factor: the quotient has at most bits(10^E) + bits(factor) bits.
    const std::size_t factorBits = static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(series.term.factor)));
    const std::size_t keep = tenToE.Bits() + factorBits + DivisionGuardBits;
    out.shift = denominator.Bits() > keep ? denominator.Bits() - keep : 0;
    mpz_fdiv_q_2exp(denominator.get(), denominator.get(), out.shift);
    if (stop.Requested())
        return;
    // t = floor(factor T / 2^s) < factor (d / 2^s) < 2^(bits(P) + factorBits).
    const std::size_t z = denominator.Bits() + factorBits + ScaledGuardBits;
    GmpInteger dividend;
    mpz_mul_2exp(dividend.get(), tenToE.get(), z);
    // GMP's division cannot be interrupted: at 6 500 000 decimals it took
    // 0.36 s on a Zen 3 core, up to 0.5 s beside seven busy ones, as long as
    // an abort may wait.  In two steps of half the quotient each it takes
    // about 1.5 times the time, beside the chunks; so only long ones go in steps.
    const int steps = denominator.Bits() > StepwiseDivisionFromBits ? PlannedDivisionSteps : 1;
    if (DivideInSteps(out.scaledInverse.get(), dividend.get(), denominator.get(), steps, stop))
        out.inverseShift = z;
}

bool PrepareDivisionByPlan(SeriesSplit& series, PlannedDivisor& planned, DivisionOperands& out)
{
    Fraction& whole = series.nodes.front();
    if (!planned.Made() || series.nodes.size() != 1)
        return false;
    // A truncated merge left B's residues only; T then stands for T 2^scale, scale below the cut.
    if (whole.truncated ? whole.denominatorResidues != DenominatorResidues(planned.lcm.get()) || whole.scale > planned.shift
                        : mpz_cmp(whole.B.get(), planned.lcm.get()) != 0)
        return false;
    GmpInteger head;
    mpz_mul_ui(head.get(), whole.T.get(), static_cast<unsigned long>(series.term.factor));
    mpz_fdiv_q_2exp(head.get(), head.get(), planned.shift - (whole.truncated ? whole.scale : 0));
    if (mpz_sgn(head.get()) < 0 || head.Bits() + ScaledGuardBits > planned.inverseShift)
        return false;
    whole.B.Free();
    whole.T.Free();
    out.dividendHead = std::move(head);
    out.shift = planned.shift;
    // The quotient by the plan needs only its inverse: no copy of P, which
    // costs a serial pass over fresh memory between the tail's products.
    out.divisor = std::move(planned.divisor);
    return true;
}

void QuotientByPlan(const GmpInteger& product, const PlannedDivisor& planned, const DivisionOperands& operands,
                    SeriesQuotient& out)
{
    mpz_fdiv_q_2exp(out.q.get(), product.get(), planned.inverseShift);
    GmpInteger below;
    mpz_fdiv_r_2exp(below.get(), product.get(), planned.inverseShift);
    long exponent = 0;
    const double mantissa = mpz_sgn(below.get()) == 0 ? 0 : mpz_get_d_2exp(&exponent, below.get());
    out.fraction = std::ldexp(mantissa, static_cast<int>(exponent - static_cast<long>(planned.inverseShift)));
    // delta < t / 2^z.
    out.truncationBound += std::ldexp(1.0, static_cast<int>(operands.dividendHead.Bits()) -
                                                static_cast<int>(planned.inverseShift));
}

double Ratio(mpz_srcptr r, mpz_srcptr d)
{
    if (mpz_sgn(r) == 0)
        return 0;
    long er = 0, ed = 0;
    const double mr = mpz_get_d_2exp(&er, r), md = mpz_get_d_2exp(&ed, d);
    return std::ldexp(mr / md, static_cast<int>(er - ed));
}

void BoundTruncation(const DivisionOperands& operands, std::size_t powerOfTenBits, SeriesQuotient& out)
{
    const GmpInteger& t = operands.dividendHead;
    const GmpInteger& d = operands.divisor;
    if (operands.shift > 0) {
        // t = t' + alpha, d = d' + beta before the cut (alpha, beta in [0, 1)
        // units of 2^s): the quotient t 10^E / d moves from t' 10^E / d' by
        // 10^E (alpha d' - beta t') / (d' (d' + beta)), at most
        // 10^E max(alpha d', t') / d'^2 < 2^(bits(10^E) + max bits + 1 - 2 (bits(d') - 1)),
        // which holds for alpha below 2 too: a last merge truncated to the cut
        // puts t below factor T / 2^s by less than 1 + factor 2^(1 - guard) (TruncateToCut).
        const std::size_t larger = std::max(t.Bits(), d.Bits());
        out.truncationBound = std::ldexp(
            1.0, static_cast<int>(powerOfTenBits + larger + 1) - 2 * static_cast<int>(d.Bits() - 1));
    }
}

void Divide(const GmpInteger& dividend, const DivisionOperands& operands, SeriesQuotient& out)
{
    GmpInteger r;
    mpz_fdiv_qr(out.q.get(), r.get(), dividend.get(), operands.divisor.get());
    out.fraction = Ratio(r.get(), operands.divisor.get());
}

}  // namespace uMachinPiRegister::splitting
