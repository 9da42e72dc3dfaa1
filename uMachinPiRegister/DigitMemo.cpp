// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#include "DigitMemo.h"

#include "DigitMemoAccessible.h"

#include <QAccessible>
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

// How often a drag beyond the top or bottom edge scrolls by a row.
constexpr int DragScrollIntervalMs = 50;

}  // namespace

// UpdateMetrics comes before Relayout because ColumnsPerRow divides by charWidth_, and Relayout
// comes before UpdateScrollBar because the bar's range is taken from the row count. The horizontal
// bar is always off, since rows wrap at the viewport's width.
DigitMemo::DigitMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    InstallDigitMemoAccessible();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateMetrics();
    model_.Relayout(ColumnsPerRow());
    UpdateScrollBar();
}

int DigitMemo::ColumnsPerRow() const
{
    // Reserve the vertical scroll bar's width: a long result shows it, and the
    // rows must not rewrap when it appears.
    const int scrollBarWidth =
        verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // With characters 8 wide, a viewport of 809 beside a visible bar leaves 809 - 8 - 1 = 800, so
    // 100 columns. The same widget with a hidden bar 16 wide has a viewport of 825 and again gets
    // 825 - 16 - 9 = 800.
    const qreal usable = viewport()->width() - scrollBarWidth - 2 * Margin - 1;
    // The cast rounds down, so a column that fits only in part is not used. At least one column
    // remains even when the viewport is narrower than the margins.
    return std::max(1, static_cast<int>(usable / charWidth_));
}

qsizetype DigitMemo::FirstVisibleRow() const
{
    // The scroll bar counts in rows, not pixels, so its value is the index of the top row.
    return verticalScrollBar()->value();
}

// This sends no TextEdited, only the CaretMoved that comes from MoveCursor. The accessibility
// event starts at the old size rather than at firstNew, so that it covers everything the model
// added.
void DigitMemo::AppendLines(QString text)
{
    // The history goes with every append, so a run's output never costs twice its size.
    history_.Forget();
    const qsizetype oldSize = model_.Size();
    const qsizetype firstNew = model_.AppendLines(std::move(text));
    // The range must grow before setValue below, because a scroll bar cuts its value to the
    // current range and would stop short of the new rows.
    UpdateScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(oldSize), model_.Text().mid(oldSize));
        QAccessible::updateAccessibility(&inserted);
    }
    // The caret goes to the new text and its first row to the top of the
    // view, as far as the text below it allows: what was appended is in view,
    // and the place, go-to and find refer to it.
    verticalScrollBar()->setValue(static_cast<int>(model_.RowOf(firstNew)));
    MoveCursor(firstNew, false);
}

void DigitMemo::clear()
{
    // The event carries the text being removed, so it has to be built before the model is emptied.
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, 0, model_.Text());
        QAccessible::updateAccessibility(&removed);
    }
    model_.Clear();
    history_.Forget();
    cursor_ = anchor_ = 0;
    goalColumn_ = -1;
    UpdateScrollBar();
    viewport()->update();
    emit TextEdited();
    emit CaretMoved();
}

// Unlike clear(), this records the whole text as removed. The record is made before Replace
// because it needs the old text, caret and anchor. An empty memo adds no entry, so undo never has
// a step that changes nothing here.
void DigitMemo::ClearWithUndo()
{
    if (model_.Size() == 0)
        return;
    history_.Record({0, model_.Text(), QString(), cursor_, anchor_});
    Replace(0, model_.Size(), QString());
    MoveCursor(0, false);
}

void DigitMemo::setPlainText(const QString& text)
{
    // The old text is only needed for the accessibility event, so it is fetched only while an
    // assistant is listening, and before SetText replaces it.
    const QString old = QAccessible::isActive() ? model_.Text() : QString();
    model_.SetText(text);
    history_.Forget();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, old, model_.Text());
        QAccessible::updateAccessibility(&changed);
    }
    cursor_ = anchor_ = 0;
    goalColumn_ = -1;
    RelayoutAll();
    verticalScrollBar()->setValue(0);
    emit TextEdited();
    emit CaretMoved();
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
    // The anchor lies behind the caret when the selection was made backwards, so the two ends are
    // put in order first.
    const qsizetype from = std::min(anchor_, cursor_);
    return model_.Text().mid(from, std::max(anchor_, cursor_) - from);
}

