// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#include "DigitMemo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace uMachinPiRegister {

namespace {

// Space around the text, as a text document leaves it.
constexpr int Margin = 4;

// Characters the undo and redo stacks hold at most: 32 Mi characters, enough
// to take back deleting four results of 7 041 670 characters.  The stacks are
// emptied by every append, so a run's output never costs twice its size.
constexpr qsizetype UndoCharactersMax = 32 * 1024 * 1024;

// How often a drag beyond the top or bottom edge scrolls by a row.
constexpr int DragScrollIntervalMs = 50;

bool IsWordCharacter(QChar c)
{
    return c != QLatin1Char(' ') && c != QLatin1Char('\n');
}

// Line breaks of every platform become "\n", a tab a blank, other control
// characters are dropped: each character left takes one column.  Done in
// place, as the text only shrinks: a result of millions of digits with one
// CR LF in it needs no second copy.
void Normalize(QString& text)
{
    auto special = [](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\n'); };
    const qsizetype first = std::find_if(text.cbegin(), text.cend(), special) - text.cbegin();
    if (first == text.size())
        return;
    QChar* chars = text.data();
    qsizetype kept = first;
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = chars[i];
        if (!special(c)) {
            chars[kept++] = c;
        } else if (c == QLatin1Char('\r')) {
            chars[kept++] = QLatin1Char('\n');
            if (i + 1 < text.size() && chars[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\t')) {
            chars[kept++] = QLatin1Char(' ');
        }
    }
    text.truncate(kept);
}

QString NormalizedInput(QString text)
{
    Normalize(text);
    return text;
}

// The last caret column that shows in a row: a position at the row's end
// would show at the start of the next row when the line continues there.
qsizetype LastCaretColumn(qsizetype rowStart, qsizetype rowEnd, bool continues)
{
    return continues && rowEnd > rowStart ? rowEnd - rowStart - 1 : rowEnd - rowStart;
}

template <typename OnBreak>
void ForEachSoftRowBreak(QStringView line, int columns, OnBreak onBreak)
{
    columns = std::max(columns, 1);
    qsizetype start = 0;
    while (line.size() - start > columns) {
        const qsizetype end = start + columns;  // first character that no longer fits
        qsizetype next;
        if (line[end] == QLatin1Char(' ')) {
            next = end + 1;  // a blank just past the edge may hang there
        } else {
            const qsizetype blank = line.lastIndexOf(QLatin1Char(' '), end - 1);
            next = blank >= start ? blank + 1 : end;
        }
        if (next >= line.size())
            break;
        onBreak(next);
        start = next;
    }
}

}  // namespace

std::vector<qsizetype> SoftRowBreaks(QStringView line, int columns)
{
    std::vector<qsizetype> breaks;
    ForEachSoftRowBreak(line, columns, [&](qsizetype next) { breaks.push_back(next); });
    return breaks;
}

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
        state.editable = !memo()->readOnly_;
        state.readOnly = memo()->readOnly_;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? memo()->text_ : QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && memo()->HasSelection()) {
            *startOffset = static_cast<int>(std::min(memo()->anchor_, memo()->cursor_));
            *endOffset = static_cast<int>(std::max(memo()->anchor_, memo()->cursor_));
        }
    }
    int selectionCount() const override { return memo()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { memo()->MoveCursor(memo()->cursor_, false); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        memo()->anchor_ = std::clamp<qsizetype>(startOffset, 0, memo()->text_.size());
        memo()->MoveCursor(endOffset, true);
    }

    int cursorPosition() const override { return static_cast<int>(memo()->cursor_); }
    void setCursorPosition(int position) override { memo()->MoveCursor(position, false); }

    QString text(int startOffset, int endOffset) const override
    {
        const QString& all = memo()->text_;
        const qsizetype from = std::clamp<qsizetype>(startOffset, 0, all.size());
        const qsizetype to = std::clamp<qsizetype>(endOffset, from, all.size());
        return all.mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(memo()->text_.size()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        const QString& all = memo()->text_;
        const qsizetype at = std::clamp<qsizetype>(offset, 0, all.size());
        qsizetype from = at, to = at;
        switch (boundary) {
        case QAccessible::CharBoundary:
            to = std::min(all.size(), at + 1);
            break;
        case QAccessible::WordBoundary: {
            // A group of digits, or the blanks and breaks between two groups.
            const bool word = at < all.size() ? IsWordCharacter(all[at]) : at > 0 && IsWordCharacter(all[at - 1]);
            while (from > 0 && IsWordCharacter(all[from - 1]) == word)
                --from;
            while (to < all.size() && IsWordCharacter(all[to]) == word)
                ++to;
            break;
        }
        case QAccessible::LineBoundary: {
            const qsizetype row = memo()->RowOf(at);
            from = memo()->rowStart_[static_cast<std::size_t>(row)];
            to = memo()->RowEnd(row);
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
    void scrollToSubstring(int startIndex, int) override { memo()->MoveCursor(startIndex, false); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (memo()->readOnly_)
            return;
        memo()->anchor_ = std::clamp<qsizetype>(startOffset, 0, memo()->text_.size());
        memo()->cursor_ = std::clamp<qsizetype>(endOffset, memo()->anchor_, memo()->text_.size());
        memo()->InsertText(text);
    }

private:
    DigitMemo* memo() const { return static_cast<DigitMemo*>(widget()); }
};

namespace {

QAccessibleInterface* DigitMemoAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("uMachinPiRegister::DigitMemo") && object && object->isWidgetType())
        return new DigitMemoAccessible(static_cast<DigitMemo*>(object));
    return nullptr;
}

}  // namespace

DigitMemo::DigitMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(DigitMemoAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateMetrics();
    columns_ = ColumnsPerRow();
    UpdateScrollBar();
}

int DigitMemo::ColumnsPerRow() const
{
    // Reserve the vertical scroll bar's width: a long result shows it, and the
    // rows must not rewrap when it appears.
    const int scrollBarWidth =
        verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const qreal usable = viewport()->width() - scrollBarWidth - 2 * Margin - 1;
    return std::max(1, static_cast<int>(usable / charWidth_));
}

QString DigitMemo::RowText(qsizetype row) const
{
    if (row < 0 || row >= RowCount())
        return {};
    const qsizetype start = rowStart_[static_cast<std::size_t>(row)];
    return text_.mid(start, RowEnd(row) - start);
}

qsizetype DigitMemo::FirstVisibleRow() const
{
    return verticalScrollBar()->value();
}

void DigitMemo::AppendLines(QString text)
{
    QScrollBar* bar = verticalScrollBar();
    const bool followEnd = bar->value() >= bar->maximum();
    Normalize(text);
    const QString& added = text;
    ForgetEdits();
    const bool separate = !text_.isEmpty() && !text_.endsWith(QLatin1Char('\n'));
    // An empty last line (or the empty text) is taken by the first new line.
    if (!separate)
        rowStart_.pop_back();
    const qsizetype firstNew = text_.size() + (separate ? 1 : 0);
    // Exactly the room needed, and no copy of the added text on the way: at
    // millions of characters both would keep megabytes resident.
    text_.reserve(firstNew + added.size());
    if (separate)
        text_ += QLatin1Char('\n');
    text_ += added;
    for (qsizetype start = firstNew;;) {
        qsizetype end = text_.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text_.size();
        LayoutLine(start, end, columns_, rowStart_);
        if (end == text_.size())
            break;
        start = end + 1;
    }
    UpdateScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(firstNew - (separate ? 1 : 0)),
                                            text_.mid(firstNew - (separate ? 1 : 0)));
        QAccessible::updateAccessibility(&inserted);
    }
    // Following the end, the view goes to the first row of the new text, as far as it can.
    if (followEnd)
        bar->setValue(static_cast<int>(RowOf(firstNew)));
}

