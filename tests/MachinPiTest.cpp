// Init's plan, the series and the result text against the worked tables and MPFR.
#include "IntegerEntry.h"
#include "MachinPi.h"
#include "PiText.h"
#include "PiReference.h"
#include "RunStateTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using testsupport::RegistersReleased;
using testsupport::ThreadsOfThisProcess;

// Fixture for the tests that run a calculation. Init writes the plan into the one global RunState,
// and Berechnung, BerechnungReference and PiText work from it, so each of these tests calls Init
// before anything else.
class MachinPiRun : public testsupport::RunStateTest {};

// The rows follow from 12 decimals a limb. For 4000 digits the rest is 4000 mod 12 = 4, the work
// digits are 4000 + 12 = 4012, these need 335 limbs when rounded up, and the integer part adds one
// more for a length of 336.
struct PlanCase {
    std::int32_t digits, rest, work, limbs, length;
};

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, InitSetsThePlan)
{
    const PlanCase& c = GetParam();
    Init(std::to_string(c.digits));
    EXPECT_EQ(RunState.DigitCount, c.digits);
    EXPECT_EQ(RunState.DigitRest, c.rest);
    EXPECT_EQ(RunState.WorkDigits, c.work);
    EXPECT_EQ(RunState.LimbCount, c.limbs);
    EXPECT_EQ(RunState.RegLength, c.length);
}

INSTANTIATE_TEST_SUITE_P(Table, PlanTable,
                         ::testing::Values(PlanCase{0, 0, 12, 1, 2}, PlanCase{1, 1, 13, 2, 3},
                                           PlanCase{12, 0, 24, 2, 3}, PlanCase{13, 1, 25, 3, 4},
                                           PlanCase{4000, 4, 4012, 335, 336},
                                           PlanCase{6500000, 8, 6500012, 541668, 541669}));

TEST_F(MachinPiRun, ZeroDigitsLeavesTheErrorInTheGuardLimb)
{
    Init("0");
    Berechnung();
    ASSERT_EQ(RunState.PiReg.Length(), 2);
    EXPECT_EQ(RunState.PiReg[0], 3);
    // The decimals of π begin 141592653589|793, so the calculation's error makes this limb 19
    // units too large. With no decimals asked for it is the guard limb, and PiText prints none of
    // it.
    EXPECT_EQ(RunState.PiReg[1], 141592653608);
}

struct TextCase {
    std::int32_t digits;
    const char* text;
};

// Takes the parameter through WithParamInterface, because MachinPiRun already is a test fixture
// and TestWithParam would bring in a second Test base.
class ResultTextTable : public MachinPiRun, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ResultTextTable, PiTextAsWorkedOut)
{
    Init(std::to_string(GetParam().digits));
    Berechnung();
    EXPECT_EQ(PiText(), GetParam().text);
}

// A blank stands between groups of twelve, not after each: 12 digits end without one, and the 13th
// brings the blank along with it.
INSTANTIATE_TEST_SUITE_P(Table, ResultTextTable,
                         ::testing::Values(TextCase{1, "3,\r\n1"}, TextCase{12, "3,\r\n141592653589"},
                                           TextCase{13, "3,\r\n141592653589 7"},
                                           TextCase{24, "3,\r\n141592653589 793238462643"},
                                           TextCase{25, "3,\r\n141592653589 793238462643 3"},
                                           // D = 0: the integer part alone; limb 0 padded as a
                                           // group would show twelve decimals that are not π's.
                                           TextCase{0, "3,\r\n"}));

TEST_F(MachinPiRun, BorrowedLimbIsPrintedAsTheValueItStandsFor)
{
    // A borrow can leave a limb at -1 without changing the register's value:
    // 3.141592653590|-1|5 is 3.141592653589|999999999999|5.
    Init("24");
    // Four limbs fit the plan for 24 digits: 24 + 12 = 36 work digits make 3 limbs, plus the
    // integer part. Limbs 1 and 2 are printed, limb 3 is the guard.
    RunState.PiReg = uLazRegisterArithDyn::RegNew(4);
    RunState.PiReg[0] = 3;
    RunState.PiReg[1] = 141592653590;
    RunState.PiReg[2] = -1;
    RunState.PiReg[3] = 5;
    EXPECT_EQ(PiText(), "3,\r\n141592653589 999999999999");
    // A borrow out of the guard limb reaches the printed ones too.
    RunState.PiReg[1] = 141592653589;
    RunState.PiReg[2] = 0;
    RunState.PiReg[3] = -7;
    // The guard limb's -7 borrows one from limb 2, whose 0 becomes 999999999999 and borrows in
    // turn from limb 1, so 589 ends as 588. The limbs therefore have to be settled from the last
    // one upwards before printing.
    EXPECT_EQ(PiText(), "3,\r\n141592653588 999999999999");
}

