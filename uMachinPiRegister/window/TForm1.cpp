// The main window: the digit field, the three buttons, the status and the output memo.
#include "TForm1.h"

#include "DecimalPlaceText.h"
#include "DigitFindBar.h"
#include "DigitMemoAccessible.h"
#include "DigitStatisticsDialog.h"
#include "LineEditAccessible.h"
#include "MachinPi.h"
#include "MethodHint.h"
#include "ProcessMemory.h"
#include "RunFailure.h"
#include "MethodSetting.h"
#include "SaveText.h"
#include "TextFileReading.h"
#include "Stopwatch.h"
#include "WindowAccessibility.h"
#include "WindowColours.h"
#include "WindowMessages.h"
#include "WindowPlacement.h"
#include "WorkerScheduler.h"
#include "ui_TForm1.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

TForm1* Form1 = nullptr;

namespace {

// Events are handled at most this often during a run: one round of
// processEvents costs a few microseconds, far more than a register pass of a
// small run, and 10 ms still feels immediate for Ausstieg and Clear.
constexpr qint64 PendingEventIntervalMs = 10;

// With a screen reader, at every look of the workers' scheduler, which then
// looks every 0.2 ms: a reader asks the window dozens of questions, one at a
// time, to present one move of the focus, and each waits for the next round
// of events.
constexpr qint64 AccessiblePendingEventIntervalMs = 0;
constexpr std::chrono::microseconds AccessibleSchedulerInterval{200};
constexpr std::chrono::microseconds SchedulerInterval{2000};

// The find bar's height below the memo.
constexpr int FindBarHeight = 30;

// The digit field's highest admitted value; a larger one keeps the focus.
constexpr std::int32_t LeaveCheckMaximum = MaxDigitCount;

QFont PixelFont(const char* family, int pixelHeight, bool bold, QFont::StyleHint hint)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setStyleHint(hint);
    font.setFixedPitch(hint == QFont::TypeWriter);
    return font;
}

// A run that took longer than this asks for attention when it ends unseen.
constexpr qint64 AlertAfterMs = 10'000;

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), method_(ReadMethodSetting())
{
    InstallWindowAccessible(staticMetaObject);
    InstallDigitMemoAccessible();
    InstallLineEditAccessible();
    ui->setupUi(this);
    SetupMenuBar();
    SetupFonts();
    SetupColours();
    SetupAccessibility();
    SetupControls();
    SetupConnections();
    ReadNumberFormat();
    SetRunView(this);
    // A kept choice that was lost is said at once.
    if (const QString problem = MethodSettingProblem(); !problem.isEmpty())
        TellSettingsProblem(problem);
}

