// The precision plan: the terms each series takes and where each term starts.
#include "PrecisionPlan.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace uMachinPiRegister;

// The first three fields are inputs and the last two the worked-out results. x is 5 or 239 in the
// table, and factor is the multiplier passed with it to TermBound.
struct BoundCase {
    std::int32_t digits, x, factor, bound, lastK;
};

class TermBoundTable : public ::testing::TestWithParam<BoundCase> {};

TEST_P(TermBoundTable, BoundAndLastIndexAsWorkedOut)
{
    const BoundCase& c = GetParam();
    // The bound is worked out for WorkDigits, not for the digits asked for, so a change to the
    // plan's guard digits moves these numbers too.
    const std::int32_t N = TermBound(c.x, c.factor, PlanFor(c.digits).WorkDigits);
    EXPECT_EQ(N, c.bound) << "D=" << c.digits << " x=" << c.x;
    // In the table LastIndex gives the bound itself when it is odd and the next odd number when it
    // is even: 11 stays 11, 36 becomes 37.
    EXPECT_EQ(LastIndex(N), c.lastK);
    EXPECT_LE(StartLimb(c.lastK, Log10(c.x)), PlanFor(c.digits).RegLength - 1)
        << "the last term must still reach into the guard limb";
}

INSTANTIATE_TEST_SUITE_P(Table, TermBoundTable,
                         ::testing::Values(BoundCase{12, 5, 16, 36, 37}, BoundCase{12, 239, 4, 11, 11},
                                           BoundCase{4000, 5, 16, 5742, 5743},
                                           BoundCase{4000, 239, 4, 1687, 1687},
                                           BoundCase{6500000, 5, 16, 9299417, 9299417},
                                           BoundCase{6500000, 239, 4, 2732938, 2732939}));

// For 12 digits the table above ends the series of 5 at k = 37, so 33, 35 and 37 are its last
// three terms. The step from limb 1 to limb 2 falls between 31 and 33.
TEST(StartLimb, LastTermsOfTwelveDigitsWorkOnTheGuardLimbAlone)
{
    const double lx = Log10(5);
    EXPECT_EQ(StartLimb(31, lx), 1);
    for (int k : {33, 35, 37})
        EXPECT_EQ(StartLimb(k, lx), 2) << "k=" << k;
}

}  // namespace