void DigitMemo::clear()
{
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, 0, text_);
        QAccessible::updateAccessibility(&removed);
    }
    text_ = QString();
    ForgetEdits();
    rowStart_ = {0};
    rowStart_.shrink_to_fit();
    cursor_ = anchor_ = 0;
    goalColumn_ = -1;
    UpdateScrollBar();
    viewport()->update();
}

void DigitMemo::setPlainText(const QString& text)
{
    const QString old = QAccessible::isActive() ? text_ : QString();
    text_ = NormalizedInput(text);
    ForgetEdits();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, old, text_);
        QAccessible::updateAccessibility(&changed);
    }
    cursor_ = anchor_ = 0;
    goalColumn_ = -1;
    RelayoutAll();
    verticalScrollBar()->setValue(0);
}

void DigitMemo::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

void DigitMemo::SetCursorPosition(qsizetype position, bool keepAnchor)
{
    MoveCursor(position, keepAnchor);
}

QString DigitMemo::SelectedText() const
{
    const qsizetype from = std::min(anchor_, cursor_);
    return text_.mid(from, std::max(anchor_, cursor_) - from);
}

void DigitMemo::InsertText(const QString& text)
{
    const QString inserted = NormalizedInput(text);
    const qsizetype from = std::min(anchor_, cursor_);
    const qsizetype removed = std::max(anchor_, cursor_) - from;
    if (removed == 0 && inserted.isEmpty())
        return;
    RecordEdit({from, text_.mid(from, removed), inserted, cursor_, anchor_});
    Replace(from, removed, inserted);
    MoveCursor(from + inserted.size(), false);
}

