// The progress of a run: its work counted pass by pass, and the remaining time as text.
#include "MachinPi.h"
#include "RunControl.h"
#include "RunProgress.h"
#include "SeriesEngine.h"
#include "SeriesKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;

struct ProgressCase {
    int digits;
    EngineKernel kernel;
    std::int64_t combinedLimit;  // below the lazy bound: paired terms divided in two steps
    const char* name;
};

std::ostream& operator<<(std::ostream& out, const ProgressCase& c)
{
    return out << c.name << ", D=" << c.digits;
}

class RunProgressDuringARun : public ::testing::TestWithParam<ProgressCase> {
protected:
    void TearDown() override
    {
        SetPendingEventHook({});
        ReleaseRegisters();
    }
};

// Sampled from the pending-event hook, the fraction starts at 0, never goes
// back and ends at 1 with every planned unit of work done.
TEST_P(RunProgressDuringARun, RisesFromZeroToOne)
{
    const ProgressCase& c = GetParam();
    RunState.AbortFlag = false;
    std::vector<double> seen;
    SetPendingEventHook([&] { seen.push_back(RunProgressFraction()); });
    Init(std::to_string(c.digits));
    Berechnung(RunOptions{.Engine = {.Kernel = c.kernel, .CombinedDivisorLimit = c.combinedLimit}});

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0.0) << "the first events are handled before any pass";
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_GE(seen[i], seen[i - 1]) << "sample " << i << " of " << seen.size();
    EXPECT_EQ(RunProgressFraction(), 1.0);
    EXPECT_GT(RunProgress.WorkTotal.load(), 0);
    EXPECT_EQ(RunProgress.WorkDone.load(), RunProgress.WorkTotal.load())
        << "the planned work must be the work the passes do";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunProgressDuringARun,
    ::testing::Values(ProgressCase{200000, EngineKernel::Automatic, engine::LazyDivisorMax, "automatic"},
                      ProgressCase{30000, EngineKernel::Portable, engine::LazyDivisorMax, "portable"},
                      // a switch from combined to stepped second terms inside the series
                      ProgressCase{30000, EngineKernel::Automatic, 300000, "stepped"},
                      // work small enough to run on the calling thread
                      ProgressCase{1000, EngineKernel::Automatic, engine::LazyDivisorMax, "inline"},
                      ProgressCase{0, EngineKernel::Automatic, engine::LazyDivisorMax, "no decimals"}));

// The total against a model built from the series alone: term k of arctan(1/x)
// costs (n - its start limb) limbs times the limb divisions the kernel's layout
// spends on one term.  Catches a series left out of the total or weighted wrong.
struct WeightCase {
    EngineKernel kernel;
    double divisionsPerTerm5;    // paired: (power + term + second) / 2 terms
    double divisionsPerTerm239;  // power + term
    const char* name;
};

class RunProgressTotal : public ::testing::TestWithParam<WeightCase> {
protected:
    void TearDown() override { ReleaseRegisters(); }
};

TEST_P(RunProgressTotal, WeighsBothSeriesByTheirLimbDivisions)
{
    const WeightCase& c = GetParam();
    if (c.kernel != EngineKernel::Portable && KernelFor(c.kernel) == EngineKernel::Portable)
        GTEST_SKIP() << "no vector kernel on this CPU";
    const int digits = 100000;
    Init(std::to_string(digits));
    RunState.AbortFlag = false;
    Berechnung(RunOptions{.Engine = {.Kernel = c.kernel}});

    const std::int32_t n = RunState.RegLength;
    double model = 0;
    const double divisionsPerTerm[MachinTermCount] = {c.divisionsPerTerm5, c.divisionsPerTerm239};
    for (std::size_t i = 0; i < MachinTermCount; ++i) {
        const MachinTerm& term = MachinTerms[i];
        const std::int32_t lastK = LastIndex(TermBound(term.x, term.factor, RunState.WorkDigits));
        for (std::int32_t k = 3; k <= lastK; k += 2)
            model += divisionsPerTerm[i] * (n - StartLimb(k, Log10(term.x)));
    }
    const double total = static_cast<double>(RunProgress.WorkTotal.load());
    // The passes start all their lanes at the first lane's start limb, a little
    // more work than the model's, and the 32 lanes of the last pass are padded.
    EXPECT_GT(total, model) << c.name;
    EXPECT_LT(total, model * 1.03) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, RunProgressTotal,
                         ::testing::Values(WeightCase{EngineKernel::Portable, 2.0, 2.0, "portable"},
                                           WeightCase{EngineKernel::Automatic, 1.5, 2.0, "vector"}));

TEST(RunProgressAfterAbort, StaysBelowOneAndStartsAgainAtZero)
{
    RunState.AbortFlag = false;
    int calls = 0;
    SetPendingEventHook([&] {
        if (++calls == 20)
            RunState.AbortFlag = true;
    });
    Init("1000000");
    Berechnung();
    EXPECT_LT(RunProgressFraction(), 1.0);

    double first = -1;
    SetPendingEventHook([&] {
        if (first < 0)
            first = RunProgressFraction();
    });
    RunState.AbortFlag = false;
    Init("20000");
    Berechnung();
    EXPECT_EQ(first, 0.0) << "the next run must not start with the last one's fraction";
    EXPECT_EQ(RunProgressFraction(), 1.0);
    SetPendingEventHook({});
    ReleaseRegisters();
}

struct RemainingCase {
    double elapsed;
    double fraction;
    const char* expected;
};

class RemainingTime : public ::testing::TestWithParam<RemainingCase> {};

TEST_P(RemainingTime, IsTheElapsedTimeScaledByTheWorkLeft)
{
    const RemainingCase& c = GetParam();
    EXPECT_EQ(RemainingTimeText(c.elapsed, c.fraction), c.expected)
        << "elapsed " << c.elapsed << " s, fraction " << c.fraction;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemainingTime,
    ::testing::Values(RemainingCase{10.0, 0.5, "noch 10 s"}, RemainingCase{10.0, 0.25, "noch 30 s"},
                      RemainingCase{50.0, 0.2, "noch 3 min 20 s"},
                      RemainingCase{30.0, 1.0 / 3.0, "noch 1 min 0 s"},  // 59.999... rounds up, not to "60 s"
                      RemainingCase{10.1, 0.5, "noch 11 s"},             // rounded up, never promising too little
                      RemainingCase{100.0, 0.05, "noch 31 min 40 s"},
                      RemainingCase{400.0, 0.1, "noch 1 h 00 min"},
                      RemainingCase{1000.0, 0.2, "noch 1 h 07 min"},     // 4000 s = 66 min 40 s, up to 67 min
                      RemainingCase{5.0, 1.0, "noch 0 s"},
                      RemainingCase{0.4, 0.5, ""},    // too early: the set-up still dominates
                      RemainingCase{60.0, 0.005, ""}, // too little done to extrapolate
                      RemainingCase{10.0, 0.0, ""},   // division by zero
                      RemainingCase{10.0, -0.5, ""}, RemainingCase{10.0, 1.5, ""}));

}  // namespace
