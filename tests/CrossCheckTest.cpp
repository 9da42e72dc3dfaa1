// A result checked by a second formula, and the hint to the faster method of a long register run.
#include "CrossCheck.h"
#include "FakeRunView.h"
#include "MethodHint.h"
#include "PiReference.h"
#include "RunStateTest.h"
#include "RunControl.h"
#include "Stopwatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using namespace uMachinPiRegister;

struct DifferenceRow {
    const char* name;
    std::string checked, digits;
    std::int64_t place;
};

class FirstDifference : public ::testing::TestWithParam<DifferenceRow> {};

TEST_P(FirstDifference, CountsDigitsOnlyWhateverTheLayout)
{
    const DifferenceRow& row = GetParam();
    EXPECT_EQ(FirstDifferingDigit(row.checked, row.digits), row.place);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstDifference,
    ::testing::Values(DifferenceRow{"equal", "141592653589 7932", "1415926535897932", 0},
                      DifferenceRow{"first", "241592653589", "141592653589", 1},
                      // The blank between two groups is no decimal: the 13th decimal is the next group's first.
                      DifferenceRow{"after a blank", "141592653589 7932", "1415926535898932", 13},
                      DifferenceRow{"the last", "141592653589 7932", "1415926535897933", 16},
                      // Another layout of the same digits, line breaks of a pasted text among them.
                      DifferenceRow{"other blanks and line ends", "14159 26535\r\n89793\n2", "1415926535897932", 0},
                      DifferenceRow{"a digit lost", "14159265358 7932", "1415926535897932", 12},
                      DifferenceRow{"ends early", "1415926535", "141592653589", 11},
                      DifferenceRow{"the other ends early", "141592653589", "1415926535", 11},
                      DifferenceRow{"both empty", "", "", 0}),
    [](const auto& info) { return testsupport::TestName(info.param.name); });

TEST(FlipDecimal, ChangesTheDecimalAtItsPlaceAndNothingElse)
{
    const std::string text = ExpectedPiText(30);
    std::string digits(DecimalsOfText(text));
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    for (std::int64_t place : {1, 12, 13, 30}) {
        std::string flipped = text;
        FlipDecimal(flipped, place);
        EXPECT_EQ(FirstDifferingDigit(DecimalsOfText(flipped), digits), place);
        EXPECT_EQ(flipped.size(), text.size());
    }
    std::string beyond = text;
    FlipDecimal(beyond, 31);
    EXPECT_EQ(beyond, text);
}

TEST(CrossCheckText, SaysWhatAgreedOrWhereItDiffers)
{
    uLazRegisterArithDyn::SetNumberFormat(",", ".");
    CrossCheckOutcome agreed{6'500'000, false, 0, 3.9};
    EXPECT_EQ(CrossCheckText(agreed), "Gegenprobe mit der Formel von St\u00f8rmer: alle 6\u00a0500\u00a0000 Dezimalen gleich (3,90 s)");
    CrossCheckOutcome differs{3000, false, 1234, 0.1};
    EXPECT_EQ(CrossCheckText(differs), "Gegenprobe mit der Formel von St\u00f8rmer: die Dezimalen weichen ab Stelle 1\u00a0234 ab");
}

// The check beside the status after a Gegenprobe: the same result's check
// gains the verdict's line, another result's is replaced, a difference makes
// a mismatch whatever the check said before.
TEST(CheckWithCrossCheck, FoldsTheVerdictIntoTheCheckOfItsResult)
{
    uLazRegisterArithDyn::SetNumberFormat(",", ".");
    const RunCheck shown{RunCheck::Verdict::Certified, CertifiedMark, "Alle 1\u00a0000 Dezimalen sind gesichert"};
    const CrossCheckOutcome agreed{1000, false, 0, 0.02};
    const CrossCheckOutcome differs{1000, false, 17, 0.02};

    const RunCheck same = CheckWithCrossCheck(shown, 1000, agreed);
    EXPECT_EQ(same.verdict, RunCheck::Verdict::Certified);
    EXPECT_EQ(same.Details, shown.Details + "\n" + CrossCheckText(agreed));

    const RunCheck other = CheckWithCrossCheck(shown, 5000, agreed);
    EXPECT_EQ(other.verdict, RunCheck::Verdict::Certified);
    EXPECT_EQ(other.Mark, CertifiedMark);
    EXPECT_EQ(other.Details, CrossCheckText(agreed)) << "another result's check is not this one's";

    const RunCheck mismatch = CheckWithCrossCheck(shown, 1000, differs);
    EXPECT_EQ(mismatch.verdict, RunCheck::Verdict::Mismatch);
    EXPECT_EQ(mismatch.Mark, MismatchMark);
    EXPECT_NE(mismatch.Details.find("ab Stelle 17 ab"), std::string::npos) << mismatch.Details;
}