void DigitMemo::RecordEdit(Edit edit)
{
    for (const Edit& undone : redo_)
        editCharacters_ -= SizeOf(undone);
    redo_.clear();
    // Typing continues the last edit, so one undo takes back a word, not a key.
    if (!undo_.empty() && edit.removed.isEmpty() && edit.inserted.size() == 1 &&
        edit.inserted[0] != QLatin1Char('\n')) {
        Edit& last = undo_.back();
        if (last.at + last.inserted.size() == edit.at && !last.inserted.isEmpty() &&
            IsWordCharacter(last.inserted.back()) == IsWordCharacter(edit.inserted[0])) {
            last.inserted += edit.inserted;
            ++editCharacters_;
            return;
        }
    }
    editCharacters_ += SizeOf(edit);
    undo_.push_back(std::move(edit));
    // The oldest edits go first once the stacks hold more than the cap; an
    // edit larger than the cap alone is not kept at all.
    while (editCharacters_ > UndoCharactersMax && !undo_.empty()) {
        editCharacters_ -= SizeOf(undo_.front());
        undo_.erase(undo_.begin());
    }
}

void DigitMemo::ForgetEdits()
{
    undo_.clear();
    redo_.clear();
    undo_.shrink_to_fit();
    redo_.shrink_to_fit();
    editCharacters_ = 0;
}

void DigitMemo::undo()
{
    if (readOnly_ || undo_.empty())
        return;
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    Replace(edit.at, edit.inserted.size(), edit.removed);
    anchor_ = std::min(edit.anchorBefore, text_.size());
    MoveCursor(edit.cursorBefore, true);
    redo_.push_back(std::move(edit));
}

void DigitMemo::redo()
{
    if (readOnly_ || redo_.empty())
        return;
    Edit edit = std::move(redo_.back());
    redo_.pop_back();
    Replace(edit.at, edit.removed.size(), edit.inserted);
    MoveCursor(edit.at + edit.inserted.size(), false);
    undo_.push_back(std::move(edit));
}

void DigitMemo::selectAll()
{
    anchor_ = 0;
    cursor_ = text_.size();
    goalColumn_ = -1;
    SetSelectionClipboard();
    viewport()->update();
}

