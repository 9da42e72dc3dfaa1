// A result checked by the other method, and the hint to the faster method of a long register run.
#include "CrossCheck.h"
#include "FakeRunView.h"
#include "MethodHint.h"
#include "PiReference.h"
#include "RunStateTest.h"
#include "RunControl.h"
#include "Stopwatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace uMachinPiRegister;

struct DifferenceRow {
    const char* name;
    std::string checked, recomputed;
    std::int64_t place;
};

class FirstDifference : public ::testing::TestWithParam<DifferenceRow> {};

TEST_P(FirstDifference, CountsDigitsOnly)
{
    const DifferenceRow& row = GetParam();
    EXPECT_EQ(FirstDifferingDecimal(row.checked, row.recomputed), row.place);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstDifference,
    ::testing::Values(DifferenceRow{"equal", "141592653589 7932", "141592653589 7932", 0},
                      DifferenceRow{"first", "241592653589", "141592653589", 1},
                      // The blank between two groups is no decimal: the 13th decimal is the next group's first.
                      DifferenceRow{"after a blank", "141592653589 7932", "141592653589 8932", 13},
                      DifferenceRow{"the last", "141592653589 7932", "141592653589 7933", 16},
                      // A blank lost in an edit shifts every decimal after it.
                      DifferenceRow{"a blank for a digit", "141592653589 7932", "1415926535897932", 13},
                      DifferenceRow{"ends early", "1415926535", "141592653589", 11},
                      DifferenceRow{"the other ends early", "141592653589", "1415926535", 11},
                      DifferenceRow{"both empty", "", "", 0}),
    [](const auto& info) { return testsupport::TestName(info.param.name); });

TEST(FlipDecimal, ChangesTheDecimalAtItsPlaceAndNothingElse)
{
    const std::string text = ExpectedPiText(30);
    for (std::int64_t place : {1, 12, 13, 30}) {
        std::string flipped = text;
        FlipDecimal(flipped, place);
        EXPECT_EQ(FirstDifferingDecimal(DecimalsOfText(text), DecimalsOfText(flipped)), place);
        EXPECT_EQ(flipped.size(), text.size());
    }
    std::string beyond = text;
    FlipDecimal(beyond, 31);
    EXPECT_EQ(beyond, text);
}

TEST(CrossCheckText, SaysWhatAgreedOrWhereItDiffers)
{
    uLazRegisterArithDyn::SetNumberFormat(",", ".");
    CrossCheckOutcome agreed{ComputationMethod::Registers, 6'500'000, false, 0, 85.0};
    EXPECT_EQ(CrossCheckText(agreed), "Gegenprobe mit dem Register-Verfahren: alle 6.500.000 Dezimalen gleich (85,00 s)");
    CrossCheckOutcome differs{ComputationMethod::Splitting, 3000, false, 1234, 0.1};
    EXPECT_EQ(CrossCheckText(differs), "Gegenprobe mit dem bin\u00e4ren Aufteilen: die Dezimalen weichen ab Stelle 1.234 ab");
}

struct CrossCheckRow {
    ComputationMethod recomputedBy;
    std::int32_t digits;
    std::int64_t flipped;  // 0: no fault
};

class CrossCheckRun : public testsupport::RunStateTest {
protected:
    FakeRunView view;
    void SetUp() override
    {
        testsupport::RunStateTest::SetUp();
        SetRunView(&view);
    }
    void TearDown() override
    {
        SetRunView(nullptr);
        testsupport::RunStateTest::TearDown();
    }
};

class CrossCheck : public CrossCheckRun, public ::testing::WithParamInterface<CrossCheckRow> {};

