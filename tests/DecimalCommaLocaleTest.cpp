// The elapsed-time text while the C library's locale has a decimal comma, as
// the window's toolkit sets it from the environment of a German desktop.  Run
// by CTest with a de_DE.UTF-8 locale generated into the build tree.
#include "Stopwatch.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

using namespace uLazRegisterArithDyn;

class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the locale of LC_ALL / LOCPATH did not load";
        // Without this the test would pass for the wrong reason.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale has no decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

struct LocaleCase {
    double seconds;
    NumberFormatSetting format;
    const char* text;
};

class DecimalCommaTable : public DecimalCommaLocale, public ::testing::WithParamInterface<LocaleCase> {};

// Only the program's own separators appear: a comma from the C library
// would give "0.,05,00 s" or a separator in the wrong place.
TEST_P(DecimalCommaTable, OnlyTheChosenSeparatorsAppear)
{
    EXPECT_EQ(FormatSeconds(GetParam().seconds, GetParam().format), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, DecimalCommaTable,
                         ::testing::Values(LocaleCase{0.0534, {",", "."}, "0,05 s"},
                                           LocaleCase{1234.5, {",", "."}, "1.234,50 s"},
                                           LocaleCase{1234567.891, {".", ","}, "1,234,567.89 s"},
                                           LocaleCase{-1234.5, {",", " "}, "-1 234,50 s"}));

}  // namespace
