// floor(N / P) and N mod P by P's reciprocal, made before the dividends
// come: each quotient then costs two products, both split across the
// workers, where GMP's division of the same size keeps one worker busy for
// about three products.
//
// Barrett's reduction.  With p = bits(P), Q the most quotient bits served and
// g guard bits, the reciprocal is I = floor(2^(p - 1 + Q + g) / P).  A
// dividend N of n bits has a quotient below 2^k, k = n - p + 1; with
// N' = floor(N / 2^a), a = p - 1 - g, and I' = floor(I / 2^(Q - k)),
//   q' = floor(N' I' / 2^(k + 2g))
// is q or q - 1: both cuts are floors, so q' <= N / P, and they drop less
// than N / 2^(p - 1 + k + g) + 2^a / P < 2^(1 - g) of a unit.  One
// subtraction of P mends q - 1.
#pragma once

#include "GmpInteger.h"
#include "ForkJoin.h"
#include "ParallelProduct.h"
#include "WorkerScheduler.h"

#include <cstddef>
#include <memory>

namespace uMachinPiRegister::splitting {

// The estimate's cuts drop less than 2^(1 - g) units, so it is off by at most one.
constexpr std::size_t ReciprocalGuardBits = 64;
static_assert(ReciprocalGuardBits >= 1);

// floor(N / P), P > 0, N >= 0, by GMP's division in `steps` steps of
// about equal quotient bits, schoolbook-wise from the top, with a look at
// `stop` between them: one division of GMP's is not to be interrupted.
// False (and q of no use) where the run stopped.
bool DivideInSteps(mpz_ptr q, mpz_srcptr n, mpz_srcptr p, int steps, const StopSignal& stop);

class Reciprocal {
public:
    // P > 0, for quotients of up to `quotientBits` bits: one division by GMP.
    void Make(GmpInteger&& divisor, std::size_t quotientBits);

    bool Made() const { return divisorBits_ > 0; }
    const GmpInteger& Divisor() const { return divisor_; }
    // Whether N >= 0 has a quotient this reciprocal serves: bits(N) <= p - 1 + Q.
    bool Serves(mpz_srcptr dividend) const;

private:
    friend class ReciprocalQuotient;
    GmpInteger divisor_, inverse_;
    std::size_t divisorBits_ = 0, quotientBits_ = 0;
};

// One quotient by a reciprocal, in two rounds of one product each: the
// estimate N' I', then q' P for the remainder.  Whoever drives it multiplies
// each round's two factors (split across the workers, say) and hands the
// product on.
class ReciprocalQuotient {
public:
    // `dividend` (which `reciprocal.Serves`) is taken.
    ReciprocalQuotient(const Reciprocal& reciprocal, GmpInteger&& dividend);

    bool Done() const { return round_ == Round::Done; }
    // The round's two factors, until Advance.
    mpz_srcptr Multiplicand() const { return round_ == Round::Estimate ? head_.get() : quotient_.get(); }
    mpz_srcptr Multiplier() const { return round_ == Round::Estimate ? inverseHead_.get() : reciprocal_.divisor_.get(); }
    // The round's product, taken: on to the next round.
    void Advance(GmpInteger& product);

    // Once done: floor(N / P) and N mod P.
    GmpInteger& Quotient() { return quotient_; }
    GmpInteger& Remainder() { return remainder_; }

private:
    enum class Round { Estimate, Remainder, Done };
    void Finish();

    const Reciprocal& reciprocal_;
    GmpInteger dividend_, head_, inverseHead_, quotient_, remainder_;
    std::size_t shift_ = 0;  // k + 2g, the estimate's
    Round round_ = Round::Estimate;
};

// The quotient's rounds on the run's workers, each product split `levels`
// deep (MultiplyBeside), its tasks of `kind`.  Unfinished where the run stops.
void DivideByReciprocal(ForkJoin& run, const char* kind, ReciprocalQuotient& quotient, int levels);

}  // namespace uMachinPiRegister::splitting