void DigitMemo::copy() const
{
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void DigitMemo::cut()
{
    if (readOnly_ || !HasSelection())
        return;
    copy();
    InsertText(QString());
}

void DigitMemo::paste()
{
    if (readOnly_)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        InsertText(text);
}

void DigitMemo::Replace(qsizetype from, qsizetype removed, const QString& inserted)
{
    Q_ASSERT(from >= 0 && removed >= 0 && from + removed <= text_.size());
    const qsizetype lineStart = from == 0 ? 0 : text_.lastIndexOf(QLatin1Char('\n'), from - 1) + 1;
    qsizetype oldLineEnd = text_.indexOf(QLatin1Char('\n'), from + removed);
    if (oldLineEnd < 0)
        oldLineEnd = text_.size();
    // The rows of the lines the change touches start in [lineStart, oldLineEnd].
    const auto first = std::lower_bound(rowStart_.begin(), rowStart_.end(), lineStart);
    const auto last = std::upper_bound(first, rowStart_.end(), oldLineEnd);
    const std::size_t firstIndex = static_cast<std::size_t>(first - rowStart_.begin());
    const std::size_t lastIndex = static_cast<std::size_t>(last - rowStart_.begin());

    const bool tellAssistants = QAccessible::isActive();
    const QString removedText = tellAssistants ? text_.mid(from, removed) : QString();
    text_.replace(from, removed, inserted);
    const qsizetype delta = inserted.size() - removed;
    qsizetype newLineEnd = text_.indexOf(QLatin1Char('\n'), from + inserted.size());
    if (newLineEnd < 0)
        newLineEnd = text_.size();
    std::vector<qsizetype> fresh;
    for (qsizetype start = lineStart;;) {
        qsizetype end = text_.indexOf(QLatin1Char('\n'), start);
        if (end < 0 || end > newLineEnd)
            end = newLineEnd;
        LayoutLine(start, end, columns_, fresh);
        if (end >= newLineEnd)
            break;
        start = end + 1;
    }
    for (std::size_t i = lastIndex; i < rowStart_.size(); ++i)
        rowStart_[i] += delta;
    const std::size_t common = std::min(fresh.size(), lastIndex - firstIndex);
    std::copy_n(fresh.begin(), common, rowStart_.begin() + static_cast<std::ptrdiff_t>(firstIndex));
    if (fresh.size() > common)
        rowStart_.insert(rowStart_.begin() + static_cast<std::ptrdiff_t>(lastIndex), fresh.begin() + common,
                         fresh.end());
    else
        rowStart_.erase(rowStart_.begin() + static_cast<std::ptrdiff_t>(firstIndex + common),
                        rowStart_.begin() + static_cast<std::ptrdiff_t>(lastIndex));

    // Positions behind the change move with it; those inside go to its start.
    auto adjust = [&](qsizetype& position) {
        if (position > from && position >= from + removed)
            position += delta;
        else if (position > from)
            position = from;
    };
    adjust(cursor_);
    adjust(anchor_);
    UpdateScrollBar();
    viewport()->update();
    if (tellAssistants) {
        QAccessibleTextUpdateEvent changed(this, static_cast<int>(from), removedText, inserted);
        QAccessible::updateAccessibility(&changed);
    }
}

void DigitMemo::LayoutLine(qsizetype lineStart, qsizetype lineEnd, int columns, std::vector<qsizetype>& rows) const
{
    rows.push_back(lineStart);
    ForEachSoftRowBreak(QStringView(text_).mid(lineStart, lineEnd - lineStart), columns,
                        [&](qsizetype next) { rows.push_back(lineStart + next); });
}

void DigitMemo::RelayoutAll()
{
    const qsizetype topPosition = rowStart_[static_cast<std::size_t>(std::min(FirstVisibleRow(), RowCount() - 1))];
    columns_ = ColumnsPerRow();
    std::vector<qsizetype> rows;
    rows.reserve(static_cast<std::size_t>(text_.size() / columns_ + 16));
    for (qsizetype start = 0;;) {
        qsizetype end = text_.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text_.size();
        LayoutLine(start, end, columns_, rows);
        if (end == text_.size())
            break;
        start = end + 1;
    }
    rowStart_ = std::move(rows);
    UpdateScrollBar();
    verticalScrollBar()->setValue(static_cast<int>(RowOf(topPosition)));
    viewport()->update();
}

void DigitMemo::UpdateMetrics()
{
    const QFontMetricsF metrics(font());
    charWidth_ = std::max<qreal>(1.0, metrics.horizontalAdvance(QLatin1Char('0')));
    const QFontMetrics whole(font());
    lineHeight_ = std::max(1, whole.height());
    ascent_ = whole.ascent();
}

int DigitMemo::VisibleRows() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / lineHeight_);
}

