// A text of pi's decimals checked against pi: the reading of its decimals
// and the verdict at the first, a middle and the last decimal.
#include "CompareWithPi.h"
#include "Stopwatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace uMachinPiRegister;

struct ReadRow {
    const char* name;
    std::string text;
    std::string decimals;
};

class DecimalsOfText : public ::testing::TestWithParam<ReadRow> {};

TEST_P(DecimalsOfText, AreTheDigitsAfterTheIntegerPartWhateverTheLayout)
{
    EXPECT_EQ(DecimalsOfDigitText(GetParam().text), GetParam().decimals);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalsOfText,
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

}  // namespace
