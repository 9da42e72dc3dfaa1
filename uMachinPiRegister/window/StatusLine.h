// The window's status line: the status, the check mark beside it, the decimal
// place after them, the progress bar during a run, and what a screen reader
// hears of them.
#pragma once

#include "MethodHint.h"

#include <QColor>
#include <QStringList>

#include <string>

class QLabel;
class QProgressBar;
class QWidget;

namespace uMachinPiRegister {

struct RunCheck;

struct StatusLineControls {
    QLabel* status;
    QLabel* mark;
    QLabel* place;
    QProgressBar* progress;
    QWidget* rightNeighbour;  // the line ends before it
};

class StatusLine {
public:
    explicit StatusLine(const StatusLineControls& controls);

    void SetStatus(const QString& text);
    void ShowRunCheck(const RunCheck& check);
    void HideRunCheck();
    // The status's blue and the mark's colour, readable on the palette's background.
    void SetColours();

    // The longest of `texts` (the place's forms, longest first) that fits
    // beside the status, never a cut one; hidden when `shown` is false.
    void ShowDecimalPlace(const QStringList& texts, bool shown);

    // A run began: "Ich rechne ..." is heard, the bar waits to show.
    void RunStarted();
    // During a run, as often as events are handled, `elapsedSeconds` into it:
    // the bar after a short while, a new value a few times a second, and its
    // text heard every ten seconds.
    // The first hint to a faster method offered in a run shows in the bar for
    // a few seconds, in its tooltip for the rest of the run, and is heard.
    void ShowProgress(double elapsedSeconds, double fraction, const std::string& remaining,
                      const MethodHint& hint = {});
    // True once this run's hint is taken: none need be offered any more.
    bool HasHint() const { return !hint_.Empty(); }
    // The run ended: the bar hides, and `summary` is heard.
    void RunEnded(const QString& summary, bool announced = true);
    // What a check found, heard as how it ended in place of the run's status.
    void AnnounceVerdict(const QString& verdict);

    // The status and the mark as one sentence, as a screen reader hears them after a run.
    QString Summary() const;

private:
    // The check mark beside the status and the place after them, so that
    // neither covers the status whatever its length.
    void Arrange();

    StatusLineControls c_;
    QColor markColour_;
    QStringList placeTexts_;
    bool placeShown_ = false;
    // When the bar last showed a new value, and when it was last heard, in
    // seconds since the run began.
    double progressShownAt_ = 0.0;
    double progressHeardAt_ = 0.0;
    // When the hint began to show in the bar; negative before it did.
    double hintShownAt_ = -1.0;
    MethodHint hint_;
};

}  // namespace uMachinPiRegister
