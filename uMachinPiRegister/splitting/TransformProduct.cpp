// A large product by Schönhage and Strassen's transform, its work as tasks side by side.
#include "TransformProduct.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

namespace uMachinPiRegister::splitting {

namespace {

using Limb = mp_limb_t;
constexpr std::size_t LimbBits = GMP_NUMB_BITS;

// Elements of Z/(2^N + 1), N = 64 n, as n limbs and a top limb: the value is
// below 2^N, or 2^N itself with the top limb 1 and the others 0.
class Ring {
public:
    explicit Ring(std::size_t n) : n_(n) {}
    std::size_t Limbs() const { return n_; }

    // x = x mod 2^N + 1 where its top limb is a small carry.
    void Normalize(Limb* x) const
    {
        const Limb high = x[n_];
        if (high == 0)
            return;
        x[n_] = 0;
        // low - high < 0: add 2^N + 1, which is 1 more on the n limbs' wrap.
        if (mpn_sub_1(x, x, n_, high) && mpn_add_1(x, x, n_, 1))
            x[n_] = 1;
    }
    void Add(Limb* r, const Limb* a, const Limb* b) const
    {
        mpn_add_n(r, a, b, n_ + 1);
        Normalize(r);
    }
    void Subtract(Limb* r, const Limb* a, const Limb* b) const
    {
        // a - b in [-2^N, 2^N]: below zero, 2^N + 1 more, on the n + 1 limbs' wrap.
        if (mpn_sub_n(r, a, b, n_ + 1)) {
            mpn_add_1(r, r, n_ + 1, 1);
            r[n_] += 1;
        }
    }
    // r = -x.
    void Negate(Limb* r, const Limb* x) const
    {
        if (x[n_] != 0) {  // -2^N = 1
            std::fill(r, r + n_ + 1, Limb{0});
            r[0] = 1;
            return;
        }
        if (mpn_zero_p(x, n_)) {
            std::fill(r, r + n_ + 1, Limb{0});
            return;
        }
        // 2^N + 1 - x = (2^N - 1 - x) + 2, at most 2^N.
        mpn_com(r, x, n_);
        r[n_] = mpn_add_1(r, r, n_, 2);
    }
    // r = x 2^e, 0 <= e < 2N, r apart from x; `scratch` holds n + 1 limbs.
    void ShiftLeft(Limb* r, const Limb* x, std::size_t e, Limb* scratch) const
    {
        const std::size_t bits = n_ * LimbBits;
        const bool negate = e >= bits;  // 2^N = -1
        if (negate)
            e -= bits;
        if (x[n_] != 0) {
            // -2^e, as 2^e then negated below (2^e < 2^N).
            std::fill(r, r + n_ + 1, Limb{0});
            r[e / LimbBits] = Limb{1} << (e % LimbBits);
            if (!negate)
                Negate(r, r);
            return;
        }
        // x = low + high 2^(N - e): x 2^e = low 2^e + high 2^N = low 2^e - high.
        // low 2^e is x's lowest n - q limbs shifted up by e into r; high, of
        // q limbs and s bits, is x's top q limbs shifted by s, with the bits
        // the first shift pushed out beneath.
        const std::size_t q = e / LimbBits;
        const unsigned s = static_cast<unsigned>(e % LimbBits);
        Limb* high = scratch;
        std::fill(r, r + q, Limb{0});
        Limb out = 0;
        if (s == 0) {
            std::copy(x, x + (n_ - q), r + q);
            std::copy(x + (n_ - q), x + n_, high);
            high[q] = 0;
        } else {
            out = mpn_lshift(r + q, x, n_ - q, s);
            high[q] = q > 0 ? mpn_lshift(high, x + (n_ - q), q, s) : 0;
            high[0] |= out;
        }
        r[n_] = 0;
        if (negate) {
            // high - low 2^e.
            if (!mpn_zero_p(r, n_) && mpn_neg(r, r, n_)) {
                // 2^(64n) - low 2^e: that less 2^N is -low 2^e; add 2^N + 1.
                if (mpn_add_1(r, r, n_, 1))
                    r[n_] = 1;
            }
            if (mpn_add(r, r, n_, high, q + 1))
                r[n_] += 1;
            Normalize(r);
            return;
        }
        // low 2^e - high; below zero, 2^N + 1 more, on the n limbs' wrap.
        if (mpn_sub(r, r, n_, high, q + 1) && mpn_add_1(r, r, n_, 1))
            r[n_] = 1;
    }
    // r = a b, r apart from both; `scratch` holds 2n limbs.
    void Multiply(Limb* r, const Limb* a, const Limb* b, Limb* scratch) const
    {
        if (a[n_] != 0) {
            Negate(r, b);
            return;
        }
        if (b[n_] != 0) {
            Negate(r, a);
            return;
        }
        if (a == b)
            mpn_sqr(scratch, a, n_);
        else
            mpn_mul_n(scratch, a, b, n_);
        r[n_] = 0;
        if (mpn_sub_n(r, scratch, scratch + n_, n_) && mpn_add_1(r, r, n_, 1))
            r[n_] = 1;
    }

private:
    std::size_t n_;
};

// A block of elements, both factors' together, that one task takes through
// its levels of the forward transforms, its pointwise products and the
// inverse transform's first levels: within L2 (256 KB), where those passes
// stay in the cache.
constexpr std::size_t BlockLimbs = 1 << 15;
// Blocks a worker at least, where the elements allow: the tasks end about
// together even where some workers start late.
constexpr std::size_t BlocksPerWorker = 4;
// Each task of a pass above the blocks takes this many limbs of butterflies
// or more (a few microseconds, well above a task's own cost).
constexpr std::size_t PassTaskLimbs = 1 << 13;

// The K elements of one factor, and its transforms.
class Transform {
public:
    Transform(ForkJoin& run, const char* kind, const TransformShape& shape)
        : run_(run), kind_(kind), ring_(shape.elementLimbs), stride_(shape.elementLimbs + 1),
          count_(std::size_t{1} << shape.k), rootBits_(2 * shape.elementLimbs * LimbBits >> shape.k),
          limbs_(new Limb[count_ * stride_])
    {
    }
    const Ring& ring() const { return ring_; }
    std::size_t Count() const { return count_; }
    Limb* Element(std::size_t j) { return limbs_.get() + j * stride_; }