using CrossCheckRun = RunWithFakeView;

struct CrossCheckRow {
    std::int32_t digits;
    std::int64_t flipped;  // 0: no fault
};

class CrossCheck : public CrossCheckRun, public ::testing::WithParamInterface<CrossCheckRow> {};

TEST_P(CrossCheck, ComparesTheResultWithTheSecondFormulasDigits)
{
    const CrossCheckRow& row = GetParam();
    const std::string result = ExpectedPiText(row.digits);
    RunOptions options;
    if (row.flipped)
        options.ResultFault = [&](std::string& digits) { FlipDecimal(digits, row.flipped); };
    GegenprobeClick(DecimalsOfText(result), options);
    ASSERT_EQ(view.crossChecks.size(), 1u);
    const CrossCheckOutcome& outcome = view.crossChecks[0];
    EXPECT_EQ(outcome.digitCount, row.digits);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.firstDifference, row.flipped);
    EXPECT_TRUE(view.output.empty());  // the memo is left alone
    EXPECT_TRUE(view.checks.empty());  // and the mark is the window's to change
    EXPECT_EQ(view.statuses.front(), StatusRunning);
    // The outcome comes once the run is over: Start is available again before it.
    EXPECT_EQ(view.startAvailability, (std::vector<bool>{false, true}));
    EXPECT_TRUE(testsupport::RegistersReleased());
}

INSTANTIATE_TEST_SUITE_P(Table, CrossCheck,
                         ::testing::Values(CrossCheckRow{1, 0}, CrossCheckRow{12, 0}, CrossCheckRow{13, 0},
                                           CrossCheckRow{4000, 0}, CrossCheckRow{100000, 0}, CrossCheckRow{4000, 1},
                                           CrossCheckRow{4000, 4000}));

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

struct SharedFaultRow {
    const char* name;
    ComputationMethod method;
    std::int32_t digits;
    std::int32_t limb;  // the limb of PiReg changed before its text is made (1: decimals 1 to 12)
};

class SharedFault : public CrossCheckRun, public ::testing::WithParamInterface<SharedFaultRow> {};

