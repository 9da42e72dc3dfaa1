// floor(N / P) and N mod P by P's reciprocal and two products.
#include "ReciprocalDivision.h"

#include <cassert>
#include <utility>

namespace uMachinPiRegister::splitting {

bool DivideInSteps(mpz_ptr q, mpz_srcptr n, mpz_srcptr p, int steps, const StopSignal& stop)
{
    assert(mpz_sgn(p) > 0 && mpz_sgn(n) >= 0 && steps >= 1);
    const std::size_t nBits = BitsOf(n), pBits = BitsOf(p);
    const std::size_t quotientBits = nBits >= pBits ? nBits - pBits + 1 : 0;
    // The added 1 makes the steps cover the whole quotient whatever the remainder of the division:
    // 100 bits by 40 in 2 steps gives a 61-bit bound and h = 31, so 62 bits.
    const std::size_t stepBits = quotientBits / static_cast<std::size_t>(steps) + 1;
    // N = sum of its digits in base 2^h from the top; each step brings the
    // next digit down beside the remainder, its quotient a digit below 2^h.
    GmpInteger remainder, digit, partial;
    mpz_set_ui(q, 0);
    for (int i = steps - 1; i >= 0; --i) {
        const std::size_t shift = static_cast<std::size_t>(i) * stepBits;
        mpz_fdiv_q_2exp(digit.get(), n, shift);
        if (i < steps - 1) {
            // The shift alone still holds the digits already divided; only the topmost piece is
            // taken whole.
            mpz_fdiv_r_2exp(digit.get(), digit.get(), stepBits);
            mpz_mul_2exp(remainder.get(), remainder.get(), stepBits);
            mpz_add(digit.get(), digit.get(), remainder.get());
        }
        // The remainder carried down is below P, so the partial quotient stays below 2^h and fills
        // the zeros the next shift opens in q.
        mpz_fdiv_qr(partial.get(), remainder.get(), digit.get(), p);
        mpz_mul_2exp(q, q, stepBits);
        mpz_add(q, q, partial.get());
        if (stop.Requested())
            return false;
    }
    return true;
}

void Reciprocal::Make(GmpInteger&& divisor, std::size_t quotientBits)
{
    assert(mpz_sgn(divisor.get()) > 0);
    divisor_ = std::move(divisor);
    divisorBits_ = divisor_.Bits();
    quotientBits_ = quotientBits;
    GmpInteger power;
    mpz_setbit(power.get(), divisorBits_ - 1 + quotientBits_ + ReciprocalGuardBits);
    mpz_tdiv_q(inverse_.get(), power.get(), divisor_.get());
}

bool Reciprocal::Serves(mpz_srcptr dividend) const
{
    // This bound gives k <= Q, without which the unsigned shift Q - k in ReciprocalQuotient's
    // constructor would wrap.
    return Made() && mpz_sgn(dividend) >= 0 && BitsOf(dividend) <= divisorBits_ - 1 + quotientBits_;
}

ReciprocalQuotient::ReciprocalQuotient(const Reciprocal& reciprocal, GmpInteger&& dividend)
    : reciprocal_(reciprocal), dividend_(std::move(dividend))
{
    assert(reciprocal.Serves(dividend_.get()));
    const std::size_t p = reciprocal.divisorBits_, n = BitsOf(dividend_.get());
    if (n + 1 <= p) {
        // N < 2^(p-1) <= P.
        Finish();
        return;
    }
    const std::size_t k = n - p + 1;
    const std::size_t a = p - 1 > ReciprocalGuardBits ? p - 1 - ReciprocalGuardBits : 0;
    shift_ = p - 1 + k + ReciprocalGuardBits - a;
    mpz_fdiv_q_2exp(head_.get(), dividend_.get(), a);
    mpz_fdiv_q_2exp(inverseHead_.get(), reciprocal.inverse_.get(), reciprocal.quotientBits_ - k);
}

void ReciprocalQuotient::Advance(GmpInteger& product)
{
    if (round_ == Round::Estimate) {
        head_.Free();
        inverseHead_.Free();
        mpz_fdiv_q_2exp(quotient_.get(), product.get(), shift_);
        product.Free();
        round_ = Round::Remainder;
        return;
    }
    if (round_ == Round::Remainder) {
        mpz_sub(dividend_.get(), dividend_.get(), product.get());
        product.Free();
        Finish();
    }
}

void DivideByReciprocal(ForkJoin& run, const char* kind, ReciprocalQuotient& quotient, int levels)
{
    while (!quotient.Done() && !run.Stopped()) {
        GmpInteger product;
        MultiplyBeside(run, kind, product.get(), quotient.Multiplicand(), quotient.Multiplier(), levels);
        if (!run.Stopped())
            quotient.Advance(product);
    }
}

void ReciprocalQuotient::Finish()
{
    remainder_ = std::move(dividend_);
    // The estimate is q or q - 1.
    assert(mpz_sgn(remainder_.get()) >= 0);
    while (mpz_cmp(remainder_.get(), reciprocal_.divisor_.get()) >= 0) {
        mpz_sub(remainder_.get(), remainder_.get(), reciprocal_.divisor_.get());
        mpz_add_ui(quotient_.get(), quotient_.get(), 1);
    }
    round_ = Round::Done;
}

}  // namespace uMachinPiRegister::splitting
