// The conversion to base-10^12 limbs by workers sharing a queue of pieces,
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

struct QueueCase {
    const char* name;
    std::int32_t limbs;
    std::size_t workers;
    std::int32_t grain;
    bool leadingZeros = false;  // the value far below 10^(12 limbs)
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

class QueueConversion : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueueConversion, GivesGmpsDecimalsOnAnyNumberOfWorkers)
{
    const QueueCase& c = GetParam();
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
    BuildPowerTable(FirstHalvingPower(c.limbs), powers);
    std::vector<LimbPiece> pieces(1);
    pieces[0].value = std::move(value);
    pieces[0].count = c.limbs;
    pieces[0].whole = true;
    PieceQueue queue(std::move(pieces));
    std::vector<std::int64_t> limbs(static_cast<std::size_t>(c.limbs), -1);
    static const std::atomic<bool> never{false};
    const StopSignal stop(never);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < c.workers; ++w)
        threads.emplace_back([&] { ConvertFromQueue(queue, c.grain, powers, limbs.data(), stop); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(DecimalsOfLimbs(limbs), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueueConversion,
    ::testing::Values(QueueCase{"one_limb", 1, 3, 1},
                      QueueCase{"one_leaf_many_workers", LeafLimbs, 8, 1},
                      // One limb over a leaf: the first halving leaves a high part of one limb.
                      QueueCase{"a_leaf_and_a_limb", LeafLimbs + 1, 3, 1},
                      QueueCase{"grain_below_a_leaf", 1000, 3, 1},
                      QueueCase{"whole_on_one_worker", 5000, 1, 100},
                      QueueCase{"more_workers_than_pieces", 200, 8, 64},
                      // A value far below its limbs' range: the high pieces are zero.
                      QueueCase{"zero_high_pieces", 3000, 8, 40, true},
                      QueueCase{"many_pieces_on_eight", 20000, 8, 50}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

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

    FirstHalving halving(piece, powers, c.levels);
    halving.Estimate();
    for (std::size_t i = 0; i < halving.Products(); ++i)
        halving.Product(i);
    LimbPiece high;
    halving.Finish(high);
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

// A worker that fails leaves the others waiting for nothing: once the run
// stops, every worker returns, and none waits for the piece the failed one held.
TEST(QueueConversion, EveryWorkerReturnsOnceTheRunStops)
{
    PowerTable powers;
    BuildPowerTable(HalvingPower(4000), powers);
    std::vector<LimbPiece> pieces(1);
    mpz_ui_pow_ui(pieces[0].value.get(), 7, 100000);
    pieces[0].count = 4000;
    PieceQueue queue(std::move(pieces));
    std::vector<std::int64_t> limbs(4000);
    std::atomic<bool> abort{false};
    StopSignal stop(abort);
    // The one piece is taken and never put back nor done: its worker failed.
    LimbPiece held;
    ASSERT_TRUE(queue.Take(held, stop));
    std::vector<std::thread> threads;
    std::atomic<int> returned{0};
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&] {
            ConvertFromQueue(queue, 16, powers, limbs.data(), stop);
            ++returned;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(returned.load(), 0) << "a worker left while a piece was still being worked on";
    stop.Cancel();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(returned.load(), 3);
}

}  // namespace
