// The conversion to base-10^12 limbs by fork-join, halvings by GMP's
// division, by reciprocals and by the first halving's shared product,
// against GMP's decimal text of the whole value.
#include "LimbConversion.h"

#include "TRegister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using namespace uMachinPiRegister::splitting;
using uLazRegisterArithDyn::RegLimbDigits;

struct ConversionCase {
    const char* name;
    std::int32_t limbs;
    std::size_t workers;
    std::int32_t grain;
    bool leadingZeros = false;  // the value far below 10^(12 limbs)
    bool byReciprocals = false;  // the first halvings by reciprocals, as runs on four workers and more take them
};

// The value's decimals, RegLimbDigits a limb, zeros in front.
std::string DecimalsOf(mpz_srcptr value, std::int32_t limbs)
{
    std::string text(mpz_sizeinbase(value, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, value);
    text.resize(std::char_traits<char>::length(text.data()));
    if (text == "0")
        text.clear();
    return std::string(RegLimbDigits * static_cast<std::size_t>(limbs) - text.size(), '0') + text;
}

std::string DecimalsOfLimbs(const std::vector<std::int64_t>& limbs)
{
    std::string text;
    for (const std::int64_t limb : limbs) {
        const std::string digits = std::to_string(limb);
        text += std::string(RegLimbDigits - digits.size(), '0') + digits;
    }
    return text;
}

class PieceConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(PieceConversion, GivesGmpsDecimalsOnAnyNumberOfWorkers)
{
    const ConversionCase& c = GetParam();
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, static_cast<unsigned long>(c.limbs) * 31 + c.workers);
    GmpInteger bound, value;
    mpz_ui_pow_ui(bound.get(), 10, RegLimbDigits * static_cast<unsigned long>(c.limbs));
    if (c.leadingZeros)
        mpz_tdiv_q_2exp(bound.get(), bound.get(), mpz_sizeinbase(bound.get(), 2) / 2);
    mpz_urandomm(value.get(), random, bound.get());
    gmp_randclear(random);
    const std::string expected = DecimalsOf(value.get(), c.limbs);

    PowerTable powers;
    std::vector<Reciprocal> reciprocals;
    BuildPowerTable(c.byReciprocals ? HalvingPower(c.limbs) : FirstHalvingPower(c.limbs), powers);
    if (c.byReciprocals) {
        const std::vector<std::size_t> bits = HalvingQuotientBits(c.limbs, c.workers);
        reciprocals.resize(bits.size());
        for (std::size_t j = 0; j < bits.size(); ++j)
            if (bits[j] > 0) {
                GmpInteger power;
                mpz_set(power.get(), powers[j].get());
                reciprocals[j].Make(std::move(power), bits[j]);
            }
    }
    LimbPiece whole{std::move(value), 0, c.limbs, !c.byReciprocals && powers.size() > FirstHalvingPower(c.limbs)};
    std::vector<std::int64_t> limbs(static_cast<std::size_t>(c.limbs), -1);
    static const std::atomic<bool> never{false};
    ForkJoin run(c.workers, never);
    std::atomic<std::int64_t> converted{0};
    run.Run([&] { ConvertPiece(run, whole, powers, reciprocals, {limbs.data(), c.limbs, c.grain},
                               [&](std::int32_t count) { converted += count; }); },
            [] {}, false);
    EXPECT_EQ(DecimalsOfLimbs(limbs), expected);
    EXPECT_EQ(converted.load(), c.limbs) << "the progress heard of every limb once";
    if (c.byReciprocals && c.limbs > 4 * LeafLimbs) {
        bool byReciprocal = false;
        for (const TaskKindProfile& kind : run.Profile())
            byReciprocal |= std::string(kind.kind) == "conversion: product by reciprocal";
        EXPECT_TRUE(byReciprocal) << "no halving went by a reciprocal";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PieceConversion,
    ::testing::Values(ConversionCase{"one_limb", 1, 3, 1},
                      ConversionCase{"one_leaf_many_workers", LeafLimbs, 8, 1},
                      // One limb over a leaf: the first halving leaves a high part of one limb.
                      ConversionCase{"a_leaf_and_a_limb", LeafLimbs + 1, 3, 1},
                      ConversionCase{"grain_below_a_leaf", 1000, 3, 1},
                      ConversionCase{"whole_on_one_worker", 5000, 1, 100},
                      ConversionCase{"more_workers_than_pieces", 200, 8, 64},
                      // A value far below its limbs' range: the high pieces are zero.
                      ConversionCase{"zero_high_pieces", 3000, 8, 40, true},
                      ConversionCase{"many_pieces_on_eight", 20000, 8, 50},
                      ConversionCase{"by_reciprocals_on_four", 12500, 4, 190, false, true},
                      ConversionCase{"by_reciprocals_zero_high_pieces", 9000, 8, 70, true, true}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

enum class Dividend { Zero, BelowDivisor, Multiple, MultipleLessOne, MultiplePlusOne, Largest, Random };

struct FirstHalvingCase {
    const char* name;
    std::int32_t limbs;
    Dividend dividend;
    int levels;
};

class FirstHalvingByProduct : public ::testing::TestWithParam<FirstHalvingCase> {};

// The estimate from the top bits is off by one either way where the
// dividend lies at a multiple of the divisor; the halving must still be GMP's.
TEST_P(FirstHalvingByProduct, IsGmpsQuotientAndRemainder)
{
    const FirstHalvingCase& c = GetParam();
    PowerTable powers;
    BuildPowerTable(FirstHalvingPower(c.limbs), powers);
    const GmpInteger& divisor = powers[FirstHalvingPower(c.limbs)];
    GmpInteger bound, multiplier;
    mpz_ui_pow_ui(bound.get(), 10, RegLimbDigits * static_cast<unsigned long>(c.limbs));
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, static_cast<unsigned long>(c.limbs));
    GmpInteger top;
    mpz_tdiv_q(top.get(), bound.get(), divisor.get());
    mpz_urandomm(multiplier.get(), random, top.get());
    mpz_add_ui(multiplier.get(), multiplier.get(), 1);
    LimbPiece piece;
    piece.count = c.limbs;
    piece.whole = true;
    mpz_ptr n = piece.value.get();
    switch (c.dividend) {
    case Dividend::Zero:
        break;
    case Dividend::BelowDivisor:
        mpz_sub_ui(n, divisor.get(), 1);
        break;
    case Dividend::Multiple:
    case Dividend::MultipleLessOne:
    case Dividend::MultiplePlusOne:
        mpz_mul(n, multiplier.get(), divisor.get());
        if (c.dividend == Dividend::MultipleLessOne)
            mpz_sub_ui(n, n, 1);
        if (c.dividend == Dividend::MultiplePlusOne)
            mpz_add_ui(n, n, 1);
        break;
    case Dividend::Largest:
        mpz_sub_ui(n, bound.get(), 1);
        break;
    case Dividend::Random:
        mpz_urandomm(n, random, bound.get());
        break;
    }
    gmp_randclear(random);
    GmpInteger q, r;
    mpz_tdiv_qr(q.get(), r.get(), n, divisor.get());

    FirstHalving halving(piece, powers);
    halving.Estimate();
    GmpInteger product;
    const std::atomic<bool> noAbort{false};
    ForkJoin run(3, noAbort);
    run.Run([&] { MultiplyBeside(run, "halving product", product.get(), halving.Quotient(), halving.Divisor(), c.levels); },
            {}, false);
    LimbPiece high;
    halving.Finish(product, high);
    EXPECT_EQ(mpz_cmp(high.value.get(), q.get()), 0) << "quotient";
    EXPECT_EQ(mpz_cmp(piece.value.get(), r.get()), 0) << "remainder";
    EXPECT_EQ(piece.count, std::int32_t{1} << FirstHalvingPower(c.limbs));
    EXPECT_EQ(high.first, 0);
    EXPECT_EQ(piece.first, high.count);
    EXPECT_EQ(high.count + piece.count, c.limbs);
    EXPECT_FALSE(high.whole || piece.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstHalvingByProduct,
    ::testing::Values(FirstHalvingCase{"zero", 3000, Dividend::Zero, 1},
                      FirstHalvingCase{"below_the_divisor", 3000, Dividend::BelowDivisor, 1},
                      // The top bits of a multiple less one may give the multiple: the estimate one too high.
                      FirstHalvingCase{"multiple_less_one", 3000, Dividend::MultipleLessOne, 1},
                      FirstHalvingCase{"multiple", 3000, Dividend::Multiple, 1},
                      FirstHalvingCase{"multiple_plus_one", 3000, Dividend::MultiplePlusOne, 1},
                      FirstHalvingCase{"largest", 3000, Dividend::Largest, 1},
                      // 2600 limbs take the next power, 2400 HalvingPower's.
                      FirstHalvingCase{"random_next_power", 2600, Dividend::Random, 1},
                      FirstHalvingCase{"random_halving_power", 2400, Dividend::Random, 1},
                      FirstHalvingCase{"random_unsplit", 20000, Dividend::Random, 0},
                      FirstHalvingCase{"random_two_levels", 20000, Dividend::MultipleLessOne, 2}),
    [](const ::testing::TestParamInfo<FirstHalvingCase>& info) { return std::string(info.param.name); });

}  // namespace