void DigitMemo::UpdateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleRows();
    bar->setRange(0, static_cast<int>(std::max<qsizetype>(0, RowCount() - visible)));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

qsizetype DigitMemo::RowOf(qsizetype position) const
{
    const auto after = std::upper_bound(rowStart_.begin(), rowStart_.end(), position);
    return std::max<qsizetype>(0, (after - rowStart_.begin()) - 1);
}

qsizetype DigitMemo::RowEnd(qsizetype row) const
{
    const qsizetype start = rowStart_[static_cast<std::size_t>(row)];
    qsizetype end = row + 1 < RowCount() ? rowStart_[static_cast<std::size_t>(row + 1)] : text_.size();
    if (end > start && text_[end - 1] == QLatin1Char('\n'))
        --end;
    return end;
}

qsizetype DigitMemo::PositionAt(const QPoint& point) const
{
    const qsizetype row = std::clamp<qsizetype>(FirstVisibleRow() + (point.y() - Margin) / lineHeight_ -
                                                    (point.y() < Margin ? 1 : 0),
                                                0, RowCount() - 1);
    const qsizetype start = rowStart_[static_cast<std::size_t>(row)];
    const qsizetype end = RowEnd(row);
    const bool continues = row + 1 < RowCount() && rowStart_[static_cast<std::size_t>(row + 1)] == end;
    const auto column = static_cast<qsizetype>(std::lround((point.x() - Margin) / charWidth_));
    return start + std::clamp<qsizetype>(column, 0, LastCaretColumn(start, end, continues));
}

QRect DigitMemo::CharacterRect(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, text_.size());
    const qsizetype row = RowOf(position);
    const qsizetype column = position - rowStart_[static_cast<std::size_t>(row)];
    const int x = Margin + static_cast<int>(std::lround(column * charWidth_));
    const int y = Margin + static_cast<int>(row - FirstVisibleRow()) * lineHeight_;
    return QRect(x, y, std::max(1, static_cast<int>(std::lround(charWidth_))), lineHeight_);
}

QRect DigitMemo::CaretRect() const
{
    QRect caret = CharacterRect(cursor_);
    caret.setWidth(1);
    return caret;
}

void DigitMemo::NotifyCursorMoved()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent moved(this, static_cast<int>(cursor_));
    QAccessible::updateAccessibility(&moved);
    if (HasSelection()) {
        QAccessibleTextSelectionEvent selected(this, static_cast<int>(std::min(anchor_, cursor_)),
                                               static_cast<int>(std::max(anchor_, cursor_)));
        QAccessible::updateAccessibility(&selected);
    }
}

void DigitMemo::EnsureCursorVisible()
{
    QScrollBar* bar = verticalScrollBar();
    const qsizetype row = RowOf(cursor_);
    const int visible = VisibleRows();
    if (row < bar->value())
        bar->setValue(static_cast<int>(row));
    else if (row >= bar->value() + visible)
        bar->setValue(static_cast<int>(row - visible + 1));
}

void DigitMemo::MoveCursor(qsizetype position, bool keepAnchor, bool keepGoalColumn)
{
    cursor_ = std::clamp<qsizetype>(position, 0, text_.size());
    if (!keepAnchor)
        anchor_ = cursor_;
    if (!keepGoalColumn)
        goalColumn_ = -1;
    EnsureCursorVisible();
    RestartCaretBlink();
    viewport()->update();
    NotifyCursorMoved();
}

