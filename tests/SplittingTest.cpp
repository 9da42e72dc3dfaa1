// The fast method: both series by binary splitting, against MPFR and the
// registers, its certification, its abort in every phase and its progress.
#include "BinarySplitting.h"
#include "MachinPi.h"
#include "RunProgress.h"
#include "PiReference.h"
#include "PiText.h"
#include "RunStateTest.h"
#include "TestSupport.h"
#include "WorkerScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using testsupport::RegistersReleased;
using testsupport::ThreadsOfThisProcess;
using testsupport::ThreadsSettleAt;

// The run by splitting on `workers` threads (0: one per core).
RunOptions Splitting(std::size_t workers = 0)
{
    return {.Method = ComputationMethod::Splitting, .Engine = {.Workers = workers}};
}

class SplittingRun : public testsupport::RunStateTest {
protected:
    static std::string TextBy(ComputationMethod method, int digits, std::size_t workers)
    {
        Init(std::to_string(digits));
        Berechnung(RunOptions{.Method = method, .Engine = {.Workers = workers}});
        std::string text = PiText();
        ReleaseRegisters();
        return text;
    }
};

struct CountCase {
    int digits;
    std::size_t workers;
};

class SplittingText : public SplittingRun, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SplittingText, IsMpfrsAndTheRegistersByteForByte)
{
    const CountCase& c = GetParam();
    const std::string splitting = TextBy(ComputationMethod::Splitting, c.digits, c.workers);
    EXPECT_TRUE(LastCertification.Certified);
    EXPECT_EQ(LastCertification.Method, ComputationMethod::Splitting);
    EXPECT_EQ(splitting, ExpectedPiText(c.digits)) << "D=" << c.digits;
    EXPECT_EQ(splitting, TextBy(ComputationMethod::Registers, c.digits, c.workers)) << "D=" << c.digits;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplittingText,
    ::testing::Values(CountCase{0, 0}, CountCase{1, 0}, CountCase{11, 0}, CountCase{12, 0}, CountCase{13, 0},
                      CountCase{24, 0}, CountCase{25, 0}, CountCase{4000, 0},
                      // a few counts off every boundary, then one on a single worker
                      CountCase{2719, 0}, CountCase{31337, 0}, CountCase{57803, 0}, CountCase{57803, 1},
                      // many chunks per series, merges split into their products, and more
                      // conversion pieces than limbs at the leaves
                      CountCase{100000, 0}, CountCase{100000, 3},
                      // two workers, and eight: by plans and reciprocals from 150 000 on
                      CountCase{57803, 2}, CountCase{31337, 8}, CountCase{100000, 2}, CountCase{150001, 8}),
    [](const auto& info) {
        return std::to_string(info.param.digits) + "_workers_" + std::to_string(info.param.workers);
    });

// Counts whose products go by the transform and whose top merges take their
// cofactors by g's inverse, against MPFR alone (the registers take minutes there).
class LargeSplittingText : public SplittingRun, public ::testing::WithParamInterface<CountCase> {};

TEST_P(LargeSplittingText, IsMpfrsByteForByte)
{
    const CountCase& c = GetParam();
    const std::string splitting = TextBy(ComputationMethod::Splitting, c.digits, c.workers);
    EXPECT_TRUE(LastCertification.Certified);
    EXPECT_EQ(splitting, ExpectedPiText(c.digits)) << "D=" << c.digits;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LargeSplittingText,
    ::testing::Values(CountCase{400000, 3}, CountCase{1000000, 8}, CountCase{1000003, 2}),
    [](const auto& info) {
        return std::to_string(info.param.digits) + "_workers_" + std::to_string(info.param.workers);
    });

// The register's distance from pi, as the certification claims it, is the
// true one: the fractions the divisions dropped are accounted for exactly.
TEST_F(SplittingRun, CertifiedDistanceIsTheTrueOne)
{
    for (int digits : {12, 1000, 30011}) {
        Init(std::to_string(digits));
        Berechnung(Splitting());
        const double truth = PiMinusRegisterInLastLimbUnits(NormalizedLimbs(RunState.PiReg));
        EXPECT_NEAR(LastCertification.Correction, truth, LastCertification.Uncertainty + 1e-9) << "D=" << digits;
        EXPECT_LT(LastCertification.Uncertainty, 1e-6) << "D=" << digits;
        ReleaseRegisters();
    }
}

