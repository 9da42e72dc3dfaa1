// Run control: what the start, abort and clear buttons do, through the RunView.
#include "RunControl.h"

#include "KnownDecimals.h"
#include "MachinPi.h"
#include "PiText.h"
#include "RunProgress.h"
#include "Stopwatch.h"
#include "StormerPi.h"

#include <algorithm>
#include <cassert>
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
    return RunProgressFraction();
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

// One computation for the digit text `digits`, with the run's status,
// stopwatch, pending events and abort: `compute` evaluates, `finish` takes
// its result once it is computed (or the run was aborted).  A refused count
// is shown as a message.  True where the run got as far as `finish`.
template <typename Compute, typename Finish>
bool ComputeRun(const std::string& digits, bool hidesCheck, Compute compute, Finish finish)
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
    {
        ActiveRun active;
        if (hidesCheck)
            View->ShowRunCheck({});
        View->SetStatus(StatusRunning);
        StopwatchStart();
        SetPendingEventHook([] { View->ProcessPendingEvents(); });
        try {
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
        View->DigitText(), true, [&] { Berechnung(options); },
        [&] {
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
        std::to_string(count), false,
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