    // Element j is limbs jm .. (j + 1)m - 1 of `value`, zero beyond.
    void Cut(const Limb* value, std::size_t limbs, std::size_t m)
    {
        run_.For(kind_, Blocks(count_), [&](std::size_t block) {
            for (std::size_t j = BlockBegin(block, count_); j < BlockBegin(block + 1, count_); ++j) {
                Limb* x = Element(j);
                const std::size_t from = std::min(limbs, j * m), to = std::min(limbs, from + m);
                std::copy(value + from, value + to, x);
                std::fill(x + (to - from), x + stride_, Limb{0});
            }
        });
    }
    // The forward transform's levels above blocks of `blockLength` elements,
    // which DecimateBlock then finishes: its elements in bit-reversed order.
    void ForwardAbove(std::size_t blockLength) { Decimate(0, count_, blockLength); }
    // The inverse of the forward transform, times K, its first levels by
    // UndecimateBlock on each block beforehand.
    void InverseAbove(std::size_t blockLength) { Undecimate(0, count_, blockLength); }
    // The forward transform's levels within elements first .. first + length - 1.
    void DecimateBlock(std::size_t first, std::size_t length, Limb* scratch)
    {
        for (std::size_t size = length; size > 1; size /= 2)
            for (std::size_t part = first; part < first + length; part += size)
                Butterflies(part, size, 0, size / 2, true, scratch);
    }
    // The inverse transform's levels within elements first .. first + length - 1.
    void UndecimateBlock(std::size_t first, std::size_t length, Limb* scratch)
    {
        for (std::size_t size = 2; size <= length; size *= 2)
            for (std::size_t part = first; part < first + length; part += size)
                Butterflies(part, size, 0, size / 2, false, scratch);
    }
    // Limbs of scratch that DecimateBlock and UndecimateBlock take, and a
    // pointwise product (an element and the ring's 2n limbs).
    std::size_t ScratchLimbs() const { return 3 * stride_; }

private:
    std::size_t Blocks(std::size_t items) const
    {
        return std::max<std::size_t>(1, std::min(items, items * stride_ / PassTaskLimbs));
    }
    static std::size_t BlockBegin(std::size_t block, std::size_t items, std::size_t blocks)
    {
        return items * block / blocks;
    }
    std::size_t BlockBegin(std::size_t block, std::size_t items) const { return BlockBegin(block, items, Blocks(items)); }

