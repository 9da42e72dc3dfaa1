// The run control through a fake window: starts, aborts, clears, refusals and closing.
#include "FakeRunView.h"
#include "IntegerEntry.h"
#include "MachinPi.h"
#include "MethodHint.h"
#include "PiReference.h"
#include "TestSupport.h"
#include "RunControl.h"
#include "RunFailure.h"
#include "Stopwatch.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using testsupport::RegistersReleased;

// The run control reaches its window and its state through globals, so each test registers a fake
// view of its own. The fake records what it is told and lets a test act in the middle of a run,
// through onPendingEvents.
class RunControl : public ::testing::Test {
protected:
    FakeRunView view;
    void SetUp() override
    {
        SetRunView(&view);
        // RunState outlives a test, so an abort left by an earlier one is cleared here.
        RunState.AbortFlag = false;
    }
    // The view dies with the fixture, so the global pointer to it must be taken back first.
    void TearDown() override { SetRunView(nullptr); }
};

// Checks the form of the status and not its value, since the time differs from run to run.
bool IsElapsedStatus(const std::string& status)
{
    // "Rechenzeit = " then seconds with two decimals and " s", e.g. "Rechenzeit = 0,05 s".
    const std::string prefix = StatusElapsedPrefix;
    // The shortest time, such as "0,05 s", has six characters. The bare prefix that a clear sets
    // is therefore refused, and the substr below can't start before the text.
    if (status.rfind(prefix, 0) != 0 || status.size() < prefix.size() + 6)
        return false;
    // For "0,05 s" the tail is ",05 s": the digits sit at 1 and 2, and the unit follows from 3.
    // The separator at 0 is not compared, so either number format passes.
    const std::string tail = status.substr(status.size() - 5);
    // The casts are needed because isdigit is undefined for a negative char.
    return std::isdigit(static_cast<unsigned char>(tail[1])) && std::isdigit(static_cast<unsigned char>(tail[2])) &&
           tail.substr(3) == " s";
}

TEST_F(RunControl, NormalRunShowsStatusesAppendsTheDigitsAndReleasesRegisters)
{
    // No digit text is set here, so the fake's own default applies, which the expected text below
    // takes to be 4000.
    ButtonStartClick();
    ASSERT_EQ(view.statuses.size(), 2u);
    EXPECT_EQ(view.statuses[0], "Ich rechne ...");
    EXPECT_TRUE(IsElapsedStatus(view.statuses[1])) << view.statuses[1];
    ASSERT_EQ(view.output.size(), 1u);
    EXPECT_EQ(view.output[0], ExpectedPiText(4000));
    EXPECT_GT(view.pendingEventCalls, 0);
    EXPECT_TRUE(RegistersReleased());
    // Start is made unavailable once when the run begins and available once when it ends.
    EXPECT_EQ(view.startAvailability, (std::vector<bool>{false, true}));
    EXPECT_FALSE(RunActive());
}

TEST_F(RunControl, AbortDuringARunReportsTheAbortAndTheTime)
{
    view.digitText = "300000";
    // The hook runs inside ButtonStartClick, on its stack, as a click handled during the
    // calculation would. The abort therefore arrives while the run is active.
    view.onPendingEvents = [](int call) {
        if (call == 1)
            ButtonNotausstiegClick();
    };
    ButtonStartClick();
    ASSERT_EQ(view.output.size(), 1u);
    EXPECT_EQ(view.output[0], "Programm abgebrochen !");
    EXPECT_TRUE(IsElapsedStatus(view.statuses.back()));
    EXPECT_TRUE(RegistersReleased());
    // An aborted run has no check to show: the mark hidden at the start stays hidden.
    ASSERT_EQ(view.checks.size(), 1u);
    EXPECT_EQ(view.checks[0].verdict, RunCheck::Verdict::None);
}

TEST_F(RunControl, TwoStartsAppendTwoResults)
{
    view.digitText = "25";
    ButtonStartClick();
    view.digitText = "13";
    ButtonStartClick();
    // Both results are kept, in the order of the starts. The second run is the shorter one, so
    // digits left over from the first would show.
    EXPECT_EQ(view.output, (std::vector<std::string>{ExpectedPiText(25), ExpectedPiText(13)}));
}