TForm1::~TForm1()
{
    // The controls' destruction moves the focus; the application must not
    // report that to a window that is half gone.
    delete digitFieldKeys_;
    // Closing hides the find bar after ui is gone; the window must not hear of it.
    disconnect(findBar_, nullptr, this, nullptr);
    disconnect(ui->MemoAusgabe, nullptr, this, nullptr);
    // A file still being read is waited for; what it read is not shown.
    if (opening_) {
        disconnect(opening_.get(), nullptr, this, nullptr);
        opening_->wait();
        QApplication::restoreOverrideCursor();
    }
    SetRunView(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::SetupFonts()
{
    ui->MemoAusgabe->setFont(PixelFont("Courier New", 13, false, QFont::TypeWriter));
    ui->EditgesStellen->setFont(PixelFont("Arial", 15, false, QFont::SansSerif));
    ui->LabelDezimalen->setFont(PixelFont("Arial", 13, false, QFont::SansSerif));
    ui->ButtonStart->setFont(PixelFont("Arial", 15, true, QFont::SansSerif));
    ui->LabelRechenzeit->setFont(PixelFont("Arial", 15, false, QFont::SansSerif));
    ui->ProgressBarFortschritt->setFont(PixelFont("Arial", 13, false, QFont::SansSerif));
    ui->LabelGeprueft->setFont(PixelFont("Arial", 13, true, QFont::SansSerif));
    ui->LabelStelle->setFont(PixelFont("Arial", 13, false, QFont::SansSerif));
    ui->ButtonMemoClear->setFont(PixelFont("Arial", 13, true, QFont::SansSerif));
}

void TForm1::SetupColours()
{
    // The memo and the field keep black text on a white base on every
    // palette; the other texts keep their colours where they read on the
    // palette's background and are made lighter where it is dark.
    SetBlackOnWhite(ui->MemoAusgabe);
    SetBlackOnWhite(ui->EditgesStellen);
    for (QWidget* black : {static_cast<QWidget*>(ui->LabelDezimalen), static_cast<QWidget*>(ui->ButtonStart),
                           static_cast<QWidget*>(ui->ButtonMemoClear)})
        SetReadableTextColour(black, Qt::black);
    if (statusLine_)
        statusLine_->SetColours();
}

void TForm1::SetupAccessibility()
{
    // Screen readers name each input by its label, or by its purpose.
    ui->LabelDezimalen->setBuddy(ui->EditgesStellen);
    ui->EditgesStellen->setAccessibleName(ui->LabelDezimalen->text());
    ui->MemoAusgabe->setAccessibleName(QStringLiteral("Ausgabe"));
}

void TForm1::SetupMenuBar()
{
    menuBar_ = MakeMenuBar(this, method_, actions_);
    // The layout's client area, with its controls at their places, below the bar.
    const int barHeight = menuBar_->sizeHint().height();
    ui->ClientArea->move(0, barHeight);
    layoutSize_ = size() + QSize(0, barHeight);
    resize(layoutSize_);
}

void TForm1::UpdateActions()
{
    if (!menuBar_ || !ui)
        return;
    const DigitMemo* memo = ui->MemoAusgabe;
    MenuState state;
    state.running = RunActive();
    state.hasText = !memo->toPlainText().isEmpty();
    state.editable = !memo->isReadOnly();
    state.hasSelection = memo->HasSelection();
    state.canUndo = memo->IsUndoAvailable();
    state.canRedo = memo->IsRedoAvailable();
    state.hasResult = !memo->DecimalsOfCurrentResult().isEmpty();
    state.opening = opening_ != nullptr;
    EnableMenuActions(actions_, state);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!menuBar_)
        return;
    const int barHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), barHeight);
    ui->ClientArea->setGeometry(0, barHeight, width(), height() - barHeight);
}

void TForm1::FitIntoScreen()
{
    const WindowFit fit = uMachinPiRegister::FitIntoScreen(screen(), layoutSize_);
    if (fit.client != size()) {
        // The text area takes the width and height the layout's controls leave.
        resize(fit.client);
        const QSize shrink = layoutSize_ - fit.client;
        memoArea_ = memoArea_.adjusted(0, 0, -shrink.width(), -shrink.height());
        FitMemoToFindBar(findBar_ && findBar_->isVisible());
    }
    move(fit.place);
}

void TForm1::SetupControls()
{
    // The stored layout gives the client area; labels size themselves to their text.
    ui->LabelDezimalen->adjustSize();
    statusLine_ = std::make_unique<StatusLine>(StatusLineControls{
        ui->LabelRechenzeit, ui->LabelGeprueft, ui->LabelStelle, ui->ProgressBarFortschritt, ui->ButtonMemoClear});
    statusLine_->SetColours();
    digitField_ = std::make_unique<LineEditField>(ui->EditgesStellen);
    digitFieldKeys_ = new DigitFieldKeys(
        ui->EditgesStellen, {[this](char32_t& key) { EditgesStellenKeyPress(key); },
                             [this](std::uint16_t key, TShiftState shift) { EditgesStellenKeyDown(key, shift); },
                             [this] {
                                 // Enter in the one field starts a run, as Start does.
                                 if (ui->ButtonStart->isEnabled())
                                     ButtonStartClick();
                             },
                             [this] { EditgesStellenExit(); }});
    for (QPushButton* button : {ui->ButtonStart, ui->ButtonNotausstieg, ui->ButtonMemoClear})
        button->setAutoDefault(false);
    memoArea_ = ui->MemoAusgabe->geometry();
    findBar_ = new DigitFindBar(ui->MemoAusgabe, ui->ClientArea);
    findBar_->setObjectName(QStringLiteral("FindBar"));
    FitIntoScreen();
}

