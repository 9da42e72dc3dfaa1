// A series' last merge truncated to the division's cut, against the exact merge;
// where a range splits, and a range's tree against its serial split.
#include "SeriesFractions.h"
#include "ForkJoin.h"
#include "SeriesTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace {

using namespace uMachinPiRegister;
using namespace uMachinPiRegister::splitting;

struct TruncationCase {
    const char* name;
    std::int32_t x;
    std::int64_t a, m, b;
    double kept;  // the share of the exact T's bits above the cut (a run at 6 500 000 decimals keeps 0.55)
    std::size_t guard;
    bool mustBeExact = false;
};

void Split(std::int32_t x, std::int64_t a, std::int64_t b, Fraction& out, const OddFactors& factors)
{
    static const std::atomic<bool> never{false};
    const StopSignal stop(never);
    SplitRange(x, a, b, out, factors, stop);
}

class TruncatedMerge : public ::testing::TestWithParam<TruncationCase> {};

// T by the exact unreduced merge against 2^scale T', the truncated one's:
// T - 2^scale T' lies in [0, 2^(cut - guard + 1)), and B's residues are
// those of the exact B.
TEST_P(TruncatedMerge, LiesBelowTheExactSumWithinItsBound)
{
    const TruncationCase& c = GetParam();
    const OddFactors factors(c.b);
    Fraction exactLeft, exactRight;
    Split(c.x, c.a, c.m, exactLeft, factors);
    Split(c.x, c.m, c.b, exactRight, factors);
    exactLeft.reduced = exactRight.reduced = false;
    for (std::size_t product = 0; product < MergeProducts; ++product)
        Multiply(exactLeft, exactRight, c.x, static_cast<MergeProduct>(product));
    MergeFinish(exactLeft, exactRight);
    const std::int64_t bits = static_cast<std::int64_t>(exactLeft.T.Bits());
    const std::size_t cut = static_cast<std::size_t>(static_cast<double>(bits) * (1 - c.kept));

    // As the merge goes in steps apart: T_L x^(2 len_R), the drops, two products, the sum.
    Fraction left, right;
    Split(c.x, c.a, c.m, left, factors);
    Split(c.x, c.m, c.b, right, factors);
    TruncateToCut(left, right, cut, c.guard);
    GmpInteger power;
    PowerOfSquare(power, c.x, c.b - c.m);
    mpz_mul(left.T.get(), left.T.get(), power.get());
    DropLowBits(left, right);
    const auto factorsOf = MergeFactors(left, right);
    for (const MergeProduct product : {MergeProduct::LeftTerm, MergeProduct::RightTerm}) {
        const auto& [f, g] = factorsOf[static_cast<std::size_t>(product)];
        GmpInteger result;
        mpz_mul(result.get(), f, g);
        mpz_swap(MergeProductTarget(left, right, product), result.get());
    }
    MergeFinish(left, right);

    ASSERT_TRUE(left.truncated);
    EXPECT_LE(left.scale, cut);
    GmpInteger below, bound;
    mpz_mul_2exp(below.get(), left.T.get(), left.scale);
    mpz_sub(below.get(), exactLeft.T.get(), below.get());
    mpz_setbit(bound.get(), cut > c.guard ? cut - c.guard + 1 : 1);
    EXPECT_GE(mpz_sgn(below.get()), 0) << "T' above T";
    EXPECT_LT(mpz_cmp(below.get(), bound.get()), 0) << "T - 2^scale T' has " << below.Bits() << " bits";
    EXPECT_EQ(left.denominatorResidues, DenominatorResidues(exactLeft.B.get()));
    if (c.mustBeExact) {
        EXPECT_EQ(mpz_cmp(left.T.get(), exactLeft.T.get()), 0) << "nothing to drop, yet T changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TruncatedMerge,
    ::testing::Values(
        // The cut at 0, or below the guard and the factors' bits: nothing is dropped, T is the exact one.
        TruncationCase{"cut_at_zero", 5, 0, 1024, 2048, 1.0, 64, true},
        TruncationCase{"cut_below_guard", 5, 0, 1024, 2048, 0.99, 64, true},
        // The run's share, and less and more kept.
        TruncationCase{"five", 5, 0, 1024, 2048, 0.55, 64},
        TruncationCase{"five_little_kept", 5, 0, 1024, 2048, 0.2, 64},
        TruncationCase{"five_much_kept", 5, 0, 1024, 2048, 0.8, 64},
        TruncationCase{"two_three_nine", 239, 0, 700, 1400, 0.55, 64},
        // Unequal halves, and right ranges from an odd index, whose T is
        // negative: a drop toward zero puts T' above T.
        TruncationCase{"odd_right_start", 5, 0, 1301, 2000, 0.55, 64},
        TruncationCase{"odd_right_start_2", 5, 0, 1501, 2048, 0.55, 64},
        TruncationCase{"odd_right_start_239", 239, 0, 701, 1400, 0.55, 64},
        TruncationCase{"far_out_odd", 5, 3000, 4501, 6000, 0.55, 64},
        // Two guard bits: the bound is tight enough that a drop sized by
        // the wrong factor (B_R for T_R) leaves it.
        TruncationCase{"thin_guard", 5, 0, 1024, 2048, 0.55, 2},
        TruncationCase{"thin_guard_long_left", 5, 0, 1700, 2048, 0.55, 2},
        TruncationCase{"thin_guard_long_right", 5, 0, 300, 2048, 0.55, 2}),
    [](const ::testing::TestParamInfo<TruncationCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace uMachinPiRegister::splitting;

struct SplitCase {
    const char* name;
    std::int32_t x;
    std::int64_t a, b;
};

class RangeSplit : public ::testing::TestWithParam<SplitCase> {};

// The right part holds its share of the work (its products' cost at its
// bits) and neither part is empty; a term further out has more bits, so the
// left part holds more terms.
TEST_P(RangeSplit, RightPartHoldsItsShareOfTheWork)
{
    const SplitCase& c = GetParam();
    const std::int64_t m = SplitPoint(c.a, c.b, c.x);
    ASSERT_GT(m, c.a);
    ASSERT_LT(m, c.b);
    // A range as short as a few terms has no parts of any share.
    if (c.b - c.a < MinChunkTerms)
        return;
    EXPECT_GT(m - c.a, c.b - m);
    const double left = static_cast<double>(ProductCost(RangeBits(c.a, m, c.x)));
    const double right = static_cast<double>(ProductCost(RangeBits(m, c.b, c.x)));
    EXPECT_NEAR(right / (left + right), RightShareOfWork, 0.02) << "m = " << m;
}

struct TreeCase {
    const char* name;
    std::int32_t x;
    std::int64_t terms;
    std::size_t chunks, workers;
};

class SeriesTreeRun : public ::testing::TestWithParam<TreeCase> {};

// A range's tree, split where SplitPoint says, gives the fraction of the
// range split on one thread, and reports the work its plan counts
// (RangeWork): the progress neither stops short nor runs ahead of it.
TEST_P(SeriesTreeRun, EqualsTheSerialSplitAndReportsThePlannedWork)
{
    const TreeCase& c = GetParam();
    const OddFactors factors(c.terms);
    Fraction serial, tree;
    Split(c.x, 0, c.terms, serial, factors);
    const std::atomic<bool> never{false};
    uMachinPiRegister::ForkJoin run(c.workers, never);
    std::atomic<std::int64_t> reported{0};
    run.Run(
        [&] {
            SumRange(run, TreeShape{c.workers, c.chunks}, c.x, 0, c.terms, c.chunks, tree, factors,
                     [&](std::int64_t work) { reported += work; });
        },
        {}, false);
    EXPECT_EQ(mpz_cmp(tree.T.get(), serial.T.get()), 0);
    EXPECT_EQ(mpz_cmp(tree.B.get(), serial.B.get()), 0);
    EXPECT_EQ(reported.load(), RangeWork(0, c.terms, c.x, c.chunks));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeriesTreeRun,
    ::testing::Values(TreeCase{"five_on_three", 5, 1 << 13, 8, 3}, TreeCase{"two_three_nine_on_eight", 239, 5000, 4, 8},
                      // Fewer merges at once than workers: their products split.
                      TreeCase{"five_many_chunks_on_eight", 5, 20'000, 16, 8}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Table, RangeSplit,
    ::testing::Values(
        // A series from its first term, as a run's tree splits it first, and its chunks far out.
        SplitCase{"from_zero_five", 5, 0, 1 << 16}, SplitCase{"from_zero_239", 239, 0, 1 << 14},
        SplitCase{"whole_series_of_the_largest_run", 5, 0, 4'650'000},
        SplitCase{"far_out", 5, 1'000'000, 1'000'000 + 4096},
        // The shortest ranges: two terms, one each side, and three.
        SplitCase{"two_terms", 5, 40, 42}, SplitCase{"three_terms", 239, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
