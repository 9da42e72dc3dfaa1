// The main window: the digit field, the three buttons, the status and the output memo.
#pragma once

#include "IntegerEntry.h"
#include "RunControl.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}
class QAction;
class QLineEdit;
class QMenuBar;
class QShortcut;

namespace uMachinPiRegister {

// The digit field as the integer entry routines see it.
class LineEditField : public uLazRegisterArithDyn::IntegerField {
public:
    explicit LineEditField(QLineEdit* edit) : edit_(edit) {}
    std::string Text() const override;
    void SetFocus() override;
    void CopySelectionToClipboard() override;
    void CutSelectionToClipboard() override;
    void PasteClipboardAtCaret() override;
    void ShowModalMessage(const std::string& text) override;

private:
    QLineEdit* edit_;
};

// The client size of a window whose layout wants `layout` on a screen area
// with room `room` for its client area (the area less the frame): the
// layout where it fits, else as large as the room allows.
QSize ClientSizeWithin(const QSize& layout, const QSize& room);

// Where a window of `wanted`'s size opens: at wanted's top left where it fits
// in the area, otherwise moved just enough to lie inside it, or to the area's
// top left when it is larger than the area.
QPoint PlaceInside(const QRect& wanted, const QRect& area);

class TForm1 : public QWidget, private RunView {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The steps of a run, on the computation module.
    void Init();
    void Berechnung();
    void Ausgabe();

    // The handlers of the window's events.
    void ButtonStartClick();
    void ButtonNotausstiegClick();
    void ButtonMemoClearClick();
    // The menu's own commands.
    void SaveAs();
    // The text area's whole text into `path`; a failure is shown in a message
    // box naming the file and the reason, and leaves the text as it was.
    bool SaveOutputTo(const QString& path);
    void ShowAbout();
    void ShowDigitStatistics();
    void EditgesStellenKeyPress(char32_t& key);
    void EditgesStellenKeyDown(std::uint16_t key, uLazRegisterArithDyn::TShiftState shift);
    void EditgesStellenExit();

    // The menu's commands, by what they do.
    struct MenuActions {
        QAction *save, *quit;
        QAction *undo, *redo, *cut, *copy, *paste, *selectAll, *find, *findNext, *goTo, *clear;
        QAction *start, *abort, *registers, *splitting, *statistics;
        QAction *about, *aboutQt;
    };
    const MenuActions& Actions() const { return actions_; }
    QMenuBar* MenuBar() const { return menuBar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetupMenuBar();
    // Each command available only where it can act.
    void UpdateActions();
    // The window as large as the layout, or as the screen's free area allows.
    void FitIntoScreen();
    void SetupFonts();
    // The layout's text colours, kept readable on the palette's backgrounds.
    void SetupColours();
    void SetupAccessibility();
    void SetupControls();
    void SetupConnections();
    void ReadNumberFormat();
    void FocusChanged(QWidget* old, QWidget* now);
    void ReportHandlerError(const QString& message);
    // The progress bar with the remaining time, from the core's progress of the run.
    void ShowProgress();
    // The status, the check mark beside it and the decimal place after them,
    // so that neither covers the status whatever its length.
    void ArrangeStatusLine();
    void ShowDecimalPlace();
    void HideRunCheck();
    // Room below the memo for the find bar while it shows.
    void FitMemoToFindBar(bool barVisible);

    std::string DigitText() override;
    void SetStatus(const std::string& text) override;
    void AppendOutput(const std::string& text) override;
    void ClearOutput() override;
    void ProcessPendingEvents() override;
    void ShowMessage(const std::string& text) override;
    void SetStartAvailable(bool available) override;
    void CloseWindow() override;
    void ShowRunCheck(const RunCheck& check) override;

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<LineEditField> digitField_;
    class DigitFindBar* findBar_ = nullptr;
    QRect memoArea_;  // the memo's place while the find bar is hidden
    QMetaObject::Connection focusChangedConnection_;
    QElapsedTimer sinceEventsProcessed_;
    QElapsedTimer progressShown_;
    QElapsedTimer runTime_;
    QColor markColour_{0, 120, 0};
    // The focus when the run began, and where disabling Start put it.
    QPointer<QWidget> focusBeforeRun_;
    QPointer<QWidget> focusDuringRun_;
    bool inLeaveCheck_ = false;
    QMenuBar* menuBar_ = nullptr;
    // The method the next run computes with, as the menu shows it.
    ComputationMethod method_ = ComputationMethod::Registers;
    RunOptions NextRunOptions() const;
    MenuActions actions_{};
    QSize layoutSize_;               // the client area the layout wants, with the menu bar
    qsizetype lastResultDigits_ = 0;  // the decimals of the last result, for the file's name
};

// The one main window of the program.
extern TForm1* Form1;

}  // namespace uMachinPiRegister
