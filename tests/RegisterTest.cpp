// Register operations against hand-worked limb values.
#include "TestSupport.h"
#include "TRegister.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace uLazRegisterArithDyn;
using testsupport::Limbs;
using testsupport::LimbsOf;

TRegister RegisterOf(const Limbs& limbs)
{
    TRegister reg = RegNew(static_cast<std::int32_t>(limbs.size()));
    for (std::size_t i = 0; i < limbs.size(); ++i)
        reg[static_cast<std::int32_t>(i)] = limbs[i];
    return reg;
}

struct InPlaceCase {
    const char* name;
    Limbs x;
    Limbs y;  // unused by the divisions
    std::function<TRegister&(TRegister&, TRegister&)> operation;
    Limbs expected;
};

std::ostream& operator<<(std::ostream& os, const InPlaceCase& c)
{
    return os << c.name;
}

class RegisterOperation : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(RegisterOperation, ChangesItsFirstArgumentInPlaceAndReturnsIt)
{
    const InPlaceCase& c = GetParam();
    TRegister x = RegisterOf(c.x);
    TRegister y = RegisterOf(c.y);
    const std::int64_t* storage = x.Limbs();
    TRegister& result = c.operation(x, y);
    EXPECT_EQ(&result, &x);
    EXPECT_EQ(x.Limbs(), storage) << "the operation must not reallocate";
    EXPECT_EQ(LimbsOf(x), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegisterOperation,
    ::testing::Values(
        // Limb 3 lies beyond n = 3 and must keep its value.
        InPlaceCase{"div_by_7_leaves_limb_n_untouched", {1, 0, 0, 0}, {},
                    [](TRegister& x, TRegister&) -> TRegister& { return RegDiv(x, 7, 3, 0); },
                    {0, 142857142857, 142857142857, 0}},
        InPlaceCase{"div_by_5", {1, 0, 0}, {},
                    [](TRegister& x, TRegister&) -> TRegister& { return RegDiv(x, 5, 3, 0); },
                    {0, 200000000000, 0}},
        // A start limb at or past n must be a no-op, not a read past the end.
        InPlaceCase{"div_start_at_n_is_noop", {1, 2, 3}, {},
                    [](TRegister& x, TRegister&) -> TRegister& { return RegDiv(x, 7, 3, 3); },
                    {1, 2, 3}},
        // The remainder must carry from limb to limb, not restart per limb.
        InPlaceCase{"div_carries_remainder_across_limbs", {0, 1, 0}, {},
                    [](TRegister& x, TRegister&) -> TRegister& { return RegDiv(x, 3, 3, 1); },
                    {0, 0, 333333333333}},
        // Self-addition reads each limb before it writes it; the carry out of limb 0 is dropped.
        InPlaceCase{"self_double_drops_carry_out_of_limb_0", {999999999999, 600000000000, 1}, {},
                    [](TRegister& x, TRegister&) -> TRegister& { return RegAdd(x, x, 3, 0); },
                    {999999999999, 200000000000, 2}},
        InPlaceCase{"add_drops_carry_out_of_start_limb", {0, 999999999999, 999999999999}, {0, 0, 1},
                    [](TRegister& x, TRegister& y) -> TRegister& { return RegAdd(x, y, 3, 1); },
                    {0, 0, 0}},
        InPlaceCase{"add_start_past_end_is_noop", {1, 2}, {5, 5},
                    [](TRegister& x, TRegister& y) -> TRegister& { return RegAdd(x, y, 2, 2); },
                    {1, 2}},
        // Y's start limb is not subtracted; limb a takes the borrow and may stay -1.
        InPlaceCase{"sub_ignores_y_start_limb_and_borrows_into_it", {0, 0, 5}, {0, 7, 9},
                    [](TRegister& x, TRegister& y) -> TRegister& { return RegSub(x, y, 3, 1); },
                    {0, -1, 999999999996}},
        // A borrow must ripple through a zero limb, one limb at a time.
        InPlaceCase{"sub_borrow_ripples_through_zero_limb", {1, 0, 0}, {0, 0, 1},
                    [](TRegister& x, TRegister& y) -> TRegister& { return RegSub(x, y, 3, 0); },
                    {0, 999999999999, 999999999999}},
        InPlaceCase{"sub_start_at_last_limb_is_noop", {1, 2, 3}, {0, 0, 3},
                    [](TRegister& x, TRegister& y) -> TRegister& { return RegSub(x, y, 3, 2); },
                    {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegNew, MakesZeroLimbsOfTheGivenLength)
{
    EXPECT_EQ(LimbsOf(RegNew(3)), (Limbs{0, 0, 0}));
    EXPECT_EQ(RegNew(0).Length(), 0);
}

TEST(RegDivTo, WritesOnlyDestinationLimbsFromStartAndKeepsSource)
{
    TRegister source = RegisterOf({0, 1, 0, 0});
    TRegister dst = RegisterOf({11, 22, 33, 44});
    TRegister& result = RegDivTo(source, 4, 4, 1, dst);
    EXPECT_EQ(&result, &dst);
    EXPECT_EQ(LimbsOf(source), (Limbs{0, 1, 0, 0}));
    EXPECT_EQ(LimbsOf(dst), (Limbs{11, 0, 250000000000, 0}));
}

struct WideCase {
    const char* name;
    std::int64_t divisor;
};

class WideDivisor : public ::testing::TestWithParam<WideCase> {};

// Above 9 223 372 the product remainder * 10^12 passes 2^63; the quotient must
// still be that of the exact division, checked here by multiplying back.
TEST_P(WideDivisor, QuotientIsExactWithCarriedRemainder)
{
    const std::int64_t d = GetParam().divisor;
    // Limb 1 = d - 1 makes the remainder carried into limb 2 as large as possible.
    Limbs limbs = {0, d - 1, 999999999999, 123456789012, 0};
    TRegister x = RegisterOf(limbs);
    RegDiv(x, d, 5, 1);
    unsigned __int128 back = 0, original = 0;
    for (int i = 1; i < 5; ++i) {
        EXPECT_GE(x[i], 0);
        EXPECT_LT(x[i], RegBase);
        back = back * RegBase + static_cast<unsigned __int128>(x[i]);
        original = original * RegBase + static_cast<unsigned __int128>(limbs[static_cast<std::size_t>(i)]);
    }
    unsigned __int128 remainder = original - back * static_cast<unsigned __int128>(d);
    EXPECT_LT(remainder, static_cast<unsigned __int128>(d)) << "divisor " << d;

    TRegister dst = RegNew(5);
    TRegister src = RegisterOf(limbs);
    RegDivTo(src, d, 5, 1, dst);
    EXPECT_EQ(LimbsOf(dst), LimbsOf(x)) << "RegDivTo and RegDiv disagree for divisor " << d;
}

INSTANTIATE_TEST_SUITE_P(Table, WideDivisor,
                         ::testing::Values(WideCase{"largest_narrow", 9223372},   // last divisor of the 64-bit path
                                           WideCase{"first_wide", 9223373},       // first divisor that can overflow
                                           WideCase{"prime_10000019", 10000019},
                                           WideCase{"largest_series_index", 9299417}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TRegisterSharing, AssignmentSharesCopySeparatesReleaseDropsOneReference)
{
    TRegister b = RegisterOf({1, 2, 3});
    TRegister a = b;
    a[1] = 7;
    EXPECT_EQ(b[1], 7) << "assignment must share storage";

    TRegister c = b.Copy();
    c[1] = 9;
    EXPECT_EQ(b[1], 7) << "a full copy must have storage of its own";

    b.Release();
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(LimbsOf(a), (Limbs{1, 7, 3})) << "the storage lives on in the other handle";
}

}  // namespace