QString TForm1::StartFolder() const
{
    const QString kept = ReadFolderSetting();
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    // A documents folder that is not there would be taken for a file's name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TForm1::SaveAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Speichern unter"),
                                                      QDir(StartFolder()).filePath(DefaultSaveName(lastResultDigits_)),
                                                      QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    WriteFolderSetting(QFileInfo(path).absolutePath());
    SaveOutputTo(path);
}

void TForm1::OpenFile()
{
    if (opening_ || ui->MemoAusgabe->isReadOnly())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Öffnen"), StartFolder(),
                                                      QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    WriteFolderSetting(QFileInfo(path).absolutePath());
    OpenFileAt(path);
}

void TForm1::OpenFileAt(const QString& path)
{
    if (opening_ || ui->MemoAusgabe->isReadOnly())
        return;
    // Read, decoded and laid out on a thread of its own: 100 MB take about a
    // second, which the window's thread spends answering instead.
    struct Opened {
        QString problem;
        LaidOutLines lines;
    };
    auto opened = std::make_shared<Opened>();
    const int columns = ui->MemoAusgabe->ColumnsPerRow();
    opening_.reset(QThread::create([path, columns, opened] {
        TextFileContent content = ReadTextFile(path);
        opened->problem = std::move(content.problem);
        if (opened->problem.isEmpty())
            opened->lines = LayOutLinesApart(std::move(content.text), columns);
    }));
    connect(opening_.get(), &QThread::finished, this,
            [this, path, opened] { ShowOpenedFile(path, opened->problem, std::move(opened->lines)); });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    opening_->start();
    UpdateActions();
}

void TForm1::ShowOpenedFile(const QString& path, const QString& problem, LaidOutLines lines)
{
    // Its thread has ended; the object goes once this signal's handling is over.
    opening_.release()->deleteLater();
    QApplication::restoreOverrideCursor();
    if (!problem.isEmpty()) {
        UpdateActions();
        QMessageBox::warning(this, MessageBoxTitle(),
                             QStringLiteral("Die Datei „%1“ lässt sich nicht öffnen:\n%2\n\nDer Text im Fenster "
                                            "bleibt, wie er ist.")
                                 .arg(QDir::toNativeSeparators(path), problem));
        return;
    }
    ui->MemoAusgabe->AppendOpened(std::move(lines));
    UpdateActions();
}

void TForm1::ComparePi()
{
    if (RunActive())
        return;
    DigitMemo* memo = ui->MemoAusgabe;
    const DecimalsLine block = memo->DigitTextBlockAtCaret();
    // One character a UTF-16 unit, so that offsets agree; any other than Latin-1 becomes "?", no digit.
    comparedText_ = QStringView(memo->toPlainText()).mid(block.start, block.end - block.start).toLatin1().toStdString();
    comparedStart_ = block.start;
    comparedRevision_ = memo->TextRevision();
    crossChecking_ = true;
    try {
        CompareWithPiClick(comparedText_, NextRunOptions());
    } catch (...) {
        crossChecking_ = false;
        ReportHandlerError(QString::fromStdString(RunFailureText(std::current_exception(), FailedWork::Check)));
    }
    crossChecking_ = false;
    comparedText_ = std::string();
    ReturnFreedHeapMemory();
}

void TForm1::ShowPiComparison(const PiComparison& comparison)
{
    const QString verdict = QString::fromStdString(PiComparisonText(comparison)) + QLatin1Char('.');
    DigitMemo* memo = ui->MemoAusgabe;
    // The first differing decimal selected, unless the text changed meanwhile.
    if (!comparison.Agrees() && memo->TextRevision() == comparedRevision_) {
        const std::ptrdiff_t offset = OffsetOfDecimalInDigitText(comparedText_, comparison.firstDifference);
        if (offset >= 0) {
            memo->SetCursorPosition(comparedStart_ + offset);
            memo->SetCursorPosition(comparedStart_ + offset + 1, true);
        }
    }
    // The box is what is heard of the comparison, in place of the run's status.
    const bool agrees = comparison.total > 0 && comparison.Agrees();
    QMessageBox box(agrees ? QMessageBox::Information : QMessageBox::Warning, MessageBoxTitle(), verdict,
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("PiComparison"));
    box.exec();
}