// On 4 workers and more, from 150 000 decimals on, the series' divisions (by
// scaled inverses) and the conversion's first halvings (by reciprocals) go
// by what was made beside the chunks:
// the digits and the certified distance are the same, and the run took that
// way (a divisor planned wrongly would fall back to GMP's division unseen).
TEST_F(SplittingRun, ByReciprocalsTheDigitsAndTheirDistanceAreRight)
{
    for (const int digits : {150000, 150013}) {
        Init(std::to_string(digits));
        Berechnung(Splitting(8));
        EXPECT_TRUE(LastCertification.Certified);
        EXPECT_EQ(PiText(), ExpectedPiText(digits)) << "D=" << digits;
        const double truth = PiMinusRegisterInLastLimbUnits(NormalizedLimbs(RunState.PiReg));
        EXPECT_NEAR(LastCertification.Correction, truth, LastCertification.Uncertainty + 1e-9) << "D=" << digits;
        ReleaseRegisters();
        std::vector<std::string> kinds;
        for (const TaskKindProfile& kind : LastSplittingProfile())
            kinds.push_back(kind.kind);
        for (const char* expected : {"division: product by planned inverse", "conversion: product by reciprocal"})
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), expected), kinds.end()) << expected << ", D=" << digits;
    }
}

struct PhaseCase {
    const char* name;
    SplittingPhase phase;
    std::size_t workers;
    int digits = 60000;
};

class SplittingAbort : public SplittingRun, public ::testing::WithParamInterface<PhaseCase> {};

// An abort in any phase ends the run with every worker joined, leaves the
// registers to be released, and the next run is right.  The abort comes as
// the phase's first task starts (a phase of a small run may be over between
// two rounds of events), and the events see it.
TEST_P(SplittingAbort, EndsTheRunInThatPhaseAndTheNextRunIsRight)
{
    const PhaseCase& c = GetParam();
    const int threadsBefore = ThreadsOfThisProcess();
    std::mutex seenMutex;
    std::vector<SplittingPhase> seen;
    auto see = [&] {
        // Read under the lock: a worker that read the phase before another
        // moved it on would otherwise log the earlier phase after the later.
        std::lock_guard lock(seenMutex);
        const SplittingPhase now = CurrentSplittingPhase();
        if (now != SplittingPhase::Idle && (seen.empty() || seen.back() != now))
            seen.push_back(now);
        return now;
    };
    SetPendingEventHook([&] { see(); });
    RunOptions options = Splitting(c.workers);
    options.Engine.TaskFault = [&](std::string_view) {
        if (see() == c.phase)
            RunState.AbortFlag = true;
    };
    Init(std::to_string(c.digits));
    Berechnung(options);
    EXPECT_TRUE(RunState.AbortFlag);
    EXPECT_FALSE(LastCertification.Certified);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.phase) << "the run went on into a later phase";
    EXPECT_EQ(CurrentSplittingPhase(), SplittingPhase::Idle);
    EXPECT_TRUE(ThreadsSettleAt(threadsBefore)) << "a worker outlived the run";
    ReleaseRegisters();

    SetPendingEventHook({});
    RunState.AbortFlag = false;
    Init(std::to_string(c.digits));
    Berechnung(Splitting(c.workers));
    EXPECT_EQ(PiText(), ExpectedPiText(c.digits));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, SplittingAbort,
    ::testing::Values(PhaseCase{"series", SplittingPhase::Series, 2},
                      PhaseCase{"division", SplittingPhase::Division, 2},
                      PhaseCase{"conversion", SplittingPhase::Conversion, 2},
                      PhaseCase{"series_on_four", SplittingPhase::Series, 4},
                      // three workers: chunks and merges that do not pair evenly with them
                      PhaseCase{"series_on_three", SplittingPhase::Series, 3},
                      PhaseCase{"division_on_three", SplittingPhase::Division, 3},
                      // while the planners wait for what their plans are made of, or make them
                      PhaseCase{"series_by_reciprocals", SplittingPhase::Series, 8, 150000},
                      // a run whose divisions and first halvings go by reciprocals
                      PhaseCase{"division_by_reciprocals", SplittingPhase::Division, 8, 150000},
                      PhaseCase{"conversion_by_reciprocals", SplittingPhase::Conversion, 8, 150000}),
    [](const auto& info) { return std::string(info.param.name); });

