// A series' terms as one fraction by fork-join.
#include "SeriesTree.h"

#include "ParallelProduct.h"
#include "SeriesDivision.h"

#include <algorithm>
#include <cmath>

namespace uMachinPiRegister::splitting {

std::size_t ChunksOf(std::int64_t terms, double share, std::size_t workers)
{
    const double wanted = workers == 1 ? 1 : 8.0 * static_cast<double>(workers) * share;
    std::int64_t count = 1;
    while (static_cast<double>(count * 2) <= wanted && terms / (count * 2) >= MinChunkTerms)
        count *= 2;
    return static_cast<std::size_t>(count);
}

int MergeSplitLevels(const TreeShape& shape, std::size_t chunks, std::size_t products)
{
    const std::size_t merges = std::max<std::size_t>(1, shape.chunks / std::max<std::size_t>(1, chunks));
    return SplitLevelsFor(products * merges, shape.workers);
}

void SumRange(ForkJoin& run, const TreeShape& shape, std::int32_t x, std::int64_t a, std::int64_t b,
              std::size_t chunks, Fraction& out, const OddFactors& factors,
              const std::function<void(std::int64_t)>& done)
{
    if (chunks <= 1) {
        run.Do("chunk", [&] {
            SplitRange(x, a, b, out, factors, run.Stop());
            done(ProductCost(RangeBits(a, b, x)) * static_cast<std::int64_t>(std::log2(b - a + 1.0) + 1));
        });
        return;
    }
    const std::int64_t m = a + (b - a) / 2;
    Fraction right;
    GmpInteger shared, power;
    InverseOfOdd inverse;
    // The last branch runs first, on this thread: the left half, so that it
    // reaches its chunks at once; the others wait for other workers, the
    // merge's gcd and power first, which are needed only once both halves are done.
    run.Beside([&] {
                   run.Do("merge: gcd", [&] { GcdOfNeighbouringLcms(factors, a, m, b, shared); });
                   MakeSharedInverse(run, factors, a, m, b, shared, inverse);
               },
               [&] { run.Do("merge: power", [&] { PowerOfSquare(power, x, b - m); }); },
               [&] { SumRange(run, shape, x, m, b, chunks / 2, right, factors, done); },
               [&] { SumRange(run, shape, x, a, m, chunks / 2, out, factors, done); });
    if (run.Stopped())
        return;
    MergeReduced(run, out, right, shared, inverse, power, MergeSplitLevels(shape, chunks, MergeProducts));
    done(MergeWork(a, b, x));
}

void MakeSharedInverse(ForkJoin& run, const OddFactors& factors, std::int64_t a, std::int64_t m, std::int64_t b,
                       const GmpInteger& shared, InverseOfOdd& out)
{
    // lcm(2a + 1 .. 2b - 1) < (2b)^(b - a): the cofactors are too small wherever that is.
    const double bound = static_cast<double>(std::max(m - a, b - m)) * std::log2(2.0 * static_cast<double>(b));
    if (bound < static_cast<double>(BitsOf(shared.get()) + CofactorByInverseBits))
        return;
    run.Do("merge: inverse", [&] {
        // bits(L / g) <= bits(L) - bits(g) + 1, bits(L) <= log2 L + 1; 64 bits
        // more cover the sum's rounding.
        const double lcmBits = std::max(Log2OfLcm(factors, a, m), Log2OfLcm(factors, m, b));
        const std::size_t gBits = BitsOf(shared.get());
        const std::size_t bits = static_cast<std::size_t>(lcmBits) + 66 > gBits ? static_cast<std::size_t>(lcmBits) + 66 - gBits : 1;
        if (bits < CofactorByInverseBits)
            return;
        InverseModPowerOfTwo(out.value.get(), shared.get(), bits);
        out.bits = bits;
    });
}

void MergeReduced(ForkJoin& run, Fraction& left, Fraction& right, GmpInteger& shared, const InverseOfOdd& inverse,
                  GmpInteger& power, int levels)
{
    right.shared = std::move(shared);
    const auto cofactor = [&](Cofactor which) {
        mpz_srcptr n = which == Cofactor::Right ? right.B.get() : left.B.get();
        if (right.reduced && inverse.bits > 0 && ExactQuotientBits(n, right.shared.get()) <= inverse.bits)
            ExactQuotientByInverse(run, "merge: cofactor",
                                   which == Cofactor::Right ? right.rightCofactor.get() : right.leftCofactor.get(), n,
                                   right.shared.get(), inverse, std::max(levels, 1));
        else
            run.Do("merge: cofactor", [&] { PrepareCofactor(left, right, which); });
    };
    run.Beside([&] { cofactor(Cofactor::Right); }, [&] { cofactor(Cofactor::Left); },
               [&] { MultiplyBeside(run, "merge: product", left.T.get(), left.T.get(), power.get(), levels); });
    if (run.Stopped())
        return;
    ReleaseShared(right);
    power.Free();
    const auto factors = MergeFactors(left, right);
    auto product = [&](MergeProduct p) {
        MultiplyBeside(run, "merge: product", MergeProductTarget(left, right, p), factors[static_cast<std::size_t>(p)].first,
                       factors[static_cast<std::size_t>(p)].second, levels);
    };
    run.Beside([&] { product(MergeProduct::LeftTerm); }, [&] { product(MergeProduct::RightTerm); },
               [&] { product(MergeProduct::Denominator); });
    run.Do("merge: sum", [&] { MergeFinish(left, right); });
}

void MergeToCut(ForkJoin& run, Fraction& left, Fraction& right, GmpInteger& power, std::size_t cut, int levels)
{
    TruncateToCut(left, right, cut, DivisionGuardBits);
    MultiplyBeside(run, "merge to cut: product", left.T.get(), left.T.get(), power.get(), levels);
    if (run.Stopped())
        return;
    power.Free();
    DropLowBits(left, right);
    const auto factors = MergeFactors(left, right);
    auto product = [&](MergeProduct p) {
        MultiplyBeside(run, "merge to cut: product", MergeProductTarget(left, right, p), factors[static_cast<std::size_t>(p)].first,
                       factors[static_cast<std::size_t>(p)].second, levels);
    };
    run.Beside([&] { product(MergeProduct::LeftTerm); }, [&] { product(MergeProduct::RightTerm); });
    run.Do("merge to cut: sum", [&] { MergeFinish(left, right); });
}

}  // namespace uMachinPiRegister::splitting
