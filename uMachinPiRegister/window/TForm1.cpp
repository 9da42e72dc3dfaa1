// The main window: the digit field, the three buttons, the status and the output memo.
#include "TForm1.h"

#include "BinarySplitting.h"
#include "DecimalPlaceText.h"
#include "DigitFindBar.h"
#include "DigitStatisticsDialog.h"
#include "SaveText.h"
#include "MachinPi.h"
#include "Stopwatch.h"
#include "DigitMemoAccessible.h"
#include "WindowAccessibility.h"
#include "WindowColours.h"
#include "ui_TForm1.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

TForm1* Form1 = nullptr;

namespace {

// Events are handled at most this often during a run: one round of
// processEvents costs a few microseconds, far more than a register pass of a
// small run, and 10 ms still feels immediate for Ausstieg and Clear.
constexpr qint64 PendingEventIntervalMs = 10;

// A run shorter than this shows no progress bar, so short runs don't flicker.
constexpr double ProgressBarDelaySeconds = 0.3;

// The bar's range: tenths of a percent.
constexpr int ProgressBarSteps = 1000;

// The bar shows a new value at most this often.
constexpr qint64 ProgressIntervalMs = 250;

// The place of the decimal place beside the status: the progress bar's, which
// is free when no run is active, moved right when the status needs the room.
constexpr int StatusLineGap = 10;

// The find bar's height below the memo.
constexpr int FindBarHeight = 30;

// The title of the program's message boxes.  It is not the application's
// display name: on Linux Qt appends that to every window title, and the main
// window's title bar must read its caption alone.
QString MessageBoxTitle()
{
    return QStringLiteral("Machin-π");
}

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

// The window's place in its layout; its client size is the layout's.
constexpr QPoint LayoutPlace(837, 110);

// A run that took longer than this asks for attention when it ends unseen.
constexpr qint64 AlertAfterMs = 10'000;

// The room a window manager's frame takes before the window shows and its
// real frame is known: a title bar and thin borders.
constexpr QMargins EstimatedFrame(4, 32, 4, 4);

// The layout's text colours: the status in blue, the check mark in green, a
// mismatch in red, other texts in black.
const QColor StatusBlue(Qt::blue);
const QColor MarkGreen(0, 120, 0);
const QColor MismatchRed(Qt::red);

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (modifiers & Qt::MetaModifier)
        shift |= ssMeta;
    return shift;
}

}  // namespace

std::string LineEditField::Text() const
{
    return edit_->text().toStdString();
}

void LineEditField::SetFocus()
{
    // Called right after a modal box closed: the window may not be active again yet.
    edit_->activateWindow();
    edit_->setFocus(Qt::OtherFocusReason);
}

void LineEditField::CopySelectionToClipboard()
{
    edit_->copy();
}

void LineEditField::CutSelectionToClipboard()
{
    edit_->cut();
}

void LineEditField::PasteClipboardAtCaret()
{
    edit_->paste();
}

void LineEditField::ShowModalMessage(const std::string& text)
{
    QMessageBox::information(edit_->window(), MessageBoxTitle(), QString::fromStdString(text));
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>())
{
    InstallWindowAccessible(staticMetaObject);
    InstallDigitMemoAccessible();
    ui->setupUi(this);
    SetupMenuBar();
    SetupFonts();
    SetupColours();
    SetupAccessibility();
    SetupControls();
    SetupConnections();
    ReadNumberFormat();
    SetRunView(this);
}

TForm1::~TForm1()
{
    // The controls' destruction moves the focus; the application must not
    // report that to a window that is half gone.
    disconnect(focusChangedConnection_);
    // Closing hides the find bar after ui is gone; the window must not hear of it.
    disconnect(findBar_, nullptr, this, nullptr);
    disconnect(ui->MemoAusgabe, nullptr, this, nullptr);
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
    SetReadableTextColour(ui->LabelRechenzeit, StatusBlue);
    SetReadableTextColour(ui->LabelGeprueft, markColour_);
}

