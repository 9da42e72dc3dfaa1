// What assistive technology sees of a one-line field.
#include "LineEditAccessible.h"

#include "PlainTextAccessible.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace uMachinPiRegister {

namespace {

// A one-line field: words and characters as any text, and the line, the
// sentence and the paragraph are the whole text.
class LineEditAccessible : public PlainTextAccessible {
public:
    explicit LineEditAccessible(QLineEdit* edit)
        : PlainTextAccessible(edit, QAccessible::EditableText)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.selectableText = true;
        // Any echo mode but Normal counts as a password field, so NoEcho and PasswordEchoOnEdit
        // are reported like Password.
        state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        // The value goes through PlainText(), so a password field hands out its mask and not the
        // typed characters.
        if (t == QAccessible::Value)
            return PlainText();
        QString text = QAccessibleWidget::text(t);
        // A field with no name of its own is announced by its placeholder; a name that is set
        // wins.
        if (t == QAccessible::Name && text.isEmpty())
            text = edit()->placeholderText();
        return text;
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        // A read-only field passes the request on to the base class, as does text other than the
        // value.
        if (t == QAccessible::Value && !edit()->isReadOnly())
            edit()->setText(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A field has at most one selection, so only index 0 can yield a range; otherwise both
        // offsets stay 0.
        if (selectionIndex == 0 && edit()->hasSelectedText()) {
            *startOffset = edit()->selectionStart();
            *endOffset = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        const qsizetype from = Clamped(startOffset), to = Clamped(endOffset);
        // QLineEdit takes a start and a length, not an end. Reversed offsets give a negative
        // length, which selects backwards: 7 and 3 become start 7, length -4, and the cursor ends
        // at 3.
        edit()->setSelection(static_cast<int>(from), static_cast<int>(to - from));
    }

    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(static_cast<int>(Clamped(position))); }

    // The character's cell from the field's font, in the field's text area; a
    // text wider than the field scrolls, which this leaves out.
    QRect characterRect(int offset) const override
    {
        const QString shown = edit()->displayText();
        const qsizetype at = Clamped(offset);
        // The offset just after the last character is a valid caret position but has no cell, so
        // it gets an empty rectangle.
        if (at >= shown.size())
            return {};
        QStyleOptionFrame option;
        option.initFrom(edit());
        const QRect area = edit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit());
        const QFontMetrics metrics(edit()->font());
        // The width of all the text before the character is measured, since the font may be
        // proportional.
        const int left = area.left() + TextMargin + metrics.horizontalAdvance(shown.left(at));
        // The cell is centred vertically: in an area 20 high, a font 16 high starts 2 below the
        // top.
        const QRect cell(left, area.top() + (area.height() - metrics.height()) / 2,
                         metrics.horizontalAdvance(shown.mid(at, 1)), metrics.height());
        return QRect(edit()->mapToGlobal(cell.topLeft()), cell.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }

    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (edit()->isReadOnly())
            return;
        // An end before the start is raised to it, so the length is never negative: 5 and 2
        // replace nothing and insert at 5.
        const qsizetype from = Clamped(startOffset), to = std::max(from, Clamped(endOffset));
        // setText() replaces the whole content, which also drops the undo history and moves the
        // cursor to the end.
        edit()->setText(edit()->text().replace(from, to - from, text));
    }

protected:
    // What the field shows: its text, or the mask of a password.
    QString PlainText() const override { return edit()->displayText(); }

    TextUnit UnitAt(qsizetype at, QAccessible::TextBoundaryType boundary) const override
    {
        const QString text = PlainText();
        if (boundary == QAccessible::CharBoundary)
            return CharacterUnitAt(text, at);
        // Words are looked for only in readable text; a mask is one unit, like a line.
        if (boundary == QAccessible::WordBoundary && edit()->echoMode() == QLineEdit::Normal)
            return WordUnitAt(text, at);
        return {0, text.size()};
    }

private:
    // QLineEdit's horizontal margin inside its contents rectangle.
    static constexpr int TextMargin = 2;

    // The cast holds because the constructor accepts nothing but a QLineEdit.
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

// Returns null for other objects, so that Qt goes on to its other factories; classes derived from
// QLineEdit match too.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return new LineEditAccessible(edit);
    return nullptr;
}

}  // namespace

void InstallLineEditAccessible()
{
    // The static's initialiser runs once, so repeated calls install the factory a single time; the
    // comma gives the void call a value to store.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    Q_UNUSED(installed);
}

}  // namespace uMachinPiRegister
