// The elapsed-time text over both separator sets.
#include "Stopwatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace uLazRegisterArithDyn;

// One duration with its text in the two separator sets; the seconds go in unrounded, so the row
// also fixes how FormatSeconds rounds.
struct FormatCase {
    double seconds;
    const char* german;
    const char* english;
};

class SecondsText : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SecondsText, TwoDecimalsGroupedWithTheLocaleSeparators)
{
    const FormatCase& c = GetParam();
    // The braces give the decimal separator first and the thousands separator second; swapping
    // them turns "1.234,50 s" into "1,234.50 s".
    EXPECT_EQ(FormatSeconds(c.seconds, {",", "."}), c.german) << c.seconds;
    EXPECT_EQ(FormatSeconds(c.seconds, {".", ","}), c.english) << c.seconds;
}

INSTANTIATE_TEST_SUITE_P(Table, SecondsText,
                         ::testing::Values(FormatCase{0.0534, "0,05 s", "0.05 s"},
                                           FormatCase{0.0049, "0,00 s", "0.00 s"},  // under 5 ms
                                           FormatCase{999.999, "1.000,00 s", "1,000.00 s"},  // rounding adds a group
                                           FormatCase{1234.5, "1.234,50 s", "1,234.50 s"},
                                           FormatCase{123456.7, "123.456,70 s", "123,456.70 s"},  // no leading separator
                                           FormatCase{1234567.891, "1.234.567,89 s", "1,234,567.89 s"},
                                           FormatCase{-1234.5, "-1.234,50 s", "-1,234.50 s"},  // no separator after the sign
                                           // 1e20 has 21 integer digits: it must not be cut off
                                           FormatCase{1e20, "100.000.000.000.000.000.000,00 s",
                                                      "100,000,000,000,000,000,000.00 s"},
                                           FormatCase{std::numeric_limits<double>::infinity(), "? s", "? s"},
                                           FormatCase{std::nan(""), "? s", "? s"}));

TEST(SecondsText, KeepsEveryDigitOfTheLargestDouble)
{
    // With an empty thousands separator no group marks enter the count, so the length is 309 + 3 +
    // 2 = 314 exactly.
    const std::string text = FormatSeconds(std::numeric_limits<double>::max(), {",", ""});
    EXPECT_EQ(text.size(), 309 + 3 + 2) << text;  // 309 digits, ",00", " s"
    EXPECT_EQ(text.substr(0, 6), "179769");
}

TEST(NumberFormat, SpaceLikeThousandsSeparatorShowsAsBlank)
{
    // NumberFormat is global, so it is put back at the end. The checks between are EXPECT, not
    // ASSERT: one that fails doesn't return early and skip the restoring.
    const NumberFormatSetting saved = NumberFormat;
    for (const char* space : {"\u00A0", "\u202F", "\u2009", " "}) {
        SetNumberFormat(",", space);
        EXPECT_EQ(FormatSeconds(1234.5, NumberFormat), "1 234,50 s");
    }
    SetNumberFormat(".", "'");
    EXPECT_EQ(FormatSeconds(1234.5, NumberFormat), "1'234.50 s");
    NumberFormat = saved;
}

TEST(Stopwatch, TextMeasuresFromLastStartToLastStop)
{
    StopwatchStart();
    StopwatchStop();
    // The stop count is set by hand, so the text doesn't depend on how fast the machine is.
    // Multiplying before halving keeps the half second in whole ticks: a frequency of 1000 gives
    // 1500 ticks, which is 1.5 s.
    Stopwatch.StopCount = Stopwatch.StartCount + Stopwatch.Frequency * 3 / 2;
    EXPECT_EQ(FormatSeconds(1.5, NumberFormat), StopwatchText());
    EXPECT_GT(Stopwatch.Frequency, 0);
}

}  // namespace