// A fault in what both methods share (PiReg's text, its conversion) agrees
// with itself under either method; the second formula finds it, at the
// first decimal it changed.
TEST_P(SharedFault, IsFoundByTheSecondFormulaAtItsFirstDecimal)
{
    const SharedFaultRow& row = GetParam();
    view.digitText = std::to_string(row.digits);
    RunOptions options{.Method = row.method};
    options.PrintedRegisterFault = [&](TRegister& pi) {
        const std::int64_t unit = uLazRegisterArithDyn::RegBase;
        pi[row.limb] = (pi[row.limb] + 1) % unit;
    };
    ButtonStartClick(options);
    ASSERT_EQ(view.output.size(), 1u);
    const std::string shown = view.output[0];
    const std::string right = ExpectedPiText(row.digits);
    ASSERT_NE(shown, right);
    std::string rightDigits(DecimalsOfText(right));
    rightDigits.erase(std::remove(rightDigits.begin(), rightDigits.end(), ' '), rightDigits.end());
    const std::int64_t expected = FirstDifferingDigit(DecimalsOfText(shown), rightDigits);
    ASSERT_GT(expected, 12 * (row.limb - 1));
    ASSERT_LE(expected, 12 * row.limb);

    GegenprobeClick(DecimalsOfText(shown), RunOptions{});
    ASSERT_EQ(view.crossChecks.size(), 1u);
    EXPECT_EQ(view.crossChecks[0].firstDifference, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedFault,
    ::testing::Values(SharedFaultRow{"registers_first_limb", ComputationMethod::Registers, 1000, 1},
                      SharedFaultRow{"splitting_first_limb", ComputationMethod::Splitting, 1000, 1},
                      SharedFaultRow{"registers_middle_limb", ComputationMethod::Registers, 30000, 1250},
                      SharedFaultRow{"splitting_middle_limb", ComputationMethod::Splitting, 300000, 12500},
                      SharedFaultRow{"splitting_last_limb", ComputationMethod::Splitting, 120000, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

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
    const MethodHint hint = FasterMethodHint(row.method, row.elapsed, row.fraction, 5.0);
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

TEST(FasterMethod, SaysTheMeasuredTimeOrOnlyThatItIsFaster)
{
    EXPECT_EQ(FasterMethodHint(ComputationMethod::Registers, 2.1, 0.01, 4.2).brief, "Bin\u00e4res Aufteilen: etwa 5 s");
    EXPECT_EQ(FasterMethodHint(ComputationMethod::Registers, 2.1, 0.01, 200.0).brief,
              "Bin\u00e4res Aufteilen: etwa 4 min");
    const MethodHint unmeasured = FasterMethodHint(ComputationMethod::Registers, 2.1, 0.01, std::nullopt);
    EXPECT_EQ(unmeasured.brief, "Bin\u00e4res Aufteilen ist schneller");
    EXPECT_EQ(unmeasured.sentence.find(" s"), std::string::npos) << "no time where none was measured";
}

// The estimate follows what this machine's clock measured, scaled by the
// method's cost, n log² n, and only for the workers it was measured on.
TEST(SplittingEstimate, ScalesTheLastTimedRunOnTheSameWorkers)
{
    SplittingTimes times;
    EXPECT_FALSE(times.Estimate(6'500'000, 8));
    times.Record(812'500, 8, 0.20);
    times.Record(812'500, 2, 0.70);
    const auto eight = times.Estimate(6'500'000, 8);
    const auto two = times.Estimate(6'500'000, 2);
    ASSERT_TRUE(eight && two);
    // 8 times the decimals, (log2 6 500 000 / log2 812 500)^2 = 1.33 times the levels' cost
    EXPECT_NEAR(*eight, 0.20 * 8 * 1.329, 0.01);
    EXPECT_NEAR(*two / *eight, 3.5, 1e-9);
    EXPECT_NEAR(*times.Estimate(812'500, 8), 0.20, 1e-12);
    EXPECT_FALSE(times.Estimate(6'500'000, 4)) << "a count of workers never timed";
    // A faster machine, or a second run, replaces the record.
    times.Record(1'000'000, 8, 0.10);
    EXPECT_LT(*times.Estimate(6'500'000, 8), *eight / 2);
    // Runs too small to be dominated by their products are not taken.
    times.Record(100'000, 8, 1.0);
    EXPECT_NEAR(*times.Estimate(1'000'000, 8), 0.10, 1e-12);
}

struct CalibrationRow {
    std::int32_t decimals;
    std::int32_t measured;
};

class Calibration : public ::testing::TestWithParam<CalibrationRow> {};

TEST_P(Calibration, MeasuresAnEighthAndNeverTooLittleOnlyBeforeRunsThatCanTakeLong)
{
    EXPECT_EQ(CalibrationDecimals(GetParam().decimals), GetParam().measured);
}

INSTANTIATE_TEST_SUITE_P(Table, Calibration,
                         ::testing::Values(CalibrationRow{0, 0}, CalibrationRow{399'999, 0},
                                           CalibrationRow{400'000, 250'000}, CalibrationRow{2'000'000, 250'000},
                                           CalibrationRow{2'000'008, 250'001},
                                           CalibrationRow{6'500'000, 812'500}));

}  // namespace
