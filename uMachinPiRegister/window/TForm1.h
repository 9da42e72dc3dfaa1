// The main window: the digit field, the three buttons, the status and the output memo.
#pragma once

#include "DigitField.h"
#include "DigitMemoModel.h"
#include "RunControl.h"
#include "StatusLine.h"
#include "WindowMenuBar.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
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
    // The result at the caret (or the last) computed again by a second formula and compared.
    void Gegenprobe();
    // A text file chosen in a dialog appended to the memo (OpenFileAt).
    void OpenFile();
    // The file at `path` read and laid out off the window's thread, then
    // appended to the memo; a file it cannot hold is shown in a message box
    // naming it and why, and the memo stays as it was.
    void OpenFileAt(const QString& path);
    bool IsOpeningFile() const { return opening_ != nullptr; }
    // The text block at the caret compared with pi, computed as a run.
    void ComparePi();
    void EditgesStellenKeyPress(char32_t& key);
    void EditgesStellenKeyDown(std::uint16_t key, uLazRegisterArithDyn::TShiftState shift);
    void EditgesStellenExit();

    using MenuActions = uMachinPiRegister::MenuActions;
    const MenuActions& Actions() const { return actions_; }
    QMenuBar* MenuBar() const { return menuBar_; }

protected:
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
    void ReportHandlerError(const QString& message);
    void ShowDecimalPlace();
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
    void ShowCrossCheck(const CrossCheckOutcome& outcome) override;
    void ShowPiComparison(const PiComparison& comparison) override;
    // The file read on its thread: appended, or its problem shown.
    void ShowOpenedFile(const QString& path, const QString& problem, LaidOutLines lines);
    // The folder the file dialogs start in: the last used, or the documents.
    QString StartFolder() const;
    void ChooseMethod(ComputationMethod method);
    // Says once, in the status's tooltip, why the method chosen cannot be kept.
    void TellSettingsProblem(const QString& problem);
    bool settingsProblemTold_ = false;

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<LineEditField> digitField_;
    std::unique_ptr<StatusLine> statusLine_;
    DigitFieldKeys* digitFieldKeys_ = nullptr;
    class DigitFindBar* findBar_ = nullptr;
    QRect memoArea_;  // the memo's place while the find bar is hidden
    QElapsedTimer sinceEventsProcessed_;
    QElapsedTimer sinceProgressShown_;
    QElapsedTimer runTime_;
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
    // Whether the run in progress is a cross-check or a comparison with pi, heard by its verdict.
    bool crossChecking_ = false;
    // The text block being compared with pi, where it starts, and the memo's text revision then.
    std::string comparedText_;
    qsizetype comparedStart_ = 0;
    std::uint64_t comparedRevision_ = 0;
    // The thread reading a file, while it does.
    std::unique_ptr<QThread> opening_;
    // The last check shown and the count of decimals of its result.
    RunCheck lastCheck_;
    std::int32_t lastCheckDigits_ = -1;
};

// The one main window of the program.
extern TForm1* Form1;

}  // namespace uMachinPiRegister