// The common path for typing, pasting, cutting and deleting: an empty text removes the selection.
// It does not look at readOnly_; the event handlers, cut and paste check that before they call it.
// The history stores the normalized text, so that the length undo takes out is the length that was
// really put in.
void DigitMemo::InsertText(const QString& text)
{
    const QString inserted = NormalizedInput(text);
    const qsizetype from = std::min(anchor_, cursor_);
    const qsizetype removed = std::max(anchor_, cursor_) - from;
    if (removed == 0 && inserted.isEmpty())
        return;
    history_.Record({from, model_.Text().mid(from, removed), inserted, cursor_, anchor_});
    Replace(from, removed, inserted);
    MoveCursor(from + inserted.size(), false);
}

// Undo puts the removed text back in place of the inserted one. If "34" in "12345" was overwritten
// by "x", the edit is at 2 and undo replaces one character there by "34". The anchor is set first
// and MoveCursor keeps it, which brings back the selection as it was before the edit.
void DigitMemo::undo()
{
    if (readOnly_ || !history_.CanUndo())
        return;
    const MemoEdit& edit = history_.Undo();
    Replace(edit.at, edit.inserted.size(), edit.removed);
    anchor_ = std::min(edit.anchorBefore, model_.Size());
    MoveCursor(edit.cursorBefore, true);
}

void DigitMemo::redo()
{
    if (readOnly_ || !history_.CanRedo())
        return;
    // The reverse of undo: in the same example two characters at 2 are replaced by "x", and the
    // caret ends at 3 with nothing selected.
    const MemoEdit& edit = history_.Redo();
    Replace(edit.at, edit.removed.size(), edit.inserted);
    MoveCursor(edit.at + edit.inserted.size(), false);
}

