// A GMP integer that frees its limbs when it goes, whatever way its scope is left.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <utility>

namespace uMachinPiRegister::splitting {

// The bits of |value|, 0 for zero (where GMP's own size says 1).
inline std::size_t BitsOf(mpz_srcptr value)
{
    return mpz_sgn(value) == 0 ? 0 : mpz_sizeinbase(value, 2);
}

class GmpInteger {
public:
    GmpInteger() { mpz_init(value_); }
    ~GmpInteger() { mpz_clear(value_); }
    GmpInteger(GmpInteger&& other) noexcept
    {
        mpz_init(value_);
        mpz_swap(value_, other.value_);
    }
    GmpInteger& operator=(GmpInteger&& other) noexcept
    {
        mpz_swap(value_, other.value_);
        return *this;
    }
    GmpInteger(const GmpInteger&) = delete;
    GmpInteger& operator=(const GmpInteger&) = delete;

    mpz_ptr get() { return value_; }
    mpz_srcptr get() const { return value_; }
    // Drops the limbs now rather than when the integer goes.
    void Free()
    {
        mpz_clear(value_);
        mpz_init(value_);
    }
    std::size_t Bits() const { return mpz_sizeinbase(value_, 2); }

private:
    mpz_t value_;
};

}  // namespace uMachinPiRegister::splitting
