// The fast method: both series by binary splitting, against MPFR and the
// registers, its certification, its abort in every phase and its progress.
#include "BinarySplitting.h"
#include "MachinPi.h"
#include "PassPipeline.h"
#include "PiReference.h"
#include "PiText.h"
#include "TestSupport.h"
#include "WorkerScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using testsupport::RegistersReleased;
using testsupport::ThreadsOfThisProcess;

// Every test runs with the method chosen and leaves the default behind.
class SplittingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunState.AbortFlag = false;
        SetPendingEventHook({});
        SetComputationMethod(ComputationMethod::Splitting);
    }
    void TearDown() override
    {
        SetComputationMethod(ComputationMethod::Registers);
        SetPrintedDigitsCheck(nullptr);
        SetPendingEventHook({});
        SetWorkerCount(0);
        RunState.AbortFlag = false;
        ReleaseRegisters();
    }
    static std::string TextBy(ComputationMethod method, int digits)
    {
        SetComputationMethod(method);
        Init(std::to_string(digits));
        Berechnung();
        std::string text = PiText();
        ReleaseRegisters();
        return text;
    }
};

// True once the process has `threads` threads again; a joined thread may
// stay listed for a moment after its join returned.
bool ThreadsSettleAt(int threads)
{
    for (int tries = 0; tries < 100; ++tries) {
        if (ThreadsOfThisProcess() == threads)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct CountCase {
    int digits;
    std::size_t workers;
};

class SplittingText : public SplittingRun, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SplittingText, IsMpfrsAndTheRegistersByteForByte)
{
    const CountCase& c = GetParam();
    SetWorkerCount(c.workers);
    const std::string splitting = TextBy(ComputationMethod::Splitting, c.digits);
    EXPECT_TRUE(LastCertification.Certified);
    EXPECT_EQ(LastCertification.Method, ComputationMethod::Splitting);
    EXPECT_EQ(splitting, ExpectedPiText(c.digits)) << "D=" << c.digits;
    EXPECT_EQ(splitting, TextBy(ComputationMethod::Registers, c.digits)) << "D=" << c.digits;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplittingText,
    ::testing::Values(CountCase{0, 0}, CountCase{1, 0}, CountCase{11, 0}, CountCase{12, 0}, CountCase{13, 0},
                      CountCase{24, 0}, CountCase{25, 0}, CountCase{4000, 0},
                      // a few counts off every boundary, then one on a single worker
                      CountCase{2719, 0}, CountCase{31337, 0}, CountCase{57803, 0}, CountCase{57803, 1},
                      // many chunks per series, merges split into their products, and more
                      // conversion pieces than limbs at the leaves
                      CountCase{100000, 0}, CountCase{100000, 3}),
    [](const auto& info) {
        return std::to_string(info.param.digits) + "_workers_" + std::to_string(info.param.workers);
    });

// The register's distance from pi, as the certification claims it, is the
// true one: the fractions the divisions dropped are accounted for exactly.
TEST_F(SplittingRun, CertifiedDistanceIsTheTrueOne)
{
    for (int digits : {12, 1000, 30011}) {
        Init(std::to_string(digits));
        Berechnung();
        const double truth = PiMinusRegisterInLastLimbUnits(NormalizedLimbs(RunState.PiReg));
        EXPECT_NEAR(LastCertification.Correction, truth, LastCertification.Uncertainty + 1e-9) << "D=" << digits;
        EXPECT_LT(LastCertification.Uncertainty, 1e-6) << "D=" << digits;
        ReleaseRegisters();
    }
}

struct CertaintyCase {
    const char* name;
    int uncertainEvaluations;  // the check says "uncertain" this many times first
    bool refused;
};

class SplittingCertaintyFails : public SplittingRun, public ::testing::WithParamInterface<CertaintyCase> {
protected:
    static inline int checks = 0;
    static inline int uncertain = 0;
    static bool FakeCheck(const TRegister&, std::int32_t, std::int32_t, double, double)
    {
        return ++checks > uncertain;
    }
};

TEST_P(SplittingCertaintyFails, RepeatsWithMoreGuardLimbsThenRefuses)
{
    const CertaintyCase& c = GetParam();
    checks = 0;
    uncertain = c.uncertainEvaluations;
    SetPrintedDigitsCheck(FakeCheck);
    Init("1000");
    if (c.refused) {
        EXPECT_THROW(Berechnung(), EUncertainDigits);
        EXPECT_EQ(checks, 5) << "the first evaluation and four repeats";
        EXPECT_TRUE(RegistersReleased());
    } else {
        Berechnung();
        EXPECT_EQ(checks, c.uncertainEvaluations + 1);
        EXPECT_EQ(RunState.PiReg.Length(), RunState.RegLength + c.uncertainEvaluations);
        EXPECT_EQ(LastCertification.ExtraGuardLimbs, c.uncertainEvaluations);
        EXPECT_EQ(PiText(), ExpectedPiText(1000));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SplittingCertaintyFails,
                         ::testing::Values(CertaintyCase{"one_repeat", 1, false},
                                           CertaintyCase{"never_certain", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PhaseCase {
    const char* name;
    SplittingPhase phase;
    std::size_t workers;
};

class SplittingAbort : public SplittingRun, public ::testing::WithParamInterface<PhaseCase> {};

// An abort in any phase ends the run with every worker joined, leaves the
// registers to be released, and the next run is right.
TEST_P(SplittingAbort, EndsTheRunInThatPhaseAndTheNextRunIsRight)
{
    const PhaseCase& c = GetParam();
    SetWorkerCount(c.workers);
    const int threadsBefore = ThreadsOfThisProcess();
    std::vector<SplittingPhase> seen;
    SetPendingEventHook([&] {
        const SplittingPhase now = CurrentSplittingPhase();
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
        if (now == c.phase)
            RunState.AbortFlag = true;
    });
    Init("60000");
    Berechnung();
    EXPECT_TRUE(RunState.AbortFlag);
    EXPECT_FALSE(LastCertification.Certified);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.phase) << "the run went on into a later phase";
    EXPECT_EQ(CurrentSplittingPhase(), SplittingPhase::Idle);
    EXPECT_TRUE(ThreadsSettleAt(threadsBefore)) << "a worker outlived the run";
    ReleaseRegisters();

    SetPendingEventHook({});
    RunState.AbortFlag = false;
    Init("60000");
    Berechnung();
    EXPECT_EQ(PiText(), ExpectedPiText(60000));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, SplittingAbort,
    ::testing::Values(PhaseCase{"series", SplittingPhase::Series, 2},
                      PhaseCase{"division", SplittingPhase::Division, 2},
                      PhaseCase{"conversion", SplittingPhase::Conversion, 2},
                      PhaseCase{"series_on_four", SplittingPhase::Series, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// An exception of the pending-event hook leaves Berechnung with the workers joined.
TEST_F(SplittingRun, HookThatThrowsLeavesNoThreadAndReleasesTheRegisters)
{
    SetWorkerCount(2);
    const int threadsBefore = ThreadsOfThisProcess();
    int calls = 0;
    SetPendingEventHook([&] {
        if (++calls == 3)
            throw std::runtime_error("hook");
    });
    Init("60000");
    EXPECT_THROW(Berechnung(), std::runtime_error);
    EXPECT_TRUE(ThreadsSettleAt(threadsBefore));
    EXPECT_TRUE(RegistersReleased());
}

// The progress the window shows only grows, and a finished run is at 100 %.
TEST_F(SplittingRun, ProgressOnlyGrowsAndEndsAtTheWhole)
{
    SetWorkerCount(2);
    std::vector<double> fractions;
    SetPendingEventHook([&] { fractions.push_back(RunProgressFraction()); });
    Init("150000");
    Berechnung();
    ASSERT_GT(fractions.size(), 3u);
    for (std::size_t i = 1; i < fractions.size(); ++i)
        ASSERT_GE(fractions[i], fractions[i - 1]) << "call " << i;
    EXPECT_GT(fractions[fractions.size() / 2], 0.0);
    EXPECT_EQ(RunProgress.WorkDone.load(), RunProgress.WorkTotal.load());
    EXPECT_DOUBLE_EQ(RunProgressFraction(), 1.0);
}

// The method is read when a run starts: the register method stays the default.
TEST(ComputationMethodChoice, RegistersUnlessChosen)
{
    EXPECT_EQ(ActiveComputationMethod(), ComputationMethod::Registers);
    RunState.AbortFlag = false;
    Init("30");
    Berechnung();
    EXPECT_EQ(LastCertification.Method, ComputationMethod::Registers);
    ReleaseRegisters();
}

}  // namespace