void DigitMemo::selectAll()
{
    anchor_ = 0;
    cursor_ = model_.Size();
    goalColumn_ = -1;
    SetSelectionClipboard();
    viewport()->update();
    emit CaretMoved();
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
    // The copy has to come first, because InsertText with an empty string removes the selection,
    // as one edit that undo can take back.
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

// Changes the text without recording it, so that undo and redo can use it too; a caller that wants
// history records the edit beforehand. It sends TextEdited but neither scrolls to the caret nor
// sends CaretMoved, so each caller here follows it with MoveCursor.
void DigitMemo::Replace(qsizetype from, qsizetype removed, const QString& inserted)
{
    const bool tellAssistants = QAccessible::isActive();
    const QString removedText = tellAssistants ? model_.Text().mid(from, removed) : QString();
    model_.Replace(from, removed, inserted);
    const qsizetype delta = inserted.size() - removed;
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
    emit TextEdited();
}

void DigitMemo::RelayoutAll()
{
    // Row numbers change meaning with the width, but an offset into the text does not, so the top
    // row is remembered by its first character. In one long line at 100 columns, row 50 starts at
    // 5000; at 80 columns that character is in row 62. The minimum covers a scroll value left over
    // from a longer text, as after setPlainText.
    const qsizetype topPosition = model_.RowStart(std::min(FirstVisibleRow(), RowCount() - 1));
    model_.Relayout(ColumnsPerRow());
    UpdateScrollBar();
    verticalScrollBar()->setValue(static_cast<int>(model_.RowOf(topPosition)));
    viewport()->update();
}

void DigitMemo::UpdateMetrics()
{
    const QFontMetricsF metrics(font());
    // The width stays fractional because columns are multiplied by it: at 7.6 a row of 100
    // characters is 760 wide, while a width rounded to 8 would put the caret 40 pixels off. The
    // lower bounds of 1 here and for lineHeight_ keep later divisions away from zero.
    charWidth_ = std::max<qreal>(1.0, metrics.horizontalAdvance(QLatin1Char('0')));
    const QFontMetrics whole(font());
    lineHeight_ = std::max(1, whole.height());
    ascent_ = whole.ascent();
}

int DigitMemo::VisibleRows() const
{
    // Counts whole rows only: a viewport 600 high with rows of 18 gives 592 / 18 = 32. A row cut
    // off at the bottom edge is not counted, and paintEvent adds one for it.
    return std::max(1, (viewport()->height() - 2 * Margin) / lineHeight_);
}

void DigitMemo::UpdateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleRows();
    // The largest value puts the last row at the bottom of the view: 1000 rows with 32 visible
    // give 0 to 968. When all rows fit, the range is 0 to 0 and the bar hides.
    bar->setRange(0, static_cast<int>(std::max<qsizetype>(0, RowCount() - visible)));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

qsizetype DigitMemo::PositionAt(const QPoint& point) const
{
    // Integer division rounds toward zero, so a point just above the text would still give the top
    // row. The extra 1 turns it into the row before: y = -10 with rows of 18 gives -14 / 18 = 0,
    // then -1. The clamp keeps points beyond the text on the first or last row.
    const qsizetype row = std::clamp<qsizetype>(FirstVisibleRow() + (point.y() - Margin) / lineHeight_ -
                                                    (point.y() < Margin ? 1 : 0),
                                                0, RowCount() - 1);
    const qsizetype start = model_.RowStart(row);
    const qsizetype end = model_.RowEnd(row);
    const bool continues = model_.RowContinues(row);
    // Rounds to the nearest gap between characters, so a click on the right half of a character
    // puts the caret after it.
    const auto column = static_cast<qsizetype>(std::lround((point.x() - Margin) / charWidth_));
    // Where a line runs on in the next row, the offset after this row's last character is also the
    // next row's start, so LastCaretColumn has to know whether the row continues.
    return start + std::clamp<qsizetype>(column, 0, LastCaretColumn(start, end, continues));
}

// The counterpart of PositionAt. The rectangle is relative to the top row, so a position above the
// view gives a negative y and one below it lies past the viewport's height.
QRect DigitMemo::CharacterRect(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, model_.Size());
    const qsizetype row = model_.RowOf(position);
    const qsizetype column = position - model_.RowStart(row);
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
    emit CaretMoved();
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

// Scrolls only as far as needed. With top row 100 and 32 visible rows, row 131 is already in view,
// and row 132 moves the top to 132 - 32 + 1 = 101.
void DigitMemo::EnsureCursorVisible()
{
    QScrollBar* bar = verticalScrollBar();
    const qsizetype row = model_.RowOf(cursor_);
    const int visible = VisibleRows();
    if (row < bar->value())
        bar->setValue(static_cast<int>(row));
    else if (row >= bar->value() + visible)
        bar->setValue(static_cast<int>(row - visible + 1));
}

// Nearly all caret moves end here. The position is clamped, so callers may pass one step beyond
// either end of the text. To select a range, a caller sets the anchor first and passes keepAnchor.
// Moves other than vertical ones drop the goal column, so the next vertical move takes a new one
// from the caret.
void DigitMemo::MoveCursor(qsizetype position, bool keepAnchor, bool keepGoalColumn)
{
    cursor_ = std::clamp<qsizetype>(position, 0, model_.Size());
    if (!keepAnchor)
        anchor_ = cursor_;
    if (!keepGoalColumn)
        goalColumn_ = -1;
    EnsureCursorVisible();
    RestartCaretBlink();
    viewport()->update();
    NotifyCursorMoved();
}

// With no selection, the given range is made the selection and then deleted as one. Undo therefore
// brings the text back selected. Backspace at the start of the text arrives as -1 to 0, which
// clamps to an empty range and does nothing.
void DigitMemo::DeleteSelectionOr(qsizetype from, qsizetype to)
{
    if (!HasSelection()) {
        from = std::clamp<qsizetype>(from, 0, model_.Size());
        to = std::clamp<qsizetype>(to, 0, model_.Size());
        if (from == to)
            return;
        anchor_ = from;
        cursor_ = to;
    }
    InsertText(QString());
}

// Showing the caret at once keeps it visible while it moves. The flash time covers one on and one
// off phase, so 1000 ms gives a timer of 500. A flash time of zero or less means no blinking, and
// the caret stays on.
void DigitMemo::RestartCaretBlink()
{
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        caretBlink_.start(flash / 2, this);
    else
        caretBlink_.stop();
}

// Fills the separate selection clipboard that some platforms, such as X11, paste with the middle
// button. An empty selection leaves its earlier content alone.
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
    // The additional row is the one that the bottom edge may cut off, which VisibleRows does not
    // count.
    const qsizetype last = std::min(RowCount(), first + VisibleRows() + 1);
    // Only the rows the update touches: a caret blink repaints one row.
    const QRect area = event->rect();
    // For rows of 18, the caret's rectangle in the fourth row spans 58 to 75: (58 - 4) / 18 = 3 is
    // the first row and (75 - 4) / 18 + 1 = 4 the end, so just that row is drawn.
    const qsizetype firstPainted = first + std::max(0, area.top() - Margin) / lineHeight_;
    const qsizetype endPainted = std::min(last, first + (area.bottom() - Margin) / lineHeight_ + 1);
    auto xOf = [&](qsizetype column) { return Margin + column * charWidth_; };
    // An update region below the last row gives an end before the start, which counts as no rows.
    rowsDrawnByLastPaint_ = std::max<qsizetype>(0, endPainted - firstPainted);
    for (qsizetype row = firstPainted; row < endPainted; ++row) {
        const qsizetype start = model_.RowStart(row);
        const qsizetype end = model_.RowEnd(row);
        const int top = Margin + static_cast<int>(row - first) * lineHeight_;
        // Copies only this row's characters, so the cost does not depend on how long the line is.
        const QString shown = model_.Text().mid(start, end - start);
        painter.setPen(text);
        painter.drawText(QPointF(Margin, top + ascent_), shown);
        const qsizetype selectedFrom = std::max(selectionStart, start);
        const qsizetype selectedTo = std::min(selectionEnd, end);
        // A selected line break shows as one selected cell.
        const bool breakSelected = end < model_.Size() && model_.Text()[end] == QLatin1Char('\n') &&
                                   selectionStart <= end && selectionEnd > end;
        if (selectedFrom < selectedTo || breakSelected) {
            // The cell after the text stands for the line break. When only the break is selected,
            // selectedFrom equals end and the highlight is exactly one cell wide. A wrapped row
            // has no break at its end, so it gets no such cell.
            const qsizetype cellsEnd = breakSelected ? end + 1 : selectedTo;
            // The highlight covers the text already drawn, so the selected part is drawn again on
            // top in its own colour.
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
    // Showing or hiding the scroll bar also resizes the viewport, but ColumnsPerRow allows for the
    // bar, so the count stays equal and the rows are not laid out again. A change in height alone
    // only needs a new scroll range.
    if (ColumnsPerRow() != model_.Columns())
        RelayoutAll();
    else
        UpdateScrollBar();
}

void DigitMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The new character width must be known before the layout, because the number of columns
        // depends on it.
        UpdateMetrics();
        RelayoutAll();
    }
}