void TForm1::SetupAccessibility()
{
    // Screen readers name each input by its label, or by its purpose.
    ui->LabelDezimalen->setBuddy(ui->EditgesStellen);
    ui->EditgesStellen->setAccessibleName(ui->LabelDezimalen->text());
    ui->MemoAusgabe->setAccessibleName(QStringLiteral("Ausgabe"));
    ui->ProgressBarFortschritt->setAccessibleName(QStringLiteral("Fortschritt"));
    for (QLabel* status : {ui->LabelRechenzeit, ui->LabelGeprueft})
        MarkAsStatus(status);
}

QPoint PlaceInside(const QRect& wanted, const QRect& area)
{
    // Moved just enough to lie inside; a window larger than the area keeps its top left there.
    const int x = std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width()));
    const int y = std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height()));
    return {x, y};
}

QSize ClientSizeWithin(const QSize& layout, const QSize& room)
{
    return layout.boundedTo(room.expandedTo(QSize(1, 1)));
}

void TForm1::SetupMenuBar()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MenuBar"));
    menuBar_->setAccessibleName(QStringLiteral("Menüleiste"));
    auto item = [](QMenu* menu, const QString& text, const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        // Screen readers read the text without its mnemonic marker.
        action->setObjectName(QString(text).remove(QLatin1Char('&')));
        return action;
    };
    // Where a platform has no standard key for a command, the common one.
    auto standard = [](QKeySequence::StandardKey key, const QKeySequence& otherwise) {
        const QKeySequence keys(key);
        return keys.isEmpty() ? otherwise : keys;
    };
    MenuActions& a = actions_;
    QMenu* file = menuBar_->addMenu(QStringLiteral("&Datei"));
    a.save = item(file, QStringLiteral("&Speichern unter …"), QKeySequence(QKeySequence::Save));
    file->addSeparator();
    a.quit = item(file, QStringLiteral("&Beenden"), standard(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    // B is Berechnung's, so Bearbeiten takes its second letter.
    QMenu* edit = menuBar_->addMenu(QStringLiteral("B&earbeiten"));
    a.undo = item(edit, QStringLiteral("&Rückgängig"), QKeySequence(QKeySequence::Undo));
    a.redo = item(edit, QStringLiteral("&Wiederholen"), QKeySequence(QKeySequence::Redo));
    edit->addSeparator();
    a.cut = item(edit, QStringLiteral("&Ausschneiden"), QKeySequence(QKeySequence::Cut));
    a.copy = item(edit, QStringLiteral("&Kopieren"), QKeySequence(QKeySequence::Copy));
    a.paste = item(edit, QStringLiteral("Ei&nfügen"), QKeySequence(QKeySequence::Paste));
    a.selectAll = item(edit, QStringLiteral("Alles &markieren"), QKeySequence(QKeySequence::SelectAll));
    edit->addSeparator();
    a.find = item(edit, QStringLiteral("&Suchen …"), QKeySequence(QKeySequence::Find));
    a.findNext = item(edit, QStringLiteral("&Weitersuchen"), QKeySequence(Qt::Key_F3));
    a.goTo = item(edit, QStringLiteral("&Gehe zu …"), QKeySequence(Qt::CTRL | Qt::Key_G));
    edit->addSeparator();
    a.clear = item(edit, QStringLiteral("Ausgabe &leeren"));
    QMenu* run = menuBar_->addMenu(QStringLiteral("&Berechnung"));
    a.start = item(run, QStringLiteral("&Start"));
    a.abort = item(run, QStringLiteral("&Ausstieg"));
    run->addSeparator();
    QMenu* method = run->addMenu(QStringLiteral("&Verfahren"));
    method->setObjectName(QStringLiteral("Verfahren"));
    auto* methods = new QActionGroup(this);
    a.registers = item(method, QStringLiteral("&Register (Glied für Glied)"));
    a.splitting = item(method, QStringLiteral("&Binäres Aufteilen"));
    for (QAction* choice : {a.registers, a.splitting}) {
        choice->setCheckable(true);
        methods->addAction(choice);
    }
    (method_ == ComputationMethod::Splitting ? a.splitting : a.registers)->setChecked(true);
    a.splitting->setToolTip(QStringLiteral("Beide Reihen als ein Bruch durch binäres Aufteilen: viel schneller, "
                                           "dieselben Dezimalen"));
    method->setToolTipsVisible(true);
    run->addSeparator();
    a.statistics = item(run, QStringLiteral("&Ziffernstatistik …"));
    QMenu* help = menuBar_->addMenu(QStringLiteral("&Hilfe"));
    a.about = item(help, QStringLiteral("Über &Machin-π"));
    a.aboutQt = item(help, QStringLiteral("Über &Qt"));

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
    const MenuActions& a = actions_;
    DigitMemo* memo = ui->MemoAusgabe;
    const bool running = RunActive();
    const bool hasText = !memo->toPlainText().isEmpty();
    const bool editable = !memo->isReadOnly();
    a.save->setEnabled(hasText);
    a.undo->setEnabled(editable && memo->IsUndoAvailable());
    a.redo->setEnabled(editable && memo->IsRedoAvailable());
    a.cut->setEnabled(editable && memo->HasSelection());
    a.copy->setEnabled(memo->HasSelection());
    a.paste->setEnabled(editable);
    a.selectAll->setEnabled(hasText);
    a.find->setEnabled(hasText);
    a.findNext->setEnabled(hasText);
    a.goTo->setEnabled(hasText);
    a.clear->setEnabled(hasText);
    a.start->setEnabled(!running);
    a.abort->setEnabled(running);
    a.statistics->setEnabled(!running && hasText);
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
    const QScreen* opensOn = screen();
    if (!opensOn) {
        move(LayoutPlace);
        return;
    }
    const QRect area = opensOn->availableGeometry();
    // Offscreen and other frameless platforms draw no frame at all.
    const bool framed = QGuiApplication::platformName() != QLatin1String("offscreen");
    const QMargins frame = framed ? EstimatedFrame : QMargins();
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize client = ClientSizeWithin(layoutSize_, room);
    if (client != size()) {
        // The text area takes the width and height the layout's controls leave.
        resize(client);
        const QRect layoutMemo = memoArea_;
        const QSize shrink = layoutSize_ - client;
        memoArea_ = layoutMemo.adjusted(0, 0, -shrink.width(), -shrink.height());
        FitMemoToFindBar(findBar_ && findBar_->isVisible());
    }
    // The frame's top left goes to the layout's place, as move() places it.
    move(PlaceInside(QRect(LayoutPlace, client.grownBy(frame)), area));
}

void TForm1::SetupControls()
{
    // The stored layout gives the client area; labels size themselves to their text.
    ui->LabelDezimalen->adjustSize();
    ui->LabelRechenzeit->adjustSize();
    // Typed text comes only through key presses, where the digit filter sees it.
    ui->EditgesStellen->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->EditgesStellen->installEventFilter(this);
    for (QPushButton* button : {ui->ButtonStart, ui->ButtonNotausstieg, ui->ButtonMemoClear})
        button->setAutoDefault(false);
    memoArea_ = ui->MemoAusgabe->geometry();
    findBar_ = new DigitFindBar(ui->MemoAusgabe, ui->ClientArea);
    findBar_->setObjectName(QStringLiteral("FindBar"));
    FitIntoScreen();
}

void TForm1::SaveAs()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Speichern unter"),
                                                      QDir(folder).filePath(DefaultSaveName(lastResultDigits_)),
                                                      QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
    if (!path.isEmpty())
        SaveOutputTo(path);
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
                      .arg(QString::fromLatin1(SplittingLibraryVersion()));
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
    focusChangedConnection_ = connect(qApp, &QApplication::focusChanged, this, &TForm1::FocusChanged);
    connect(ui->MemoAusgabe, &DigitMemo::CaretMoved, this, &TForm1::ShowDecimalPlace);
    // "✓ geprüft" speaks of the result as it was printed; an edit ends that.
    connect(ui->MemoAusgabe, &DigitMemo::TextEdited, this, &TForm1::HideRunCheck);
    connect(findBar_, &DigitFindBar::VisibilityChanged, this, &TForm1::FitMemoToFindBar);
    // Find, find next and go to are the menu's; the search backwards has a key only.
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, findBar_,
            &DigitFindBar::FindPrevious);
    const MenuActions& a = actions_;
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
    connect(a.registers, &QAction::triggered, this, [this] { method_ = ComputationMethod::Registers; });
    connect(a.splitting, &QAction::triggered, this, [this] { method_ = ComputationMethod::Splitting; });
    connect(a.statistics, &QAction::triggered, this, &TForm1::ShowDigitStatistics);
    connect(a.about, &QAction::triggered, this, &TForm1::ShowAbout);
    connect(a.aboutQt, &QAction::triggered, this, [this] { QMessageBox::aboutQt(this, QStringLiteral("Über Qt")); });
    // Selections, edits and runs change what the commands can do.
    connect(memo, &DigitMemo::CaretMoved, this, &TForm1::UpdateActions);
    connect(memo, &DigitMemo::TextEdited, this, &TForm1::UpdateActions);
    for (QMenu* menu : menuBar_->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &TForm1::UpdateActions);
    digitField_ = std::make_unique<LineEditField>(ui->EditgesStellen);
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