TEST_F(RunControl, ClearDuringARunLeavesTheResultAlone)
{
    view.digitText = "25";
    ButtonStartClick();
    view.digitText = "100";
    // The count restarts so that call 1 means the first event of the second run, not of the one
    // before.
    view.pendingEventCalls = 0;
    view.onPendingEvents = [](int call) {
        if (call == 1)
            ButtonMemoClearClick();
    };
    ButtonStartClick();
    // The clear removes the 25 decimals of the earlier run, while the running one still appends
    // its 100 afterwards.
    EXPECT_EQ(view.output, (std::vector<std::string>{ExpectedPiText(100)}));
    EXPECT_TRUE(IsElapsedStatus(view.statuses.back())) << "the run's end replaces the cleared status";
}

TEST_F(RunControl, AFinishedRunShowsTheCertifiedMarkWithThePublishedRow)
{
    uLazRegisterArithDyn::SetNumberFormat(",", ".");
    view.digitText = "10000";
    ButtonStartClick();
    ASSERT_EQ(view.checks.size(), 2u);  // hidden at the start, shown at the end
    EXPECT_EQ(view.checks[0].verdict, RunCheck::Verdict::None);
    EXPECT_EQ(view.checks[1].verdict, RunCheck::Verdict::Certified);
    EXPECT_EQ(view.checks[1].Mark, CertifiedMark);
    EXPECT_NE(view.checks[1].Details.find("Stelle 9\u00a0991 bis 10\u00a0000: 5256375678 \u2713"), std::string::npos)
        << view.checks[1].Details;
    ButtonMemoClearClick();
    EXPECT_EQ(view.checks.back().verdict, RunCheck::Verdict::None);
}

// With no run active a clear does take effect. The output is filled by hand, so the two statements
// compared show the clear's work alone.
TEST_F(RunControl, ClearWhenIdleEmptiesOutputAndResetsStatus)
{
    view.output = {"old"};
    ButtonMemoClearClick();
    EXPECT_TRUE(view.output.empty());
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"Rechenzeit = "}));
}

TEST_F(RunControl, AbortWhileIdleDoesNotSpoilTheNextRun)
{
    // With no run to stop, this click must not leave a flag behind that the next start would take
    // for its own abort.
    ButtonNotausstiegClick();
    view.digitText = "24";
    ButtonStartClick();
    EXPECT_EQ(view.output, (std::vector<std::string>{ExpectedPiText(24)}));
}

// A refusal comes in two ways: text that is no 32-bit number throws EConvertError to the caller,
// while a number outside the admitted range is reported through the view and ButtonStartClick
// returns normally.
struct RefusedCase {
    const char* name;
    const char* text;
    bool conversionError;  // else a range message through the view
};

// RunControl already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class RefusedStart : public RunControl, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedStart, LeavesStatusOutputAndRegistersAsTheyWere)
{
    // A finished run first gives the status and output some content, so that a refused start which
    // cleared or changed them would be noticed.
    view.digitText = "12";
    ButtonStartClick();
    const auto statuses = view.statuses;
    const auto output = view.output;
    view.digitText = GetParam().text;
    if (GetParam().conversionError) {
        // A try block in place of EXPECT_THROW, because the exception's refused text is compared
        // as well. FAIL leaves the test at once if nothing is thrown.
        try {
            ButtonStartClick();
            FAIL() << "no conversion error for \"" << GetParam().text << '"';
        } catch (const uLazRegisterArithDyn::EConvertError& error) {
            EXPECT_EQ(error.RefusedText(), GetParam().text);
        }
        EXPECT_TRUE(view.messages.empty());
    } else {
        ButtonStartClick();
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_NE(view.messages[0].find("6 500 000"), std::string::npos) << view.messages[0];
    }
    EXPECT_EQ(view.statuses, statuses);
    EXPECT_EQ(view.output, output);
    EXPECT_TRUE(RegistersReleased());
    EXPECT_FALSE(RunActive()) << "a refused start must not leave a run marked active";
}

