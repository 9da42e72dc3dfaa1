// Run control: what the start, abort and clear buttons do, through the RunView.
#include "RunControl.h"

#include "KnownDecimals.h"
#include "MachinPi.h"
#include "PiText.h"
#include "RunProgress.h"
#include "Stopwatch.h"
#include "StormerPi.h"
#include "WorkerScheduler.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

namespace {

RunView* View = nullptr;
bool Running = false;
bool CloseAfterRun = false;
// The run in progress: its method and workers, whether it is a cross-check,
// and whether it is still measuring binary splitting before it starts.
ComputationMethod RunMethod = ComputationMethod::Registers;
std::size_t RunWorkers = 0;
bool CrossChecking = false;
bool Measuring = false;

// Marks a run active for its lifetime, whatever way the start handler leaves.
class ActiveRun {
public:
    ActiveRun()
    {
        Running = true;
        View->SetStartAvailable(false);
    }
    ~ActiveRun()
    {
        SetPendingEventHook({});
        Running = false;
        View->SetStartAvailable(true);
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;
};

// After a run that ended by an exception: the status says so, nothing is kept.
void Failed()
{
    StopwatchStop();
    ReleaseRegisters();
    View->SetStatus(StatusFailed);
}

}  // namespace

void SetRunView(RunView* view)
{
    View = view;
}

bool RunActive()
{
    return Running;
}

double RunFractionDone()
{
    // The measuring run's progress is not the run's.
    return Measuring ? 0.0 : RunProgressFraction();
}

bool MeasuringBeforeRun()
{
    return Measuring;
}

MethodHint CurrentRunHint(double elapsedSeconds, double fraction)
{
    if (!Running || CrossChecking || Measuring)
        return {};
    return FasterMethodHint(RunMethod, elapsedSeconds, fraction,
                            MeasuredSplittingTimes.Estimate(RunState.DigitCount, RunWorkers));
}

std::string RemainingTimeText(double elapsedSeconds, double fraction)
{
    // Before half a second and 1 % the rate still swings with the set-up.
    if (!(fraction >= 0.01) || !(elapsedSeconds >= 0.5) || fraction > 1.0)
        return {};
    const double remaining = elapsedSeconds * (1.0 - fraction) / fraction;
    const auto seconds = static_cast<long long>(std::ceil(remaining - 1e-9));
    char text[64];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "noch %lld s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "noch %lld min %lld s", seconds / 60, seconds % 60);
    else {
        const long long minutes = (seconds + 59) / 60;
        std::snprintf(text, sizeof text, "noch %lld h %02lld min", minutes / 60, minutes % 60);
    }
    return text;
}

namespace {

// Before a register run that may take long, where binary splitting has
// not been timed on its workers: a short run by it, for the hint.  It runs
// under the run's status with events handled, not on the run's clock; its
// result is thrown away and the run's plan is restored.
void MeasureSplittingBefore(const RunOptions& options)
{
    const std::int32_t measured = CalibrationDecimals(RunState.DigitCount);
    if (options.Method != ComputationMethod::Registers || measured == 0 || MeasuredSplittingTimes.Known(RunWorkers))
        return;
    const PrecisionPlan plan = RunState;
    struct MeasuringScope {
        MeasuringScope() { Measuring = true; }
        ~MeasuringScope() { Measuring = false; }
    } measuring;
    RunOptions splitting = options;
    splitting.Method = ComputationMethod::Splitting;
    Init(std::to_string(measured));
    const auto began = std::chrono::steady_clock::now();
    Berechnung(splitting);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ReleaseRegisters();
    static_cast<PrecisionPlan&>(RunState) = plan;
    if (!RunState.AbortFlag)
        MeasuredSplittingTimes.Record(measured, RunWorkers, seconds);
}

// One computation for the digit text `digits`, with the run's status,
// stopwatch, pending events and abort: `compute` evaluates, `finish` takes
// its result once it is computed (or the run was aborted).  A refused count
// is shown as a message.  True where the run got as far as `finish`.
template <typename Compute, typename Finish>
bool ComputeRun(const std::string& digits, const RunOptions& options, bool crossCheck, Compute compute, Finish finish)
{
    assert(View);
    if (Running)
        return false;
    RunState.AbortFlag = false;
    try {
        Init(digits);
    } catch (const EDigitCountRange& refused) {
        View->ShowMessage(refused.what());
        return false;
    }
    std::exception_ptr failure;
    bool finished = false;
    RunMethod = options.Method;
    RunWorkers = WorkerThreads(256, options.Engine.Workers);
    CrossChecking = crossCheck;
    {
        ActiveRun active;
        if (!crossCheck)
            View->ShowRunCheck({});
        View->SetStatus(StatusRunning);
        SetPendingEventHook([] { View->ProcessPendingEvents(); });
        try {
            // The run's clock counts from the click, for the progress; it
            // starts again after the short run, which "Rechenzeit" leaves out.
            StopwatchStart();
            if (!crossCheck)
                MeasureSplittingBefore(options);
            StopwatchStart();
            if (!RunState.AbortFlag)
                compute();
            StopwatchStop();
            View->SetStatus(StatusElapsedPrefix + StopwatchText());
            finish();
            finished = true;
        } catch (const EUncertainDigits& refused) {
            Failed();
            View->ShowMessage(refused.what());
        } catch (...) {
            // Out of memory for the registers or the text, an error of an event
            // handler: nothing to show, nothing kept; the window reports it.
            Failed();
            failure = std::current_exception();
        }
    }
    if (CloseAfterRun) {
        CloseAfterRun = false;
        View->CloseWindow();
    }
    if (failure)
        std::rethrow_exception(failure);
    return finished;
}

}  // namespace

void ButtonStartClick(const RunOptions& options)
{
    assert(View);
    ComputeRun(
        View->DigitText(), options, false, [&] { Berechnung(options); },
        [&] {
            if (options.Method == ComputationMethod::Splitting && !RunState.AbortFlag)
                MeasuredSplittingTimes.Record(RunState.DigitCount, RunWorkers, StopwatchSeconds());
            if (options.PrintedRegisterFault && !RunState.AbortFlag)
                options.PrintedRegisterFault(RunState.PiReg);
            Ausgabe();
        });
}

void GegenprobeClick(std::string_view decimals, const RunOptions& options)
{
    assert(View);
    const auto count = std::count_if(decimals.begin(), decimals.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::optional<std::string> recomputed;
    CrossCheckOutcome outcome;
    const bool finished = ComputeRun(
        std::to_string(count), options, true,
        [&] {
            recomputed = StormerDecimals(RunState.DigitCount, options.Engine.Workers,
                                         [] { View->ProcessPendingEvents(); }, RunState.AbortFlag,
                                         options.Engine.TaskFault);
        },
        [&] {
            outcome.digitCount = RunState.DigitCount;
            outcome.seconds = StopwatchSeconds();
            outcome.aborted = !recomputed;
            if (recomputed) {
                if (options.ResultFault)
                    options.ResultFault(*recomputed);
                outcome.firstDifference = FirstDifferingDigit(decimals, *recomputed);
            }
        });
    // Shown once the run has ended: a message about it opens with Start available again.
    if (finished)
        View->ShowCrossCheck(outcome);
}

void CompareWithPiClick(std::string_view digitText, RunOptions options)
{
    assert(View);
    if (Running)
        return;
    const std::string decimals = DecimalsOfDigitText(digitText);
    if (decimals.empty()) {
        View->ShowPiComparison({});
        return;
    }
    options.Method = ComputationMethod::Splitting;
    const auto count = std::min<std::size_t>(decimals.size(), MaxDigitCount);
    std::optional<PiComparison> comparison;
    const bool finished = ComputeRun(
        std::to_string(count), options, true, [&] { Berechnung(options); },
        [&] {
            if (!RunState.AbortFlag) {
                std::string pi = DecimalsOfDigitText(PiText());
                if (options.ResultFault)
                    options.ResultFault(pi);
                comparison = CompareWithPi(decimals, pi, MaxDigitCount);
            }
            ReleaseRegisters();
        });
    if (finished && comparison)
        View->ShowPiComparison(*comparison);
}

void Ausgabe()
{
    if (RunState.AbortFlag) {
        View->AppendOutput(AbortedText);
    } else {
        View->AppendOutput(PiText());
        if (LastCertification.Certified)
            View->ShowRunCheck(MakeRunCheck(RunState.DigitCount, LastCertification,
                                            CheckKnownDecimals(RunState.PiReg, RunState.DigitCount)));
    }
    ReleaseRegisters();
}

RunCheck MakeRunCheck(std::int32_t digitCount, const CertificationRecord& certification,
                      const std::vector<KnownDecimalsCheck>& known)
{
    RunCheck check;
    if (!certification.Certified)
        return check;
    auto count = [](std::int64_t value) { return FormatCount(value); };
    std::string details = digitCount == 0
                              ? "Der ganzzahlige Teil ist gesichert:\n"
                              : "Alle " + count(digitCount) + " Dezimalen sind gesichert:\n";
    // A unit of the last limb of an n-limb register is one of decimal 12 (n - 1).
    const std::int64_t lastDecimal = 12LL * (certification.RegLength - 1);
    // Correction is how far PiReg lies below π, every truncation of the series accounted for.
    const double distance = std::fabs(certification.Correction);
    const std::string units = distance < 0.5 ? "weniger als eine Einheit"
                              : distance < 1.5 ? "rund eine Einheit"
                                               : "rund " + count(std::llround(distance)) + " Einheiten";
    details += "Die Rechnung liegt " + units + " der " + count(lastDecimal) + ". Dezimale " +
               (certification.Correction >= 0 ? "unter" : "\u00fcber") +
               " \u03c0;\njede Abrundung der Reihen ist nachgerechnet. Jeder Wert bis zu \u03c0 hat dieselben Dezimalen.";
    details += std::string("\nVerfahren: ") + MethodName(certification.Method) + ".";
    if (certification.WorkersForMemory > 0)
        details += "\nDer Speicher reichte nur f\u00fcr " + std::to_string(certification.WorkersForMemory) + " von " +
                   std::to_string(certification.WorkersWanted) + " Rechenthreads; mit ihnen dauerte die Rechnung l\u00e4nger.";
    if (certification.ExtraGuardLimbs > 0)
        details += "\nDaf\u00fcr wurde die Rechnung " + std::to_string(certification.ExtraGuardLimbs) +
                   "-mal mit 12 Schutzstellen mehr wiederholt.";
    bool allMatch = true;
    if (!known.empty())
        details += "\nVergleich mit ver\u00f6ffentlichten Dezimalen:";
    for (const KnownDecimalsCheck& row : known) {
        details += "\nStelle " + count(row.LastPosition - 9) + " bis " + count(row.LastPosition) + ": ";
        if (row.Matches()) {
            details += row.Computed + " \u2713";
        } else {
            allMatch = false;
            details += "berechnet " + row.Computed + ", ver\u00f6ffentlicht " + row.Expected + " \u2717";
        }
    }
    check.verdict = allMatch ? RunCheck::Verdict::Certified : RunCheck::Verdict::Mismatch;
    check.Mark = allMatch ? CertifiedMark : MismatchMark;
    if (!allMatch)
        details = "Fehler des Programms: Dezimalen weichen von ver\u00f6ffentlichten Werten ab!\n" + details;
    check.Details = details;
    return check;
}

RunCheck CheckWithCrossCheck(const RunCheck& shown, std::int32_t shownDigits, const CrossCheckOutcome& outcome)
{
    RunCheck check = shownDigits == outcome.digitCount ? shown : RunCheck{};
    if (outcome.Agrees()) {
        if (check.verdict == RunCheck::Verdict::None) {
            check.verdict = RunCheck::Verdict::Certified;
            check.Mark = CertifiedMark;
        }
    } else {
        check.verdict = RunCheck::Verdict::Mismatch;
        check.Mark = MismatchMark;
    }
    if (!check.Details.empty())
        check.Details += '\n';
    check.Details += CrossCheckText(outcome);
    return check;
}

void ButtonNotausstiegClick()
{
    RunState.AbortFlag = true;
}

void ButtonMemoClearClick()
{
    View->ClearOutput();
    View->SetStatus(StatusElapsedPrefix);
    View->ShowRunCheck({});
}

bool CloseRequested()
{
    if (!Running)
        return true;
    RunState.AbortFlag = true;
    CloseAfterRun = true;
    return false;
}

}  // namespace uMachinPiRegister
