// What assistive technology sees of the memo.
#include "DigitMemoAccessible.h"

#include "DigitMemo.h"

#include "PlainTextAccessible.h"


#include <algorithm>
#include <vector>

namespace uMachinPiRegister {

namespace {

// What assistive technology sees of the memo: an editable text with caret,
// selection and geometry.  Rows and groups are answered from the row starts,
// so a screen reader asking for the line at the caret never copies the whole text.
class DigitMemoAccessible : public PlainTextAccessible {
public:
    explicit DigitMemoAccessible(DigitMemo* memo) : PlainTextAccessible(memo, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !memo()->isReadOnly();
        state.readOnly = memo()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? editor().Text() : QAccessibleWidget::text(t);
    }

    // The viewport is the memo's own surface, not a control of its own: a
    // screen reader sees the text and the scroll bars' frames only.  (Qt makes the
    // viewport's focus the memo's, so it would report itself focused, unnamed.)
    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QWidget*> children = Children();
        if (index < 0 || index >= static_cast<int>(children.size()))
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QWidget*> children = Children();
        const auto found = std::find(children.begin(), children.end(), child ? child->object() : nullptr);
        return found == children.end() ? -1 : static_cast<int>(found - children.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QWidget* child : Children())
            if (QAccessibleInterface* inside = QAccessible::queryAccessibleInterface(child);
                inside && inside->rect().contains(x, y))
                return inside;
        return nullptr;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && editor().HasSelection()) {
            *startOffset = static_cast<int>(editor().Selection().from);
            *endOffset = static_cast<int>(editor().Selection().to);
        }
    }
    int selectionCount() const override { return editor().HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { editor().MoveTo(editor().Cursor(), false); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        editor().Select(Clamped(startOffset), Clamped(endOffset));
    }

    int cursorPosition() const override { return static_cast<int>(editor().Cursor()); }
    void setCursorPosition(int position) override { editor().MoveTo(Clamped(position), false); }

    QRect characterRect(int offset) const override
    {
        const QRect cell = memo()->CharacterRect(offset);
        return QRect(memo()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return static_cast<int>(memo()->PositionAt(memo()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override { editor().MoveTo(Clamped(startIndex), false); }

    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (!memo()->isReadOnly())
            editor().ReplaceSpan(Clamped(startOffset), Clamped(endOffset), text);
    }

protected:
    QString PlainText() const override { return editor().Text(); }

    // Rows and groups are answered from the row starts, so a screen reader
    // asking for the line at the caret never scans the whole text.
    TextUnit UnitAt(qsizetype at, QAccessible::TextBoundaryType boundary) const override
    {
        const QString& all = editor().Text();
        switch (boundary) {
        case QAccessible::CharBoundary:
            return CharacterUnitAt(all, at);
        case QAccessible::WordBoundary: {
            // A group of digits, or the blanks and breaks between two groups.
            const TextSpan group = editor().GroupAt(at);
            return {group.from, group.to};
        }
        case QAccessible::LineBoundary:
            return RowRunAt(at);
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary: {
            // A line up to and with its break.
            const qsizetype from = at == 0 ? 0 : all.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
            const qsizetype lineBreak = all.indexOf(QLatin1Char('\n'), at);
            return {from, lineBreak < 0 ? all.size() : lineBreak + 1};
        }
        case QAccessible::NoBoundary:
            break;
        }
        return {0, all.size()};
    }

    // A row's run, up to the next row's start, so that the rows' runs cover
    // the text, line breaks included, and a row is never cut.
    TextUnit AttributeRunAt(qsizetype at) const override { return RowRunAt(at); }

private:
    DigitMemo* memo() const { return static_cast<DigitMemo*>(widget()); }
    MemoEditor& editor() const { return memo()->Editor(); }

    TextUnit RowRunAt(qsizetype at) const
    {
        const MemoTextModel& model = editor().Model();
        const qsizetype row = model.RowOf(at);
        const qsizetype to = row + 1 < model.RowCount() ? model.RowStart(row + 1) : model.Size();
        return {model.RowStart(row), to};
    }

    // The memo's child widgets as Qt lists them, less the viewport.
    std::vector<QWidget*> Children() const
    {
        std::vector<QWidget*> children;
        for (QObject* object : memo()->children())
            if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow() && child != memo()->viewport())
                children.push_back(child);
        return children;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* memo = qobject_cast<DigitMemo*>(object))
        return new DigitMemoAccessible(memo);
    return nullptr;
}

}  // namespace

void InstallDigitMemoAccessible()
{
    static const bool installed = (QAccessible::installFactory(Factory), true);
    Q_UNUSED(installed);
}

}  // namespace uMachinPiRegister
