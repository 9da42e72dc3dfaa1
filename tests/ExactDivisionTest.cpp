// Exact quotients by an odd divisor's inverse modulo a power of two, against GMP's.
#include "ExactDivision.h"
#include "RandomInteger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using uMachinPiRegister::ForkJoin;
using namespace uMachinPiRegister::splitting;

TEST(InverseModPowerOfTwo, TimesTheDivisorIsOneInEveryBit)
{
    gmp_randstate_t state;
    gmp_randinit_default(state);
    GmpInteger large;
    mpz_urandomb(large.get(), state, 3'000'000);
    mpz_setbit(large.get(), 0);
    struct {
        const char* name;
        unsigned long g;  // 0: the large one
        std::size_t bits;
    } rows[] = {
        {"one", 1, 1000},
        {"within_the_first_word", 3, 63},
        {"the_first_word", 0, 64},
        // One bit beyond the first word: the first Newton step from 64 bits.
        {"one_step", 0, 65},
        {"odd_step_sizes", 0, 100'001},
        {"all_ones_word", ~0UL, 5000},
        {"more_bits_than_the_divisor", 0, 4'000'000},
    };
    for (const auto& row : rows) {
        GmpInteger g, inverse, check;
        if (row.g == 0)
            mpz_set(g.get(), large.get());
        else
            mpz_set_ui(g.get(), row.g);
        InverseModPowerOfTwo(inverse.get(), g.get(), row.bits);
        mpz_mul(check.get(), inverse.get(), g.get());
        mpz_fdiv_r_2exp(check.get(), check.get(), row.bits);
        EXPECT_EQ(mpz_cmp_ui(check.get(), 1), 0) << row.name;
        EXPECT_GE(mpz_sgn(inverse.get()), 0) << row.name;
        EXPECT_LE(BitsOf(inverse.get()), row.bits) << row.name;
    }
    gmp_randclear(state);
}

struct QuotientRow {
    const char* name;
    std::size_t quotientBits, divisorBits;
    std::size_t spareBits;  // the inverse's bits beyond the quotient's
    int levels;
};

class ExactQuotient : public ::testing::TestWithParam<QuotientRow> {};

TEST_P(ExactQuotient, IsGmpsOnAnyNumberOfWorkers)
{
    const QuotientRow& row = GetParam();
    gmp_randstate_t state;
    gmp_randinit_default(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(row.quotientBits + 7 * row.divisorBits));
    GmpInteger q, g, n;
    testsupport::RandomOfBits(q.get(), row.quotientBits, state);
    testsupport::RandomOfBits(g.get(), row.divisorBits, state);
    mpz_setbit(g.get(), 0);
    gmp_randclear(state);
    mpz_mul(n.get(), q.get(), g.get());
    InverseOfOdd inverse;
    inverse.bits = ExactQuotientBits(n.get(), g.get()) + row.spareBits;
    InverseModPowerOfTwo(inverse.value.get(), g.get(), inverse.bits);
    const std::atomic<bool> noAbort{false};
    for (std::size_t workers : {1u, 3u, 8u}) {
        GmpInteger got;
        ForkJoin run(workers, noAbort);
        run.Run([&] { ExactQuotientByInverse(run, "cofactor", got.get(), n.get(), g.get(), inverse, row.levels); }, {},
                false);
        EXPECT_EQ(mpz_cmp(got.get(), q.get()), 0) << workers << " workers";
    }
}

// Each unusual row names what it would catch.
INSTANTIATE_TEST_SUITE_P(
    Table, ExactQuotient,
    ::testing::Values(
        QuotientRow{"by_transform", 1 << 21, 1 << 20, 0, 1},
        QuotientRow{"unsplit", 300'000, 500'000, 0, 0},
        // The inverse made for more bits than this quotient has: cut to the quotient's.
        QuotientRow{"spare_inverse_bits", 1 << 20, 1 << 20, 100'000, 1},
        // bits(n) - bits(g) + 1 is one more than the quotient may have: the bound must hold either way.
        QuotientRow{"quotient_of_one_limb", 64, 1 << 20, 0, 1},
        QuotientRow{"divisor_of_one_limb", 1 << 20, 3, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
