// The series engine against the step-by-step registers: its scheduler, its
// kernel table, its pipelined passes on any number of workers, and its abort.
#include "MachinPi.h"
#include "RunProgress.h"
#include "SeriesEngine.h"
#include "WorkerScheduler.h"
#include "SeriesKernel.h"
#include "RunStateTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using testsupport::AvailableKernels;
using testsupport::Limbs;
using testsupport::LimbsOf;
using testsupport::ThreadsSettleAt;

struct ReferenceSeries {
    Limbs sum, power, term;
    bool subtractNext;
    std::int32_t lastK;
};

// The registers ArcTanSeries leaves, step by step.
ReferenceSeries ReferenceOf(std::int32_t x, std::int32_t factor)
{
    ArcTanSeries(x, factor);
    return {LimbsOf(RunState.SumReg), LimbsOf(RunState.PowerReg), LimbsOf(RunState.TermReg), RunState.SubtractNext,
            LastIndex(TermBound(x, factor, RunState.WorkDigits))};
}

void ExpectSameSeries(const ReferenceSeries& reference, const SeriesOutcome& engine, const char* name, int digits)
{
    EXPECT_EQ(LimbsOf(engine.SumReg), reference.sum) << name << " SumReg, D=" << digits;
    EXPECT_EQ(LimbsOf(engine.PowerReg), reference.power) << name << " PowerReg, D=" << digits;
    EXPECT_EQ(LimbsOf(engine.TermReg), reference.term) << name << " TermReg, D=" << digits;
    EXPECT_EQ(engine.SubtractNext, reference.subtractNext) << name << ", D=" << digits;
    EXPECT_EQ(engine.LastK, reference.lastK) << name << ", D=" << digits;
}

class EngineFixture : public testsupport::RunStateTest {};

class EngineAgainstReference : public EngineFixture, public ::testing::WithParamInterface<int> {};

TEST_P(EngineAgainstReference, EveryRegisterEqualsTheStepByStepOnes)
{
    const int digits = GetParam();
    Init(std::to_string(digits));
    const ReferenceSeries reference5 = ReferenceOf(5, 16);
    const ReferenceSeries reference239 = ReferenceOf(239, 4);
    BerechnungReference();
    const Limbs referencePi = LimbsOf(RunState.PiReg);

    for (const KernelEntry& kernel : AvailableKernels()) {
        SCOPED_TRACE(kernel.name);
        const EngineOptions options{.Kernel = kernel.kernel};
        std::atomic<bool> noAbort{false};
        EngineResult result = EvaluateSeries(RunState.RegLength, RunState.WorkDigits, options, {}, noAbort);
        ASSERT_FALSE(result.Aborted);
        ExpectSameSeries(reference5, result.Series[0], "arctan(1/5)", digits);
        ExpectSameSeries(reference239, result.Series[1], "arctan(1/239)", digits);

        Berechnung(RunOptions{.Engine = options});
        EXPECT_EQ(LimbsOf(RunState.PiReg), referencePi) << "PiReg, D=" << digits;
        EXPECT_EQ(RunState.SubtractNext, reference239.subtractNext);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineAgainstReference,
                         ::testing::Values(0, 1, 11, 12, 13, 25,
                                           100,    // fewer limbs than lanes in a pass
                                           761,    // just before the six nines at decimal 762
                                           4000, 20000, 36011, 61234, 100000));

// The worker count asked for bounds the threads of a run (set-up and
// outcome included) and never changes its registers, also with more
// workers than cores.
class WorkerCount : public EngineFixture, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WorkerCount, BoundsTheThreadsAndKeepsTheRegisters)
{
    const std::size_t workers = GetParam();
    Init("20000");  // enough work for threads of its own
    BerechnungReference();
    const Limbs referencePi = LimbsOf(RunState.PiReg);
    const int before = testsupport::ThreadsOfThisProcess();
    int most = 0;
    SetPendingEventHook([&] { most = std::max(most, testsupport::ThreadsOfThisProcess() - before); });
    Berechnung(RunOptions{.Engine = {.Workers = workers}});
    SetPendingEventHook({});
    EXPECT_EQ(LimbsOf(RunState.PiReg), referencePi);
    if (before < 0)
        GTEST_SKIP() << "the registers are right; this system does not tell the threads of a process";
    const std::size_t expected = workers == 0 ? UsableCores() : workers;
    EXPECT_GE(most, 1);
    EXPECT_LE(static_cast<std::size_t>(most), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerCount,
                         ::testing::Values(std::size_t{1}, std::size_t{2}, std::size_t{3},
                                           std::size_t{8},  // more than the cores and the four shares
                                           std::size_t{0}),  // one per usable core
                         [](const auto& info) {
                             return info.param == 0 ? std::string("default") : std::to_string(info.param);
                         });

#ifdef __linux__
// A process pinned to one core, as a container with a CPU limit would be, counts that one.
TEST(UsableCores, FollowTheAffinityMask)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t pinned = UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(UsableCores(), static_cast<std::size_t>(CPU_COUNT(&saved)));
}
#endif

