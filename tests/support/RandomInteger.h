// Random factors for the products and quotients checked against GMP's own.
#pragma once

#include <gmp.h>

#include <cstddef>

namespace testsupport {

// A random integer of exactly `bits` bits (its top bit set) into `out`; 0 for no bits.
inline void RandomOfBits(mpz_ptr out, std::size_t bits, gmp_randstate_t state)
{
    mpz_set_ui(out, 0);
    if (bits == 0)
        return;
    mpz_urandomb(out, state, static_cast<mp_bitcnt_t>(bits));
    mpz_setbit(out, static_cast<mp_bitcnt_t>(bits - 1));
}

}  // namespace testsupport