// An abort as the first merge starts, while chunks and what the plans are
// made of still run beside it: every worker leaves, the run ends in its
// series, and the next run is right.
TEST_F(SplittingRun, AbortAsTheMergesStartEndsTheRunInItsSeries)
{
    for (const std::size_t workers : {2u, 3u, 8u}) {
        const int threadsBefore = ThreadsOfThisProcess();
        std::atomic<bool> abortedInMerges{false};
        RunOptions options = Splitting(workers);
        options.Engine.TaskFault = [&](std::string_view kind) {
            if (kind.rfind("merge", 0) == 0 && !abortedInMerges.exchange(true))
                RunState.AbortFlag = true;
        };
        Init("150000");
        Berechnung(options);
        ASSERT_TRUE(abortedInMerges) << workers << " workers";
        EXPECT_TRUE(RunState.AbortFlag);
        EXPECT_FALSE(LastCertification.Certified);
        for (const TaskKindProfile& kind : LastSplittingProfile())
            EXPECT_NE(std::string(kind.kind).rfind("division", 0), 0u)
                << "the run went on into its division on " << workers << " workers";
        EXPECT_TRUE(ThreadsSettleAt(threadsBefore)) << workers << " workers";
        ReleaseRegisters();
        RunState.AbortFlag = false;
        Init("150000");
        Berechnung(Splitting(workers));
        EXPECT_EQ(PiText(), ExpectedPiText(150000)) << workers << " workers";
        ReleaseRegisters();
    }
}

// The same run on the same workers makes the same tasks every time: the
// path is chosen from the sizes and the workers alone, never from which
// thread got somewhere first.
struct PathCase {
    int digits;
    std::size_t workers;
};

class SplittingPath : public SplittingRun, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SplittingPath, IsTheSameOnEveryRun)
{
    const PathCase& c = GetParam();
    auto tasksOfARun = [&] {
        Init(std::to_string(c.digits));
        Berechnung(Splitting(c.workers));
        ReleaseRegisters();
        std::vector<std::pair<std::string, std::size_t>> tasks;
        for (const TaskKindProfile& kind : LastSplittingProfile())
            tasks.emplace_back(kind.kind, kind.tasks);
        std::sort(tasks.begin(), tasks.end());
        return tasks;
    };
    const auto first = tasksOfARun();
    ASSERT_FALSE(first.empty());
    for (int again = 0; again < 4; ++again)
        EXPECT_EQ(tasksOfARun(), first) << "run " << again + 2;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SplittingPath,
    ::testing::Values(PathCase{30000, 8}, PathCase{100000, 8},
                      // divided by plans, the last merges to their cuts, halvings by reciprocals
                      PathCase{150000, 8}, PathCase{400000, 8}, PathCase{150000, 3}),
    [](const auto& info) {
        return std::to_string(info.param.digits) + "_workers_" + std::to_string(info.param.workers);
    });

// An exception of the pending-event hook leaves Berechnung with the workers
// joined, at each of the first calls: before the tasks start, while the
// plans are made beside the series, and later (the 12th call, 24 ms in: a
// run of 1 000 000 decimals, where 150 000 on 8 fast cores ended sooner).
TEST_F(SplittingRun, HookThatThrowsLeavesNoThreadAndReleasesTheRegisters)
{
    struct Case {
        std::size_t workers;
        const char* digits;
        int throwAtCall;
    };
    for (const Case& c : {Case{2, "60000", 3}, Case{8, "150000", 1}, Case{8, "150000", 3}, Case{8, "1000000", 12}}) {
        const int threadsBefore = ThreadsOfThisProcess();
        int calls = 0;
        SetPendingEventHook([&] {
            if (++calls == c.throwAtCall)
                throw std::runtime_error("hook");
        });
        Init(c.digits);
        EXPECT_THROW(Berechnung(Splitting(c.workers)), std::runtime_error) << c.workers << " workers, call " << c.throwAtCall;
        EXPECT_TRUE(ThreadsSettleAt(threadsBefore)) << c.workers << " workers, call " << c.throwAtCall;
        EXPECT_TRUE(RegistersReleased());
        SetPendingEventHook({});
    }
}

// A task's fault, thrown from the run's fault hook.
struct TaskFailure : std::runtime_error {
    TaskFailure() : std::runtime_error("task fault") {}
};

struct FaultCase {
    const char* name;
    const char* kind;  // the fault is thrown at every task of a kind whose name starts so
    std::size_t workers;
    int digits = 150000;
};

