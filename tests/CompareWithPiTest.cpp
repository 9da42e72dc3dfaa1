// A text of pi's decimals checked against pi: the reading of its decimals
// and the verdict at the first, a middle and the last decimal.
#include "CompareWithPi.h"
#include "CrossCheck.h"
#include "FakeRunView.h"
#include "PiReference.h"
#include "RunControl.h"
#include "RunStateTest.h"
#include "Stopwatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace uMachinPiRegister;

struct ReadRow {
    const char* name;
    std::string text;
    std::string decimals;
};

class DigitTextReading : public ::testing::TestWithParam<ReadRow> {};

TEST_P(DigitTextReading, AreTheDigitsAfterTheIntegerPartWhateverTheLayout)
{
    EXPECT_EQ(DecimalsOfDigitText(GetParam().text), GetParam().decimals);
}

// The window puts the caret on the decimal where a text parts from pi: its
// offset must be that of the digit the reading took for it.
TEST_P(DigitTextReading, LieWhereTheirOffsetsSay)
{
    const std::string& text = GetParam().text;
    const std::string& decimals = GetParam().decimals;
    for (std::size_t k = 1; k <= decimals.size(); ++k) {
        const std::ptrdiff_t offset = OffsetOfDecimalInDigitText(text, static_cast<std::int64_t>(k));
        ASSERT_GE(offset, 0) << "decimal " << k;
        EXPECT_EQ(text[static_cast<std::size_t>(offset)], decimals[k - 1]) << "decimal " << k;
        if (k > 1) {
            EXPECT_GT(offset, OffsetOfDecimalInDigitText(text, static_cast<std::int64_t>(k - 1)));
        }
    }
    EXPECT_EQ(OffsetOfDecimalInDigitText(text, static_cast<std::int64_t>(decimals.size() + 1)), -1);
    EXPECT_EQ(OffsetOfDecimalInDigitText(text, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DigitTextReading,
    ::testing::Values(ReadRow{"plain digits", "14159265358979", "14159265358979"},
                      ReadRow{"comma and line end", "3,\n141592653589 793238", "141592653589793238"},
                      ReadRow{"the windows own CR LF", "3,\r\n141592653589 7932\r\n", "1415926535897932"},
                      ReadRow{"a point", "3.14159", "14159"},
                      ReadRow{"CR alone", "3.1415\r9265\r", "14159265"},
                      ReadRow{"blanks and tabs before", " \t\n3,14 15", "1415"},
                      // a 3 without a comma or point is a decimal: the text may begin after the integer part
                      ReadRow{"a leading 3 alone", "31415", "31415"},
                      // a note after the digits is no part of them, nor anything after it
                      ReadRow{"ends at another character", "3,14159 (gerundet) 26", "14159"},
                      ReadRow{"a letter among them", "1415x9265", "1415"},
                      // the digits of a 3 that looks like the integer part, once blanks stand before it
                      ReadRow{"a 3 after a blank", " 3 14", "314"},
                      ReadRow{"no digits", "Hallo", ""},
                      ReadRow{"only the integer part", "3,", ""},
                      ReadRow{"empty", "", ""}),
    [](const auto& info) { return testsupport::TestName(info.param.name); });

struct VerdictRow {
    const char* name;
    std::string decimals;
    std::int64_t limit;
    std::int64_t place;
    const char* says;
};

class PiVerdict : public ::testing::TestWithParam<VerdictRow> {};

TEST_P(PiVerdict, NamesWhereTheTextPartsFromPi)
{
    uLazRegisterArithDyn::SetNumberFormat(",", ".");
    const std::string pi = "14159265358979323846";
    const VerdictRow& row = GetParam();
    const PiComparison comparison = CompareWithPi(row.decimals, pi, row.limit);
    EXPECT_EQ(comparison.firstDifference, row.place);
    EXPECT_EQ(PiComparisonText(comparison), row.says);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PiVerdict,
    ::testing::Values(
        VerdictRow{"all agree", "14159265358979323846", 100, 0, "Alle 20 Dezimalen stimmen mit \u03c0 \u00fcberein"},
        VerdictRow{"one decimal", "1", 100, 0, "Die Dezimale stimmt mit \u03c0 \u00fcberein"},
        VerdictRow{"the first", "24159", 100, 1, "Schon die erste Dezimale weicht von \u03c0 ab (2 statt 1)"},
        VerdictRow{"a middle one", "1415926545", 100, 9,
                   "Die ersten 8 Dezimalen stimmen mit \u03c0 \u00fcberein; ab Stelle 9 weicht der Text ab (4 statt 3)"},
        VerdictRow{"the last", "14159265358979323847", 100, 20,
                   "Die ersten 19 Dezimalen stimmen mit \u03c0 \u00fcberein; ab Stelle 20 weicht der Text ab (7 statt 6)"},
        // more decimals than the program computes: the first ones are checked, and the verdict says so
        VerdictRow{"longer than computed", "1415926535897932384600000", 20, 0,
                   "Alle 20 Dezimalen stimmen mit \u03c0 \u00fcberein; gepr\u00fcft sind die ersten 20 von 25 Dezimalen, "
                   "mehr rechnet das Programm nicht"},
        VerdictRow{"a fault beyond what is checked", "1415999999", 4, 0,
                   "Alle 4 Dezimalen stimmen mit \u03c0 \u00fcberein; gepr\u00fcft sind die ersten 4 von 10 Dezimalen, "
                   "mehr rechnet das Programm nicht"},
        VerdictRow{"no decimals", "", 100, 0, "Der Text enth\u00e4lt keine Dezimalen"}),
    [](const auto& info) { return testsupport::TestName(info.param.name); });

using CompareRun = RunWithFakeView;

struct CompareRow {
    const char* name;
    std::string text;
    std::int64_t total;
    std::int64_t firstDifference;
};

// A text with a decimal changed at `place` (from 1).
std::string Changed(std::string text, std::int64_t place)
{
    FlipDecimal(text, place);
    return text;
}

class CompareText : public CompareRun, public ::testing::WithParamInterface<CompareRow> {};

// The window's Mit pi vergleichen: pi computed as a run, the verdict once it ended, the memo left alone.
TEST_P(CompareText, ComputesPiAsARunAndTellsWhereTheTextParts)
{
    const CompareRow& row = GetParam();
    CompareWithPiClick(row.text, RunOptions{});
    ASSERT_EQ(view.comparisons.size(), 1u);
    EXPECT_EQ(view.comparisons[0].total, row.total);
    EXPECT_EQ(view.comparisons[0].compared, row.total);
    EXPECT_EQ(view.comparisons[0].firstDifference, row.firstDifference);
    EXPECT_TRUE(view.output.empty());
    EXPECT_EQ(view.statuses.front(), StatusRunning);
    EXPECT_EQ(view.startAvailability, (std::vector<bool>{false, true}));
    EXPECT_TRUE(testsupport::RegistersReleased());
}

const std::string Pi5000 = ExpectedPiText(5000);
const std::string FileLine = "3." + [] {
    std::string digits(DecimalsOfText(ExpectedPiText(5000)));
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    return digits;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, CompareText,
    ::testing::Values(CompareRow{"a result", Pi5000, 5000, 0}, CompareRow{"a file line", FileLine, 5000, 0},
                      CompareRow{"one decimal", "3,1", 1, 0},
                      CompareRow{"the first changed", Changed(Pi5000, 1), 5000, 1},
                      CompareRow{"a middle one changed", Changed(Pi5000, 2345), 5000, 2345},
                      CompareRow{"the last changed", Changed(Pi5000, 5000), 5000, 5000}),
    [](const auto& info) { return testsupport::TestName(info.param.name); });

TEST_F(CompareRun, ATextWithoutDecimalsIsToldSoWithoutARun)
{
    CompareWithPiClick("Hallo 3,", RunOptions{});
    ASSERT_EQ(view.comparisons.size(), 1u);
    EXPECT_EQ(view.comparisons[0].total, 0);
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_TRUE(view.startAvailability.empty());
}

TEST_F(CompareRun, AnAbortedComparisonTellsNoVerdict)
{
    view.onPendingEvents = [](int call) {
        if (call == 1)
            ButtonNotausstiegClick();
    };
    CompareWithPiClick(ExpectedPiText(300000), RunOptions{});
    EXPECT_TRUE(view.comparisons.empty());
    EXPECT_TRUE(view.output.empty());
    EXPECT_TRUE(testsupport::RegistersReleased());
}

}  // namespace
