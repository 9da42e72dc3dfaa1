// Quotients by a reciprocal made beforehand, against GMP's own division.
#include "ReciprocalDivision.h"
#include "RandomInteger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using uMachinPiRegister::ForkJoin;
using uMachinPiRegister::StopSignal;
using uMachinPiRegister::splitting::DivideByReciprocal;
using uMachinPiRegister::splitting::DivideInSteps;
using uMachinPiRegister::splitting::GmpInteger;
using uMachinPiRegister::splitting::Reciprocal;
using uMachinPiRegister::splitting::ReciprocalQuotient;

// How a row's dividend is made from its divisor P and a random multiplier m.
enum class Dividend { Random, MultipleOfP, MultipleOfPMinusOne, Zero, BelowP, LargestServed };

struct DivisionRow {
    const char* name;
    std::size_t divisorBits;
    std::size_t quotientBits;   // what the reciprocal serves
    std::size_t multiplierBits; // the dividend's quotient, about; below quotientBits - 1 to be served
    Dividend dividend;
    int levels;
    bool powerOfTen = false;    // P = 10^(divisorBits), as the conversion divides
};

class ByReciprocal : public ::testing::TestWithParam<DivisionRow> {};

void Random(GmpInteger& out, std::size_t bits, gmp_randstate_t state)
{
    testsupport::RandomOfBits(out.get(), bits, state);
}

// The quotients side by side on `workers` workers, as a run's pieces of a level go.
void DivideOnWorkers(std::vector<ReciprocalQuotient>& quotients, std::size_t workers, int levels)
{
    const std::atomic<bool> noAbort{false};
    ForkJoin run(workers, noAbort);
    run.Run([&] { run.Each(quotients.size(), [&](std::size_t q) { DivideByReciprocal(run, "division", quotients[q], levels); }); },
            {}, false);
}

TEST_P(ByReciprocal, EqualsGmpsDivisionOnAnyNumberOfThreads)
{
    const DivisionRow& row = GetParam();
    gmp_randstate_t state;
    gmp_randinit_default(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(row.divisorBits * 131 + row.multiplierBits));
    GmpInteger divisor;
    if (row.powerOfTen)
        mpz_ui_pow_ui(divisor.get(), 10, row.divisorBits);
    else
        Random(divisor, row.divisorBits, state);
    // Three dividends of the row's kind share the reciprocal, as two series or a level's pieces do.
    std::vector<GmpInteger> dividends(3);
    for (GmpInteger& n : dividends) {
        GmpInteger m, below;
        Random(m, row.multiplierBits, state);
        mpz_urandomm(below.get(), state, divisor.get());
        switch (row.dividend) {
        case Dividend::Random:
            mpz_mul(n.get(), m.get(), divisor.get());
            mpz_add(n.get(), n.get(), below.get());
            break;
        case Dividend::MultipleOfP:
            mpz_mul(n.get(), m.get(), divisor.get());
            break;
        case Dividend::MultipleOfPMinusOne:
            mpz_mul(n.get(), m.get(), divisor.get());
            mpz_sub_ui(n.get(), n.get(), 1);
            break;
        case Dividend::Zero:
            break;
        case Dividend::BelowP:
            mpz_swap(n.get(), below.get());
            break;
        case Dividend::LargestServed:
            mpz_setbit(n.get(), mpz_sizeinbase(divisor.get(), 2) - 1 + row.quotientBits);
            mpz_sub_ui(n.get(), n.get(), 1);
            break;
        }
    }
    gmp_randclear(state);
    Reciprocal reciprocal;
    {
        GmpInteger p;
        mpz_set(p.get(), divisor.get());
        reciprocal.Make(std::move(p), row.quotientBits);
    }
    for (std::size_t threads : {1u, 3u, 8u}) {
        std::vector<ReciprocalQuotient> quotients;
        quotients.reserve(dividends.size());
        for (const GmpInteger& n : dividends) {
            ASSERT_TRUE(reciprocal.Serves(n.get()));
            GmpInteger copy;
            mpz_set(copy.get(), n.get());
            quotients.emplace_back(reciprocal, std::move(copy));
        }
        DivideOnWorkers(quotients, threads, row.levels);
        for (std::size_t d = 0; d < dividends.size(); ++d) {
            GmpInteger q, r;
            mpz_fdiv_qr(q.get(), r.get(), dividends[d].get(), divisor.get());
            EXPECT_EQ(mpz_cmp(quotients[d].Quotient().get(), q.get()), 0) << threads << " threads, dividend " << d;
            EXPECT_EQ(mpz_cmp(quotients[d].Remainder().get(), r.get()), 0) << threads << " threads, dividend " << d;
        }
    }
}