bool TForm1::SaveOutputTo(const QString& path)
{
    QString error;
    if (SaveText(path, ui->MemoAusgabe->toPlainText(), error))
        return true;
    QMessageBox::warning(this, MessageBoxTitle(),
                         QStringLiteral("Die Datei „%1“ ließ sich nicht speichern:\n%2\n\nDer Text im Fenster bleibt, "
                                        "wie er ist.")
                             .arg(QDir::toNativeSeparators(path), error));
    return false;
}

void TForm1::ShowAbout()
{
    QString components = QStringLiteral("<li>Qt %1 (<a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">LGPL 3</a>)</li>")
                             .arg(QString::fromLatin1(qVersion()));
    components += QStringLiteral("<li>GMP %1 für das binäre Aufteilen "
                                 "(<a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">LGPL 3</a>)</li>")
                      .arg(QString::fromLatin1(MethodLibraryVersion(ComputationMethod::Splitting)));
    components += QStringLiteral("<li>oneTBB %1, das die Aufgaben des binären Aufteilens auf die Kerne verteilt "
                                 "(<a href=\"https://www.apache.org/licenses/LICENSE-2.0\">Apache 2.0</a>)</li>")
                      .arg(QString::fromLatin1(TaskSchedulerVersion()));
    QMessageBox::about(
        this, QStringLiteral("Über Machin-π"),
        QStringLiteral("<h3>Machin-π %1</h3>"
                       "<p>Berechnet die Zahl π mit der Machin-Formel π = 16·arctan(1/5) − 4·arctan(1/239) auf bis "
                       "zu 6 500 000 Dezimalen, jede geprüft.</p>"
                       "<p>Freie Software unter der <a href=\"https://opensource.org/license/mit\">MIT-Lizenz</a>.</p>"
                       "<p>Enthält:</p><ul>%2</ul>")
            .arg(QStringLiteral(MACHINPI_VERSION), components));
}

void TForm1::ShowDigitStatistics()
{
    // Counted where the caret is, or in the last result; a few milliseconds for millions of digits.
    const DigitCounts counts = CountDigits(ui->MemoAusgabe->DecimalsOfCurrentResult());
    DigitStatisticsDialog dialog(counts, this);
    dialog.exec();
}