TEST_P(CrossCheck, ComparesTheResultWithTheOtherMethodsText)
{
    const CrossCheckRow& row = GetParam();
    const std::string result = ExpectedPiText(row.digits);
    RunOptions options;
    options.Method = row.recomputedBy;
    if (row.flipped)
        options.ResultFault = [&](std::string& text) { FlipDecimal(text, row.flipped); };
    GegenprobeClick(DecimalsOfText(result), options);
    ASSERT_EQ(view.crossChecks.size(), 1u);
    const CrossCheckOutcome& outcome = view.crossChecks[0];
    EXPECT_EQ(outcome.method, row.recomputedBy);
    EXPECT_EQ(outcome.digitCount, row.digits);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.firstDifference, row.flipped);
    EXPECT_TRUE(view.output.empty());  // the memo is left alone
    EXPECT_TRUE(view.checks.empty());  // and the mark is the window's to change
    EXPECT_EQ(view.statuses.front(), StatusRunning);
    EXPECT_EQ(view.startAvailability, (std::vector<bool>{false, true}));
    EXPECT_TRUE(testsupport::RegistersReleased());
}

INSTANTIATE_TEST_SUITE_P(Table, CrossCheck,
                         ::testing::Values(CrossCheckRow{ComputationMethod::Splitting, 1, 0},
                                           CrossCheckRow{ComputationMethod::Registers, 12, 0},
                                           CrossCheckRow{ComputationMethod::Splitting, 13, 0},
                                           CrossCheckRow{ComputationMethod::Registers, 4000, 0},
                                           CrossCheckRow{ComputationMethod::Splitting, 100000, 0},
                                           CrossCheckRow{ComputationMethod::Splitting, 4000, 1},
                                           CrossCheckRow{ComputationMethod::Registers, 4000, 4000}));

TEST_F(CrossCheckRun, AbortedCrossCheckSaysSoAndComparesNothing)
{
    view.onPendingEvents = [](int call) {
        if (call == 1)
            ButtonNotausstiegClick();
    };
    GegenprobeClick(DecimalsOfText(ExpectedPiText(300000)), RunOptions{});
    ASSERT_EQ(view.crossChecks.size(), 1u);
    EXPECT_TRUE(view.crossChecks[0].aborted);
    EXPECT_FALSE(view.crossChecks[0].Agrees());
    EXPECT_TRUE(view.output.empty());
    EXPECT_TRUE(testsupport::RegistersReleased());
}

// The hint's condition: the register method's expected time (elapsed / fraction) over 30 s.
struct HintRow {
    const char* name;
    ComputationMethod method;
    double elapsed, fraction;
    bool hinted;
};

class FasterMethod : public ::testing::TestWithParam<HintRow> {};

TEST_P(FasterMethod, IsPointedToWhenTheRegistersWillTakeLong)
{
    const HintRow& row = GetParam();
    const MethodHint hint = FasterMethodHint(row.method, 6'500'000, row.elapsed, row.fraction);
    EXPECT_EQ(!hint.Empty(), row.hinted);
    if (row.hinted) {
        EXPECT_NE(hint.sentence.find("Berechnung \u2192 Verfahren"), std::string::npos) << hint.sentence;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FasterMethod,
    ::testing::Values(HintRow{"expected_20_s", ComputationMethod::Registers, 2.0, 0.1, false},
                      HintRow{"expected_30_s", ComputationMethod::Registers, 3.0, 0.1, false},
                      HintRow{"expected_31_s", ComputationMethod::Registers, 3.1, 0.1, true},
                      HintRow{"expected_13_min", ComputationMethod::Registers, 7.8, 0.01, true},
                      // Before half a second or 1 % the rate still swings with the set-up.
                      HintRow{"too_early", ComputationMethod::Registers, 0.4, 0.001, false},
                      HintRow{"below_one_percent", ComputationMethod::Registers, 5.0, 0.005, false},
                      HintRow{"splitting_itself", ComputationMethod::Splitting, 60.0, 0.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FasterMethod, EstimateFollowsTheMeasuredRatios)
{
    // Measured side by side: 1 000 000 decimals 4.96 s by the registers and 0.59 s
    // by splitting; 6 500 000 about 210 s and 5.02 s.
    EXPECT_NEAR(EstimatedSplittingSeconds(1'000'000, 4.96), 0.59, 0.1);
    EXPECT_NEAR(EstimatedSplittingSeconds(6'500'000, 210.0), 5.02, 0.8);
    const MethodHint hint = FasterMethodHint(ComputationMethod::Registers, 6'500'000, 2.1, 0.01);
    EXPECT_EQ(hint.brief, "Bin\u00e4res Aufteilen: etwa 5 s");
}

}  // namespace