TEST_F(MachinPiRun, FourThousandDigitsLayout)
{
    Init("4000");
    Berechnung();
    const std::string text = PiText();
    ASSERT_EQ(text.substr(0, 4), "3,\r\n");
    const std::string decimals = text.substr(4);
    // 4000 = 333 * 12 + 4: each full group takes 12 digits and a blank, and the last four digits
    // follow without one.
    ASSERT_EQ(decimals.size(), 333u * 13 + 4);
    for (std::size_t g = 0; g < 333; ++g)
        ASSERT_EQ(decimals[g * 13 + 12], ' ') << "group " << g;
    EXPECT_EQ(decimals.find(' ', 333 * 13), std::string::npos) << "no blank after the last group";
}

class AgainstMpfr : public MachinPiRun, public ::testing::WithParamInterface<int> {};

TEST_P(AgainstMpfr, PrintedDecimalsArePis)
{
    const int digits = GetParam();
    Init(std::to_string(digits));
    Berechnung();
    EXPECT_EQ(PiText(), ExpectedPiText(digits)) << "D=" << digits;
}

INSTANTIATE_TEST_SUITE_P(Table, AgainstMpfr,
                         ::testing::Values(0, 1, 11, 12, 13, 23, 24, 25, 100, 761, 999, 4000, 5001, 9999, 24007,
                                           200003));

// throwOnCall counts from 1.
struct ThrowingHookCase {
    const char* name;
    int digits;
    int throwOnCall;  // the hook's call that throws
};

class HookThatThrows : public MachinPiRun, public ::testing::WithParamInterface<ThrowingHookCase> {};

// An exception of the pending-event hook while the workers run must stop and
// join them and then leave Berechnung; std::terminate would end the test program.
TEST_P(HookThatThrows, LeavesBerechnungWithNoThreadLeftAndTheNextRunIsRight)
{
    const ThrowingHookCase& c = GetParam();
    // Counted before the run, so threads the process already has do not pass for leftover workers.
    const int threadsBefore = ThreadsOfThisProcess();
    Init(std::to_string(c.digits));
    int calls = 0;
    SetPendingEventHook([&] {
        if (++calls == c.throwOnCall)
            throw std::bad_alloc();
    });
    EXPECT_THROW(Berechnung(), std::bad_alloc);
    // The counter goes up before the throw is decided, so a further call of the hook would show
    // here.
    EXPECT_EQ(calls, c.throwOnCall) << "the hook must not run again once it threw";
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore) << "a worker outlived Berechnung";
    EXPECT_TRUE(RegistersReleased());

    SetPendingEventHook({});
    // Runs again without a new Init: the plan must survive the failed run. The hook is removed
    // first, as it would go on counting calls.
    Berechnung();
    EXPECT_EQ(PiText(), ExpectedPiText(c.digits));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HookThatThrows,
    ::testing::Values(ThrowingHookCase{"small_first_call", 4000, 1},  // on the calling thread, before the set-up
                      ThrowingHookCase{"small_last_call", 4000, 3},   // before the outcome is gathered
                      // threaded: while the set-up runs, then deep inside the passes
                      ThrowingHookCase{"threaded_first_call", 200000, 1},
                      ThrowingHookCase{"threaded_second_call", 200000, 2},
                      // well inside the passes also where the events come only every 15 ms (Wine) on 8 cores
                      ThrowingHookCase{"threaded_during_the_passes", 200000, 15}),
    [](const auto& info) { return std::string(info.param.name); });

struct CertaintyCase {
    const char* name;
    ComputationMethod method;
    int uncertainEvaluations;  // the check says "uncertain" this many times first
    bool refused;
};

class CertaintyCheckFails : public MachinPiRun, public ::testing::WithParamInterface<CertaintyCase> {
protected:
    // Static, because the check is passed as a plain function that cannot capture anything. The
    // counters outlive a single test, so each one sets both before its run.
    static inline int checks = 0;
    static inline int uncertain = 0;
    static bool FakeCheck(const TRegister&, std::int32_t, std::int32_t, double, double)
    {
        // With uncertain = 1 the first call gives 1 > 1, false, and the second 2 > 1, true: one
        // repeat.
        return ++checks > uncertain;
    }
};