class SplittingFailure : public SplittingRun, public ::testing::WithParamInterface<FaultCase> {};

// A task that throws in any phase fails the run: Berechnung throws that
// exception once every thread is gone, the registers are released and
// nothing is certified, never an "aborted" run whose zero limbs would be
// printed as pi.  The next run is right.
TEST_P(SplittingFailure, IsThrownOnceEveryThreadIsGoneNeverAResult)
{
    const FaultCase& c = GetParam();
    const int threadsBefore = ThreadsOfThisProcess();
    std::atomic<int> thrown{0};
    RunOptions options = Splitting(c.workers);
    options.Engine.TaskFault = [&](std::string_view step) {
        if (step.rfind(c.kind, 0) == 0) {
            ++thrown;
            throw TaskFailure();
        }
    };
    Init(std::to_string(c.digits));
    EXPECT_THROW(Berechnung(options), TaskFailure);
    EXPECT_GE(thrown.load(), 1) << "no task of a kind named " << c.kind;
    EXPECT_FALSE(RunState.AbortFlag);
    EXPECT_FALSE(LastCertification.Certified);
    EXPECT_TRUE(RegistersReleased());
    EXPECT_EQ(CurrentSplittingPhase(), SplittingPhase::Idle);
    EXPECT_TRUE(ThreadsSettleAt(threadsBefore)) << "a thread outlived the failed run";

    Init(std::to_string(c.digits));
    Berechnung(Splitting(c.workers));
    EXPECT_EQ(PiText(), ExpectedPiText(c.digits));
    ReleaseRegisters();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SplittingFailure,
    // On one worker each series is one chunk, its merges inside it.
    ::testing::Values(FaultCase{"sieve_on_one", "sieve", 1}, FaultCase{"chunks_on_one", "chunk", 1},
                      FaultCase{"division_on_one", "division", 1},
                      FaultCase{"conversion_on_one", "conversion", 1}, FaultCase{"chunks_on_three", "chunk", 3},
                      FaultCase{"merge_on_three", "merge", 3}, FaultCase{"division_on_three", "division", 3},
                      FaultCase{"conversion_on_three", "conversion", 3},
                      FaultCase{"chunks_on_eight", "chunk", 8}, FaultCase{"merge_on_eight", "merge", 8},
                      // beside the series: its failure used to stop the run as an abort
                      FaultCase{"plan_on_eight", "plan", 8},
                      FaultCase{"plan_divisor_on_eight", "plan: divisor", 8},
                      FaultCase{"division_on_eight", "division", 8},
                      FaultCase{"conversion_on_eight", "conversion", 8},
                      // a merge once its products ran, the last ones to the plans' cuts among them,
                      // and the halvings by reciprocals
                      FaultCase{"merge_sum_on_eight_of_a_larger_run", "merge: sum", 8, 400000},
                      FaultCase{"reciprocal_halving_on_eight", "conversion: product by reciprocal", 8}),
    [](const auto& info) { return std::string(info.param.name); });

// The progress the window shows only grows, and a finished run is at 100 %.
class SplittingProgress : public SplittingRun, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SplittingProgress, OnlyGrowsAndEndsAtTheWhole)
{
    std::vector<double> fractions;
    SetPendingEventHook([&] { fractions.push_back(RunProgressFraction()); });
    Init("150000");
    Berechnung(Splitting(GetParam()));
    ASSERT_GT(fractions.size(), 3u);
    for (std::size_t i = 1; i < fractions.size(); ++i)
        ASSERT_GE(fractions[i], fractions[i - 1]) << "call " << i;
    EXPECT_GT(fractions[fractions.size() / 2], 0.0);
    EXPECT_EQ(RunProgress.WorkDone.load(), RunProgress.WorkTotal.load());
    EXPECT_DOUBLE_EQ(RunProgressFraction(), 1.0);
}

// On 2 workers every merge reports itself; on 8 each series' last merge goes
// to its plan's cut and is reported by its division.
INSTANTIATE_TEST_SUITE_P(Workers, SplittingProgress, ::testing::Values(2, 8),
                         [](const auto& info) { return std::to_string(info.param) + "_workers"; });

// The register method stays the default.
TEST(ComputationMethodChoice, RegistersUnlessChosen)
{
    RunState.AbortFlag = false;
    Init("30");
    Berechnung();
    EXPECT_EQ(LastCertification.Method, ComputationMethod::Registers);
    ReleaseRegisters();
}

}  // namespace
