// Each series as one fraction: ranges, reductions and merges.
#include "SeriesFractions.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

namespace uMachinPiRegister::splitting {

namespace {

// A 64-bit word into an integer, whatever the width of GMP's unsigned long (32 bits on Windows).
void SetWord(mpz_ptr out, std::uint64_t value)
{
    if constexpr (sizeof(unsigned long) >= sizeof(std::uint64_t))
        mpz_set_ui(out, static_cast<unsigned long>(value));
    else
        mpz_import(out, 1, 1, sizeof value, 0, 0, &value);
}

// x^(2 len) as a word, or 0 where it does not fit in one.
std::uint64_t SmallPowerOfSquare(std::int32_t x, std::int64_t len)
{
    const std::uint64_t square = static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(x);
    std::uint64_t power = 1;
    for (std::int64_t i = 0; i < len; ++i) {
        if (power > std::numeric_limits<std::uint64_t>::max() / square)
            return 0;
        power *= square;
    }
    return power;
}

// Terms a and a + 1 at once in words, where they fit: with s = (-1)^a,
//   T = s x^2 (x^2 (2a + 3) - (2a + 1)),   B = (2a + 1)(2a + 3),
// the merge of the two single terms, without the merge's calls and
// temporaries, which at the foot of the tree cost more than its products.
// False where a word would overflow.
bool SplitPair(std::int32_t x, std::int64_t a, mpz_ptr T, mpz_ptr B)
{
    using Wide = unsigned __int128;
    const Wide square = static_cast<Wide>(x) * static_cast<Wide>(x);
    const Wide p = 2 * static_cast<Wide>(a) + 1, q = p + 2;
    const Wide t = square * (square * q - p), b = p * q;
    constexpr Wide WordMax = std::numeric_limits<std::uint64_t>::max();
    if (t > WordMax || b > WordMax)
        return false;
    SetWord(T, static_cast<std::uint64_t>(t));
    if (a % 2 != 0)
        mpz_neg(T, T);
    SetWord(B, static_cast<std::uint64_t>(b));
    return true;
}

// The foot of the tree, the ranges too short to be reduced, on integers made
// once for the whole foot: a Fraction for every range and a temporary for
// every product cost more in allocations than the products themselves (a
// quarter of a 30 000-decimal run on one worker went to malloc and free).
// Per depth the right range's T and B; `left`, `right` and `power` serve the
// merge at any depth, which runs once both ranges below it are done.
class FootOfTree {
public:
    explicit FootOfTree(std::int32_t x) : x_(x) {}

