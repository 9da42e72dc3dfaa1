// Why every printed decimal is pi's: the printed-digits predicate, the exact
// ledger of the truncations against MPFR, and the worst-case bound.
#include "Certification.h"
#include "MachinPi.h"
#include "PiReference.h"
#include "PiText.h"
#include "SeriesEngine.h"
#include "RunStateTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace uMachinPiRegister;
using uLazRegisterArithDyn::RegBase;
using uLazRegisterArithDyn::RegNew;
using testsupport::AvailableKernels;
using testsupport::Limbs;

class CertifiedRun : public testsupport::RunStateTest {};

struct TailCase {
    const char* name;
    std::int32_t limbCount, digitRest;
    Limbs limbs;
    double below, above;  // the values pi - below .. pi + above must print pi's decimals
    bool certain;
};

class PrintedDigitsCertainty : public ::testing::TestWithParam<TailCase> {};

TEST_P(PrintedDigitsCertainty, DecidesWhetherTheErrorCanReachAPrintedDigit)
{
    const TailCase& c = GetParam();
    TRegister pi = RegNew(static_cast<std::int32_t>(c.limbs.size()));
    for (std::size_t i = 0; i < c.limbs.size(); ++i)
        pi[static_cast<std::int32_t>(i)] = c.limbs[i];
    EXPECT_EQ(PrintedDigitsCertain(pi, c.limbCount, c.digitRest, c.below, c.above), c.certain) << c.name;
}

constexpr std::int64_t Top = RegBase - 1;

