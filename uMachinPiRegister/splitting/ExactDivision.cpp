// n / g for a multiple n of an odd g by g's inverse modulo a power of two.
#include "ExactDivision.h"

#include "ParallelProduct.h"

#include <cassert>
#include <vector>

namespace uMachinPiRegister::splitting {

void InverseModPowerOfTwo(mpz_ptr out, mpz_srcptr g, std::size_t bits)
{
    assert(mpz_odd_p(g) && mpz_sgn(g) > 0);
    // The precisions from `bits` down, each half the one above, rounded up.
    std::vector<std::size_t> steps;
    for (std::size_t p = bits; p > 64; p = (p + 1) / 2)
        steps.push_back(p);
    GmpInteger low, modulus;
    mpz_fdiv_r_2exp(low.get(), g, 64);
    mpz_setbit(modulus.get(), 64);
    mpz_invert(out, low.get(), modulus.get());
    std::size_t right = 64;  // out is g^-1 mod 2^right
    GmpInteger r, d;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        const std::size_t t = *step;
        // r = g x - 1 = 2^right d mod 2^t; x (2 - g x) = x - x r.
        mpz_fdiv_r_2exp(r.get(), g, t);
        mpz_mul(r.get(), r.get(), out);
        mpz_fdiv_r_2exp(r.get(), r.get(), t);
        mpz_sub_ui(r.get(), r.get(), 1);
        mpz_fdiv_q_2exp(d.get(), r.get(), right);
        mpz_mul(d.get(), d.get(), out);
        mpz_fdiv_r_2exp(d.get(), d.get(), t - right);
        mpz_mul_2exp(d.get(), d.get(), right);
        mpz_sub(out, out, d.get());
        mpz_fdiv_r_2exp(out, out, t);
        right = t;
    }
    mpz_fdiv_r_2exp(out, out, bits);
}

std::size_t ExactQuotientBits(mpz_srcptr n, mpz_srcptr g)
{
    const std::size_t nBits = BitsOf(n), gBits = BitsOf(g);
    return nBits >= gBits ? nBits - gBits + 1 : 1;
}

void ExactQuotientByInverse(ForkJoin& run, const char* kind, mpz_ptr q, mpz_srcptr n, mpz_srcptr g,
                            const InverseOfOdd& inverse, int levels)
{
    const std::size_t k = ExactQuotientBits(n, g);
    assert(k <= inverse.bits);
    GmpInteger nLow, inverseLow;
    mpz_fdiv_r_2exp(nLow.get(), n, k);
    mpz_fdiv_r_2exp(inverseLow.get(), inverse.value.get(), k);
    MultiplyBeside(run, kind, q, nLow.get(), inverseLow.get(), levels);
    if (!run.Stopped())
        mpz_fdiv_r_2exp(q, q, k);
}

}  // namespace uMachinPiRegister::splitting
