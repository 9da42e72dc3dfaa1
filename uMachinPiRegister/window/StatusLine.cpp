// The window's status line.
#include "StatusLine.h"

#include "RunControl.h"
#include "WindowAccessibility.h"
#include "WindowColours.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace uMachinPiRegister {

namespace {

// The place of the decimal place beside the status: the progress bar's, which
// is free when no run is active, moved right when the status needs the room.
constexpr int StatusLineGap = 10;

// A run shorter than this shows no progress bar, so short runs don't flicker.
constexpr double ProgressBarDelaySeconds = 0.3;

// The bar's range: tenths of a percent.
constexpr int ProgressBarSteps = 1000;

// The bar shows a new value at most this often: each value change is an
// event for a screen reader, and a repaint the eye cannot follow faster.
constexpr double ProgressIntervalSeconds = 0.25;

// A screen reader hears the progress this often: a long run is not silent,
// and not chattering.
constexpr double ProgressHeardIntervalSeconds = 10.0;

// How long the bar shows the hint to a faster method in place of the remaining time.
constexpr double HintShowsSeconds = 10.0;

// The layout's text colours: the status in blue, the check mark in green, a
// mismatch in red.
const QColor StatusBlue(Qt::blue);
const QColor MarkGreen(0, 120, 0);
const QColor MismatchRed(Qt::red);

}  // namespace

StatusLine::StatusLine(const StatusLineControls& controls) : c_(controls), markColour_(MarkGreen)
{
    MarkAsStatus(c_.status);
    MarkAsStatus(c_.mark);
    c_.progress->setAccessibleName(QStringLiteral("Fortschritt"));
    c_.progress->setRange(0, ProgressBarSteps);
    c_.status->adjustSize();
}

void StatusLine::SetColours()
{
    SetReadableTextColour(c_.status, StatusBlue);
    SetReadableTextColour(c_.mark, markColour_);
}

void StatusLine::SetStatus(const QString& text)
{
    c_.status->setText(text);
    c_.status->adjustSize();
    Arrange();
}

void StatusLine::ShowRunCheck(const RunCheck& check)
{
    QLabel* mark = c_.mark;
    mark->setVisible(check.verdict != RunCheck::Verdict::None);
    mark->setText(QString::fromStdString(check.Mark));
    mark->setToolTip(QString::fromStdString(check.Details));
    mark->setAccessibleDescription(mark->toolTip());
    // A mismatch would be a fault of the program: in red, never hidden.
    markColour_ = check.verdict == RunCheck::Verdict::Mismatch ? MismatchRed : MarkGreen;
    SetReadableTextColour(mark, markColour_);
    mark->adjustSize();
    Arrange();
}

void StatusLine::HideRunCheck()
{
    if (c_.mark->isHidden())
        return;
    c_.mark->hide();
    Arrange();
}

void StatusLine::Arrange()
{
    const QRect status = c_.status->geometry();
    QLabel* mark = c_.mark;
    mark->move(status.right() + StatusLineGap, status.top());
    const int taken = mark->isHidden() ? status.right() : mark->geometry().right();
    const QRect progress = c_.progress->geometry();
    const int left = std::max(progress.left(), taken + StatusLineGap);
    const int right = c_.rightNeighbour->geometry().left() - StatusLineGap;
    c_.place->setGeometry(left, status.top(), std::max(0, right - left), status.height());
    ShowDecimalPlace(placeTexts_, placeShown_);
}

void StatusLine::ShowDecimalPlace(const QStringList& texts, bool shown)
{
    placeTexts_ = texts;
    placeShown_ = shown;
    const QFontMetrics metrics(c_.place->font());
    const int room = c_.place->width();
    QString fitting;
    for (const QString& text : texts) {
        fitting = text;
        if (metrics.horizontalAdvance(text) <= room)
            break;
    }
    const QString whole = texts.value(0);
    c_.place->setText(fitting);
    c_.place->setToolTip(fitting == whole ? QString() : whole);
    c_.place->setVisible(!whole.isEmpty() && shown);
}

void StatusLine::RunStarted()
{
    progressShownAt_ = -ProgressIntervalSeconds;
    progressHeardAt_ = 0.0;
    hintShownAt_ = -1.0;
    hint_ = {};
    c_.progress->setToolTip(QString());
    Announce(c_.status, QString::fromLatin1(StatusRunning));
}

void StatusLine::ShowProgress(double elapsedSeconds, double fraction, const std::string& remaining,
                              const MethodHint& hint)
{
    QProgressBar* bar = c_.progress;
    // The run's clock started again (after the short run that measured binary
    // splitting): the intervals count from its new start.
    if (elapsedSeconds < progressShownAt_) {
        progressShownAt_ = -ProgressIntervalSeconds;
        progressHeardAt_ = std::min(progressHeardAt_, elapsedSeconds);
    }
    if (bar->isHidden() && elapsedSeconds < ProgressBarDelaySeconds)
        return;
    if (elapsedSeconds - progressShownAt_ < ProgressIntervalSeconds)
        return;
    progressShownAt_ = elapsedSeconds;
    const bool hintFirstShows = !HasHint() && !hint.Empty();
    if (hintFirstShows) {
        hint_ = hint;
        hintShownAt_ = elapsedSeconds;
        bar->setToolTip(QString::fromStdString(hint_.sentence));
    }
    if (HasHint() && elapsedSeconds - hintShownAt_ < HintShowsSeconds)
        bar->setFormat(QString::fromStdString(hint_.brief));
    else
        bar->setFormat(remaining.empty() ? QStringLiteral("%p %")
                                         : QStringLiteral("%p % \u2013 ") + QString::fromStdString(remaining));
    bar->setValue(static_cast<int>(fraction * ProgressBarSteps));
    bar->show();
    if (hintFirstShows) {
        // Heard with the progress, and the progress heard ten seconds later again.
        progressHeardAt_ = elapsedSeconds;
        Announce(bar, QString::fromStdString(hint_.sentence));
        return;
    }
    if (elapsedSeconds - progressHeardAt_ >= ProgressHeardIntervalSeconds) {
        progressHeardAt_ = elapsedSeconds;
        Announce(bar, bar->text());
    }
}

void StatusLine::RunEnded(const QString& summary, bool announced)
{
    c_.progress->hide();
    c_.progress->setValue(0);
    c_.progress->setToolTip(QString());
    if (announced)
        Announce(c_.status, summary);
}

void StatusLine::AnnounceVerdict(const QString& verdict)
{
    Announce(c_.status, verdict);
}

QString StatusLine::Summary() const
{
    QString summary = c_.status->text();
    if (!c_.mark->isHidden() && !c_.mark->text().isEmpty())
        summary += QStringLiteral(" \u2013 ") + c_.mark->text();
    return summary;
}

}  // namespace uMachinPiRegister