void TForm1::SetupConnections()
{
    connect(ui->ButtonStart, &QPushButton::clicked, this, &TForm1::ButtonStartClick);
    connect(ui->ButtonNotausstieg, &QPushButton::clicked, this, &TForm1::ButtonNotausstiegClick);
    connect(ui->ButtonMemoClear, &QPushButton::clicked, this, &TForm1::ButtonMemoClearClick);
    connect(ui->MemoAusgabe, &DigitMemo::CaretMoved, this, &TForm1::ShowDecimalPlace);
    // "✓ geprüft" speaks of the result as it was printed; an edit ends that.
    connect(ui->MemoAusgabe, &DigitMemo::TextEdited, this, [this] { statusLine_->HideRunCheck(); });
    connect(findBar_, &DigitFindBar::VisibilityChanged, this, &TForm1::FitMemoToFindBar);
    // Find, find next and go to are the menu's; the search backwards has a key only.
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, findBar_,
            &DigitFindBar::FindPrevious);
    const MenuActions& a = actions_;
    connect(a.open, &QAction::triggered, this, &TForm1::OpenFile);
    connect(a.save, &QAction::triggered, this, &TForm1::SaveAs);
    connect(a.quit, &QAction::triggered, this, &QWidget::close);
    DigitMemo* memo = ui->MemoAusgabe;
    connect(a.undo, &QAction::triggered, memo, &DigitMemo::undo);
    connect(a.redo, &QAction::triggered, memo, &DigitMemo::redo);
    connect(a.cut, &QAction::triggered, memo, &DigitMemo::cut);
    connect(a.copy, &QAction::triggered, memo, &DigitMemo::copy);
    connect(a.paste, &QAction::triggered, memo, &DigitMemo::paste);
    connect(a.selectAll, &QAction::triggered, memo, &DigitMemo::selectAll);
    connect(a.find, &QAction::triggered, findBar_, &DigitFindBar::FindNext);
    connect(a.findNext, &QAction::triggered, findBar_, &DigitFindBar::FindNext);
    connect(a.goTo, &QAction::triggered, findBar_, [this] { findBar_->Open(DigitFindBar::Mode::GoTo); });
    connect(a.clear, &QAction::triggered, this, &TForm1::ButtonMemoClearClick);
    connect(a.start, &QAction::triggered, this, [this] {
        if (ui->ButtonStart->isEnabled())
            ButtonStartClick();
    });
    connect(a.abort, &QAction::triggered, this, &TForm1::ButtonNotausstiegClick);
    connect(a.registers, &QAction::triggered, this, [this] { ChooseMethod(ComputationMethod::Registers); });
    connect(a.splitting, &QAction::triggered, this, [this] { ChooseMethod(ComputationMethod::Splitting); });
    connect(a.crossCheck, &QAction::triggered, this, &TForm1::Gegenprobe);
    connect(a.compare, &QAction::triggered, this, &TForm1::ComparePi);
    connect(a.statistics, &QAction::triggered, this, &TForm1::ShowDigitStatistics);
    connect(a.about, &QAction::triggered, this, &TForm1::ShowAbout);
    connect(a.aboutQt, &QAction::triggered, this, [this] { QMessageBox::aboutQt(this, QStringLiteral("Über Qt")); });
    // Selections, edits and runs change what the commands can do.
    connect(memo, &DigitMemo::CaretMoved, this, &TForm1::UpdateActions);
    connect(memo, &DigitMemo::TextEdited, this, &TForm1::UpdateActions);
    for (QMenu* menu : menuBar_->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &TForm1::UpdateActions);
    UpdateActions();
}

void TForm1::ReadNumberFormat()
{
    QLocale locale;
    // Where no locale is configured at all (C or POSIX), the German program
    // keeps the German separators of its texts rather than C's point.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::German, QLocale::Germany);
    SetNumberFormat(locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString());
}

void TForm1::Init()
{
    uMachinPiRegister::Init(DigitText());
}

RunOptions TForm1::NextRunOptions() const
{
    // Whether a screen reader listens is known at the run's start; one that starts during a run is
    // answered as briskly from the next run on.
    SetPendingEventInterval(QAccessible::isActive() ? AccessibleSchedulerInterval : SchedulerInterval);
    RunOptions options;
    options.Method = method_;
    return options;
}

void TForm1::Berechnung()
{
    uMachinPiRegister::Berechnung(NextRunOptions());
}

void TForm1::Ausgabe()
{
    uMachinPiRegister::Ausgabe();
}

void TForm1::ChooseMethod(ComputationMethod method)
{
    method_ = method;
    if (!WriteMethodSetting(method))
        TellSettingsProblem(MethodSettingProblem());
}

void TForm1::TellSettingsProblem(const QString& problem)
{
    // Once: the choice stays the menu's for this session either way.
    if (settingsProblemTold_ || problem.isEmpty())
        return;
    settingsProblemTold_ = true;
    ui->LabelRechenzeit->setToolTip(problem);
}

void TForm1::Gegenprobe()
{
    if (RunActive())
        return;
    const std::string decimals = ui->MemoAusgabe->DecimalsOfCurrentResult().toString().toStdString();
    if (decimals.empty())
        return;
    crossChecking_ = true;
    try {
        uMachinPiRegister::GegenprobeClick(decimals, NextRunOptions());
    } catch (...) {
        crossChecking_ = false;
        ReportHandlerError(QString::fromStdString(RunFailureText(std::current_exception(), FailedWork::Check)));
    }
    crossChecking_ = false;
    ReturnFreedHeapMemory();
}

