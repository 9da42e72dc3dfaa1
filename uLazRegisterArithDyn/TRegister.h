// Fixed-point decimal registers of base-10^12 limbs and their five operations.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace uLazRegisterArithDyn {

// Decimals per limb.  Limb 0 holds the integer part; limb i >= 1 holds
// decimals RegLimbDigits (i-1) + 1 .. RegLimbDigits i, so a register's value is
// the sum of limb[i] * RegBase^-i.
inline constexpr int RegLimbDigits = 12;
// 10^RegLimbDigits.
inline constexpr std::int64_t RegBase = [] {
    std::int64_t base = 1;
    for (int i = 0; i < RegLimbDigits; ++i)
        base *= 10;
    return base;
}();
static_assert(RegBase == 1'000'000'000'000);
// The base as a double, exact because it lies below 2^53; the kernels and the
// engine's limb sums work in doubles.
inline constexpr double RegBaseAsDouble = static_cast<double>(RegBase);
static_assert(RegBase < (std::int64_t{1} << 53));

// The largest d with d * 10^12 - 1 < 2^63: up to this divisor the
// intermediate r * RegBase + limb (r < d, limb < RegBase) of a division fits
// a signed 64-bit value.
inline constexpr std::int64_t RegDivisorNarrowMax = std::numeric_limits<std::int64_t>::max() / RegBase;
static_assert(RegDivisorNarrowMax == 9'223'372);

// A handle to reference-counted limb storage.  Copying the handle shares the
// storage (both see later changes); Copy() makes new storage; Release() drops
// this handle's reference, and the storage lives on while another handle has it.
class TRegister {
public:
    TRegister() = default;

    std::int32_t Length() const { return storage_ ? static_cast<std::int32_t>(storage_->size()) : 0; }
    std::int64_t& operator[](std::int32_t i) const { return (*storage_)[static_cast<std::size_t>(i)]; }
    std::int64_t* Limbs() const { return storage_ ? storage_->data() : nullptr; }

    TRegister Copy() const;
    void Release() { storage_.reset(); }
    bool SharesStorageWith(const TRegister& other) const { return storage_ && storage_ == other.storage_; }
    long UseCount() const { return storage_.use_count(); }

    friend TRegister RegNew(std::int32_t length);

private:
    std::shared_ptr<std::vector<std::int64_t>> storage_;
};

// Returns a register of `length` zero limbs; length 0 gives an empty register.
TRegister RegNew(std::int32_t length);

// X := X + Y over limbs a..n-1, the carry out of limb a dropped; X and Y may be
// the same register.  Returns X.
TRegister& RegAdd(TRegister& X, const TRegister& Y, std::int32_t n, std::int32_t a);

// X := X - Y over limbs a+1..n-1, the borrow out of limb a+1 taken from limb a,
// which is not normalized afterwards; Y[a] is not read.  Returns X.
TRegister& RegSub(TRegister& X, const TRegister& Y, std::int32_t n, std::int32_t a);

// X := trunc(X / d) over limbs a..n-1 for d > 0, the final remainder dropped;
// limbs below a must be zero and are not touched.  Returns X.
TRegister& RegDiv(TRegister& X, std::int64_t d, std::int32_t n, std::int32_t a);

// Dst[a..n-1] := trunc(S[a..n-1] / d) for d > 0; S is unchanged and must not be
// Dst; Dst's limbs below a keep what they held.  Returns Dst.
TRegister& RegDivTo(const TRegister& S, std::int64_t d, std::int32_t n, std::int32_t a, TRegister& Dst);

// The register's limbs with every carry and borrow settled, so that limbs 1..
// are in 0..RegBase-1 and limb 0 takes the rest; the value is unchanged.
std::vector<std::int64_t> NormalizedLimbs(const TRegister& reg);

namespace limbs {

// The kernels behind the register operations, on raw limb arrays.

// x[a..n-1] += y[a..n-1] with the carry out of limb a dropped; x may equal y.
void AddN(std::int64_t* x, const std::int64_t* y, std::int32_t n, std::int32_t a);

// x[a+1..n-1] -= y[a+1..n-1], each borrow applied at once to the next lower limb.
void SubN(std::int64_t* x, const std::int64_t* y, std::int32_t n, std::int32_t a);

// q[a..n-1] := s[a..n-1] / d, limb by limb from a upward; q may equal s.
// Returns the remainder left after limb n-1.
std::int64_t Div1(std::int64_t* q, const std::int64_t* s, std::int64_t d, std::int32_t n, std::int32_t a);

}  // namespace limbs

}  // namespace uLazRegisterArithDyn
