// Fixed-point decimal registers of base-10^12 limbs and their five operations.
#include "TRegister.h"

#include <cassert>

namespace uLazRegisterArithDyn {

// Duplicates the limbs, so an in-place operation such as RegAdd on one register leaves the other
// as it was. A register without storage gives another without.
TRegister TRegister::Copy() const
{
    TRegister copy;
    if (storage_)
        copy.storage_ = std::make_shared<std::vector<std::int64_t>>(*storage_);
    return copy;
}

TRegister RegNew(std::int32_t length)
{
    assert(length >= 0);
    TRegister reg;
    reg.storage_ = std::make_shared<std::vector<std::int64_t>>(static_cast<std::size_t>(length), 0);
    return reg;
}

// Works on a copy, from the last limb up, and brings each limb but the first into 0 .. RegBase -
// 1. Limb 0 takes the final carry unreduced, so it alone can stay negative or too large.
std::vector<std::int64_t> NormalizedLimbs(const TRegister& reg)
{
    std::vector<std::int64_t> limbs(reg.Limbs(), reg.Limbs() + reg.Length());
    std::int64_t carry = 0;
    for (std::size_t i = limbs.size(); i-- > 1;) {
        std::int64_t v = limbs[i] + carry;
        // Rounds down, where plain division would round towards zero. For v = -1 the carry is -1
        // and the limb becomes RegBase - 1.
        carry = v >= 0 ? v / RegBase : -((-v + RegBase - 1) / RegBase);
        limbs[i] = v - carry * RegBase;
    }
    if (!limbs.empty())
        limbs[0] += carry;
    return limbs;
}

namespace limbs {

// With limbs in 0 .. RegBase - 1 a sum is at most 2 * RegBase - 1, so the carry is 0 or 1. The
// carry out of limb a is not passed on.
void AddN(std::int64_t* x, const std::int64_t* y, std::int32_t n, std::int32_t a)
{
    std::int64_t carry = 0;
    for (std::int32_t i = n - 1; i >= a; --i) {
        std::int64_t v = x[i] + y[i] + carry;
        carry = v >= RegBase;
        x[i] = carry ? v - RegBase : v;
    }
}

// Limb a only takes the borrow of limb a + 1; y[a] is not subtracted.
void SubN(std::int64_t* x, const std::int64_t* y, std::int32_t n, std::int32_t a)
{
    for (std::int32_t i = n - 1; i >= a + 1; --i) {
        x[i] -= y[i];
        if (x[i] < 0) {
            x[i] += RegBase;
            x[i - 1] -= 1;
        }
    }
}

// Long division from limb a down, as if the limbs before it were 0; returns the remainder. Each
// s[i] is read before q[i] is written, so RegDiv can pass one array as both. With limbs 1, 0 and d
// = 4 the quotient is 0, 250000000000.
std::int64_t Div1(std::int64_t* q, const std::int64_t* s, std::int64_t d, std::int32_t n, std::int32_t a)
{
    assert(d > 0);
    if (d <= RegDivisorNarrowMax) {
        std::int64_t r = 0;
        for (std::int32_t i = a; i < n; ++i) {
            std::int64_t v = r * RegBase + s[i];
            q[i] = v / d;
            r = v % d;
        }
        return r;
    }
    // A larger divisor lets r * RegBase pass 2^63; a 128-bit intermediate keeps
    // every quotient limb that of the exact division.
    __int128 r = 0;
    for (std::int32_t i = a; i < n; ++i) {
        __int128 v = r * RegBase + s[i];
        q[i] = static_cast<std::int64_t>(v / d);
        r = v % d;
    }
    return static_cast<std::int64_t>(r);
}

}  // namespace limbs

TRegister& RegAdd(TRegister& X, const TRegister& Y, std::int32_t n, std::int32_t a)
{
    if (a > n - 1)
        return X;
    assert(a >= 0 && n <= X.Length() && n <= Y.Length());
    limbs::AddN(X.Limbs(), Y.Limbs(), n, a);
    return X;
}

TRegister& RegSub(TRegister& X, const TRegister& Y, std::int32_t n, std::int32_t a)
{
    // Limb a is not subtracted, so a range of that one limb has nothing to do.
    if (a + 1 > n - 1)
        return X;
    assert(a >= 0 && n <= X.Length() && n <= Y.Length());
    limbs::SubN(X.Limbs(), Y.Limbs(), n, a);
    return X;
}

TRegister& RegDiv(TRegister& X, std::int64_t d, std::int32_t n, std::int32_t a)
{
    if (n - 1 < a)
        return X;
    assert(a >= 0 && n <= X.Length());
    limbs::Div1(X.Limbs(), X.Limbs(), d, n, a);
    return X;
}

// Leaves S unchanged; limbs of Dst outside a .. n - 1 keep their old values.
TRegister& RegDivTo(const TRegister& S, std::int64_t d, std::int32_t n, std::int32_t a, TRegister& Dst)
{
    if (n - 1 < a)
        return Dst;
    assert(a >= 0 && n <= S.Length() && n <= Dst.Length() && !S.SharesStorageWith(Dst));
    limbs::Div1(Dst.Limbs(), S.Limbs(), d, n, a);
    return Dst;
}

}  // namespace uLazRegisterArithDyn