void TForm1::ShowCrossCheck(const CrossCheckOutcome& outcome)
{
    if (outcome.aborted)
        return;
    ShowRunCheck(CheckWithCrossCheck(lastCheck_, lastCheckDigits_, outcome));
    lastCheckDigits_ = outcome.digitCount;
    statusLine_->AnnounceVerdict(QString::fromStdString(CrossCheckText(outcome)));
    if (!outcome.Agrees())
        QMessageBox::warning(this, MessageBoxTitle(),
                             QString::fromStdString(CrossCheckText(outcome)) +
                                 QStringLiteral(".\n\nEine zweite Formel, in eigenem Code gerechnet, kam zu "
                                                "anderen Dezimalen: ein Fehler der Maschine oder des "
                                                "Programms, oder der Text wurde seit der Rechnung geändert. "
                                                "Der Text im Fenster bleibt, wie er ist."));
}

void TForm1::ButtonStartClick()
{
    try {
        uMachinPiRegister::ButtonStartClick(NextRunOptions());
    } catch (const EConvertError& error) {
        ReportHandlerError(QString::fromStdString(error.what()));
    } catch (...) {
        // Nothing may leave a handler into Qt's event loop.
        ReportHandlerError(QString::fromStdString(RunFailureText(std::current_exception())));
    }
    // The run's result is shown: what its registers and GMP's numbers took goes back.
    ReturnFreedHeapMemory();
}

void TForm1::ButtonNotausstiegClick()
{
    uMachinPiRegister::ButtonNotausstiegClick();
}

void TForm1::ButtonMemoClearClick()
{
    uMachinPiRegister::ButtonMemoClearClick();
    ReturnFreedHeapMemory();
}

void TForm1::EditgesStellenKeyPress(char32_t& key)
{
    DigitKeyFilter(*digitField_, key);
}

void TForm1::EditgesStellenKeyDown(std::uint16_t key, TShiftState shift)
{
    ClipboardKeys(*digitField_, shift, key);
}

void TForm1::EditgesStellenExit()
{
    // The message box takes the focus from the field; that leave is not checked again.
    if (inLeaveCheck_)
        return;
    inLeaveCheck_ = true;
    std::int32_t value = 0;
    ReadIntField(*digitField_, value);
    if (value > LeaveCheckMaximum)
        ui->EditgesStellen->setFocus(Qt::OtherFocusReason);
    inLeaveCheck_ = false;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (CloseRequested())
        event->accept();
    else
        event->ignore();  // the run ends through the abort flag and closes the window then
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        ReadNumberFormat();
    QWidget::changeEvent(event);
    // A new desktop palette (a dark theme switched on) gives new backgrounds.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && ui)
        SetupColours();
}

void TForm1::ReportHandlerError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, MessageBoxTitle(), message + QLatin1Char('.'),
                    QMessageBox::Ok | QMessageBox::Abort, this);
    box.setInformativeText(QStringLiteral("OK kehrt zum Fenster zurück, Abbrechen beendet das Programm."));
    box.setDefaultButton(QMessageBox::Ok);
    // Qt's own word for the button is English where no translation of Qt is installed.
    box.button(QMessageBox::Abort)->setText(QStringLiteral("Abbrechen"));
    if (box.exec() == QMessageBox::Abort) {
        ReleaseRegisters();
        QApplication::exit(1);
    }
}

std::string TForm1::DigitText()
{
    return ui->EditgesStellen->text().toStdString();
}

void TForm1::SetStatus(const std::string& text)
{
    statusLine_->SetStatus(QString::fromStdString(text));
    ShowDecimalPlace();
}

void TForm1::ShowRunCheck(const RunCheck& check)
{
    lastCheck_ = check;
    lastCheckDigits_ = check.verdict == RunCheck::Verdict::None ? -1 : RunState.DigitCount;
    statusLine_->ShowRunCheck(check);
    ShowDecimalPlace();
}

void TForm1::ShowDecimalPlace()
{
    statusLine_->ShowDecimalPlace(DecimalPlaceTexts(ui->MemoAusgabe->CurrentDecimalPlace()), !RunActive());
}