    // Elements first .. first + length - 1, each butterfly (u, v) -> (u + v,
    // (u - v) w^i) with w = 2^(2N/length), down to blocks of `blockLength`.
    void Decimate(std::size_t first, std::size_t length, std::size_t blockLength)
    {
        if (length <= blockLength)
            return;
        Pass(first, length, true);
        run_.Beside([&] { Decimate(first + length / 2, length / 2, blockLength); },
                    [&] { Decimate(first, length / 2, blockLength); });
    }
    void Undecimate(std::size_t first, std::size_t length, std::size_t blockLength)
    {
        if (length <= blockLength)
            return;
        run_.Beside([&] { Undecimate(first + length / 2, length / 2, blockLength); },
                    [&] { Undecimate(first, length / 2, blockLength); });
        Pass(first, length, false);
    }
    // The butterflies of one level over elements first .. first + length - 1, side by side.
    void Pass(std::size_t first, std::size_t length, bool forward)
    {
        const std::size_t half = length / 2, blocks = Blocks(half);
        run_.For(kind_, blocks, [&](std::size_t block) {
            std::vector<Limb> scratch(3 * stride_);
            Butterflies(first, length, BlockBegin(block, half, blocks), BlockBegin(block + 1, half, blocks), forward,
                        scratch.data());
        });
    }
    // Butterflies i = from .. to - 1 of the level of `length` elements from `first`.
    void Butterflies(std::size_t first, std::size_t length, std::size_t from, std::size_t to, bool forward, Limb* scratch)
    {
        const std::size_t half = length / 2;
        // w = 2^(2N/length), the root's bits rootBits_ times count_/length.
        const std::size_t step = rootBits_ * (count_ / length);
        const std::size_t ringBits = 2 * ring_.Limbs() * LimbBits;
        Limb* t = scratch;
        Limb* shiftScratch = scratch + stride_;
        for (std::size_t i = from; i < to; ++i) {
            Limb* u = Element(first + i);
            Limb* v = Element(first + i + half);
            const std::size_t e = i * step;
            if (forward) {
                ring_.Subtract(t, u, v);
                ring_.Add(u, u, v);
                if (e == 0)
                    std::copy(t, t + stride_, v);
                else
                    ring_.ShiftLeft(v, t, e, shiftScratch);
            } else {
                // v w^-i, w^-i = 2^(2N - e).
                if (e == 0)
                    std::copy(v, v + stride_, t);
                else
                    ring_.ShiftLeft(t, v, ringBits - e, shiftScratch);
                ring_.Subtract(v, u, t);
                ring_.Add(u, u, t);
            }
        }
    }