INSTANTIATE_TEST_SUITE_P(
    Table, PrintedDigitsCertainty,
    ::testing::Values(
        // D = 12: the guard limb alone is the tail.
        TailCase{"guard_well_inside", 2, 0, {3, 141592653589, 793238462643}, 1000, 1000, true},
        TailCase{"guard_just_above_zero", 2, 0, {3, 141592653589, 999}, 1000, 1000, false},
        TailCase{"guard_at_error_bound", 2, 0, {3, 141592653589, 1000}, 1000, 1000, true},
        TailCase{"guard_just_below_the_next_unit", 2, 0, {3, 141592653589, Top - 999}, 1000, 1000, false},
        TailCase{"guard_one_past_that", 2, 0, {3, 141592653589, Top - 1000}, 1000, 1000, true},
        // D = 13: eleven unprinted digits of the last printed limb belong to the tail.
        TailCase{"hidden_digits_zero_guard_small", 3, 1, {3, 141592653589, 700000000000, 5}, 1000, 1000, false},
        TailCase{"hidden_digits_nonzero", 3, 1, {3, 141592653589, 700000000001, 5}, 1000, 1000, true},
        TailCase{"hidden_digits_nines_guard_high", 3, 1, {3, 141592653589, 799999999999, Top - 5}, 1000, 1000, false},
        TailCase{"hidden_digits_nines_guard_low", 3, 1, {3, 141592653589, 799999999999, 5}, 1000, 1000, true},
        // A guard limb of -1 is a borrow: 7|00000000000|-1 is 6|99999999999|999999999999.
        TailCase{"borrowed_guard_is_near_the_top", 3, 1, {3, 141592653589, 700000000000, -1}, 1000, 1000, false},
        // Two guard limbs: zero in the first and small in the second is still near zero.
        TailCase{"extra_guard_limb_near_zero", 2, 0, {3, 141592653589, 0, 17}, 1000, 1000, false},
        TailCase{"extra_guard_limb_clear", 2, 0, {3, 141592653589, 1, 17}, 1000, 1000, true},
        // D = 0 prints the integer part only; its tail is limb 1.
        TailCase{"zero_digits", 1, 0, {3, 141592653608}, 100, 100, true},
        TailCase{"error_bound_past_a_limb", 2, 0, {3, 141592653589, 500000000000}, 2e12, 2e12, false},
        // An interval on one side only: a guard limb near zero is safe when π lies above it ...
        TailCase{"near_zero_with_pi_above", 2, 0, {3, 141592653589, 999}, 0, 5000.5, true},
        TailCase{"near_zero_with_pi_below", 2, 0, {3, 141592653589, 999}, 999.5, 0, false},
        TailCase{"near_zero_just_inside", 2, 0, {3, 141592653589, 999}, 998.75, 0, true},
        // ... and one near the next unit when π lies below it.
        TailCase{"near_top_with_pi_below", 2, 0, {3, 141592653589, Top - 999}, 5000.5, 0, true},
        TailCase{"near_top_with_pi_above", 2, 0, {3, 141592653589, Top - 999}, 0, 999.5, false},
        // A negative or undefined side is a fault of the caller, never a certainty.
        TailCase{"negative_side", 2, 0, {3, 141592653589, 793238462643}, -1, 0, false},
        TailCase{"undefined_side", 2, 0, {3, 141592653589, 793238462643}, 0, std::nan(""), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AccountingCase {
    const char* name;
    int digits;
    std::int64_t combinedLimit;  // below x^2 (k + 2) second terms divide in two steps
};

class ExactTruncationError : public CertifiedRun, public ::testing::WithParamInterface<AccountingCase> {};

// The engine accounts for every truncation of both series: PiReg plus its
// correction is π, to within the stated uncertainty, for every kernel and
// worker count.  The worst-case bound, an independent argument, must hold the
// same distance.
TEST_P(ExactTruncationError, EqualsTheDistanceOfPiRegFromPi)
{
    const AccountingCase& c = GetParam();
    Init(std::to_string(c.digits));
    for (const KernelEntry& kernel : AvailableKernels())
        for (std::size_t workers : {1, 3}) {
            SCOPED_TRACE(std::string(kernel.name) + ", workers " + std::to_string(workers));
            Berechnung(RunOptions{.Engine = {.Kernel = kernel.kernel,
                                             .Workers = workers,
                                             .CombinedDivisorLimit = c.combinedLimit}});
            const CertificationRecord record = LastCertification;
            ASSERT_TRUE(record.Certified);
            const double distance = PiMinusRegisterInLastLimbUnits(NormalizedLimbs(RunState.PiReg));
            // MPFR's difference is good to far below 10^-9 of a unit.
            EXPECT_NEAR(record.Correction, distance, record.Uncertainty + 1e-9);
            EXPECT_LT(record.Uncertainty, 0.01) << "far below a unit";
            const double worstCase =
                ErrorBoundInLastLimbUnits(RunState.PiReg.Length(), RunState.WorkDigits + 12 * record.ExtraGuardLimbs);
            EXPECT_LE(std::fabs(distance), worstCase);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExactTruncationError,
    ::testing::Values(AccountingCase{"no_decimals", 0, engine::LazyDivisorMax},
                      AccountingCase{"one_limb", 12, engine::LazyDivisorMax},
                      AccountingCase{"thirteen", 13, engine::LazyDivisorMax},
                      AccountingCase{"fewer_limbs_than_lanes", 100, engine::LazyDivisorMax},
                      AccountingCase{"four_thousand", 4000, engine::LazyDivisorMax},
                      // Threads, more passes than normalisations, both series' shares ending apart.
                      AccountingCase{"hundred_thousand", 100000, engine::LazyDivisorMax},
                      // Every second term in two steps: x^2 and k + 2 leave a remainder each.
                      AccountingCase{"second_terms_stepped", 4000, 0},
                      // The switch from one way to the other inside a share.
                      AccountingCase{"second_terms_switching", 20000, 300000}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConstructedTailCase {
    const char* name;
    std::int64_t guard;  // the guard limb of 3,141592653589|guard
    double correction, uncertainty;  // π lies correction -/+ uncertainty above the register
    bool certain;
};

class ConstructedTails : public ::testing::TestWithParam<ConstructedTailCase> {};

// Guard limbs near a printed boundary, well inside the worst-case bound of
// the largest count, so that it alone would repeat every one of them; what
// the known correction says is decided, and only where π may lie across the
// boundary from the register is it refused.
TEST_P(ConstructedTails, CertifyWhatTheCorrectionDecides)
{
    const ConstructedTailCase& c = GetParam();
    TRegister pi = RegNew(3);
    pi[0] = 3;
    pi[1] = 141592653589;
    pi[2] = c.guard;
    const PrecisionPlan plan = PlanFor(MaxDigitCount);
    const double worstCase = ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits);
    EXPECT_FALSE(PrintedDigitsCertain(pi, 2, 0, worstCase, worstCase));
    const ErrorSides sides = SidesAround(c.correction, c.uncertainty);
    EXPECT_EQ(PrintedDigitsCertain(pi, 2, 0, sides.Below, sides.Above), c.certain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConstructedTails,
    ::testing::Values(ConstructedTailCase{"pi_above_near_the_lower_boundary", 20'000'000, 1500.25, 1e-6, true},
                      ConstructedTailCase{"pi_just_above_the_boundary", 1000, -999.5, 0.25, true},
                      ConstructedTailCase{"pi_below_near_the_upper_boundary", Top - 20'000'000, -3000.5, 1e-6, true},
                      // π across the boundary: the register's last printed decimal is not π's.
                      ConstructedTailCase{"pi_across_the_lower_boundary", 1000, -1000.5, 1e-6, false},
                      ConstructedTailCase{"pi_across_the_upper_boundary", Top - 20'000'000, 20'000'001, 1e-6, false},
                      // The uncertainty reaches across the boundary: undecided, so refused.
                      ConstructedTailCase{"undecided_by_the_uncertainty", 1000, -999.9, 0.2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 1 080 060 decimals: the smallest count whose guard limb, 999989485233 in
// π, lies within the worst-case bound of the next printed unit.  That bound
// alone made the whole computation run again; the known correction
// certifies it at once, with π's decimals.
TEST_F(CertifiedRun, ACountTheWorstCaseBoundRepeatedIsCertifiedAtOnce)
{
    constexpr int Digits = 1'080'060;
    Init(std::to_string(Digits));
    Berechnung();
    ASSERT_TRUE(LastCertification.Certified);
    EXPECT_EQ(LastCertification.ExtraGuardLimbs, 0);
    EXPECT_EQ(RunState.PiReg.Length(), RunState.RegLength);
    const double worstCase = ErrorBoundInLastLimbUnits(RunState.RegLength, RunState.WorkDigits);
    EXPECT_FALSE(PrintedDigitsCertain(RunState.PiReg, RunState.LimbCount, RunState.DigitRest, worstCase, worstCase));
    EXPECT_LT(std::max(LastCertification.ErrorBound, 1.0) * 1000, worstCase);
    EXPECT_EQ(PiText(), ExpectedPiText(Digits));
}

TEST(ErrorBound, StaysWellInsideOneGuardLimbUpToTheLargestCount)
{
    for (int digits : {0, 12, 4000, 1000000, 6500000}) {
        const PrecisionPlan plan = PlanFor(digits);
        const double bound = ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits);
        EXPECT_GT(bound, 16.0 * LastIndex(TermBound(5, 16, plan.WorkDigits)) / 2) << digits;
        EXPECT_LT(bound, 1e10) << digits;
    }
}

TEST(ErrorBound, CoversTheErrorOfTheComputedGuardLimb)
{
    // For D = 0 the true value 3.141592653589|793... lies about 18 units below
    // the computed 3.141592653608 of the guard limb.
    const PrecisionPlan plan = PlanFor(0);
    EXPECT_GE(ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits), 141592653608.0 - 141592653589.793);
}

}  // namespace