void TForm1::FitMemoToFindBar(bool barVisible)
{
    // The memo keeps its place and width; the bar takes the bottom of its height.
    const QRect& memo = memoArea_;
    ui->MemoAusgabe->setGeometry(barVisible ? memo.adjusted(0, 0, 0, -FindBarHeight) : memo);
    findBar_->setGeometry(memo.left(), memo.bottom() + 1 - FindBarHeight, memo.width(), FindBarHeight);
}

void TForm1::AppendOutput(const std::string& text)
{
    // The memo turns the CR LF inside into its own line breaks.
    ui->MemoAusgabe->AppendLines(QString::fromStdString(text));
    if (!RunState.AbortFlag)
        lastResultDigits_ = RunState.DigitCount;
    UpdateActions();
}

void TForm1::ClearOutput()
{
    // At once, as the button says; Ctrl+Z in the memo brings the text back.
    ui->MemoAusgabe->ClearWithUndo();
    UpdateActions();
}

void TForm1::ProcessPendingEvents()
{
    const qint64 interval = QAccessible::isActive() ? AccessiblePendingEventIntervalMs : PendingEventIntervalMs;
    if (sinceEventsProcessed_.isValid() && sinceEventsProcessed_.elapsed() < interval)
        return;
    // The short run that measures binary splitting shows no progress of its
    // own.  The progress at most every 10 ms, however often events are
    // handled: made 5 000 times a second for a screen reader, it took a
    // run 5 % longer.
    if (RunActive() && !MeasuringBeforeRun() &&
        (!sinceProgressShown_.isValid() || sinceProgressShown_.elapsed() >= PendingEventIntervalMs)) {
        sinceProgressShown_.start();
        const double elapsed = StopwatchSecondsSinceStart();
        const double fraction = RunFractionDone();
        // Asked for only until the run's hint is taken: it is made of strings.
        const MethodHint hint = statusLine_->HasHint() ? MethodHint{} : CurrentRunHint(elapsed, fraction);
        statusLine_->ShowProgress(elapsed, fraction, RemainingTimeText(elapsed, fraction), hint);
    }
    QCoreApplication::processEvents();
    sinceEventsProcessed_.start();
}

void TForm1::ShowMessage(const std::string& text)
{
    QMessageBox::information(this, MessageBoxTitle(), QString::fromStdString(text));
}

void TForm1::SetStartAvailable(bool available)
{
    if (!available) {
        // Disabling Start hands its focus on to the next control, Clear; the
        // focus goes back when the run ends, so a second Space starts a run
        // again rather than clearing every result.
        QWidget* focus = QApplication::focusWidget();
        focusBeforeRun_ = focus && focus->window() == this ? focus : nullptr;
    }
    ui->ButtonStart->setEnabled(available);
    UpdateActions();
    ShowDecimalPlace();
    if (!available) {
        focusDuringRun_ = QApplication::focusWidget();
        runTime_.start();
        sinceEventsProcessed_.invalidate();
        sinceProgressShown_.invalidate();
        statusLine_->RunStarted();
        return;
    }
    if (runTime_.isValid() && runTime_.elapsed() > AlertAfterMs && !isActiveWindow()) {
        // A long run ended while the user was elsewhere.
        QApplication::alert(this);
    }
    // Heard without a move of the focus: how the run ended, and how long it took.
    // A check that ran to its end is heard by its verdict (ShowCrossCheck), not by the run's status.
    const QString summary = statusLine_->Summary();
    statusLine_->RunEnded(RunState.AbortFlag ? QString::fromLatin1(AbortedText) + QStringLiteral(" \u2013 ") + summary
                                             : summary,
                          !crossChecking_ || RunState.AbortFlag);
    // Unless the user moved the focus during the run.
    if (focusBeforeRun_ && QApplication::focusWidget() == focusDuringRun_)
        focusBeforeRun_->setFocus(Qt::OtherFocusReason);
    focusBeforeRun_ = nullptr;
}

void TForm1::CloseWindow()
{
    close();
}

}  // namespace uMachinPiRegister