void DigitMemo::DeleteSelectionOr(qsizetype from, qsizetype to)
{
    if (!HasSelection()) {
        from = std::clamp<qsizetype>(from, 0, text_.size());
        to = std::clamp<qsizetype>(to, 0, text_.size());
        if (from == to)
            return;
        anchor_ = from;
        cursor_ = to;
    }
    InsertText(QString());
}

void DigitMemo::RestartCaretBlink()
{
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        caretBlink_.start(flash / 2, this);
    else
        caretBlink_.stop();
}

void DigitMemo::SetSelectionClipboard() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void DigitMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& colours = palette();
    const QColor text = colours.color(QPalette::Text);
    const QColor highlight = colours.color(QPalette::Highlight);
    const QColor highlightedText = colours.color(QPalette::HighlightedText);
    const qsizetype selectionStart = std::min(anchor_, cursor_);
    const qsizetype selectionEnd = std::max(anchor_, cursor_);
    const qsizetype first = FirstVisibleRow();
    const qsizetype last = std::min(RowCount(), first + VisibleRows() + 1);
    // Only the rows the update touches: a caret blink repaints one row.
    const QRect area = event->rect();
    const qsizetype firstPainted = first + std::max(0, area.top() - Margin) / lineHeight_;
    const qsizetype endPainted = std::min(last, first + (area.bottom() - Margin) / lineHeight_ + 1);
    auto xOf = [&](qsizetype column) { return Margin + column * charWidth_; };
    rowsDrawnByLastPaint_ = std::max<qsizetype>(0, endPainted - firstPainted);
    for (qsizetype row = firstPainted; row < endPainted; ++row) {
        const qsizetype start = rowStart_[static_cast<std::size_t>(row)];
        const qsizetype end = RowEnd(row);
        const int top = Margin + static_cast<int>(row - first) * lineHeight_;
        const QString shown = text_.mid(start, end - start);
        painter.setPen(text);
        painter.drawText(QPointF(Margin, top + ascent_), shown);
        const qsizetype selectedFrom = std::max(selectionStart, start);
        const qsizetype selectedTo = std::min(selectionEnd, end);
        // A selected line break shows as one selected cell.
        const bool breakSelected = end < text_.size() && text_[end] == QLatin1Char('\n') &&
                                   selectionStart <= end && selectionEnd > end;
        if (selectedFrom < selectedTo || breakSelected) {
            const qsizetype cellsEnd = breakSelected ? end + 1 : selectedTo;
            painter.fillRect(QRectF(xOf(selectedFrom - start), top, (cellsEnd - selectedFrom) * charWidth_, lineHeight_),
                             highlight);
            painter.setPen(highlightedText);
            if (selectedFrom < selectedTo)
                painter.drawText(QPointF(xOf(selectedFrom - start), top + ascent_),
                                 shown.mid(selectedFrom - start, selectedTo - selectedFrom));
        }
    }
    if (hasFocus() && caretShown_ && !readOnly_)
        painter.fillRect(CaretRect(), text);
}

void DigitMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (ColumnsPerRow() != columns_)
        RelayoutAll();
    else
        UpdateScrollBar();
}

void DigitMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateMetrics();
        RelayoutAll();
    }
}

