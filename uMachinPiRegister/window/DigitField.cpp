// The digit field's adaptor for the integer entry routines, its keys and its leave.
#include "DigitField.h"

#include "WindowMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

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

namespace {

bool IsClipboardKey(TShiftState shift, int key)
{
    return shift == ssCtrl && (key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V);
}

}  // namespace

DigitFieldKeys::DigitFieldKeys(QLineEdit* field, DigitFieldHandlers handlers)
    : QObject(field), field_(field), handlers_(std::move(handlers))
{
    // Typed text comes only through key presses, where the digit filter sees it.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &DigitFieldKeys::FocusChanged);
}

void DigitFieldKeys::FocusChanged(QWidget* old, QWidget* now)
{
    // Only a move to another control of this window is a leave; a box or
    // another window taking the focus is not.
    if (old == field_ && now && now != old && now->window() == field_->window())
        handlers_.leave();
}

bool DigitFieldKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Ctrl+C/X/V are carried out on key down by the clipboard routine; the
        // override keeps any window shortcut from taking them first.
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (IsClipboardKey(ShiftStateOf(keyEvent->modifiers()), keyEvent->key()))
            event->accept();
        return false;
    }
    if (event->type() == QEvent::KeyPress)
        return KeyPressed(static_cast<QKeyEvent*>(event));
    return false;
}

bool DigitFieldKeys::KeyPressed(QKeyEvent* keyEvent)
{
    const TShiftState shift = ShiftStateOf(keyEvent->modifiers());
    const int key = keyEvent->key();
    // Enter in the one field starts a run, as Start does.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (shift & ~ssShift) == 0) {
        handlers_.enter();
        return true;
    }
    if (key >= 0 && key <= 0xFFFF)
        handlers_.keyDown(static_cast<std::uint16_t>(key), shift);
    if (IsClipboardKey(shift, key))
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
        handlers_.keyPress(filtered);
        if (filtered == 0)
            return true;
    }
    return false;
}

}  // namespace uMachinPiRegister