// The rows at the 32-bit limits lie on both sides of the border between the two refusals:
// 2147483647 still converts and is out of range, 2147483648 no longer converts.
INSTANTIATE_TEST_SUITE_P(Table, RefusedStart,
                         ::testing::Values(RefusedCase{"empty", "", true}, RefusedCase{"letters", "abc", true},
                                           // A pasted minus sign passes the field's check but not the run's.
                                           RefusedCase{"negative", "-12", false},
                                           RefusedCase{"minus_one", "-1", false},
                                           // one past the 32-bit range: a conversion error, no wrap-around
                                           RefusedCase{"int32_max_plus_one", "2147483648", true},
                                           RefusedCase{"int32_min_minus_one", "-2147483649", true},
                                           RefusedCase{"above_maximum", "6500001", false},
                                           // WorkDigits would overflow 32 bits.
                                           RefusedCase{"int32_max", "2147483647", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits of the admitted range start a run: 0 to the end, 6 500 000 until aborted.
TEST_F(RunControl, TheLimitsOfTheRangeAreAdmitted)
{
    // With 0 decimals the run still ends normally and prints the integer digit, the comma and a
    // line break.
    view.digitText = "0";
    ButtonStartClick();
    view.digitText = "6500000";
    // Restarted so that the abort comes at the first event of the long run.
    view.pendingEventCalls = 0;
    view.onPendingEvents = [](int call) {
        if (call == 1)
            ButtonNotausstiegClick();
    };
    ButtonStartClick();
    EXPECT_TRUE(view.messages.empty());
    // The abort line shows that 6500000 was admitted: a refused start would have appended nothing
    // and left a message.
    EXPECT_EQ(view.output, (std::vector<std::string>{ExpectedPiText(0), "Programm abgebrochen !"}));
    EXPECT_TRUE(RegistersReleased());
}

struct FailedRunCase {
    const char* name;
    const char* digits;
    int throwOnCall;  // the pending-event call that throws
};

// Takes its parameter as RefusedStart does, on top of the shared fixture.
class FailedRun : public RunControl, public ::testing::WithParamInterface<FailedRunCase> {};

// A run that ends by an exception passes it on, and leaves the window telling
// the truth: a failure status, nothing appended, Start available, registers released.
TEST_P(FailedRun, StatusSaysSoMemoUnchangedStartAvailableAgain)
{
    // This result must survive the failure below unchanged.
    view.digitText = "25";
    ButtonStartClick();
    const auto output = view.output;
    view.digitText = GetParam().digits;
    view.pendingEventCalls = 0;
    // Emptied so that the pair compared below belongs to the failed run alone.
    view.startAvailability.clear();
    // The throw comes out of the event handling, in the middle of the run, and has to pass through
    // the run's own clean-up on its way to the caller.
    view.onPendingEvents = [throwOnCall = GetParam().throwOnCall](int call) {
        if (call == throwOnCall)
            throw std::bad_alloc();
    };
    EXPECT_THROW(ButtonStartClick(), std::bad_alloc);
    EXPECT_EQ(view.statuses.back(), StatusFailed);
    EXPECT_EQ(view.output, output);
    EXPECT_TRUE(RegistersReleased());
    EXPECT_EQ(view.startAvailability, (std::vector<bool>{false, true}));
    EXPECT_FALSE(RunActive());

    // A normal run afterwards shows that the failure left nothing behind that blocks or spoils the
    // next start.
    view.onPendingEvents = nullptr;
    view.digitText = "13";
    ButtonStartClick();
    EXPECT_EQ(view.output.back(), ExpectedPiText(13));
    EXPECT_TRUE(IsElapsedStatus(view.statuses.back())) << view.statuses.back();
}

INSTANTIATE_TEST_SUITE_P(Table, FailedRun,
                         ::testing::Values(FailedRunCase{"on_the_calling_thread", "4000", 2},
                                           // Early in the run: under Wine the events come every
                                           // 15 ms, and 8 cores end 200 000 decimals in 0.14 s.
                                           FailedRunCase{"while_workers_run", "200000", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A task of binary splitting that fails ends the run as a failure the
// window reports, not as an abort: no decimals, no "aborted" line, no
// check, every thread gone.  In each phase, on 1, 3 and 8 workers (one
// worker makes one chunk a series, no merge and no plan).
TEST_F(RunControl, AFailedTaskIsAFailureNeitherAResultNorAnAbort)
{
    struct Case {
        std::size_t workers;
        const char* kind;
    };
    for (const Case& c : {Case{1, "chunk"}, Case{1, "division"}, Case{1, "conversion"}, Case{3, "chunk"},
                          Case{3, "merge"}, Case{3, "division"}, Case{3, "conversion"}, Case{8, "chunk"},
                          Case{8, "merge"}, Case{8, "plan"}, Case{8, "division"}, Case{8, "conversion"}}) {
        const std::string where = std::string(c.kind) + " on " + std::to_string(c.workers);
        const int threadsBefore = testsupport::ThreadsOfThisProcess();
        view = FakeRunView{};
        view.digitText = "150000";
        RunOptions options{.Method = ComputationMethod::Splitting, .Engine = {.Workers = c.workers}};
        options.Engine.TaskFault = [kind = std::string(c.kind)](std::string_view name) {
            if (name.rfind(kind, 0) == 0)
                throw std::logic_error("fault");
        };
        EXPECT_THROW(ButtonStartClick(options), std::logic_error) << where;
        EXPECT_TRUE(view.output.empty()) << where;
        EXPECT_EQ(view.statuses.back(), StatusFailed) << where;
        for (const RunCheck& check : view.checks)
            EXPECT_EQ(check.verdict, RunCheck::Verdict::None) << where;
        EXPECT_TRUE(RegistersReleased()) << where;
        EXPECT_FALSE(RunActive()) << where;
        EXPECT_TRUE(testsupport::ThreadsSettleAt(threadsBefore)) << "a thread outlived the failed run, " << where;
    }
}

// Binary splitting is measured on the run's workers: by its own runs, and
// by a short run of its own before a register run that may take long, which
// leaves that run's plan and text as they were.
TEST_F(RunControl, BinarySplittingIsTimedByItsRunsAndBeforeALongRegisterRun)
{
    constexpr std::size_t Workers = 5;  // no other test times splitting on five
    // The measured times are kept per number of workers and outlive a run. Were five already
    // known, the check after the register run would prove nothing.
    ASSERT_FALSE(MeasuredSplittingTimes.Known(Workers));
    view.digitText = "400000";
    ButtonStartClick(RunOptions{.Method = ComputationMethod::Registers, .Engine = {.Workers = Workers}});
    // The run itself used the registers, so a time for splitting can only come from the short run
    // made before it.
    ASSERT_TRUE(MeasuredSplittingTimes.Known(Workers));
    ASSERT_EQ(view.output.size(), 1u);
    EXPECT_EQ(view.output[0], ExpectedPiText(400000));
    // The short run has a digit count of its own, which must not remain in the shared RunState.
    EXPECT_EQ(RunState.DigitCount, 400000);
    const double estimated = *MeasuredSplittingTimes.Estimate(400000, Workers);
    EXPECT_GT(estimated, 0.0);

    // A second worker count keeps this part apart from the first: here the splitting run itself
    // supplies the time.
    constexpr std::size_t Others = 6;
    view.digitText = "300000";
    ButtonStartClick(RunOptions{.Method = ComputationMethod::Splitting, .Engine = {.Workers = Others}});
    ASSERT_TRUE(MeasuredSplittingTimes.Known(Others));
    // Asked for the same digits and workers, the estimate must return the time just measured,
    // which the stopwatch still holds.
    EXPECT_NEAR(*MeasuredSplittingTimes.Estimate(300000, Others), uLazRegisterArithDyn::StopwatchSeconds(), 1e-9);
    EXPECT_TRUE(CurrentRunHint(100.0, 0.5).Empty()) << "no hint outside a run";
}

// The failure is held as an exception_ptr, so one table can carry exceptions of different types.
// The work tells whether the run or the check after it failed.
struct FailureTextRow {
    const char* name;
    std::exception_ptr failure;
    FailedWork work;
    const char* says;
};

class FailureText : public ::testing::TestWithParam<FailureTextRow> {};

// Every failure is told in German, with what became of the decimals; an
// exception's own English text never reaches the window.
TEST_P(FailureText, IsGermanAndSaysWhatBecameOfTheDecimals)
{
    const FailureTextRow& row = GetParam();
    const std::string text = RunFailureText(row.failure, row.work);
    EXPECT_NE(text.find(row.says), std::string::npos) << text;
    // A failed run has no decimals to show, whereas a failed check leaves them there but
    // unchecked, so the second half of the message depends on the work.
    EXPECT_NE(text.find(row.work == FailedWork::Run ? "es werden keine Dezimalen ausgegeben"
                                                     : "die Dezimalen sind nicht gepr\u00fcft"),
              std::string::npos)
        << text;
    // The "internal" row's exception contains these words, so finding them would mean that its own
    // text had been passed on.
    EXPECT_EQ(text.find("binary splitting"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureText,
    ::testing::Values(
        FailureTextRow{"memory", std::make_exception_ptr(std::bad_alloc()), FailedWork::Run, "Nicht gen\u00fcgend Speicher"},
        FailureTextRow{"memory_for_the_check", std::make_exception_ptr(std::bad_alloc()), FailedWork::Check,
                       "f\u00fcr die Gegenprobe"},
        FailureTextRow{"threads", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
                       FailedWork::Run, "Rechenthreads"},
        // an internal fault with an English text of its own
        FailureTextRow{"internal", std::make_exception_ptr(std::logic_error("binary splitting: a series' merged denominator")),
                       FailedWork::Run, "interner Fehler"},
        FailureTextRow{"internal_in_the_check", std::make_exception_ptr(std::runtime_error("x")), FailedWork::Check,
                       "Die Gegenprobe ist fehlgeschlagen"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControl, UncertainDigitsAreRefusedWithAMessageNotPrinted)
{
    // Replaces the certainty check by one that always says no, so an ordinary run of 100 decimals
    // ends with digits that count as uncertain.
    const RunOptions neverCertain{
        .CertaintyCheck = [](const TRegister&, std::int32_t, std::int32_t, double, double) { return false; }};
    view.digitText = "100";
    // Unlike the failures above, this one does not reach the caller: the run control turns it into
    // a message, yet the status still says that the run failed.
    EXPECT_NO_THROW(ButtonStartClick(neverCertain));
    EXPECT_TRUE(view.output.empty());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], EUncertainDigits().what());
    EXPECT_EQ(view.statuses.back(), StatusFailed);
    EXPECT_TRUE(RegistersReleased());
    EXPECT_FALSE(RunActive());
}

// The second start comes from the event handling of the first, which is how a click during a run
// would reach it.
TEST_F(RunControl, StartDuringARunIsIgnored)
{
    view.digitText = "100";
    int nestedAttempts = 0;
    view.onPendingEvents = [&](int call) {
        if (call == 1) {
            ++nestedAttempts;
            // A different count, so that a nested run would show itself by 13 decimals. It also
            // shows that the outer run keeps the 100 it read at its start.
            view.digitText = "13";
            ButtonStartClick();
        }
    };
    ButtonStartClick();
    // Makes sure that the hook ran at all; otherwise the checks below would pass without a second
    // start.
    EXPECT_EQ(nestedAttempts, 1);
    EXPECT_EQ(view.output, (std::vector<std::string>{ExpectedPiText(100)}));
    EXPECT_EQ(view.statuses.size(), 2u) << "the ignored start must not touch the status";
}

TEST_F(RunControl, CloseDuringARunAbortsItAndClosesAfterwards)
{
    view.digitText = "300000";
    view.onPendingEvents = [](int call) {
        if (call == 1) {
            // The answer false keeps the window open for now. The request also aborts the run, and
            // the view is told to close when it has ended.
            EXPECT_FALSE(CloseRequested());
        }
    };
    ButtonStartClick();
    EXPECT_EQ(view.output, (std::vector<std::string>{"Programm abgebrochen !"}));
    EXPECT_EQ(view.closeCalls, 1);
    EXPECT_TRUE(RegistersReleased());
    // With no run active the answer is true and the closing is left to the caller, so the view's
    // own count stays at 1.
    EXPECT_TRUE(CloseRequested()) << "when idle the window may close at once";
    EXPECT_EQ(view.closeCalls, 1);
}

}  // namespace