// The turn order the workers take passes in: a pass may wait only for the one
// before it in its share, so that one must come earlier, or two workers could
// wait for each other; and every pass comes exactly once.
class TurnOrder : public ::testing::TestWithParam<std::vector<std::size_t>> {};

TEST_P(TurnOrder, PutsEveryItemAfterTheOneBeforeItAndTakesTurns)
{
    const std::vector<std::size_t>& lengths = GetParam();
    const std::vector<TurnItem> order = InTurns(lengths);
    std::vector<std::size_t> seen(lengths.size(), 0);
    std::size_t lastTurn = 0;
    for (const TurnItem& item : order) {
        ASSERT_LT(item.sequence, lengths.size());
        EXPECT_EQ(item.item, seen[item.sequence]) << "sequence " << item.sequence;
        ++seen[item.sequence];
        EXPECT_GE(item.item, lastTurn) << "turns go round: item " << item.item << " after turn " << lastTurn;
        lastTurn = item.item;
    }
    EXPECT_EQ(seen, lengths);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnOrder,
                         ::testing::Values(std::vector<std::size_t>{3, 1, 2}, std::vector<std::size_t>{},
                                           // a share without passes (no terms left) among others
                                           std::vector<std::size_t>{0, 2}, std::vector<std::size_t>{5}));

// Which kernel a run gets on CPUs with each set of instruction sets: the
// supported kernels are told, not read from this CPU, so every row runs on
// every machine.
struct FallbackCase {
    const char* name;
    std::vector<EngineKernel> supported;  // the portable kernel always is
    EngineKernel asked, expected;
};

class KernelFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(KernelFallback, TakesTheKernelAskedForOrTheNextTheCpuHas)
{
    const FallbackCase& c = GetParam();
    auto supported = [&](const KernelEntry& entry) {
        return entry.kernel == EngineKernel::Portable ||
               std::find(c.supported.begin(), c.supported.end(), entry.kernel) != c.supported.end();
    };
    EXPECT_EQ(SupportedKernel(c.asked, supported).kernel, c.expected);
}

constexpr EngineKernel Automatic = EngineKernel::Automatic, Portable = EngineKernel::Portable,
                       Avx2 = EngineKernel::Avx2, Avx512 = EngineKernel::Avx512;

INSTANTIATE_TEST_SUITE_P(
    Table, KernelFallback,
    ::testing::Values(FallbackCase{"both_automatic", {Avx512, Avx2}, Automatic, Avx512},
                      FallbackCase{"both_avx2", {Avx512, Avx2}, Avx2, Avx2},
                      FallbackCase{"both_portable", {Avx512, Avx2}, Portable, Portable},
                      // a Zen 3: AVX2 only, so an AVX-512 request runs AVX2
                      FallbackCase{"avx2_only_automatic", {Avx2}, Automatic, Avx2},
                      FallbackCase{"avx2_only_avx512", {Avx2}, Avx512, Avx2},
                      // an old CPU without either: everything runs the portable kernel
                      FallbackCase{"none_automatic", {}, Automatic, Portable},
                      FallbackCase{"none_avx512", {}, Avx512, Portable},
                      FallbackCase{"none_avx2", {}, Avx2, Portable},
                      // AVX-512 without AVX2 with FMA: AVX2 falls past AVX-512, never up to it
                      FallbackCase{"avx512_only_avx2", {Avx512}, Avx2, Portable},
                      FallbackCase{"avx512_only_automatic", {Avx512}, Automatic, Avx512}),
    [](const auto& info) { return std::string(info.param.name); });