    ForkJoin& run_;
    const char* kind_;
    Ring ring_;
    std::size_t stride_;
    std::size_t count_;
    std::size_t rootBits_;
    std::unique_ptr<Limb[]> limbs_;  // not cleared: Cut writes every limb
};

// a b into `out` from the inverse transform's elements, each K times its
// coefficient and below 2^N still (N >= 128 m + 2k): K a b is their sum at
// the pieces' places, a b that shifted by k.  Side by side in segments of
// coefficients, so that the sum's fresh pages are touched on every worker
// (one alone took 5 ms for those of a product of 2^25 bits): each adds its
// own into a buffer of its own, which reaches past the segment by its last
// coefficient's stride - m limbs; one after another, each such overlap goes
// into the next buffer's start, which reaches at least as far (a piece
// further); then each segment shifts its limbs into the product.  No carry
// leaves a buffer: the sum of the coefficients up to its last, j, is below
// 2^(64 (n + j m) + 1), within it.
void Recombine(ForkJoin& run, const char* kind, Transform& x, const TransformShape& shape, std::size_t limbs,
               bool negative, mpz_ptr out)
{
    const std::size_t m = shape.pieceLimbs, stride = x.ring().Limbs() + 1, total = limbs + 1;
    // The coefficients that start within the sum; beyond it all is zero.
    const std::size_t used = std::min(x.Count(), (total + m - 1) / m);
    const std::size_t segments = std::max<std::size_t>(1, std::min(used, 4 * run.Workers()));
    const auto first = [&](std::size_t s) { return used * s / segments; };
    const auto begin = [&](std::size_t s) { return s == segments ? total : first(s) * m; };
    std::vector<std::vector<Limb>> sums(segments);
    run.For(kind, segments, [&](std::size_t s) {
        const std::size_t base = begin(s);
        const std::size_t reach = std::min(total, (first(s + 1) - 1) * m + stride);
        std::vector<Limb>& sum = sums[s];
        sum.assign(std::max(reach, begin(s + 1)) - base, 0);
        for (std::size_t j = first(s); j < first(s + 1); ++j) {
            const std::size_t at = j * m - base, span = std::min(stride, total - j * m);
            const Limb carry = mpn_add_n(sum.data() + at, sum.data() + at, x.Element(j), span);
            if (carry && at + span < sum.size())
                mpn_add_1(sum.data() + at + span, sum.data() + at + span, sum.size() - at - span, carry);
        }
    });
    if (run.Stopped())
        return;
    for (std::size_t s = 1; s < segments; ++s) {
        const std::size_t length = begin(s) - begin(s - 1);
        const std::vector<Limb>& before = sums[s - 1];
        if (before.size() > length) {
            [[maybe_unused]] const Limb carry =
                mpn_add(sums[s].data(), sums[s].data(), sums[s].size(), before.data() + length, before.size() - length);
            assert(carry == 0);
        }
    }
    Limb* r = mpz_limbs_write(out, static_cast<mp_size_t>(limbs));
    run.For(kind, segments, [&](std::size_t s) {
        const std::size_t base = begin(s), top = std::min(begin(s + 1), limbs);
        const std::vector<Limb>& sum = sums[s];
        mpn_rshift(r + base, sum.data(), top - base, static_cast<unsigned>(shape.k));
        const Limb above = top < begin(s + 1) ? sum[top - base] : sums[s + 1][0];
        r[top - 1] |= above << (LimbBits - static_cast<std::size_t>(shape.k));
    });
    if (run.Stopped())
        return;
    mp_size_t size = static_cast<mp_size_t>(limbs);
    while (size > 0 && r[size - 1] == 0)
        --size;
    mpz_limbs_finish(out, negative ? -size : size);
}

}  // namespace

TransformShape TransformShapeFor(std::size_t aLimbs, std::size_t bLimbs, int k)
{
    const std::size_t count = std::size_t{1} << k;
    TransformShape shape;
    shape.k = k;
    // The pieces of both, less one, within K: no coefficient wraps around.
    std::size_t m = (aLimbs + bLimbs + count - 1) / count;
    while ((aLimbs + m - 1) / m + (bLimbs + m - 1) / m - 1 > count)
        ++m;
    shape.pieceLimbs = m;
    // N >= 128 m + 2k, so that K times each coefficient, below
    // min(pieces) 2^(128 m) <= 2^(128 m + k), is below 2^N: the inverse
    // transform's elements are those products, whole (k <= 32).  And 2N a
    // multiple of K for the root 2^(2N/K): n a multiple of K / 128.
    const std::size_t multiple = std::max<std::size_t>(1, count / (2 * LimbBits));
    std::size_t n = 2 * m + 1;
    shape.elementLimbs = (n + multiple - 1) / multiple * multiple;
    return shape;
}

int BestTransformLength(std::size_t aLimbs, std::size_t bLimbs)
{
    // The pointwise products cost about n^log2(3) each (Karatsuba's range of
    // GMP, where the elements of these sizes fall), the three transforms'
    // k passes 2 k n each element in the same units: the weight at which
    // the cost is least for the k that was fastest, on products of 2^20 to
    // 2^25 bits on one worker (bench/README.md).
    int best = 6;
    double bestCost = 0;
    for (int k = 6; k <= 16; ++k) {
        const TransformShape shape = TransformShapeFor(aLimbs, bLimbs, k);
        const double n = static_cast<double>(shape.elementLimbs), count = static_cast<double>(std::size_t{1} << k);
        const double cost = count * (std::pow(n, std::log2(3.0)) + 2.0 * k * n);
        if (k == 6 || cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    return best;
}

void MultiplyByTransform(ForkJoin& run, const char* kind, mpz_ptr out, mpz_srcptr a, mpz_srcptr b, int k)
{
    const std::size_t aLimbs = mpz_size(a), bLimbs = mpz_size(b);
    if (aLimbs == 0 || bLimbs == 0) {
        mpz_set_ui(out, 0);
        return;
    }
    const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
    const bool square = a == b;
    const TransformShape shape = TransformShapeFor(aLimbs, bLimbs, k > 0 ? k : BestTransformLength(aLimbs, bLimbs));
    Transform x(run, kind, shape);
    std::unique_ptr<Transform> y;
    if (!square)
        y = std::make_unique<Transform>(run, kind, shape);
    const std::size_t count = x.Count(), stride = x.ring().Limbs() + 1;
    const std::size_t factors = square ? 1 : 2;
    std::size_t blockLength = count;
    while (blockLength > 1 && (factors * blockLength * stride > BlockLimbs ||
                               count / blockLength < BlocksPerWorker * std::max<std::size_t>(1, run.Workers())))
        blockLength /= 2;
    run.Beside(
        [&] {
            if (y) {
                y->Cut(mpz_limbs_read(b), bLimbs, shape.pieceLimbs);
                y->ForwardAbove(blockLength);
            }
        },
        [&] {
            x.Cut(mpz_limbs_read(a), aLimbs, shape.pieceLimbs);
            x.ForwardAbove(blockLength);
        });
    if (run.Stopped())
        return;
    // Each block from its forward levels through its pointwise products to
    // the inverse's first levels, in the cache all the while.
    const Ring& ring = x.ring();
    run.For(kind, count / blockLength, [&](std::size_t block) {
        std::vector<Limb> scratch(x.ScratchLimbs());
        Limb* product = scratch.data();
        Limb* productScratch = scratch.data() + stride;
        const std::size_t first = block * blockLength;
        if (y)
            y->DecimateBlock(first, blockLength, scratch.data());
        x.DecimateBlock(first, blockLength, scratch.data());
        for (std::size_t j = first; j < first + blockLength; ++j) {
            Limb* xj = x.Element(j);
            ring.Multiply(product, xj, y ? y->Element(j) : xj, productScratch);
            std::copy(product, product + stride, xj);
        }
        x.UndecimateBlock(first, blockLength, scratch.data());
    });
    y.reset();
    if (run.Stopped())
        return;
    x.InverseAbove(blockLength);
    if (run.Stopped())
        return;
    Recombine(run, kind, x, shape, aLimbs + bLimbs, negative, out);
}

}  // namespace uMachinPiRegister::splitting
