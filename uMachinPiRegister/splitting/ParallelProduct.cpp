// A large product as several smaller ones that run side by side.
#include "ParallelProduct.h"

#include "TransformProduct.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace uMachinPiRegister::splitting {

namespace {

// Below this many bits a split gains nothing: GMP's product takes well under a millisecond.
constexpr std::size_t LeastSplitBits = 1 << 16;

// A factor this many times the other's bits and more is cut into pieces, each
// multiplied by the other on a worker of its own: their work is GMP's, which
// cuts it so itself, where the transform's is up to twice it.
constexpr std::size_t UnbalancedPiecesFrom = 4;
constexpr std::size_t PiecesLargerBits = 1 << 20;

// Products of 2^22 and 2^21 bits, which GMP takes about 0.03 s for on a Zen
// 3 core, go by the transform even unsplit; at 6 500 000 decimals on 8
// workers that ended the merges' tail after the last chunk 0.09 s earlier
// (medians of five runs), from 2^21 and 2^20 bits on about as early.
constexpr std::size_t UnsplitTransformScale = 4;

}  // namespace

ParallelProduct::ParallelProduct(mpz_srcptr a, mpz_srcptr b, int levels)
{
    // The sign is settled here and the tree works on magnitudes, which keeps the splits and sums
    // below free of negative numbers. A zero factor never sets it.
    negative_ = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0) && mpz_sgn(a) != 0 && mpz_sgn(b) != 0;
    nodes_.emplace_back();
    mpz_abs(nodes_[0].x.get(), a);
    mpz_abs(nodes_[0].y.get(), b);
    Split(0, levels);
}

