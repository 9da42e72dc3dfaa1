// The series engine against the step-by-step registers, and the certainty of printed digits.
#include "MachinPi.h"
#include "PiReference.h"
#include "PiText.h"
#include "TestSupport.h"
#include "SeriesEngine.h"
#include "SeriesKernel.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using uLazRegisterArithDyn::RegBase;
using uLazRegisterArithDyn::RegNew;
using testsupport::Limbs;
using testsupport::LimbsOf;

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

// The kernels of the engine's table that this CPU runs.
std::vector<KernelEntry> AvailableKernels()
{
    std::vector<KernelEntry> kernels;
    for (const KernelEntry& entry : EngineKernels())
        if (entry.supported())
            kernels.push_back(entry);
    return kernels;
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunState.AbortFlag = false;
        SetPendingEventHook({});
    }
    void TearDown() override
    {
        SetEngineKernel(EngineKernel::Automatic);
        ReleaseRegisters();
    }
};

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
        SetEngineKernel(kernel.kernel);
        std::atomic<bool> noAbort{false};
        EngineResult result = EvaluateSeries(RunState.RegLength, RunState.WorkDigits, {}, noAbort);
        ASSERT_FALSE(result.Aborted);
        ExpectSameSeries(reference5, result.Series[0], "arctan(1/5)", digits);
        ExpectSameSeries(reference239, result.Series[1], "arctan(1/239)", digits);

        Berechnung();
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
class WorkerCount : public EngineFixture, public ::testing::WithParamInterface<std::size_t> {
protected:
    void TearDown() override
    {
        SetWorkerCount(0);
        EngineFixture::TearDown();
    }
};

TEST_P(WorkerCount, BoundsTheThreadsAndKeepsTheRegisters)
{
    const std::size_t workers = GetParam();
    Init("20000");  // enough work for threads of its own
    BerechnungReference();
    const Limbs referencePi = LimbsOf(RunState.PiReg);
    const int before = testsupport::ThreadsOfThisProcess();
    int most = 0;
    SetPendingEventHook([&] { most = std::max(most, testsupport::ThreadsOfThisProcess() - before); });
    SetWorkerCount(workers);
    Berechnung();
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

// A kernel asked for that the CPU lacks falls back to one it has, and the
// portable kernel is always there: a run never ends up without a kernel.
TEST(KernelTable, EveryChoiceEndsAtASupportedKernel)
{
    for (EngineKernel kernel : {EngineKernel::Automatic, EngineKernel::Portable, EngineKernel::Avx2, EngineKernel::Avx512}) {
        const KernelEntry& chosen = SupportedKernel(kernel);
        EXPECT_TRUE(chosen.supported()) << chosen.name;
        if (kernel != EngineKernel::Automatic && EngineKernelSupported(kernel)) {
            EXPECT_EQ(chosen.kernel, kernel) << chosen.name;
        }
    }
    EXPECT_EQ(SupportedKernel(EngineKernel::Portable).kernel, EngineKernel::Portable);
    // Automatic takes the fastest the CPU has: the first supported entry.
    for (const KernelEntry& entry : EngineKernels())
        if (entry.supported()) {
            EXPECT_EQ(SupportedKernel(EngineKernel::Automatic).kernel, entry.kernel);
            break;
        }
}

// Passes of one share run side by side, each a block behind the one before:
// with any number of workers, and every kernel, the registers must be the
// step-by-step ones, limb for limb.
class PipelinedPasses : public EngineFixture, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override
    {
        SetWorkerCount(0);
        EngineFixture::TearDown();
    }
};