// Each unusual row names what it would catch.
INSTANTIATE_TEST_SUITE_P(
    Table, ByReciprocal,
    ::testing::Values(
        DivisionRow{"balanced", 1 << 18, 1 << 18, (1 << 18) - 2, Dividend::Random, 1},
        DivisionRow{"as_a_series_divides", 700'001, 700'130, 700'128, Dividend::Random, 1},
        DivisionRow{"as_the_conversion_halves", 100'000, 120'000, 110'000, Dividend::Random, 2, true},
        // Products large enough to go by the transform.
        DivisionRow{"by_transform", 3'000'000, 3'000'000, 2'999'000, Dividend::Random, 1},
        DivisionRow{"by_transform_just_below_a_multiple", 2'500'000, 2'500'000, 2'499'990, Dividend::MultipleOfPMinusOne, 1},
        // A quotient far below what the reciprocal serves: its head must be cut to match.
        DivisionRow{"short_quotient", 1 << 18, 1 << 18, 1000, Dividend::Random, 1},
        DivisionRow{"one_bit_quotient", 1 << 18, 1 << 18, 1, Dividend::Random, 0},
        // An exact multiple: an estimate one too high would give a negative remainder.
        DivisionRow{"exact_multiple", 300'000, 300'000, 299'998, Dividend::MultipleOfP, 2},
        // Just below a multiple, where the estimate is most likely one short.
        DivisionRow{"just_below_a_multiple", 300'000, 300'000, 299'998, Dividend::MultipleOfPMinusOne, 2},
        DivisionRow{"largest_dividend_served", 200'000, 250'000, 0, Dividend::LargestServed, 1},
        DivisionRow{"zero_dividend", 200'000, 200'000, 0, Dividend::Zero, 1},
        DivisionRow{"dividend_below_divisor", 200'000, 200'000, 0, Dividend::BelowP, 1},
        // Divisors shorter than the guard bits: the dividend is not cut at all.
        DivisionRow{"one_limb_divisor", 40, 1 << 16, (1 << 16) - 2, Dividend::Random, 1},
        DivisionRow{"divisor_one", 1, 1000, 900, Dividend::Random, 0},
        DivisionRow{"divisor_ten", 1, 1000, 900, Dividend::Random, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByReciprocal, ServesOnlyWhatItsQuotientBitsCover)
{
    GmpInteger p, n;
    mpz_set_ui(p.get(), 1000);  // 10 bits
    Reciprocal reciprocal;
    EXPECT_FALSE(reciprocal.Serves(n.get())) << "not yet made";
    reciprocal.Make(std::move(p), 20);
    struct {
        long value;
        bool served;
    } rows[] = {{0, true}, {999, true}, {(1L << 29) - 1, true}, {1L << 29, false}, {-1, false}};
    for (const auto& row : rows) {
        mpz_set_si(n.get(), row.value);
        EXPECT_EQ(reciprocal.Serves(n.get()), row.served) << row.value;
    }
}

// The long division in steps, against GMP's in one.
struct StepsRow {
    const char* name;
    std::size_t numeratorBits, divisorBits;
    int steps;
};

class InSteps : public ::testing::TestWithParam<StepsRow> {};

TEST_P(InSteps, EqualsOneDivision)
{
    const StepsRow& row = GetParam();
    gmp_randstate_t state;
    gmp_randinit_default(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(row.numeratorBits + 7 * row.steps));
    GmpInteger n, p, expected, got;
    Random(n, row.numeratorBits, state);
    Random(p, row.divisorBits, state);
    gmp_randclear(state);
    mpz_fdiv_q(expected.get(), n.get(), p.get());
    const std::atomic<bool> running{false};
    ASSERT_TRUE(DivideInSteps(got.get(), n.get(), p.get(), row.steps, StopSignal(running)));
    EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InSteps,
    ::testing::Values(StepsRow{"one_step", 200'000, 100'000, 1},
                      StepsRow{"two_steps", 200'000, 100'000, 2},
                      // quotient bits no multiple of the steps: the top digit is the short one
                      StepsRow{"seven_steps", 200'003, 99'991, 7},
                      // more steps than quotient bits: steps with zero digits
                      StepsRow{"steps_beyond_the_quotient", 100'003, 100'000, 8},
                      StepsRow{"numerator_below_divisor", 1000, 2000, 3},
                      StepsRow{"zero_numerator", 0, 2000, 3},
                      StepsRow{"one_limb_divisor", 10'000, 40, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InSteps, StopsBetweenStepsWhenTheRunStops)
{
    GmpInteger n, p, q;
    mpz_setbit(n.get(), 100'000);
    mpz_setbit(p.get(), 30'000);
    mpz_add_ui(p.get(), p.get(), 1);
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(DivideInSteps(q.get(), n.get(), p.get(), 4, StopSignal(stopped)));
}

}  // namespace