void ParallelProduct::Split(int node, int levels)
{
    // This reference is still used after AddChild has appended nodes, which holds only because a
    // deque leaves its elements in place when it grows at the end.
    Node& n = nodes_[static_cast<std::size_t>(node)];
    const std::size_t xBits = BitsOf(n.x.get()), yBits = BitsOf(n.y.get());
    const std::size_t larger = std::max(xBits, yBits), smaller = std::min(xBits, yBits);
    // A leaf is made also when the smaller factor is under 32 768 bits, even if the larger one is
    // long.
    if (levels <= 0 || smaller < LeastSplitBits / 2 || larger < LeastSplitBits) {
        leaves_.push_back(node);
        return;
    }
    // Split at half the larger factor, on a limb's edge.
    const std::size_t k = (larger / 2 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS * GMP_NUMB_BITS;
    // For a larger factor of 100 000 bits and 64-bit limbs, k is 50 048. A smaller factor of 60
    // 000 bits then leads to Karatsuba, one of 40 000 to two products.
    n.shift = k;
    GmpInteger x1, x0, y1, y0;
    if (smaller > k) {
        // Karatsuba: z2 = x1 y1, z1 = (x1 + x0)(y1 + y0), z0 = x0 y0.
        n.karatsuba = true;
        mpz_fdiv_q_2exp(x1.get(), n.x.get(), k);
        mpz_fdiv_r_2exp(x0.get(), n.x.get(), k);
        mpz_fdiv_q_2exp(y1.get(), n.y.get(), k);
        mpz_fdiv_r_2exp(y0.get(), n.y.get(), k);
        n.x.Free();
        n.y.Free();
        GmpInteger xs, ys;
        mpz_add(xs.get(), x1.get(), x0.get());
        mpz_add(ys.get(), y1.get(), y0.get());
        // The order is fixed by CombineNode: child 0 is the high product, child 1 the middle one,
        // child 2 the low one.
        GmpInteger* factors[3][2] = {{&x1, &y1}, {&xs, &ys}, {&x0, &y0}};
        for (int c = 0; c < 3; ++c)
            AddChild(node, c, std::move(*factors[c][0]), std::move(*factors[c][1]), levels - 1);
        return;
    }
    // One factor within the split: the larger alone is split, z1 = x1 y, z0 = x0 y.
    if (xBits < yBits)
        mpz_swap(n.x.get(), n.y.get());
    mpz_fdiv_q_2exp(x1.get(), n.x.get(), k);
    mpz_fdiv_r_2exp(x0.get(), n.x.get(), k);
    n.x.Free();
    // Both children need y, and each product gives up its factors when done, perhaps on different
    // threads, so each child gets its own.
    GmpInteger yCopy;
    mpz_set(yCopy.get(), n.y.get());
    GmpInteger* factors[2][2] = {{&x1, &yCopy}, {&x0, &n.y}};
    for (int c = 0; c < 2; ++c)
        AddChild(node, c, std::move(*factors[c][0]), std::move(*factors[c][1]), levels - 1);
}

void ParallelProduct::AddChild(int parent, int index, GmpInteger&& x, GmpInteger&& y, int levels)
{
    // The index is read before the node is appended, and Split then finishes the whole subtree
    // before the next sibling is added.
    const int child = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    nodes_.back().x = std::move(x);
    nodes_.back().y = std::move(y);
    nodes_[static_cast<std::size_t>(parent)].children[index] = child;
    Split(child, levels);
}

void ParallelProduct::Product(std::size_t i)
{
    // Different i reach different nodes, and the lists no longer change after the constructor, so
    // no lock is needed.
    Node& n = nodes_[static_cast<std::size_t>(leaves_[i])];
    mpz_mul(n.value.get(), n.x.get(), n.y.get());
    n.x.Free();
    n.y.Free();
}

void ParallelProduct::CombineNode(int node)
{
    Node& n = nodes_[static_cast<std::size_t>(node)];
    if (n.children[0] < 0)
        return;
    // Children first, as their values are used up below; a leaf already has its value from
    // Product.
    for (int c : n.children)
        if (c >= 0)
            CombineNode(c);
    Node& high = nodes_[static_cast<std::size_t>(n.children[0])];
    Node& middle = nodes_[static_cast<std::size_t>(n.children[1])];
    if (n.karatsuba) {
        Node& low = nodes_[static_cast<std::size_t>(n.children[2])];
        // z1 - z2 - z0, then z2 2^2k + that 2^k + z0.
        mpz_sub(middle.value.get(), middle.value.get(), high.value.get());
        // What remains is x1 y0 + x0 y1, never negative. With x = 3 2^k + 1 and y = 2 2^k + 5, z1
        // is 28, z2 is 6 and z0 is 5, which leaves 17 = 15 + 2.
        mpz_sub(middle.value.get(), middle.value.get(), low.value.get());
        mpz_mul_2exp(n.value.get(), high.value.get(), 2 * n.shift);
        high.value.Free();
        mpz_mul_2exp(middle.value.get(), middle.value.get(), n.shift);
        mpz_add(n.value.get(), n.value.get(), middle.value.get());
        mpz_add(n.value.get(), n.value.get(), low.value.get());
        middle.value.Free();
        low.value.Free();
        return;
    }
    // x1 y 2^k + x0 y.
    mpz_mul_2exp(n.value.get(), high.value.get(), n.shift);
    // In a split of one factor, child 1 holds the low product x0 y, so it is added without a
    // shift.
    mpz_add(n.value.get(), n.value.get(), middle.value.get());
    high.value.Free();
    middle.value.Free();
}

void ParallelProduct::Combine(mpz_ptr out)
{
    CombineNode(0);
    // The swap hands the result over without a copy and leaves the old content of out in the root,
    // so this works once per object.
    mpz_swap(out, nodes_[0].value.get());
    if (negative_)
        mpz_neg(out, out);
}

int SplitLevelsFor(std::size_t products, std::size_t workers)
{
    int best = 0;
    // The unit is the time of one unsplit product; below one task per worker the time no longer
    // falls, hence the floor of 1.
    auto timeOf = [&](double tasks, int levels) {
        return std::max(1.0, tasks / static_cast<double>(workers)) / static_cast<double>(1 << levels);
    };
    double bestTime = timeOf(static_cast<double>(products), 0);
    double tasks = static_cast<double>(products);
    for (int levels = 1; levels <= 2; ++levels) {
        tasks *= 3;
        // A further level has to save more than a tenth. One product on 3 workers takes 1, 0.5 and
        // 0.75 at levels 0 to 2, so one level is chosen; on 9 workers it takes 1, 0.5 and 0.25, so
        // two are.
        if (const double time = timeOf(tasks, levels); time < bestTime * 0.9) {
            best = levels;
            bestTime = time;
        }
    }
    return best;
}

void MultiplyByPieces(ForkJoin& run, const char* kind, mpz_ptr out, mpz_srcptr a, mpz_srcptr b, std::size_t pieces)
{
    if (mpz_size(a) < mpz_size(b))
        std::swap(a, b);
    const std::size_t aLimbs = mpz_size(a), bLimbs = mpz_size(b);
    if (bLimbs == 0) {
        mpz_set_ui(out, 0);
        return;
    }
    const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
    // Pieces of m >= bLimbs limbs: the products of every other piece, each of m + bLimbs limbs, do not overlap.
    const std::size_t m = std::max(bLimbs, (aLimbs + pieces - 1) / pieces);
    pieces = (aLimbs + m - 1) / m;
    std::vector<GmpInteger> products(pieces);
    GmpInteger absB;
    mpz_abs(absB.get(), b);
    const mp_limb_t* aLimb = mpz_limbs_read(a);
    run.For(kind, pieces, [&](std::size_t i) {
        mp_size_t size = static_cast<mp_size_t>(std::min(m, aLimbs - i * m));
        while (size > 0 && aLimb[i * m + static_cast<std::size_t>(size) - 1] == 0)
            --size;
        mpz_t piece;
        mpz_mul(products[i].get(), mpz_roinit_n(piece, aLimb + i * m, size), absB.get());
    });
    if (run.Stopped())
        return;
    run.Do(kind, [&] {
        // The sum straight into `out`: a's and b's limbs are read no more.
        const std::size_t limbs = aLimbs + bLimbs;
        mp_limb_t* r = mpz_limbs_write(out, static_cast<mp_size_t>(limbs));
        std::fill_n(r, limbs, mp_limb_t{0});
        for (std::size_t i = 0; i < pieces; i += 2)
            std::copy_n(mpz_limbs_read(products[i].get()), mpz_size(products[i].get()), r + i * m);
        for (std::size_t i = 1; i < pieces; i += 2) {
            const std::size_t size = mpz_size(products[i].get());
            if (size > 0)
                mpn_add(r + i * m, r + i * m, static_cast<mp_size_t>(limbs - i * m), mpz_limbs_read(products[i].get()),
                        static_cast<mp_size_t>(size));
        }
        mp_size_t size = static_cast<mp_size_t>(limbs);
        while (size > 0 && r[static_cast<std::size_t>(size) - 1] == 0)
            --size;
        mpz_limbs_finish(out, negative ? -size : size);
    });
}

void MultiplyBeside(ForkJoin& run, const char* kind, mpz_ptr out, mpz_srcptr a, mpz_srcptr b, int levels)
{
    const std::size_t aBits = BitsOf(a), bBits = BitsOf(b);
    const std::size_t larger = std::max(aBits, bBits), smaller = std::min(aBits, bBits);
    const std::size_t workers = run.Workers();
    if (workers > 1 && larger >= UnbalancedPiecesFrom * smaller && larger >= PiecesLargerBits && smaller >= LeastSplitBits / 2) {
        MultiplyByPieces(run, kind, out, a, b, std::min(larger / smaller, 2 * workers));
        return;
    }
    // Unsplit, where as many products of its size run at once as there are
    // workers, a product still goes by the transform where it is large
    // enough to hold up what waits for it: the merges near the top of a
    // tree run one after another while the workers' other work runs out.
    const std::size_t scale = levels > 0 ? 1 : UnsplitTransformScale;
    if (workers > 1 && larger >= TransformLargerBits * scale && smaller >= TransformSmallerBits * scale) {
        // Isolated: a thread that waits for one of its steps takes none of the
        // rest of the run (a chunk, say), which would hold up the next step.
        run.Isolated([&] { MultiplyByTransform(run, kind, out, a, b); });
        return;
    }
    if (levels == 0) {
        run.Do(kind, [&] { mpz_mul(out, a, b); });
        return;
    }
    ParallelProduct product(a, b, levels);
    run.For(kind, product.Products(), [&](std::size_t i) { product.Product(i); });
    if (!run.Stopped())
        product.Combine(out);
}

}  // namespace uMachinPiRegister::splitting