// This CPU's own answer agrees with what its instruction sets say.
TEST(KernelFallback, ThisCpuRunsTheKernelItReportsSupported)
{
    for (const KernelEntry& entry : EngineKernels())
        EXPECT_EQ(KernelFor(entry.kernel) == entry.kernel, entry.supported()) << entry.name;
    EXPECT_TRUE(SupportedKernel(KernelFor(EngineKernel::Automatic)).supported());
}

// Passes of one share run side by side, each a block behind the one before:
// with any number of workers, and every kernel, the registers must be the
// step-by-step ones, limb for limb.
class PipelinedPasses : public EngineFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PipelinedPasses, GiveTheStepByStepRegistersOnAnyNumberOfWorkers)
{
    const int digits = GetParam();
    Init(std::to_string(digits));
    const ReferenceSeries reference5 = ReferenceOf(5, 16);
    const ReferenceSeries reference239 = ReferenceOf(239, 4);
    for (const KernelEntry& kernel : AvailableKernels())
        for (std::size_t workers : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(std::string(kernel.name) + ", " + std::to_string(workers) + " workers");
            const EngineOptions options{.Kernel = kernel.kernel, .Workers = workers};
            std::atomic<bool> noAbort{false};
            EngineResult result = EvaluateSeries(RunState.RegLength, RunState.WorkDigits, options, {}, noAbort);
            ASSERT_FALSE(result.Aborted);
            ExpectSameSeries(reference5, result.Series[0], "arctan(1/5)", digits);
            ExpectSameSeries(reference239, result.Series[1], "arctan(1/239)", digits);
        }
}

INSTANTIATE_TEST_SUITE_P(Table, PipelinedPasses,
                         ::testing::Values(20000,    // the smallest count with threads of its own
                                           36011,    // past 128 passes of a share: a normalisation in flight
                                           61234));  // the shares of arctan(1/239) end passes before the others

struct LimitCase {
    int digits;
    std::int64_t combinedLimit;
};

class SecondTermsInTwoSteps : public EngineFixture, public ::testing::WithParamInterface<LimitCase> {};

// Above 2 900 000 decimals the paired terms' divisor 25 (k + 2) grows past a
// lazy divisor and the passes divide in two steps; a lower limit reaches that
// way, and the switch from one way to the other within a series, here.
TEST_P(SecondTermsInTwoSteps, GiveTheSameRegisters)
{
    const LimitCase& c = GetParam();
    Init(std::to_string(c.digits));
    const ReferenceSeries reference5 = ReferenceOf(5, 16);
    const ReferenceSeries reference239 = ReferenceOf(239, 4);
    for (const KernelEntry& kernel : AvailableKernels()) {
        SCOPED_TRACE(kernel.name);
        const EngineOptions options{.Kernel = kernel.kernel, .CombinedDivisorLimit = c.combinedLimit};
        std::atomic<bool> noAbort{false};
        EngineResult result = EvaluateSeries(RunState.RegLength, RunState.WorkDigits, options, {}, noAbort);
        ExpectSameSeries(reference5, result.Series[0], "arctan(1/5)", c.digits);
        ExpectSameSeries(reference239, result.Series[1], "arctan(1/239)", c.digits);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SecondTermsInTwoSteps,
                         ::testing::Values(LimitCase{13, 0}, LimitCase{4000, 0},
                                           LimitCase{20000, 300000}));  // switches at k = 12 000

// An abort at the largest count ends the run within blocks, also with more
// workers than cores waiting on each other's passes; no thread is left behind.
class EngineAbort : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EngineAbort, AnAbortFromThePendingEventHookEndsTheLargestRun)
{
    Init("6500000");
    RunState.AbortFlag = false;
    const std::thread::id caller = std::this_thread::get_id();
    const int threadsBefore = testsupport::ThreadsOfThisProcess();
    int calls = 0;
    bool otherThread = false;
    SetPendingEventHook([&] {
        otherThread = otherThread || std::this_thread::get_id() != caller;
        if (++calls == 3)
            RunState.AbortFlag = true;
    });
    Berechnung(RunOptions{.Engine = {.Workers = GetParam()}});
    SetPendingEventHook({});
    EXPECT_GE(calls, 3);
    EXPECT_FALSE(otherThread) << "the hook must run on the calling (user-interface) thread";
    EXPECT_EQ(testsupport::ThreadsOfThisProcess(), threadsBefore);
    RunState.AbortFlag = false;
    ReleaseRegisters();
}

