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

std::int64_t ChunkWork(std::int64_t a, std::int64_t b, std::int32_t x)
{
    return ProductCost(RangeBits(a, b, x)) * static_cast<std::int64_t>(std::log2(b - a + 1.0) + 1);
}

std::int64_t SplitPoint(std::int64_t a, std::int64_t b, std::int32_t x)
{
    // The least m whose left part has at least its share of the work: the
    // left's grows with m and the right's shrinks.  The work is ChunkWork's
    // without its roundings, so that it grows with every term.
    const auto work = [x](std::int64_t from, std::int64_t to) {
        const double bits = RangeBits(from, to, x);
        return bits * std::log2(bits + 2) * (std::log2(static_cast<double>(to - from) + 1) + 1);
    };
    std::int64_t low = a + 1, high = b - 1;
    while (low < high) {
        const std::int64_t m = low + (high - low) / 2;
        if (work(a, m) * RightShareOfWork >= work(m, b) * (1 - RightShareOfWork))
            high = m;
        else
            low = m + 1;
    }
    return low;
}

std::int64_t RangeWork(std::int64_t a, std::int64_t b, std::int32_t x, std::size_t chunks)
{
    if (chunks <= 1)
        return ChunkWork(a, b, x);
    const std::int64_t m = SplitPoint(a, b, x);
    return RangeWork(a, m, x, chunks / 2) + RangeWork(m, b, x, chunks / 2) + MergeWork(a, b, x);
}

int MergeSplitLevels(const TreeShape& shape, std::size_t chunks, std::size_t products)
{
    const std::size_t merges = std::max<std::size_t>(1, shape.chunks / std::max<std::size_t>(1, chunks));
    const int levels = SplitLevelsFor(products * merges, shape.workers);
    // Fewer merges at once than workers are the trees' tops, one merge after
    // another, each waiting for the last: unsplit, a product is one worker's,
    // and the largest holds up the rest (1 000 000 decimals on 8 workers of
    // a Zen 5 EPYC took 0.989 times as long split, 6 500 000 1.00 times, on
    // 2 workers 1.00 times).
    return merges < shape.workers ? std::max(levels, 1) : levels;
}

void SumRange(ForkJoin& run, const TreeShape& shape, std::int32_t x, std::int64_t a, std::int64_t b,
              std::size_t chunks, Fraction& out, const OddFactors& factors,
              const std::function<void(std::int64_t)>& done)
{
    if (chunks <= 1) {
        run.Do("chunk", [&] {
            SplitRange(x, a, b, out, factors, run.Stop());
            done(ChunkWork(a, b, x));
        });
        return;
    }
    const std::int64_t m = SplitPoint(a, b, x);
    Fraction right;
    GmpInteger rightCofactor, leftCofactor, leftFactor;
    // The last branch runs first, on this thread: the left half, so that it
    // reaches its chunks at once; the others wait for other workers, the
    // merge's cofactors and x^(2 len_R) L / L_L first, which are needed only
    // once both halves are done.
    run.Beside([&] {
                   run.Do("merge: cofactors", [&] {
                       CofactorsOfNeighbouringLcms(factors, a, m, b, rightCofactor, leftCofactor, &run.Stop());
                   });
                   run.Do("merge: power", [&] { PowerOfSquare(leftFactor, x, b - m); });
                   MultiplyBeside(run, "merge: power", leftFactor.get(), leftFactor.get(), rightCofactor.get(), 0);
               },
               [&] { SumRange(run, shape, x, m, b, chunks / 2, right, factors, done); },
               [&] { SumRange(run, shape, x, a, m, chunks / 2, out, factors, done); });
    if (run.Stopped())
        return;
    MergeReduced(run, out, right, rightCofactor, leftCofactor, leftFactor, MergeSplitLevels(shape, chunks, MergeProducts));
    done(MergeWork(a, b, x));
}

void MergeReduced(ForkJoin& run, Fraction& left, Fraction& right, const GmpInteger& rightCofactor,
                  const GmpInteger& leftCofactor, const GmpInteger& leftFactor, int levels)
{
    // T = T_L (x^(2 len_R) L / L_L) + (L / L_R) T_R,  B = L_L (L / L_L) = L.
    run.Beside(
        [&] { MultiplyBeside(run, "merge: product", left.T.get(), left.T.get(), leftFactor.get(), levels); },
        [&] { MultiplyBeside(run, "merge: product", right.T.get(), right.T.get(), leftCofactor.get(), levels); },
        [&] { MultiplyBeside(run, "merge: product", right.merged.get(), left.B.get(), rightCofactor.get(), levels); });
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