// The order of the branches matters: moves, selection and copying come before the read-only check
// and work in a read-only memo, while the editing keys come after it. Undo, redo, cut and paste
// stand before it because they check readOnly_ themselves. Keys not used here are ignored, so that
// the parent widget can handle them.
void DigitMemo::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const qsizetype row = model_.RowOf(cursor_);
    const qsizetype rowStart = model_.RowStart(row);
    // The column is remembered at the first vertical move: from column 40 through a row of 10
    // characters, the caret returns to 40 in the next long row. A move that cannot leave the first
    // or last row goes to the start or end of the text instead.
    auto verticalMove = [&](qsizetype rows) {
        if (goalColumn_ < 0)
            goalColumn_ = cursor_ - rowStart;
        const qsizetype target = std::clamp<qsizetype>(row + rows, 0, RowCount() - 1);
        if (target == row) {
            MoveCursor(rows < 0 ? 0 : model_.Size(), shift, true);
            return;
        }
        const qsizetype start = model_.RowStart(target);
        const qsizetype end = model_.RowEnd(target);
        const bool continues = model_.RowContinues(target);
        MoveCursor(start + std::min(goalColumn_, LastCaretColumn(start, end, continues)), shift, true);
    };
    // Passes the rest of the current word and then the gap behind it, so it stops where the next
    // word starts. wordStartBefore goes the other way, first over the gap and then to the start of
    // the word.
    auto wordEndAfter = [&](qsizetype p) {
        while (p < model_.Size() && IsWordCharacter(model_.Text()[p]))
            ++p;
        while (p < model_.Size() && !IsWordCharacter(model_.Text()[p]))
            ++p;
        return p;
    };
    auto wordStartBefore = [&](qsizetype p) {
        while (p > 0 && !IsWordCharacter(model_.Text()[p - 1]))
            --p;
        while (p > 0 && IsWordCharacter(model_.Text()[p - 1]))
            --p;
        return p;
    };
    // A character outside the basic plane takes two UTF-16 units, and the caret must not stop
    // between them. At the ends of the text these two helpers return -1 or one more than the size,
    // which MoveCursor and DeleteSelectionOr clamp.
    auto previousCharacter = [&](qsizetype p) {
        return p >= 2 && model_.Text()[p - 1].isLowSurrogate() && model_.Text()[p - 2].isHighSurrogate() ? p - 2 : p - 1;
    };
    auto nextCharacter = [&](qsizetype p) {
        return p + 1 < model_.Size() && model_.Text()[p].isHighSurrogate() && model_.Text()[p + 1].isLowSurrogate() ? p + 2 : p + 1;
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
        // Without Shift, an existing selection collapses to its end in the direction of the key,
        // and the caret does not go one further.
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
        // Scrolling by a page before the caret moves by a page keeps the caret at the same height
        // in the view. The row was read before the scroll, so the caret's move is not affected by
        // it.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + VisibleRows());
        verticalMove(VisibleRows());
    } else if (event == QKeySequence::MoveToPreviousPage || event == QKeySequence::SelectPreviousPage) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleRows());
        verticalMove(-VisibleRows());
    } else if (event == QKeySequence::MoveToStartOfLine || event == QKeySequence::SelectStartOfLine) {
        // Start and end of line refer to the screen row, not to the whole line, which may span
        // many rows.
        MoveCursor(rowStart, shift);
    } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::SelectEndOfLine) {
        const qsizetype end = model_.RowEnd(row);
        const bool continues = model_.RowContinues(row);
        MoveCursor(rowStart + LastCaretColumn(rowStart, end, continues), shift);
    } else if (event == QKeySequence::MoveToStartOfDocument || event == QKeySequence::SelectStartOfDocument) {
        MoveCursor(0, shift);
    } else if (event == QKeySequence::MoveToEndOfDocument || event == QKeySequence::SelectEndOfDocument) {
        MoveCursor(model_.Size(), shift);
    } else if (readOnly_) {
        event->ignore();
        // Shift is allowed with Backspace, but any other modifier falls through, so that a
        // shortcut such as deleting a word can still match below.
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
        // Control characters, such as Tab, and the delete character are not inserted; one of them
        // makes the whole key event count as not printable.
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
        // With Shift held the anchor stays, so the click extends the selection from it.
        MoveCursor(position, event->modifiers() & Qt::ShiftModifier);
        selectingWithMouse_ = true;
        lastDragPoint_ = event->position().toPoint();
    } else if (event->button() == Qt::MiddleButton && !readOnly_ &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // The caret moves to the click and drops the selection first, so the pasted text goes in
        // there and replaces nothing.
        MoveCursor(position, false);
        InsertText(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void DigitMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!selectingWithMouse_ || !(event->buttons() & Qt::LeftButton))
        return;
    lastDragPoint_ = event->position().toPoint();
    // Beyond the top or bottom edge the timer keeps scrolling even when the mouse is still. It is
    // not started again while active, since each mouse move would then put off the next tick.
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

// Selects the run of word characters around the click; without one, both ends meet and only the
// caret moves. selectingWithMouse_ is not set here, so moving the mouse before the release leaves
// the word selected.
void DigitMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    qsizetype from = PositionAt(event->position().toPoint());
    qsizetype to = from;
    while (from > 0 && IsWordCharacter(model_.Text()[from - 1]))
        --from;
    while (to < model_.Size() && IsWordCharacter(model_.Text()[to]))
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
    // Copy is added by hand because copy() is const and does not match the member pointer type
    // that the helper takes.
    QAction* copyItem = menu.addAction(QStringLiteral("Kopieren"));
    copyItem->setShortcut(QKeySequence::Copy);
    copyItem->setEnabled(HasSelection());
    connect(copyItem, &QAction::triggered, this, [this] { copy(); });
    add(QStringLiteral("Einfügen"), QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        &DigitMemo::paste);
    menu.addSeparator();
    add(QStringLiteral("Alles markieren"), QKeySequence::SelectAll, !model_.Text().isEmpty(), &DigitMemo::selectAll);
    // Runs until the menu closes, so the menu can live on the stack and its actions and
    // connections end with it.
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
    // The repaint removes the caret, since paintEvent draws it only with focus; the timer would
    // otherwise go on waking the widget.
    caretBlink_.stop();
    viewport()->update();
}

void DigitMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == caretBlink_.timerId()) {
        caretShown_ = !caretShown_;
        // Only the caret's own rectangle is updated, so a blink does not redraw the other rows.
        viewport()->update(CaretRect());
    } else if (event->timerId() == dragScroll_.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (lastDragPoint_.y() < 0 ? -1 : 1));
        // The point is brought back to the nearest edge, so the selection follows the rows as they
        // scroll in, and the distance of the mouse from the memo does not matter.
        const QPoint inside(lastDragPoint_.x(), std::clamp(lastDragPoint_.y(), 0, viewport()->height() - 1));
        MoveCursor(PositionAt(inside), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void DigitMemo::inputMethodEvent(QInputMethodEvent* event)
{
    // Only text that the input method has committed is inserted, as one edit.
    if (!readOnly_ && !event->commitString().isEmpty())
        InsertText(event->commitString());
    event->accept();
}

QVariant DigitMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !readOnly_;
    // Tells the input method where the caret is, so that it can place its own window beside it.
    case Qt::ImCursorRectangle: return CaretRect();
    case Qt::ImFont: return font();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

QString DigitMemo::DecimalPlaceText() const
{
    return placeFinder_.PlaceText(model_, anchor_, cursor_);
}

std::optional<DecimalsHit> DigitMemo::FindDecimals(const QString& digits, bool backwards)
{
    // From just after a selected hit's start, so that overlapping hits are found too.
    const qsizetype selectionStart = std::min(anchor_, cursor_);
    // After a hit for "11" at offset 1 of "0111", the next search starts at 2 and finds the
    // overlapping hit there. Starting at the caret, which is at the hit's end, would miss it.
    const qsizetype from = HasSelection() && !backwards ? selectionStart + 1 : selectionStart;
    // The namespace is needed because the member of the same name hides the free function.
    const std::optional<DecimalsHit> hit = uMachinPiRegister::FindDecimals(model_.Text(), digits, from, backwards);
    if (hit) {
        // The start first, so that a hit across a row break shows whole.
        MoveCursor(hit->from, false);
        MoveCursor(hit->to, true);
        SetSelectionClipboard();
    }
    return hit;
}

// Tries the caret's own line, then the line after it, which helps when the caret is on the integer
// part, and then the last result in the memo. On the text's last line there is no next line, and
// the second try is skipped.
std::optional<DecimalsLine> DigitMemo::CurrentDecimalsLine() const
{
    const QString& text = model_.Text();
    if (std::optional<DecimalsLine> line = DecimalsLineAt(text, cursor_))
        return line;
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), cursor_);
    if (lineEnd >= 0)
        if (std::optional<DecimalsLine> next = DecimalsLineAt(text, lineEnd + 1))
            return next;
    return LastDecimalsLine(text);
}

qsizetype DigitMemo::DecimalCountOfCurrentResult() const
{
    const std::optional<DecimalsLine> line = CurrentDecimalsLine();
    // Counting up to the end of the line gives all the decimals of that result.
    return line ? DecimalsBefore(model_.Text(), *line, line->end) : 0;
}

bool DigitMemo::GoToDecimal(qsizetype decimal)
{
    const std::optional<DecimalsLine> line = CurrentDecimalsLine();
    if (!line)
        return false;
    const qsizetype offset = OffsetOfDecimal(model_.Text(), *line, decimal);
    // A negative offset means the result has no such decimal; returning before MoveCursor leaves
    // caret and selection as they were.
    if (offset < 0)
        return false;
    MoveCursor(offset, false);
    return true;
}

// The distances are not used, because painting takes each row's place from the scroll bar's value;
// a repaint is enough.
void DigitMemo::scrollContentsBy(int, int)
{
    viewport()->update();
}

}  // namespace uMachinPiRegister
