// What assistive technology sees of the memo.
#include "DigitMemoAccessible.h"

#include "DigitMemo.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace uMachinPiRegister {

namespace {

// What assistive technology sees of the memo: an editable text with caret,
// selection and geometry.  Rows and groups are answered from the row starts,
// so a screen reader asking for the line at the caret never copies the whole text.
class DigitMemoAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit DigitMemoAccessible(DigitMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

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
    void setSelection(int, int startOffset, int endOffset) override { editor().Select(startOffset, endOffset); }

    int cursorPosition() const override { return static_cast<int>(editor().Cursor()); }
    void setCursorPosition(int position) override { editor().MoveTo(position, false); }

    QString text(int startOffset, int endOffset) const override
    {
        const QString& all = editor().Text();
        const qsizetype from = std::clamp<qsizetype>(startOffset, 0, all.size());
        const qsizetype to = std::clamp<qsizetype>(endOffset, from, all.size());
        return all.mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(editor().Text().size()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        const QString& all = editor().Text();
        const qsizetype at = std::clamp<qsizetype>(offset, 0, all.size());
        qsizetype from = at, to = at;
        switch (boundary) {
        case QAccessible::CharBoundary:
            to = std::min(all.size(), at + 1);
            break;
        case QAccessible::WordBoundary: {
            // A group of digits, or the blanks and breaks between two groups.
            const TextSpan group = editor().GroupAt(at);
            from = group.from;
            to = group.to;
            break;
        }
        case QAccessible::LineBoundary: {
            const MemoTextModel& model = editor().Model();
            const qsizetype row = model.RowOf(at);
            from = model.RowStart(row);
            to = model.RowEnd(row);
            break;
        }
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
            from = at == 0 ? 0 : all.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
            to = all.indexOf(QLatin1Char('\n'), at);
            if (to < 0)
                to = all.size();
            break;
        case QAccessible::NoBoundary:
            from = 0;
            to = all.size();
            break;
        }
        *startOffset = static_cast<int>(from);
        *endOffset = static_cast<int>(to);
        return all.mid(from, to - from);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        int start = 0, end = 0;
        textAtOffset(offset, boundary, &start, &end);
        if (start == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(start - 1, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        int start = 0, end = 0;
        textAtOffset(offset, boundary, &start, &end);
        const int next = end > offset ? end : end + 1;
        if (next >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(next, boundary, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QRect cell = memo()->CharacterRect(offset);
        return QRect(memo()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return static_cast<int>(memo()->PositionAt(memo()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override { editor().MoveTo(startIndex, false); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (!memo()->isReadOnly())
            editor().ReplaceSpan(startOffset, endOffset, text);
    }

private:
    DigitMemo* memo() const { return static_cast<DigitMemo*>(widget()); }
    MemoEditor& editor() const { return memo()->Editor(); }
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
