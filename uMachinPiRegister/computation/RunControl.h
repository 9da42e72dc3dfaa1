// Run control: what the start, abort and clear buttons do, through the RunView.
#pragma once

#include "CompareWithPi.h"
#include "CrossCheck.h"
#include "KnownDecimals.h"
#include "MachinPi.h"
#include "MethodHint.h"

#include <string>
#include <vector>

namespace uMachinPiRegister {

// What the window shows of how a run's decimals were made sure of: nothing
// (before a run, after an abort, a failure or a clear), the certified mark,
// or a mismatch with the published decimals, which would be a fault of the
// program and is never hidden.
struct RunCheck {
    enum class Verdict { None, Certified, Mismatch };
    Verdict verdict = Verdict::None;
    std::string Mark;     // a few words beside the status
    std::string Details;  // how, in lines separated by "\n"
};

inline constexpr const char* CertifiedMark = "\u2713 gepr\u00fcft";
inline constexpr const char* MismatchMark = "\u2717 Abweichung";

// The check of a finished run of digitCount decimals: its certification and
// the rows of the published decimals it reaches.
RunCheck MakeRunCheck(std::int32_t digitCount, const CertificationRecord& certification,
                      const std::vector<KnownDecimalsCheck>& known);

// The check beside the status once a cross-check ended, where `shown` is the
// check in view and `shownDigits` its result's count of decimals (-1 for
// none): the same result's check gains the outcome's line, another result
// gets a check of its own; a difference makes it a mismatch.
RunCheck CheckWithCrossCheck(const RunCheck& shown, std::int32_t shownDigits, const CrossCheckOutcome& outcome);

// What the run control needs of the main window; every call is on the
// user-interface thread.
class RunView {
public:
    virtual ~RunView() = default;
    virtual std::string DigitText() = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void AppendOutput(const std::string& text) = 0;  // CR LF inside starts a new line
    virtual void ClearOutput() = 0;
    virtual void ProcessPendingEvents() = 0;
    // Shows a modal message box with an OK button and returns once it is closed.
    virtual void ShowMessage(const std::string& text) = 0;
    // Shows the start button available (idle) or unavailable (a run is active).
    virtual void SetStartAvailable(bool available) = 0;
    // Closes the window for good; asked for after a run that a close request ended.
    virtual void CloseWindow() = 0;
    // Shows the check of the last run beside the status (Verdict::None hides it).
    virtual void ShowRunCheck(const RunCheck& check) = 0;
    // Shows how a cross-check ended; called once its run is over.
    virtual void ShowCrossCheck(const CrossCheckOutcome& outcome) = 0;
    // Shows where a text parts from pi; called once the run that computed pi is over.
    virtual void ShowPiComparison(const PiComparison& comparison) = 0;
};

inline constexpr const char* StatusRunning = "Ich rechne ...";
inline constexpr const char* StatusElapsedPrefix = "Rechenzeit = ";
inline constexpr const char* AbortedText = "Programm abgebrochen !";
inline constexpr const char* StatusFailed = "Rechnung fehlgeschlagen !";

// The window hands over its view when it is created (nullptr when it goes).
void SetRunView(RunView* view);

// Starts a run, unless one is active.  A digit text that does not convert
// leaves by EConvertError before the status changes; a count outside
// 0 .. 6 500 000 is refused with a message through the view.  A run that
// fails (decimals that could not be certified, shown as a message; any
// exception, passed on to the caller) leaves the memo unchanged, the status
// at StatusFailed, the registers released and Start available.  The run
// computes as `options` say.
void ButtonStartClick(const RunOptions& options = {});
void ButtonNotausstiegClick();
void ButtonMemoClearClick();

// Computes the decimals of a result again by Størmer's formula, on the
// run's workers, with the progress, status and Ausstieg of a run, and
// compares `decimals` (the result's decimals line, blanks included) with
// them digit for digit; the outcome goes to the view once the run has
// ended, the result's text is left alone.  Does nothing while a run is
// active; fails as a run fails.
void GegenprobeClick(std::string_view decimals, const RunOptions& options);

// Compares a digit text (a result, or text pasted or opened) with pi: reads
// its decimals (DecimalsOfDigitText), computes as many of pi's by binary
// splitting, at most MaxDigitCount, with the progress, status and Ausstieg
// of a run, and shows where they part once the run has ended.  A text
// without decimals is told so at once, without a run.  Nothing is appended
// to the memo.  Does nothing while a run is active; fails as a run fails.
void CompareWithPiClick(std::string_view digitText, RunOptions options);
void Ausgabe();

bool RunActive();

// The fraction of the current run's work done, in 0 .. 1, never less than it
// was before in the run; 0 while the work is not yet known.  For the
// progress bar: safe to call from the pending-event processing.
double RunFractionDone();

// True while a run measures binary splitting before it starts (see
// CalibrationDecimals): its progress is not the run's, and is not shown.
bool MeasuringBeforeRun();

// The hint to the faster method for the run in progress, which has taken
// elapsedSeconds for `fraction` of its work: for a register run (never a
// cross-check) expected to take long, with binary splitting's time as
// measured on this machine on the run's workers.
MethodHint CurrentRunHint(double elapsedSeconds, double fraction);

// The estimated time still to go of a run that has taken elapsedSeconds for
// the fraction of its work done: "noch 42 s", "noch 3 min 20 s",
// "noch 1 h 05 min", rounded up; empty while too little is done to tell.
std::string RemainingTimeText(double elapsedSeconds, double fraction);

// The window is asked to close: true when it may close now; during a run the
// run is aborted, false is returned, and the view is closed once the run ends.
bool CloseRequested();

}  // namespace uMachinPiRegister