TEST_P(PipelinedPasses, GiveTheStepByStepRegistersOnAnyNumberOfWorkers)
{
    const int digits = GetParam();
    Init(std::to_string(digits));
    const ReferenceSeries reference5 = ReferenceOf(5, 16);
    const ReferenceSeries reference239 = ReferenceOf(239, 4);
    for (const KernelEntry& kernel : AvailableKernels())
        for (std::size_t workers : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(std::string(kernel.name) + ", " + std::to_string(workers) + " workers");
            SetEngineKernel(kernel.kernel);
            SetWorkerCount(workers);
            std::atomic<bool> noAbort{false};
            EngineResult result = EvaluateSeries(RunState.RegLength, RunState.WorkDigits, {}, noAbort);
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
    SetCombinedDivisorLimit(c.combinedLimit);
    for (const KernelEntry& kernel : AvailableKernels()) {
        SCOPED_TRACE(kernel.name);
        SetEngineKernel(kernel.kernel);
        std::atomic<bool> noAbort{false};
        EngineResult result = EvaluateSeries(RunState.RegLength, RunState.WorkDigits, {}, noAbort);
        ExpectSameSeries(reference5, result.Series[0], "arctan(1/5)", c.digits);
        ExpectSameSeries(reference239, result.Series[1], "arctan(1/239)", c.digits);
    }
    SetCombinedDivisorLimit(engine::LazyDivisorMax);
}

INSTANTIATE_TEST_SUITE_P(Table, SecondTermsInTwoSteps,
                         ::testing::Values(LimitCase{13, 0}, LimitCase{4000, 0},
                                           LimitCase{20000, 300000}));  // switches at k = 12 000

// A pass of random lanes on random limbs against the register operations one
// lane after the other: the power limb for limb, the sum as a value, and the
// captured term limbs.
class KernelAgainstRegisterOperations : public ::testing::TestWithParam<KernelEntry> {};

TEST_P(KernelAgainstRegisterOperations, RandomPasses)
{
    if (!GetParam().supported())
        GTEST_SKIP() << "this CPU lacks " << GetParam().name;
    std::mt19937_64 random(4711);
    const double powerDivisors[] = {1, 25, 625, 15625, 57121, 9765625};
    for (int round = 0; round < 600; ++round) {
        const std::int32_t n = 1 + static_cast<std::int32_t>(random() % (round < 100 ? 40 : 400));
        const std::int32_t start = static_cast<std::int32_t>(random() % n);
        const int lanes = 1 + static_cast<int>(random() % engine::Lanes);
        engine::GroupPass pass{};
        constexpr std::size_t front = engine::Lanes;
        std::vector<double> power(static_cast<std::size_t>(n) + engine::Lanes + front, 0.0), sum(power.size(), 0.0);
        std::vector<std::int64_t> term(static_cast<std::size_t>(n), -7), expectedTerm = term;
        TRegister P = RegNew(n), S = RegNew(n);
        for (std::int32_t i = 0; i < n; ++i) {
            // Rows of zeros and of nines test the remainder corrections at their edges.
            const std::uint64_t kind = random() % 8;
            if (i >= start)
                P[i] = kind == 0 ? 0 : kind == 1 ? RegBase - 1 : static_cast<std::int64_t>(random() % RegBase);
            // The sum's limbs below the start must come out unchanged.
            S[i] = static_cast<std::int64_t>(random() % RegBase);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            power[static_cast<std::size_t>(i) + front] = static_cast<double>(P[i]);
            sum[static_cast<std::size_t>(i) + front] = static_cast<double>(S[i]);
        }
        pass.power = power.data() + front;
        pass.sum = sum.data() + front;
        pass.term = term.data();
        pass.start = start;
        pass.n = n;
        pass.powerSteps = 1 + static_cast<int>(random() % 2);
        // Sum of the lanes' signed terms, limb by limb without carries.
        std::vector<__int128> expectedSum(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            expectedSum[static_cast<std::size_t>(i)] = S[i];
        std::int32_t captureSteps = 0;
        for (int j = 0; j < engine::Lanes; ++j) {
            const bool active = j < lanes;
            for (int s = 0; s < 2; ++s)
                pass.powerDivisor[s][j] = active && s < pass.powerSteps ? powerDivisors[random() % 6] : 1.0;
            pass.termDivisor[j] = active ? static_cast<double>(1 + random() % (random() % 2 ? 100 : 9299417)) : 1.0;
            pass.sign[j] = active ? (random() % 2 ? 1.0 : -1.0) : 0.0;
            const std::int32_t begin = start + static_cast<std::int32_t>(random() % (n - start + 1));
            const std::int32_t end = begin + static_cast<std::int32_t>(random() % (n - begin + 1));
            pass.captureBegin[j] = active ? begin : 0;
            pass.captureEnd[j] = active ? end : 0;
            if (active && end > begin)
                captureSteps = std::max(captureSteps, end + j - start);
        }
        // A second term per lane: none, from one combined divisor, or in two steps.
        pass.second = static_cast<engine::SecondTerm>(random() % 3);
        const double stepDivisors[] = {1, 25, 625, 57121};
        for (int j = 0; j < engine::Lanes; ++j) {
            const bool active = j < lanes && pass.second != engine::SecondTerm::None;
            double step = active ? stepDivisors[random() % 4] : 1.0;
            double divisor = active ? static_cast<double>(1 + random() % 9299417) : 1.0;
            if (pass.second == engine::SecondTerm::Combined) {
                // The product must stay a lazy divisor; the largest one is tried too.
                divisor = std::min(divisor, std::floor(engine::LazyDivisorMax / step));
                if (random() % 4 == 0)
                    divisor = std::floor(engine::LazyDivisorMax / step);
            }
            pass.secondStepDivisor[j] = step;
            pass.secondTermDivisor[j] = divisor;
            pass.secondSign[j] = active ? (random() % 2 ? 1.0 : -1.0) : 0.0;
            const std::int32_t begin = start + static_cast<std::int32_t>(random() % (n - start + 1));
            const std::int32_t end = begin + static_cast<std::int32_t>(random() % (n - begin + 1));
            pass.secondCaptureBegin[j] = active ? begin : 0;
            pass.secondCaptureEnd[j] = active ? end : 0;
            if (active && end > begin)
                captureSteps = std::max(captureSteps, end + j - start);
        }
        pass.captureSteps = captureSteps;
        for (int j = 0; j < lanes; ++j) {
            for (int s = 0; s < pass.powerSteps; ++s)
                uLazRegisterArithDyn::RegDiv(P, static_cast<std::int64_t>(pass.powerDivisor[s][j]), n, start);
            TRegister T = RegNew(n);
            uLazRegisterArithDyn::RegDivTo(P, static_cast<std::int64_t>(pass.termDivisor[j]), n, start, T);
            for (std::int32_t i = start; i < n; ++i) {
                expectedSum[static_cast<std::size_t>(i)] += static_cast<__int128>(pass.sign[j]) * T[i];
                if (i >= pass.captureBegin[j] && i < pass.captureEnd[j])
                    expectedTerm[static_cast<std::size_t>(i)] = T[i];
            }
            if (pass.second == engine::SecondTerm::None)
                continue;
            TRegister stepped = P.Copy();
            uLazRegisterArithDyn::RegDiv(stepped, static_cast<std::int64_t>(pass.secondStepDivisor[j]), n, start);
            TRegister T2 = RegNew(n);
            uLazRegisterArithDyn::RegDivTo(stepped, static_cast<std::int64_t>(pass.secondTermDivisor[j]), n, start, T2);
            for (std::int32_t i = start; i < n; ++i) {
                expectedSum[static_cast<std::size_t>(i)] += static_cast<__int128>(pass.secondSign[j]) * T2[i];
                if (i >= pass.secondCaptureBegin[j] && i < pass.secondCaptureEnd[j])
                    expectedTerm[static_cast<std::size_t>(i)] = T2[i];
            }
        }
        GetParam().run(pass);

        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_EQ(static_cast<std::int64_t>(pass.power[i]), P[i]) << "power limb " << i << ", round " << round;
        ASSERT_EQ(term, expectedTerm) << "captured term limbs, round " << round;
        // The sum may hold its digits unsettled; compare values.
        __int128 carryExpected = 0, carryActual = 0;
        for (std::int32_t i = n - 1; i >= 0; --i) {
            __int128 e = expectedSum[static_cast<std::size_t>(i)] + carryExpected;
            __int128 a = static_cast<__int128>(pass.sum[i]) + carryActual;
            carryExpected = (e - ((e % RegBase) + RegBase) % RegBase) / RegBase;
            carryActual = (a - ((a % RegBase) + RegBase) % RegBase) / RegBase;
            ASSERT_EQ(static_cast<std::int64_t>(e - carryExpected * RegBase),
                      static_cast<std::int64_t>(a - carryActual * RegBase))
                << "sum limb " << i << ", round " << round;
        }
        ASSERT_EQ(static_cast<std::int64_t>(carryExpected), static_cast<std::int64_t>(carryActual)) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelAgainstRegisterOperations,
                         ::testing::ValuesIn(EngineKernels().begin(), EngineKernels().end()),
                         [](const auto& info) { return std::string(info.param.name); });

// An abort at the largest count ends the run within blocks, also with more
// workers than cores waiting on each other's passes; no thread is left behind.
class EngineAbort : public ::testing::TestWithParam<std::size_t> {
protected:
    void TearDown() override { SetWorkerCount(0); }
};

TEST_P(EngineAbort, AnAbortFromThePendingEventHookEndsTheLargestRun)
{
    SetWorkerCount(GetParam());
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
    Berechnung();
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

// True once the process has `threads` threads again; a joined thread may
// stay listed for a moment after its join returned.
bool ThreadsSettleAt(int threads)
{
    for (int tries = 0; tries < 100; ++tries) {
        if (testsupport::ThreadsOfThisProcess() == threads)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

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
class AbortAmongWorkers : public EngineFixture, public ::testing::WithParamInterface<AbortCase> {
protected:
    void TearDown() override
    {
        SetWorkerCount(0);
        EngineFixture::TearDown();
    }
};

TEST_P(AbortAmongWorkers, StopsEveryPassAndJoinsEveryThread)
{
    const AbortCase& c = GetParam();
    SetWorkerCount(c.workers);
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
            Berechnung();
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

struct TailCase {
    const char* name;
    std::int32_t limbCount, digitRest;
    Limbs limbs;
    double below, above;  // the values pi - below .. pi + above must print pi's decimals
    bool certain;
};

class PrintedDigitsCertainty : public ::testing::TestWithParam<TailCase> {};

TEST_P(PrintedDigitsCertainty, DecidesWhetherTheErrorCanReachAPrintedDigit)
{
    const TailCase& c = GetParam();
    TRegister pi = RegNew(static_cast<std::int32_t>(c.limbs.size()));
    for (std::size_t i = 0; i < c.limbs.size(); ++i)
        pi[static_cast<std::int32_t>(i)] = c.limbs[i];
    EXPECT_EQ(PrintedDigitsCertain(pi, c.limbCount, c.digitRest, c.below, c.above), c.certain) << c.name;
}

constexpr std::int64_t Top = RegBase - 1;

INSTANTIATE_TEST_SUITE_P(
    Table, PrintedDigitsCertainty,
    ::testing::Values(
        // D = 12: the guard limb alone is the tail.
        TailCase{"guard_well_inside", 2, 0, {3, 141592653589, 793238462643}, 1000, 1000, true},
        TailCase{"guard_just_above_zero", 2, 0, {3, 141592653589, 999}, 1000, 1000, false},
        TailCase{"guard_at_error_bound", 2, 0, {3, 141592653589, 1000}, 1000, 1000, true},
        TailCase{"guard_just_below_the_next_unit", 2, 0, {3, 141592653589, Top - 999}, 1000, 1000, false},
        TailCase{"guard_one_past_that", 2, 0, {3, 141592653589, Top - 1000}, 1000, 1000, true},
        // D = 13: eleven unprinted digits of the last printed limb belong to the tail.
        TailCase{"hidden_digits_zero_guard_small", 3, 1, {3, 141592653589, 700000000000, 5}, 1000, 1000, false},
        TailCase{"hidden_digits_nonzero", 3, 1, {3, 141592653589, 700000000001, 5}, 1000, 1000, true},
        TailCase{"hidden_digits_nines_guard_high", 3, 1, {3, 141592653589, 799999999999, Top - 5}, 1000, 1000, false},
        TailCase{"hidden_digits_nines_guard_low", 3, 1, {3, 141592653589, 799999999999, 5}, 1000, 1000, true},
        // A guard limb of -1 is a borrow: 7|00000000000|-1 is 6|99999999999|999999999999.
        TailCase{"borrowed_guard_is_near_the_top", 3, 1, {3, 141592653589, 700000000000, -1}, 1000, 1000, false},
        // Two guard limbs: zero in the first and small in the second is still near zero.
        TailCase{"extra_guard_limb_near_zero", 2, 0, {3, 141592653589, 0, 17}, 1000, 1000, false},
        TailCase{"extra_guard_limb_clear", 2, 0, {3, 141592653589, 1, 17}, 1000, 1000, true},
        // D = 0 prints the integer part only; its tail is limb 1.
        TailCase{"zero_digits", 1, 0, {3, 141592653608}, 100, 100, true},
        TailCase{"error_bound_past_a_limb", 2, 0, {3, 141592653589, 500000000000}, 2e12, 2e12, false},
        // An interval on one side only: a guard limb near zero is safe when π lies above it ...
        TailCase{"near_zero_with_pi_above", 2, 0, {3, 141592653589, 999}, 0, 5000.5, true},
        TailCase{"near_zero_with_pi_below", 2, 0, {3, 141592653589, 999}, 999.5, 0, false},
        TailCase{"near_zero_just_inside", 2, 0, {3, 141592653589, 999}, 998.75, 0, true},
        // ... and one near the next unit when π lies below it.
        TailCase{"near_top_with_pi_below", 2, 0, {3, 141592653589, Top - 999}, 5000.5, 0, true},
        TailCase{"near_top_with_pi_above", 2, 0, {3, 141592653589, Top - 999}, 0, 999.5, false},
        // A negative or undefined side is a fault of the caller, never a certainty.
        TailCase{"negative_side", 2, 0, {3, 141592653589, 793238462643}, -1, 0, false},
        TailCase{"undefined_side", 2, 0, {3, 141592653589, 793238462643}, 0, std::nan(""), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AccountingCase {
    const char* name;
    int digits;
    std::int64_t combinedLimit;  // below x^2 (k + 2) second terms divide in two steps
};

class ExactTruncationError : public EngineFixture, public ::testing::WithParamInterface<AccountingCase> {
protected:
    void TearDown() override
    {
        SetCombinedDivisorLimit(engine::LazyDivisorMax);
        SetWorkerCount(0);
        EngineFixture::TearDown();
    }
};

// The engine accounts for every truncation of both series: PiReg plus its
// correction is π, to within the stated uncertainty, for every kernel and
// worker count.  The worst-case bound, an independent argument, must hold the
// same distance.
TEST_P(ExactTruncationError, EqualsTheDistanceOfPiRegFromPi)
{
    const AccountingCase& c = GetParam();
    Init(std::to_string(c.digits));
    SetCombinedDivisorLimit(c.combinedLimit);
    for (const KernelEntry& kernel : AvailableKernels())
        for (std::size_t workers : {1, 3}) {
            SCOPED_TRACE(std::string(kernel.name) + ", workers " + std::to_string(workers));
            SetEngineKernel(kernel.kernel);
            SetWorkerCount(workers);
            Berechnung();
            const CertificationRecord record = LastCertification;
            ASSERT_TRUE(record.Certified);
            const double distance = PiMinusRegisterInLastLimbUnits(NormalizedLimbs(RunState.PiReg));
            // MPFR's difference is good to far below 10^-9 of a unit.
            EXPECT_NEAR(record.Correction, distance, record.Uncertainty + 1e-9);
            EXPECT_LT(record.Uncertainty, 0.01) << "far below a unit";
            const double worstCase =
                ErrorBoundInLastLimbUnits(RunState.PiReg.Length(), RunState.WorkDigits + 12 * record.ExtraGuardLimbs);
            EXPECT_LE(std::fabs(distance), worstCase);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExactTruncationError,
    ::testing::Values(AccountingCase{"no_decimals", 0, engine::LazyDivisorMax},
                      AccountingCase{"one_limb", 12, engine::LazyDivisorMax},
                      AccountingCase{"thirteen", 13, engine::LazyDivisorMax},
                      AccountingCase{"fewer_limbs_than_lanes", 100, engine::LazyDivisorMax},
                      AccountingCase{"four_thousand", 4000, engine::LazyDivisorMax},
                      // Threads, more passes than normalisations, both series' shares ending apart.
                      AccountingCase{"hundred_thousand", 100000, engine::LazyDivisorMax},
                      // Every second term in two steps: x^2 and k + 2 leave a remainder each.
                      AccountingCase{"second_terms_stepped", 4000, 0},
                      // The switch from one way to the other inside a share.
                      AccountingCase{"second_terms_switching", 20000, 300000}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConstructedTailCase {
    const char* name;
    std::int64_t guard;  // the guard limb of 3,141592653589|guard
    double correction, uncertainty;  // π lies correction -/+ uncertainty above the register
    bool certain;
};

class ConstructedTails : public ::testing::TestWithParam<ConstructedTailCase> {};

// Guard limbs near a printed boundary, well inside the worst-case bound of
// the largest count, so that it alone would repeat every one of them; what
// the known correction says is decided, and only where π may lie across the
// boundary from the register is it refused.
TEST_P(ConstructedTails, CertifyWhatTheCorrectionDecides)
{
    const ConstructedTailCase& c = GetParam();
    TRegister pi = RegNew(3);
    pi[0] = 3;
    pi[1] = 141592653589;
    pi[2] = c.guard;
    const PrecisionPlan plan = PlanFor(MaxDigitCount);
    const double worstCase = ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits);
    EXPECT_FALSE(PrintedDigitsCertain(pi, 2, 0, worstCase, worstCase));
    const ErrorSides sides = SidesAround(c.correction, c.uncertainty);
    EXPECT_EQ(PrintedDigitsCertain(pi, 2, 0, sides.Below, sides.Above), c.certain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConstructedTails,
    ::testing::Values(ConstructedTailCase{"pi_above_near_the_lower_boundary", 20'000'000, 1500.25, 1e-6, true},
                      ConstructedTailCase{"pi_just_above_the_boundary", 1000, -999.5, 0.25, true},
                      ConstructedTailCase{"pi_below_near_the_upper_boundary", Top - 20'000'000, -3000.5, 1e-6, true},
                      // π across the boundary: the register's last printed decimal is not π's.
                      ConstructedTailCase{"pi_across_the_lower_boundary", 1000, -1000.5, 1e-6, false},
                      ConstructedTailCase{"pi_across_the_upper_boundary", Top - 20'000'000, 20'000'001, 1e-6, false},
                      // The uncertainty reaches across the boundary: undecided, so refused.
                      ConstructedTailCase{"undecided_by_the_uncertainty", 1000, -999.9, 0.2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 1 080 060 decimals: the smallest count whose guard limb, 999989485233 in
// π, lies within the worst-case bound of the next printed unit.  That bound
// alone made the whole computation run again; the known correction
// certifies it at once, with π's decimals.
TEST_F(EngineFixture, ACountTheWorstCaseBoundRepeatedIsCertifiedAtOnce)
{
    constexpr int Digits = 1'080'060;
    Init(std::to_string(Digits));
    Berechnung();
    ASSERT_TRUE(LastCertification.Certified);
    EXPECT_EQ(LastCertification.ExtraGuardLimbs, 0);
    EXPECT_EQ(RunState.PiReg.Length(), RunState.RegLength);
    const double worstCase = ErrorBoundInLastLimbUnits(RunState.RegLength, RunState.WorkDigits);
    EXPECT_FALSE(PrintedDigitsCertain(RunState.PiReg, RunState.LimbCount, RunState.DigitRest, worstCase, worstCase));
    EXPECT_LT(std::max(LastCertification.ErrorBound, 1.0) * 1000, worstCase);
    EXPECT_EQ(PiText(), ExpectedPiText(Digits));
}

TEST(ErrorBound, StaysWellInsideOneGuardLimbUpToTheLargestCount)
{
    for (int digits : {0, 12, 4000, 1000000, 6500000}) {
        const PrecisionPlan plan = PlanFor(digits);
        const double bound = ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits);
        EXPECT_GT(bound, 16.0 * LastIndex(TermBound(5, 16, plan.WorkDigits)) / 2) << digits;
        EXPECT_LT(bound, 1e10) << digits;
    }
}

TEST(ErrorBound, CoversTheErrorOfTheComputedGuardLimb)
{
    // For D = 0 the true value 3.141592653589|793... lies about 18 units below
    // the computed 3.141592653608 of the guard limb.
    const PrecisionPlan plan = PlanFor(0);
    EXPECT_GE(ErrorBoundInLastLimbUnits(plan.RegLength, plan.WorkDigits), 141592653608.0 - 141592653589.793);
}

}  // namespace
