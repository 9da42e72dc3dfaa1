// A large product by the transform on the run's workers, against GMP's own product.
#include "TransformProduct.h"

#include "ParallelProduct.h"
#include "RandomInteger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using uMachinPiRegister::ForkJoin;
using uMachinPiRegister::splitting::GmpInteger;
using uMachinPiRegister::splitting::MultiplyBeside;
using uMachinPiRegister::splitting::MultiplyByTransform;
using uMachinPiRegister::splitting::TransformShapeFor;

enum class Factor { Random, AllOnes, PowerOfTwo, Zero };
enum class Operands { Apart, Square, OutIsA };

struct TransformRow {
    const char* name;
    std::size_t aBits, bBits;
    int k;  // 0: the best length
    Factor factor = Factor::Random;
    int aSign = 1, bSign = 1;
    Operands operands = Operands::Apart;
};

class ByTransform : public ::testing::TestWithParam<TransformRow> {};

void Make(GmpInteger& out, std::size_t bits, Factor factor, int sign, gmp_randstate_t state)
{
    switch (factor) {
    case Factor::Zero:
        mpz_set_ui(out.get(), 0);
        return;
    case Factor::AllOnes:
        mpz_set_ui(out.get(), 0);
        mpz_setbit(out.get(), static_cast<mp_bitcnt_t>(bits));
        mpz_sub_ui(out.get(), out.get(), 1);
        break;
    case Factor::PowerOfTwo:
        mpz_set_ui(out.get(), 0);
        mpz_setbit(out.get(), static_cast<mp_bitcnt_t>(bits - 1));
        break;
    case Factor::Random:
        testsupport::RandomOfBits(out.get(), bits, state);
        break;
    }
    if (sign < 0)
        mpz_neg(out.get(), out.get());
}

TEST_P(ByTransform, EqualsGmpsProductOnAnyNumberOfWorkers)
{
    const TransformRow& row = GetParam();
    gmp_randstate_t state;
    gmp_randinit_default(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(row.aBits * 131 + row.bBits));
    GmpInteger a, b, expected;
    Make(a, row.aBits, row.factor, row.aSign, state);
    Make(b, row.bBits, row.factor == Factor::Zero ? Factor::Random : row.factor, row.bSign, state);
    gmp_randclear(state);
    mpz_srcptr second = row.operands == Operands::Square ? a.get() : b.get();
    mpz_mul(expected.get(), a.get(), second);
    const std::atomic<bool> noAbort{false};
    for (std::size_t workers : {1u, 3u, 8u}) {
        GmpInteger got, aCopy;
        mpz_set(aCopy.get(), a.get());
        mpz_ptr out = row.operands == Operands::OutIsA ? aCopy.get() : got.get();
        ForkJoin run(workers, noAbort);
        run.Run([&] { MultiplyByTransform(run, "product", out, aCopy.get(), row.operands == Operands::Square ? aCopy.get() : b.get(), row.k); },
                {}, false);
        EXPECT_EQ(mpz_cmp(out, expected.get()), 0) << workers << " workers";
    }
}

// Each unusual row names what it would catch.
INSTANTIATE_TEST_SUITE_P(
    Table, ByTransform,
    ::testing::Values(
        TransformRow{"balanced", 1 << 20, 1 << 20, 0},
        TransformRow{"odd_sizes", 1'000'003, 999'999, 0},
        // Every coefficient of the convolution at its largest: a ring too
        // small for min(pieces) 2^(128 m) would wrap them.
        TransformRow{"all_ones", 1 << 20, 1 << 20, 0, Factor::AllOnes},
        TransformRow{"all_ones_long_transform", 400'000, 300'000, 12, Factor::AllOnes},
        // One piece of each factor is 1: a root's shift by a whole limb or by none.
        TransformRow{"powers_of_two", 700'000, 500'000, 9, Factor::PowerOfTwo},
        // Ring elements of many limbs: the passes over the whole transform
        // side by side rather than one task's sub-transforms.
        TransformRow{"few_long_elements", 1 << 21, 1 << 21, 4},
        TransformRow{"two_pieces", 100'000, 100'000, 1},
        // Elements of few limbs with K / 128 dividing n: 2N / K a bit shift, no limb's.
        TransformRow{"short_elements", 300'000, 200'000, 13},
        // Elements far longer than their pieces (n a multiple of K / 128): a
        // coefficient's overlap reaches over several segments of the sum.
        TransformRow{"elements_longer_than_segments", 38'400, 38'400, 14},
        TransformRow{"unbalanced", 3'000'000, 70'000, 0},
        TransformRow{"one_limb_factor", 1 << 20, 64, 0},
        TransformRow{"zero_factor", 1 << 20, 1 << 20, 0, Factor::Zero},
        TransformRow{"negative_times_positive", 1 << 20, 1 << 19, 0, Factor::Random, -1, 1},
        TransformRow{"negative_times_negative", 1 << 20, 1 << 20, 0, Factor::Random, -1, -1},
        // One transform for both factors.
        TransformRow{"square", 1 << 21, 1 << 21, 0, Factor::Random, 1, 1, Operands::Square},
        TransformRow{"square_all_ones", 1 << 20, 1 << 20, 0, Factor::AllOnes, 1, 1, Operands::Square},
        // The factors are cut into the transform before the product is written over one of them.
        TransformRow{"out_is_a", 1 << 20, 900'000, 0, Factor::Random, 1, 1, Operands::OutIsA}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransformShape, NoCoefficientWrapsAndTheRootIsAShift)
{
    struct {
        std::size_t aLimbs, bLimbs;
        int k;
    } rows[] = {{16384, 16384, 10}, {16385, 16383, 10}, {1, 1, 1}, {1000, 1, 6}, {100'000, 3, 12}, {777, 555, 14}};
    for (const auto& row : rows) {
        const auto shape = TransformShapeFor(row.aLimbs, row.bLimbs, row.k);
        const std::size_t m = shape.pieceLimbs, count = std::size_t{1} << row.k;
        SCOPED_TRACE(testing::Message() << row.aLimbs << " x " << row.bLimbs << ", k " << row.k);
        EXPECT_LE((row.aLimbs + m - 1) / m + (row.bLimbs + m - 1) / m - 1, count);
        EXPECT_GE(shape.elementLimbs * 64, 128 * m + 2 * static_cast<std::size_t>(row.k));
        EXPECT_EQ(2 * shape.elementLimbs * 64 % count, 0u);
    }
}

// MultiplyBeside goes by the transform from its sizes on; the result is GMP's either way.
TEST(TransformProduct, MultiplyBesideAgreesAcrossItsPaths)
{
    const std::atomic<bool> noAbort{false};
    gmp_randstate_t state;
    gmp_randinit_default(state);
    for (std::size_t bits : {300'000u, 1u << 19, 1u << 20, 3'000'000u}) {
        GmpInteger a, b, expected, got;
        mpz_urandomb(a.get(), state, bits);
        mpz_urandomb(b.get(), state, bits / 2 + 1);
        mpz_mul(expected.get(), a.get(), b.get());
        for (int levels : {0, 1, 2}) {
            ForkJoin run(4, noAbort);
            run.Run([&] { MultiplyBeside(run, "product", got.get(), a.get(), b.get(), levels); }, {}, false);
            EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << bits << " bits, " << levels << " levels";
        }
    }
    gmp_randclear(state);
}

}  // namespace