void TForm1::ButtonStartClick()
{
    try {
        uMachinPiRegister::ButtonStartClick(NextRunOptions());
    } catch (const EConvertError& error) {
        ReportHandlerError(QString::fromStdString(error.what()));
    } catch (const std::bad_alloc&) {
        ReportHandlerError(QStringLiteral("Nicht genügend Speicher für diese Rechnung"));
    } catch (const std::exception& error) {
        // Nothing may leave a handler into Qt's event loop.
        ReportHandlerError(QStringLiteral("Die Rechnung ist fehlgeschlagen: ") + QString::fromStdString(error.what()));
    }
}

void TForm1::ButtonNotausstiegClick()
{
    uMachinPiRegister::ButtonNotausstiegClick();
}

void TForm1::ButtonMemoClearClick()
{
    uMachinPiRegister::ButtonMemoClearClick();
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

void TForm1::FocusChanged(QWidget* old, QWidget* now)
{
    // Only a move to another control of this window is a leave; a box or
    // another window taking the focus is not.
    if (old == ui->EditgesStellen && now && now != old && now->window() == this)
        EditgesStellenExit();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->EditgesStellen && event->type() == QEvent::ShortcutOverride) {
        // Ctrl+C/X/V are carried out on key down by the clipboard routine; the
        // override keeps any window shortcut from taking them first.
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (ShiftStateOf(keyEvent->modifiers()) == ssCtrl &&
            (keyEvent->key() == Qt::Key_C || keyEvent->key() == Qt::Key_X || keyEvent->key() == Qt::Key_V))
            event->accept();
        return false;
    }
    if (watched == ui->EditgesStellen && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const TShiftState shift = ShiftStateOf(keyEvent->modifiers());
        const int key = keyEvent->key();
        // Enter in the one field starts a run, as Start does.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (shift & ~ssShift) == 0) {
            if (ui->ButtonStart->isEnabled())
                ButtonStartClick();
            return true;
        }
        if (key >= 0 && key <= 0xFFFF)
            EditgesStellenKeyDown(static_cast<std::uint16_t>(key), shift);
        if (shift == ssCtrl && (key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V))
            return true;  // done once by the clipboard routine, not again by the line edit
        // Select-all is the line edit's own; its control character would only
        // be swallowed by the digit filter, and the selection with it.
        if (keyEvent->matches(QKeySequence::SelectAll))
            return false;
        const QString text = keyEvent->text();
        // Tab moves the focus before any character is typed; Delete, the
        // arrows, Home and End type nothing and act as usual.
        if (text.isEmpty() || key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
        for (char32_t character : text.toUcs4()) {
            char32_t filtered = character;
            EditgesStellenKeyPress(filtered);
            if (filtered == 0)
                return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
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
    ui->LabelRechenzeit->setText(QString::fromStdString(text));
    ui->LabelRechenzeit->adjustSize();
    ArrangeStatusLine();
    AnnounceStatus(ui->LabelRechenzeit);
}

void TForm1::ShowRunCheck(const RunCheck& check)
{
    QLabel* mark = ui->LabelGeprueft;
    mark->setVisible(check.verdict != RunCheck::Verdict::None);
    mark->setText(QString::fromStdString(check.Mark));
    mark->setToolTip(QString::fromStdString(check.Details));
    mark->setAccessibleDescription(mark->toolTip());
    // A mismatch would be a fault of the program: in red, never hidden.
    markColour_ = check.verdict == RunCheck::Verdict::Mismatch ? MismatchRed : MarkGreen;
    SetReadableTextColour(mark, markColour_);
    mark->adjustSize();
    ArrangeStatusLine();
    if (mark->isVisible())
        AnnounceStatus(mark);
}

void TForm1::HideRunCheck()
{
    if (ui->LabelGeprueft->isHidden())
        return;
    ui->LabelGeprueft->hide();
    ArrangeStatusLine();
}

void TForm1::ArrangeStatusLine()
{
    const QRect status = ui->LabelRechenzeit->geometry();
    QLabel* mark = ui->LabelGeprueft;
    mark->move(status.right() + StatusLineGap, status.top());
    const int taken = mark->isHidden() ? status.right() : mark->geometry().right();
    const QRect progress = ui->ProgressBarFortschritt->geometry();
    const int left = std::max(progress.left(), taken + StatusLineGap);
    // Up to Clear, less the gap.
    const int right = ui->ButtonMemoClear->geometry().left() - StatusLineGap;
    ui->LabelStelle->setGeometry(left, status.top(), std::max(0, right - left), status.height());
    ShowDecimalPlace();
}

void TForm1::ShowDecimalPlace()
{
    // The longest form of the place that fits beside the status, never a cut one.
    const QStringList texts = DecimalPlaceTexts(ui->MemoAusgabe->CurrentDecimalPlace());
    const QFontMetrics metrics(ui->LabelStelle->font());
    const int room = ui->LabelStelle->width();
    QString shown;
    for (const QString& text : texts) {
        shown = text;
        if (metrics.horizontalAdvance(text) <= room)
            break;
    }
    const QString whole = texts.value(0);
    ui->LabelStelle->setText(shown);
    ui->LabelStelle->setToolTip(shown == whole ? QString() : whole);
    ui->LabelStelle->setVisible(!whole.isEmpty() && !RunActive());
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
    if (sinceEventsProcessed_.isValid() && sinceEventsProcessed_.elapsed() < PendingEventIntervalMs)
        return;
    ShowProgress();
    QCoreApplication::processEvents();
    sinceEventsProcessed_.start();
}

void TForm1::ShowMessage(const std::string& text)
{
    QMessageBox::information(this, MessageBoxTitle(), QString::fromStdString(text));
}

void TForm1::ShowProgress()
{
    if (!RunActive())
        return;
    const double elapsed = StopwatchSecondsSinceStart();
    if (ui->ProgressBarFortschritt->isHidden() && elapsed < ProgressBarDelaySeconds)
        return;
    // A few times a second: each value change is an event for a screen reader.
    if (progressShown_.isValid() && progressShown_.elapsed() < ProgressIntervalMs)
        return;
    progressShown_.start();
    const double fraction = RunFractionDone();
    const std::string remaining = RemainingTimeText(elapsed, fraction);
    QProgressBar* bar = ui->ProgressBarFortschritt;
    bar->setFormat(remaining.empty() ? QStringLiteral("%p %")
                                     : QStringLiteral("%p % \u2013 ") + QString::fromStdString(remaining));
    bar->setValue(static_cast<int>(fraction * ProgressBarSteps));
    bar->show();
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
    if (!available) {
        focusDuringRun_ = QApplication::focusWidget();
        runTime_.start();
    } else if (runTime_.isValid() && runTime_.elapsed() > AlertAfterMs && !isActiveWindow()) {
        // A long run ended while the user was elsewhere.
        QApplication::alert(this);
    }
    UpdateActions();
    ShowDecimalPlace();
    if (available) {
        ui->ProgressBarFortschritt->hide();
        ui->ProgressBarFortschritt->setValue(0);
        // Unless the user moved the focus during the run.
        if (focusBeforeRun_ && QApplication::focusWidget() == focusDuringRun_)
            focusBeforeRun_->setFocus(Qt::OtherFocusReason);
        focusBeforeRun_ = nullptr;
    }
    if (!available) {
        sinceEventsProcessed_.invalidate();
        progressShown_.invalidate();
    }
}

void TForm1::CloseWindow()
{
    close();
}

}  // namespace uMachinPiRegister
