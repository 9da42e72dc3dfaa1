// The digit field: what the integer entry routines see of it, and its keys and
// its leave turned into the window's handlers.
#pragma once

#include "IntegerEntry.h"

#include <QObject>

#include <functional>

class QKeyEvent;
class QLineEdit;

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

// The field's own meaning of its keys and of the focus leaving it.
struct DigitFieldHandlers {
    std::function<void(char32_t& key)> keyPress;  // a typed character; set to 0, it is swallowed
    std::function<void(std::uint16_t key, uLazRegisterArithDyn::TShiftState shift)> keyDown;
    std::function<void()> enter;  // Enter or Return, which starts a run
    std::function<void()> leave;  // the focus moved to another control of the field's window
};

uLazRegisterArithDyn::TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// Watches the field: each key press goes to the handlers before the line
// edit sees it, Ctrl+C/X/V are the clipboard routine's alone, and a move of
// the focus to another control of the window is a leave.  Removed with it,
// or when it is destroyed, so a window that is half gone hears nothing.
class DigitFieldKeys : public QObject {
public:
    DigitFieldKeys(QLineEdit* field, DigitFieldHandlers handlers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FocusChanged(QWidget* old, QWidget* now);
    bool KeyPressed(QKeyEvent* keyEvent);

    QLineEdit* field_;
    DigitFieldHandlers handlers_;
};

}  // namespace uMachinPiRegister
