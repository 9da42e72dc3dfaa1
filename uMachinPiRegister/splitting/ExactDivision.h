// n / g for a multiple n of an odd g by g's inverse modulo a power of two,
// made beforehand: the quotient q < 2^k is n g^-1 mod 2^k (Jebelean's exact
// division, 2-adically), one product the workers share, where GMP's exact
// division of the same size keeps one worker busy for about two.
#pragma once

#include "ForkJoin.h"
#include "GmpInteger.h"

#include <cstddef>

namespace uMachinPiRegister::splitting {

// g^-1 mod 2^bits into `out`, g odd: from the inverse mod 2^64, Newton's
// x <- x (2 - g x) mod 2^(2p), each step doubling the bits p it is right in.
void InverseModPowerOfTwo(mpz_ptr out, mpz_srcptr g, std::size_t bits);

// An odd g's inverse mod 2^bits, for exact quotients of up to `bits` bits.
struct InverseOfOdd {
    GmpInteger value;
    std::size_t bits = 0;  // 0: not made
};

// The bits of n / g: n < 2^bits(n) and g >= 2^(bits(g) - 1).
std::size_t ExactQuotientBits(mpz_srcptr n, mpz_srcptr g);

// n / g into `q` for n >= 0 a multiple of g: (n mod 2^k) (g^-1 mod 2^k) mod 2^k
// with k = ExactQuotientBits, its product split `levels` deep
// (MultiplyBeside), tasks of `kind`; `inverse` must serve k bits.
// Unfinished where the run stops.
void ExactQuotientByInverse(ForkJoin& run, const char* kind, mpz_ptr q, mpz_srcptr n, mpz_srcptr g,
                            const InverseOfOdd& inverse, int levels);

}  // namespace uMachinPiRegister::splitting