    // T and B of the terms a .. b-1, unreduced.
    void Split(std::int64_t a, std::int64_t b, mpz_ptr T, mpz_ptr B, std::size_t depth = 0)
    {
        if (b - a == 1) {
            const std::uint64_t square = static_cast<std::uint64_t>(x_) * static_cast<std::uint64_t>(x_);
            SetWord(T, square);
            if (a % 2 != 0)
                mpz_neg(T, T);
            SetWord(B, static_cast<std::uint64_t>(2 * a + 1));
            return;
        }
        if (b - a == 2 && SplitPair(x_, a, T, B))
            return;
        assert(depth < levels_.size());
        const std::int64_t m = a + (b - a) / 2;
        Split(a, m, T, B, depth + 1);
        mpz_ptr rightT = levels_[depth][0].get();
        mpz_ptr rightB = levels_[depth][1].get();
        Split(m, b, rightT, rightB, depth + 1);
        // T = T_L B_R x^(2(b-m)) + B_L T_R,  B = B_L B_R.
        mpz_mul(left_.get(), T, rightB);
        if (const std::uint64_t small = SmallPowerOfSquare(x_, b - m); small != 0) {
            SetWord(power_.get(), small);
        } else {
            mpz_ui_pow_ui(power_.get(), static_cast<unsigned long>(x_) * static_cast<unsigned long>(x_),
                          static_cast<unsigned long>(b - m));
        }
        mpz_mul(right_.get(), left_.get(), power_.get());
        mpz_mul(left_.get(), B, rightT);
        mpz_add(T, right_.get(), left_.get());
        mpz_mul(left_.get(), B, rightB);
        mpz_swap(B, left_.get());
    }

private:
    const std::int32_t x_;
    // A range below ReduceFromTerms halves to single terms within bit_width(ReduceFromTerms) - 1
    // levels.  Fixed, since the ranges below hold pointers to them.
    std::array<std::array<GmpInteger, 2>, std::bit_width(static_cast<std::uint64_t>(ReduceFromTerms))> levels_;
    GmpInteger left_, right_, power_;
};

}  // namespace

std::int64_t ProductCost(double bits)
{
    return static_cast<std::int64_t>(bits / 64 * std::log2(bits + 2) + 1);
}

double RangeBits(std::int64_t a, std::int64_t b, std::int32_t x)
{
    const double middle = 0.5 * static_cast<double>(a + b), length = static_cast<double>(b - a);
    double odd = std::log2(2 * middle + 1);
    if (b - a >= ReduceFromTerms)
        odd = std::min(odd, std::log2(2 * static_cast<double>(b) / length) + 3.2);
    return length * (odd + 2 * std::log2(static_cast<double>(x)));
}

std::int64_t MergeWork(std::int64_t a, std::int64_t b, std::int32_t x)
{
    return 3 * ProductCost(RangeBits(a, b, x) / 2);
}

void Reduce(Fraction& node, const OddFactors& factors)
{
    GmpInteger excess;
    ProductOverLcm(factors, node.a, node.b, excess);
    if (mpz_cmp_ui(excess.get(), 1) != 0) {
        mpz_divexact(node.T.get(), node.T.get(), excess.get());
        mpz_divexact(node.B.get(), node.B.get(), excess.get());
    }
    node.reduced = true;
}

void PrepareMerge(Fraction& left, Fraction& right, const OddFactors& factors)
{
    if (!left.reduced && !right.reduced)
        return;
    if (!left.reduced)
        Reduce(left, factors);
    if (!right.reduced)
        Reduce(right, factors);
    GmpInteger shared;
    GcdOfNeighbouringLcms(factors, left.a, right.a, right.b, shared);
    mpz_divexact(right.rightCofactor.get(), right.B.get(), shared.get());
    mpz_divexact(right.leftCofactor.get(), left.B.get(), shared.get());
}

void PowerOfSquare(GmpInteger& power, std::int32_t x, std::int64_t len)
{
    mpz_ui_pow_ui(power.get(), static_cast<unsigned long>(x) * static_cast<unsigned long>(x),
                  static_cast<unsigned long>(len));
}

void Multiply(Fraction& left, Fraction& right, std::int32_t x, MergeProduct product)
{
    // PrepareMerge made both sides reduced or left both as they were.
    mpz_srcptr rightFactor = right.reduced ? right.rightCofactor.get() : right.B.get();
    mpz_srcptr leftFactor = right.reduced ? right.leftCofactor.get() : left.B.get();
    switch (product) {
    case MergeProduct::LeftTerm: {
        // Merges of short ranges, whose powers are words, go by FootOfTree.
        GmpInteger factor;
        PowerOfSquare(factor, x, right.b - right.a);
        mpz_mul(factor.get(), factor.get(), rightFactor);
        mpz_mul(left.T.get(), left.T.get(), factor.get());
        break;
    }
    case MergeProduct::RightTerm:
        mpz_mul(right.T.get(), right.T.get(), leftFactor);
        break;
    case MergeProduct::Denominator:
        if (!right.truncated)
            mpz_mul(right.merged.get(), left.B.get(), rightFactor);
        break;
    }
}

std::array<std::pair<mpz_srcptr, mpz_srcptr>, MergeProducts> MergeFactors(Fraction& left, Fraction& right)
{
    mpz_srcptr rightFactor = right.reduced ? right.rightCofactor.get() : right.B.get();
    mpz_srcptr leftFactor = right.reduced ? right.leftCofactor.get() : left.B.get();
    return {{{left.T.get(), rightFactor}, {right.T.get(), leftFactor}, {left.B.get(), rightFactor}}};
}

mpz_ptr MergeProductTarget(Fraction& left, Fraction& right, MergeProduct product)
{
    switch (product) {
    case MergeProduct::LeftTerm:
        return left.T.get();
    case MergeProduct::RightTerm:
        return right.T.get();
    case MergeProduct::Denominator:
        break;
    }
    return right.merged.get();
}

std::array<std::uint32_t, 2> DenominatorResidues(mpz_srcptr value)
{
    std::array<std::uint32_t, 2> residues{};
    for (std::size_t i = 0; i < ResiduePrimes.size(); ++i)
        residues[i] = static_cast<std::uint32_t>(mpz_fdiv_ui(value, ResiduePrimes[i]));
    return residues;
}

void TruncateToCut(Fraction& left, Fraction& right, std::size_t cut, std::size_t guard)
{
    auto drop = [&](const GmpInteger& factor) {
        const std::size_t kept = guard + factor.Bits();
        return cut > kept ? cut - kept : 0;
    };
    left.reduced = right.reduced = false;
    right.truncated = true;
    right.leftDrop = drop(right.B);
    right.rightDrop = drop(left.B);
}

void DropLowBits(Fraction& left, Fraction& right)
{
    if (!right.truncated)
        return;
    mpz_fdiv_q_2exp(left.T.get(), left.T.get(), right.leftDrop);
    mpz_fdiv_q_2exp(right.T.get(), right.T.get(), right.rightDrop);
}

void MergeFinish(Fraction& left, Fraction& right)
{
    if (right.truncated) {
        const std::size_t k = std::min(right.leftDrop, right.rightDrop);
        mpz_mul_2exp(left.T.get(), left.T.get(), right.leftDrop - k);
        mpz_mul_2exp(right.T.get(), right.T.get(), right.rightDrop - k);
        left.scale = k;
        left.truncated = true;
        const std::array<std::uint32_t, 2> l = DenominatorResidues(left.B.get()), r = DenominatorResidues(right.B.get());
        for (std::size_t i = 0; i < ResiduePrimes.size(); ++i)
            left.denominatorResidues[i] =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(l[i]) * r[i] % ResiduePrimes[i]);
        left.B.Free();
    }
    mpz_add(left.T.get(), left.T.get(), right.T.get());
    if (!left.truncated)
        mpz_swap(left.B.get(), right.merged.get());
    left.b = right.b;
    right.T.Free();
    right.B.Free();
    right.merged.Free();
    right.rightCofactor.Free();
    right.leftCofactor.Free();
}

void SplitRange(std::int32_t x, std::int64_t a, std::int64_t b, Fraction& out, const OddFactors& factors,
                const StopSignal& stop)
{
    out.a = a;
    out.b = b;
    if (b - a < ReduceFromTerms) {
        FootOfTree(x).Split(a, b, out.T.get(), out.B.get());
        return;
    }
    if (stop.Requested())
        return;
    const std::int64_t m = a + (b - a) / 2;
    Fraction right;
    SplitRange(x, a, m, out, factors, stop);
    SplitRange(x, m, b, right, factors, stop);
    PrepareMerge(out, right, factors);
    for (std::size_t product = 0; product < MergeProducts; ++product)
        Multiply(out, right, x, static_cast<MergeProduct>(product));
    MergeFinish(out, right);
    if (!out.reduced)
        Reduce(out, factors);
}

}  // namespace uMachinPiRegister::splitting