void DigitMemo::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const qsizetype row = RowOf(cursor_);
    const qsizetype rowStart = rowStart_[static_cast<std::size_t>(row)];
    auto verticalMove = [&](qsizetype rows) {
        if (goalColumn_ < 0)
            goalColumn_ = cursor_ - rowStart;
        const qsizetype target = std::clamp<qsizetype>(row + rows, 0, RowCount() - 1);
        if (target == row) {
            MoveCursor(rows < 0 ? 0 : text_.size(), shift, true);
            return;
        }
        const qsizetype start = rowStart_[static_cast<std::size_t>(target)];
        const qsizetype end = RowEnd(target);
        const bool continues = target + 1 < RowCount() && rowStart_[static_cast<std::size_t>(target + 1)] == end;
        MoveCursor(start + std::min(goalColumn_, LastCaretColumn(start, end, continues)), shift, true);
    };
    auto wordEndAfter = [&](qsizetype p) {
        while (p < text_.size() && IsWordCharacter(text_[p]))
            ++p;
        while (p < text_.size() && !IsWordCharacter(text_[p]))
            ++p;
        return p;
    };
    auto wordStartBefore = [&](qsizetype p) {
        while (p > 0 && !IsWordCharacter(text_[p - 1]))
            --p;
        while (p > 0 && IsWordCharacter(text_[p - 1]))
            --p;
        return p;
    };
    auto previousCharacter = [&](qsizetype p) {
        return p >= 2 && text_[p - 1].isLowSurrogate() && text_[p - 2].isHighSurrogate() ? p - 2 : p - 1;
    };
    auto nextCharacter = [&](qsizetype p) {
        return p + 1 < text_.size() && text_[p].isHighSurrogate() && text_[p + 1].isLowSurrogate() ? p + 2 : p + 1;
    };

    if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Undo) {
        undo();
    } else if (event == QKeySequence::Redo) {
        redo();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::MoveToNextChar || event == QKeySequence::SelectNextChar) {
        MoveCursor(!shift && HasSelection() ? std::max(anchor_, cursor_) : nextCharacter(cursor_), shift);
    } else if (event == QKeySequence::MoveToPreviousChar || event == QKeySequence::SelectPreviousChar) {
        MoveCursor(!shift && HasSelection() ? std::min(anchor_, cursor_) : previousCharacter(cursor_), shift);
    } else if (event == QKeySequence::MoveToNextWord || event == QKeySequence::SelectNextWord) {
        MoveCursor(wordEndAfter(cursor_), shift);
    } else if (event == QKeySequence::MoveToPreviousWord || event == QKeySequence::SelectPreviousWord) {
        MoveCursor(wordStartBefore(cursor_), shift);
    } else if (event == QKeySequence::MoveToNextLine || event == QKeySequence::SelectNextLine) {
        verticalMove(1);
    } else if (event == QKeySequence::MoveToPreviousLine || event == QKeySequence::SelectPreviousLine) {
        verticalMove(-1);
    } else if (event == QKeySequence::MoveToNextPage || event == QKeySequence::SelectNextPage) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + VisibleRows());
        verticalMove(VisibleRows());
    } else if (event == QKeySequence::MoveToPreviousPage || event == QKeySequence::SelectPreviousPage) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleRows());
        verticalMove(-VisibleRows());
    } else if (event == QKeySequence::MoveToStartOfLine || event == QKeySequence::SelectStartOfLine) {
        MoveCursor(rowStart, shift);
    } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::SelectEndOfLine) {
        const qsizetype end = RowEnd(row);
        const bool continues = row + 1 < RowCount() && rowStart_[static_cast<std::size_t>(row + 1)] == end;
        MoveCursor(rowStart + LastCaretColumn(rowStart, end, continues), shift);
    } else if (event == QKeySequence::MoveToStartOfDocument || event == QKeySequence::SelectStartOfDocument) {
        MoveCursor(0, shift);
    } else if (event == QKeySequence::MoveToEndOfDocument || event == QKeySequence::SelectEndOfDocument) {
        MoveCursor(text_.size(), shift);
    } else if (readOnly_) {
        event->ignore();
        return;
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        DeleteSelectionOr(previousCharacter(cursor_), cursor_);
    } else if (event == QKeySequence::Delete) {
        DeleteSelectionOr(cursor_, nextCharacter(cursor_));
    } else if (event == QKeySequence::DeleteStartOfWord) {
        DeleteSelectionOr(wordStartBefore(cursor_), cursor_);
    } else if (event == QKeySequence::DeleteEndOfWord) {
        DeleteSelectionOr(cursor_, wordEndAfter(cursor_));
    } else if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        InsertText(QStringLiteral("\n"));
    } else {
        const QString typed = event->text();
        // Ctrl with a letter is a command, not text; Ctrl+Alt may be AltGr.
        const bool command = (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier);
        const bool printable = !command && !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() != 0x7f;
        });
        if (!printable) {
            event->ignore();
            return;
        }
        InsertText(typed);
    }
    if (shift)
        SetSelectionClipboard();
    event->accept();
}

