// The main window: the digit field, the three buttons, the status and the output memo.
#pragma once

#include "IntegerEntry.h"
#include "RunControl.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}
class QLineEdit;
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
    void EditgesStellenKeyPress(char32_t& key);
    void EditgesStellenKeyDown(std::uint16_t key, uLazRegisterArithDyn::TShiftState shift);
    void EditgesStellenExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetupFonts();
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
    bool inLeaveCheck_ = false;
};

// The one main window of the program.
extern TForm1* Form1;

}  // namespace uMachinPiRegister