INSTANTIATE_TEST_SUITE_P(Workers, EngineAbort, ::testing::Values(std::size_t{0}, std::size_t{8}),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("default") : std::to_string(info.param);
                         });

// Where an abort comes from: the window's Ausstieg or close sets the flag on
// the user-interface thread while the workers run; the pending-event hook may
// set it, or throw.
enum class AbortSource { OtherThread, Hook, ThrowingHook };

struct AbortCase {
    std::size_t workers;
    AbortSource source;
    double moment;  // the share of the run's work done when the abort comes
};

// An abort among three or more workers, while several passes of one share run
// side by side: every pass stops without touching limbs or accounting that a
// pass still running owns, and the run ends with its threads joined.  Short
// passes (20 000 to 61 234 decimals) keep many of them in flight; a race shows
// as a ThreadSanitizer report in the build made with it.
class AbortAmongWorkers : public EngineFixture, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortAmongWorkers, StopsEveryPassAndJoinsEveryThread)
{
    const AbortCase& c = GetParam();
    const int threadsBefore = testsupport::ThreadsOfThisProcess();
    // Counts of one block per pass and of two and three.  A race between
    // passes needs luck in its timing, so each row tries many times where
    // ThreadSanitizer watches; elsewhere a few runs check the outcome.
    constexpr int Repeats = testsupport::ThreadSanitizerOn ? 128 : 6;
    int aborted = 0;
    for (int repeat = 0; repeat < Repeats; ++repeat) {
        const int digits = std::array{20000, 36011, 61234}[repeat % 3];
        const double moment = c.moment + 0.02 * (repeat % 4);
        SCOPED_TRACE("D=" + std::to_string(digits) + ", repeat " + std::to_string(repeat));
        Init(std::to_string(digits));
        RunState.AbortFlag = false;
        // The last run's fraction must not look due before this run starts.
        ResetRunProgress();
        auto due = [&] { return RunProgressFraction() >= moment; };
        std::atomic<bool> runOver{false};
        std::thread aborter;
        if (c.source == AbortSource::OtherThread)
            aborter = std::thread([&] {
                // Polls as the user-interface thread would, leaving the cores to the workers.
                while (!runOver.load() && !due())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                RunState.AbortFlag = true;
            });
        else
            SetPendingEventHook([&] {
                if (!due())
                    return;
                if (c.source == AbortSource::ThrowingHook)
                    throw std::runtime_error("hook");
                RunState.AbortFlag = true;
            });
        bool threw = false;
        try {
            Berechnung(RunOptions{.Engine = {.Workers = c.workers}});
        } catch (const std::runtime_error&) {
            threw = true;
        }
        runOver = true;
        if (aborter.joinable())
            aborter.join();
        SetPendingEventHook({});
        if (c.source == AbortSource::ThrowingHook) {
            EXPECT_TRUE(threw || LastCertification.Certified);
            EXPECT_TRUE(!threw || testsupport::RegistersReleased());
        } else {
            EXPECT_FALSE(threw);
        }
        aborted += threw || !LastCertification.Certified ? 1 : 0;
        EXPECT_TRUE(ThreadsSettleAt(threadsBefore)) << "a worker outlived the run";
    }
    // An abort halfway or earlier comes while the passes run (but for a
    // thread the machine's load kept from running in time).
    if (c.moment <= 0.5) {
        EXPECT_GT(aborted, Repeats / 2);
    }
    RunState.AbortFlag = false;
}

std::vector<AbortCase> AbortCases()
{
    std::vector<AbortCase> cases;
    for (std::size_t workers : {3, 5, 8})
        for (AbortSource source : {AbortSource::OtherThread, AbortSource::Hook, AbortSource::ThrowingHook})
            for (double moment : {0.05, 0.5, 0.9})
                cases.push_back({workers, source, moment});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, AbortAmongWorkers, ::testing::ValuesIn(AbortCases()), [](const auto& info) {
    const AbortCase& c = info.param;
    const char* source = c.source == AbortSource::OtherThread ? "other_thread"
                         : c.source == AbortSource::Hook      ? "hook"
                                                              : "throwing_hook";
    const char* moment = c.moment < 0.1 ? "early" : c.moment < 0.6 ? "middle" : "late";
    return std::to_string(c.workers) + "_workers_" + source + "_" + moment;
});

}  // namespace