void DigitMemo::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const qsizetype position = PositionAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        MoveCursor(position, event->modifiers() & Qt::ShiftModifier);
        selectingWithMouse_ = true;
        lastDragPoint_ = event->position().toPoint();
    } else if (event->button() == Qt::MiddleButton && !readOnly_ &&
               QGuiApplication::clipboard()->supportsSelection()) {
        MoveCursor(position, false);
        InsertText(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void DigitMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!selectingWithMouse_ || !(event->buttons() & Qt::LeftButton))
        return;
    lastDragPoint_ = event->position().toPoint();
    const bool outside = lastDragPoint_.y() < 0 || lastDragPoint_.y() >= viewport()->height();
    if (outside && !dragScroll_.isActive())
        dragScroll_.start(DragScrollIntervalMs, this);
    else if (!outside)
        dragScroll_.stop();
    MoveCursor(PositionAt(lastDragPoint_), true);
}

void DigitMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    selectingWithMouse_ = false;
    dragScroll_.stop();
    SetSelectionClipboard();
}

void DigitMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    qsizetype from = PositionAt(event->position().toPoint());
    qsizetype to = from;
    while (from > 0 && IsWordCharacter(text_[from - 1]))
        --from;
    while (to < text_.size() && IsWordCharacter(text_[to]))
        ++to;
    anchor_ = from;
    MoveCursor(to, true);
    SetSelectionClipboard();
}

void DigitMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, void (DigitMemo::*action)()) {
        QAction* item = menu.addAction(text);
        item->setShortcut(key);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, action);
    };
    const bool editable = !readOnly_;
    add(QStringLiteral("Rückgängig"), QKeySequence::Undo, editable && IsUndoAvailable(), &DigitMemo::undo);
    add(QStringLiteral("Wiederholen"), QKeySequence::Redo, editable && IsRedoAvailable(), &DigitMemo::redo);
    menu.addSeparator();
    add(QStringLiteral("Ausschneiden"), QKeySequence::Cut, editable && HasSelection(), &DigitMemo::cut);
    QAction* copyItem = menu.addAction(QStringLiteral("Kopieren"));
    copyItem->setShortcut(QKeySequence::Copy);
    copyItem->setEnabled(HasSelection());
    connect(copyItem, &QAction::triggered, this, [this] { copy(); });
    add(QStringLiteral("Einfügen"), QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        &DigitMemo::paste);
    menu.addSeparator();
    add(QStringLiteral("Alles markieren"), QKeySequence::SelectAll, !text_.isEmpty(), &DigitMemo::selectAll);
    menu.exec(event->globalPos());
}

void DigitMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartCaretBlink();
    viewport()->update();
}

void DigitMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    caretBlink_.stop();
    viewport()->update();
}

void DigitMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == caretBlink_.timerId()) {
        caretShown_ = !caretShown_;
        viewport()->update(CaretRect());
    } else if (event->timerId() == dragScroll_.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (lastDragPoint_.y() < 0 ? -1 : 1));
        const QPoint inside(lastDragPoint_.x(), std::clamp(lastDragPoint_.y(), 0, viewport()->height() - 1));
        MoveCursor(PositionAt(inside), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void DigitMemo::inputMethodEvent(QInputMethodEvent* event)
{
    if (!readOnly_ && !event->commitString().isEmpty())
        InsertText(event->commitString());
    event->accept();
}

QVariant DigitMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !readOnly_;
    case Qt::ImCursorRectangle: return CaretRect();
    case Qt::ImFont: return font();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void DigitMemo::scrollContentsBy(int, int)
{
    viewport()->update();
}

}  // namespace uMachinPiRegister