// Digits that stay uncertain after every repeat with one more guard limb are
// refused, never printed; up to that, a repeat gives π's digits, by either method.
TEST_P(CertaintyCheckFails, RepeatsWithMoreGuardLimbsThenRefuses)
{
    const CertaintyCase& c = GetParam();
    checks = 0;
    uncertain = c.uncertainEvaluations;
    const RunOptions options{.Method = c.method, .CertaintyCheck = FakeCheck};
    Init("1000");
    if (c.refused) {
        EXPECT_THROW(Berechnung(options), EUncertainDigits);
        // The evaluations use 0 to 4 extra guard limbs. Four uncertain answers still leave the
        // fifth to succeed; a fifth uncertain one ends in the exception.
        EXPECT_EQ(checks, 5) << "the first evaluation and four repeats";
        EXPECT_TRUE(RegistersReleased());
    } else {
        Berechnung(options);
        EXPECT_EQ(checks, c.uncertainEvaluations + 1);
        // RegLength keeps the planned length while the result grows by one limb a repeat. 1000
        // digits plan 86 limbs, so four repeats give a register of 90.
        EXPECT_EQ(RunState.PiReg.Length(), RunState.RegLength + c.uncertainEvaluations);
        EXPECT_EQ(LastCertification.ExtraGuardLimbs, c.uncertainEvaluations);
        EXPECT_EQ(PiText(), ExpectedPiText(1000));
    }
}

constexpr ComputationMethod Registers = ComputationMethod::Registers, Splitting = ComputationMethod::Splitting;

INSTANTIATE_TEST_SUITE_P(Table, CertaintyCheckFails,
                         ::testing::Values(CertaintyCase{"certain_at_once", Registers, 0, false},
                                           CertaintyCase{"one_repeat", Registers, 1, false},
                                           CertaintyCase{"certain_at_the_last_repeat", Registers, 4, false},
                                           CertaintyCase{"never_certain", Registers, 5, true},
                                           CertaintyCase{"splitting_one_repeat", Splitting, 1, false},
                                           CertaintyCase{"splitting_never_certain", Splitting, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only two fragments are required, so the wording around them may change.
TEST(EUncertainDigits, SaysInGermanThatNothingIsPrinted)
{
    const std::string message = EUncertainDigits().what();
    EXPECT_NE(message.find("Dezimalen"), std::string::npos) << message;
    EXPECT_NE(message.find("nicht ausgegeben"), std::string::npos) << message;
}

// The text has to be converted before the plan is touched: a failing Init must leave the values of
// the 13-digit plan in place.
TEST(Init, BadTextThrowsAndLeavesThePlan)
{
    Init("13");
    for (const char* text : {"", "abc", "12a", " 7", "0x10", "99999999999"})
        EXPECT_THROW(Init(text), uLazRegisterArithDyn::EConvertError) << '"' << text << '"';
    EXPECT_EQ(RunState.DigitCount, 13);
    EXPECT_EQ(RunState.RegLength, 4);
}

// These texts are whole numbers that the strict conversion accepts, so the range needs its own
// check, with its own exception type. 6500000 is the largest count admitted, 6500001 the first
// refused.
TEST(Init, CountOutsideTheAdmittedRangeIsRefusedBeforeThePlan)
{
    Init("13");
    // -30 would give a register of length 0; 2147483647 would overflow WorkDigits.
    for (const char* text : {"-1", "-30", "6500001", "2147483647"})
        EXPECT_THROW(Init(text), EDigitCountRange) << text;
    EXPECT_EQ(RunState.DigitCount, 13);
    EXPECT_EQ(RunState.LimbCount, 3);
    EXPECT_NO_THROW(Init("6500000"));
}

TEST_F(MachinPiRun, HookRunsAfterEachOfTheThreeOperationsOfATerm)
{
    Init("12");
    int calls = 0;
    SetPendingEventHook([&] { ++calls; });
    BerechnungReference();
    // The first term of a series makes no call, so 18 + 5 = 23 further terms with three calls each
    // give 69.
    EXPECT_EQ(calls, 3 * (18 + 5)) << "18 terms after the first for x = 5, 5 for x = 239";
}

TEST_F(MachinPiRun, AbortInTheFirstSeriesEndsItAndTheSecondAfterItsFirstDivision)
{
    Init("4000");
    int calls = 0;
    SetPendingEventHook([&] {
        // Calls 1 to 3 belong to the first term that makes calls, 4 to the next power division and
        // 5 to its term division. The flag set here must end the series before the call that would
        // follow the addition.
        if (++calls == 5)  // after the term division of the second term
            RunState.AbortFlag = true;
    });
    BerechnungReference();
    // The flag stays set, so the second series sees it at its first look and stops there; without
    // the abort it would go through all its terms.
    EXPECT_EQ(calls, 6) << "one more call: after the first power division of the second series";
    EXPECT_TRUE(RunState.AbortFlag);
}

// The reference run has to find out whether a hook is set before it calls one.
TEST_F(MachinPiRun, NoHookSetRunsWithoutOne)
{
    Init("100");
    EXPECT_NO_THROW(BerechnungReference());
    EXPECT_EQ(PiText(), ExpectedPiText(100));
}

}  // namespace
