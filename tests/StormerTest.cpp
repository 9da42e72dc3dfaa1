// The cross-check's own pi: Størmer's formula against MPFR, its terms'
// bound, the rule that decides the last decimal, and how it stops.
#include "PiReference.h"
#include "StormerPi.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using namespace uMachinPiRegister;

// MPFR's decimals of pi, digits alone.
std::string MpfrDecimals(int digits)
{
    std::string text = ExpectedPiText(digits);
    const auto comma = text.find(',');
    text.erase(0, comma + 1);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }), text.end());
    return text;
}

struct CountRow {
    int digits;
    std::size_t workers;
};

class StormerText : public ::testing::TestWithParam<CountRow> {};

TEST_P(StormerText, IsMpfrsDigitForDigit)
{
    const CountRow& row = GetParam();
    const std::atomic<bool> noAbort{false};
    const std::optional<std::string> digits = StormerDecimals(row.digits, row.workers, {}, noAbort);
    ASSERT_TRUE(digits.has_value());
    EXPECT_EQ(*digits, MpfrDecimals(row.digits)) << row.digits << " decimals on " << row.workers << " workers";
}

INSTANTIATE_TEST_SUITE_P(
    Counts, StormerText,
    ::testing::Values(CountRow{0, 1}, CountRow{1, 1}, CountRow{11, 1}, CountRow{12, 1}, CountRow{13, 2},
                      // the six nines from decimal 762 on: the last decimals before them are the hardest to decide
                      CountRow{761, 1}, CountRow{767, 3}, CountRow{1000, 8}, CountRow{30000, 3},
                      // chunks on every series, merged in levels
                      CountRow{100000, 1}, CountRow{100000, 3}, CountRow{100000, 8}, CountRow{1000000, 8}),
    [](const auto& info) {
        return std::to_string(info.param.digits) + "_on_" + std::to_string(info.param.workers);
    });

// N terms leave a tail below 10^-digits, with no more than one term to spare.
TEST(StormerTerms, LeaveATailBelowTheLastDigitAndNoMoreThanOneTermToSpare)
{
    for (const StormerTerm& term : StormerTerms)
        for (const std::int64_t digits : {1, 12, 100, 761, 100000, 6500012}) {
            const std::int64_t n = StormerTermCount(term.x, digits);
            const double log10x = std::log10(static_cast<double>(term.x));
            // the first term left out, 1 / ((2N+1) x^(2N+1)), below 10^-digits
            EXPECT_GE((2.0 * static_cast<double>(n) + 1) * log10x, static_cast<double>(digits)) << term.x << ", " << digits;
            if (n > 2) {
                EXPECT_LT((2.0 * static_cast<double>(n - 2) + 1) * log10x, static_cast<double>(digits))
                    << term.x << ", " << digits;
            }
        }
}

struct GuardRow {
    const char* name;
    int digits;
    int guard;
    bool decided;
};

class StormerDecision : public ::testing::TestWithParam<GuardRow> {};

// The last decimal is taken only where the whole error interval gives it;
// the decimals after it decide how many guard digits that needs.
TEST_P(StormerDecision, TakesTheLastDecimalOnlyWhereTheIntervalDecidesIt)
{
    const GuardRow& row = GetParam();
    const std::optional<std::string> digits = StormerDecimalsWithGuard(row.digits, row.guard);
    EXPECT_EQ(digits.has_value(), row.decided);
    if (digits) {
        EXPECT_EQ(*digits, MpfrDecimals(row.digits));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StormerDecision,
    ::testing::Values(GuardRow{"twelve_guard_digits", 1000, 12, true},
                      // after decimal 761 come 999999: three guard digits leave it open, where the
                      // interval would otherwise have been rounded into a wrong 762nd
                      GuardRow{"three_before_the_nines", 761, 3, false},
                      GuardRow{"twelve_before_the_nines", 761, 12, true},
                      // far from a run of nines or zeros, four guard digits do
                      GuardRow{"four_where_they_suffice", 1000, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An abort gives nothing; a task's failure leaves by its exception; either
// way every thread has gone.
TEST(StormerRun, AnAbortGivesNothingAndAFailureIsThrownEveryThreadGone)
{
    const int before = testsupport::ThreadsOfThisProcess();
    std::atomic<bool> abortFlag{false};
    int calls = 0;
    EXPECT_FALSE(StormerDecimals(300000, 8, [&] {
                     if (++calls == 2)
                         abortFlag = true;
                 }, abortFlag).has_value());
    EXPECT_TRUE(testsupport::ThreadsSettleAt(before));
    abortFlag = false;
    for (const char* step : {"check: chunks", "check: merges", "check: divisions"}) {
        const auto fault = [step = std::string(step)](std::string_view name) {
            if (name == step)
                throw std::runtime_error(step);
        };
        EXPECT_THROW(StormerDecimals(300000, 3, {}, abortFlag, fault), std::runtime_error) << step;
        EXPECT_TRUE(testsupport::ThreadsSettleAt(before)) << step;
    }
}

}  // namespace
