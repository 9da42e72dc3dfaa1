// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#include "DigitMemo.h"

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

// The metrics come first because ColumnsPerRow divides by charWidth_, and the scroll bar last
// because its range needs the row count that Relayout produces. There is no horizontal scroll bar,
// as rows are wrapped to the width of the viewport.
DigitMemo::DigitMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateMetrics();
    editor_.Relayout(ColumnsPerRow());
    UpdateScrollBar();
}

int DigitMemo::ColumnsPerRow() const
{
    // Reserve the vertical scroll bar's width: a long result shows it, and the
    // rows must not rewrap when it appears.
    const int scrollBarWidth =
        verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // With a 16 pixel bar, a viewport 500 wide without it and 484 wide beside it both give 500 -
    // 16 - 8 - 1 = 484 - 8 - 1 = 475, so the column count is the same. The result never drops
    // below 1, even where a tiny viewport makes this negative.
    const qreal usable = viewport()->width() - scrollBarWidth - 2 * Margin - 1;
    return std::max(1, static_cast<int>(usable / charWidth_));
}

// The scroll bar counts rows, not pixels: UpdateScrollBar sets its range and steps in rows, and
// the conversions between points and positions rest on that.
qsizetype DigitMemo::FirstVisibleRow() const
{
    return verticalScrollBar()->value();
}

void DigitMemo::ShowAppended(qsizetype oldSize, qsizetype firstNew)
{
    const MemoTextModel& model = editor_.Model();
    UpdateScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(oldSize), model.Text().mid(oldSize));
        QAccessible::updateAccessibility(&inserted);
    }
    // The caret goes to the new text and its first row to the top of the
    // view, as far as the text below it allows: what was appended is in view,
    // and the place, go-to and find refer to it.
    verticalScrollBar()->setValue(static_cast<int>(model.RowOf(firstNew)));
    editor_.MoveTo(firstNew, false);
}

void DigitMemo::AppendLines(QString text)
{
    const qsizetype oldSize = editor_.Model().Size();
    ShowAppended(oldSize, editor_.AppendLines(std::move(text)));
}

void DigitMemo::AppendOpened(LaidOutLines lines)
{
    const qsizetype oldSize = editor_.Model().Size();
    ShowAppended(oldSize, editor_.AppendOpened(std::move(lines)));
    emit TextEdited();
}

DecimalsLine DigitMemo::DigitTextBlockAtCaret() const
{
    return DigitTextBlockAt(editor_.Text(), editor_.Cursor());
}

void DigitMemo::clear()
{
    // The event carries the removed text, so it has to be built while the editor still holds it.
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, 0, editor_.Text());
        QAccessible::updateAccessibility(&removed);
    }
    editor_.Clear();
    UpdateScrollBar();
    viewport()->update();
    emit TextEdited();
    emit CaretMoved();
}

void DigitMemo::ClearWithUndo()
{
    editor_.ClearWithUndo();
}

void DigitMemo::setPlainText(const QString& text)
{
    // The old text is only needed for the accessibility event, and has to be fetched before
    // SetText replaces it.
    const QString old = QAccessible::isActive() ? editor_.Text() : QString();
    editor_.SetText(text);
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, old, editor_.Text());
        QAccessible::updateAccessibility(&changed);
    }
    // The rows are laid out and the range set before the view goes to the top, because RelayoutAll
    // itself tries to keep the former scroll place.
    RelayoutAll();
    verticalScrollBar()->setValue(0);
    emit TextEdited();
    emit CaretMoved();
}

void DigitMemo::setReadOnly(bool readOnly)
{
    editor_.SetReadOnly(readOnly);
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

void DigitMemo::selectAll()
{
    editor_.SelectAll();
}

void DigitMemo::copy() const
{
    // Without a selection the clipboard keeps what it held.
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void DigitMemo::cut()
{
    if (isReadOnly() || !HasSelection())
        return;
    // Copied first: inserting the empty string replaces the selection with nothing, after which
    // there is nothing left to copy.
    copy();
    InsertText(QString());
}

void DigitMemo::paste()
{
    if (isReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard must not reach InsertText, which with an empty string would delete the
    // selection, as cut relies on.
    if (!text.isEmpty())
        InsertText(text);
}

// Brings the display, the accessibility clients and the window up to date after an edit. The row
// count may have changed, so the scroll range is set anew; scrolling to the caret and the
// CaretMoved signal belong to CaretChanged.
void DigitMemo::TextReplaced(qsizetype from, const QString& removed, const QString& inserted)
{
    UpdateScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, static_cast<int>(from), removed, inserted);
        QAccessible::updateAccessibility(&changed);
    }
    emit TextEdited();
}

// With followed set, the view scrolls to the caret, the blink starts over with the caret showing,
// and accessibility clients are told. Otherwise the view stays put and only the selection
// clipboard, the repaint and the signal are served.
void DigitMemo::CaretChanged(bool followed)
{
    if (!followed) {
        // Selecting all leaves the view where it is.
        SetSelectionClipboard();
        viewport()->update();
        emit CaretMoved();
        return;
    }
    EnsureCursorVisible();
    RestartCaretBlink();
    viewport()->update();
    NotifyCursorMoved();
}

void DigitMemo::RelayoutAll()
{
    const MemoTextModel& model = editor_.Model();
    // Row numbers lose their meaning when the column count changes, so the top of the view is
    // remembered as a text position. In one long line, row 50 at 60 columns starts at position
    // 3000, which at 80 columns lies in row 37. The clamp covers a scroll value beyond the rows of
    // a text that has become shorter.
    const qsizetype topPosition = model.RowStart(std::min(FirstVisibleRow(), RowCount() - 1));
    editor_.Relayout(ColumnsPerRow());
    UpdateScrollBar();
    verticalScrollBar()->setValue(static_cast<int>(model.RowOf(topPosition)));
    viewport()->update();
}

// The width of "0" stands for the width of every character: painting, hit testing and wrapping all
// multiply or divide by it, so they agree with the drawn text only in a font of fixed width. It
// stays fractional, as a rounded width would add up to a visible error along a row. The lower
// bounds of 1 keep the divisions by width and height defined.
void DigitMemo::UpdateMetrics()
{
    const QFontMetricsF metrics(font());
    charWidth_ = std::max<qreal>(1.0, metrics.horizontalAdvance(QLatin1Char('0')));
    const QFontMetrics whole(font());
    lineHeight_ = std::max(1, whole.height());
    ascent_ = whole.ascent();
}

// Counts complete rows only: a height of 415 with rows of 20 gives (415 - 8) / 20 = 20. A row cut
// off at the bottom is added in paintEvent. At least 1 is returned, so paging still moves in a
// very low window.
int DigitMemo::VisibleRows() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / lineHeight_);
}

void DigitMemo::UpdateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleRows();
    // The largest value leaves the last page full: 100 rows with 30 visible scroll to row 70 at
    // most. Qt pulls the current value into a smaller range by itself, which can move the view.
    bar->setRange(0, static_cast<int>(std::max<qsizetype>(0, RowCount() - visible)));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

qsizetype DigitMemo::PositionAt(const QPoint& point) const
{
    const MemoTextModel& model = editor_.Model();
    // Integer division rounds towards zero, so a point just above the first row would count as
    // being in it; the extra 1 puts it in the row before. The clamp keeps points beyond the text
    // on its first or last row.
    const qsizetype row = std::clamp<qsizetype>(FirstVisibleRow() + (point.y() - Margin) / lineHeight_ -
                                                    (point.y() < Margin ? 1 : 0),
                                                0, RowCount() - 1);
    const qsizetype start = model.RowStart(row);
    const qsizetype end = model.RowEnd(row);
    const bool continues = model.RowContinues(row);
    // Rounding picks the nearer gap between two characters: with a width of 8, a point 11 pixels
    // into the row gives column 1 and one at 13 gives column 2. LastCaretColumn then limits the
    // column, depending on whether the row continues in the next.
    const auto column = static_cast<qsizetype>(std::lround((point.x() - Margin) / charWidth_));
    return start + std::clamp<qsizetype>(column, 0, LastCaretColumn(start, end, continues));
}

// The rectangle is in viewport coordinates and may lie above or below the visible part. With row
// 10 at the top, rows of 20 and a character width of 8.4, column 5 of row 12 is at x = 4 + 42 and
// y = 4 + 40. The product is rounded, not the width, so that no error builds up along the row.
QRect DigitMemo::CharacterRect(qsizetype position) const
{
    const MemoTextModel& model = editor_.Model();
    position = std::clamp<qsizetype>(position, 0, model.Size());
    const qsizetype row = model.RowOf(position);
    const qsizetype column = position - model.RowStart(row);
    const int x = Margin + static_cast<int>(std::lround(column * charWidth_));
    const int y = Margin + static_cast<int>(row - FirstVisibleRow()) * lineHeight_;
    return QRect(x, y, std::max(1, static_cast<int>(std::lround(charWidth_))), lineHeight_);
}

QRect DigitMemo::CaretRect() const
{
    QRect caret = CharacterRect(editor_.Cursor());
    caret.setWidth(1);
    return caret;
}

void DigitMemo::NotifyCursorMoved()
{
    // The signal goes out whether or not an assistive technology is active; the window depends on
    // it, the events below do not.
    emit CaretMoved();
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent moved(this, static_cast<int>(editor_.Cursor()));
    QAccessible::updateAccessibility(&moved);
    if (HasSelection()) {
        const TextSpan selection = editor_.Selection();
        QAccessibleTextSelectionEvent selected(this, static_cast<int>(selection.from), static_cast<int>(selection.to));
        QAccessible::updateAccessibility(&selected);
    }
}

// Scrolls by the least that shows the caret's row. With 20 visible rows and row 10 at the top, a
// caret in row 35 sets the bar to 16, so rows 16 to 35 show; a caret already in view moves
// nothing.
void DigitMemo::EnsureCursorVisible()
{
    QScrollBar* bar = verticalScrollBar();
    const qsizetype row = editor_.Model().RowOf(editor_.Cursor());
    const int visible = VisibleRows();
    if (row < bar->value())
        bar->setValue(static_cast<int>(row));
    else if (row >= bar->value() + visible)
        bar->setValue(static_cast<int>(row - visible + 1));
}

void DigitMemo::MovePages(int pages, bool select)
{
    const int rows = pages * VisibleRows();
    // View and caret move by the same number of rows, so the caret keeps its height in the window.
    // The view goes first: with 20 rows, top 10 and caret 25, it becomes top 30 and caret 45. The
    // other way round, bringing the caret into view would already scroll to 26, and the page on
    // top of that would push the caret out of view.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
    editor_.MoveRows(rows, select);
}

// The caret shows at once, so it can be seen while it moves. The flash time covers one full cycle
// of on and off, hence half of it per change: 1000 ms toggles every 500 ms. A time of 0 or less
// means a caret that does not blink.
void DigitMemo::RestartCaretBlink()
{
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        caretBlink_.start(flash / 2, this);
    else
        caretBlink_.stop();
}

// Serves the separate selection clipboard of platforms such as X11, which a middle click pastes.
// An empty selection leaves its content alone.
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
    const MemoTextModel& model = editor_.Model();
    const qsizetype selectionStart = editor_.Selection().from;
    const qsizetype selectionEnd = editor_.Selection().to;
    const qsizetype first = FirstVisibleRow();
    // One row more than the complete ones, for the row that is cut off at the bottom edge.
    const qsizetype last = std::min(RowCount(), first + VisibleRows() + 1);
    // Only the rows the update touches: a caret blink repaints one row.
    const QRect area = event->rect();
    // Turns the update's pixels into rows. With rows of 20, the caret in the third visible row has
    // the rectangle from y = 44 to 63: both (44 - 4) / 20 and (63 - 4) / 20 give 2, so exactly
    // that row is painted.
    const qsizetype firstPainted = first + std::max(0, area.top() - Margin) / lineHeight_;
    const qsizetype endPainted = std::min(last, first + (area.bottom() - Margin) / lineHeight_ + 1);
    auto xOf = [&](qsizetype column) { return Margin + column * charWidth_; };
    rowsDrawnByLastPaint_ = std::max<qsizetype>(0, endPainted - firstPainted);
    for (qsizetype row = firstPainted; row < endPainted; ++row) {
        const qsizetype start = model.RowStart(row);
        const qsizetype end = model.RowEnd(row);
        const int top = Margin + static_cast<int>(row - first) * lineHeight_;
        // Only this row's characters are copied and drawn, so the cost of painting follows the
        // size of the window and not the length of a line.
        const QString shown = model.Text().mid(start, end - start);
        painter.setPen(text);
        // The whole row is drawn in the normal colour first; the highlight then covers the
        // selected cells and their characters are drawn again on top, so this order has to stay.
        painter.drawText(QPointF(Margin, top + ascent_), shown);
        const qsizetype selectedFrom = std::max(selectionStart, start);
        const qsizetype selectedTo = std::min(selectionEnd, end);
        // A selected line break shows as one selected cell.
        const bool breakSelected = end < model.Size() && model.Text()[end] == QLatin1Char('\n') &&
                                   selectionStart <= end && selectionEnd > end;
        if (selectedFrom < selectedTo || breakSelected) {
            // For a row "314" whose break is selected too, cellsEnd is 4 and four cells are
            // filled; an empty row shows one. A row that merely wraps has no break at its end and
            // gets no extra cell.
            const qsizetype cellsEnd = breakSelected ? end + 1 : selectedTo;
            painter.fillRect(QRectF(xOf(selectedFrom - start), top, (cellsEnd - selectedFrom) * charWidth_, lineHeight_),
                             highlight);
            painter.setPen(highlightedText);
            if (selectedFrom < selectedTo)
                painter.drawText(QPointF(xOf(selectedFrom - start), top + ascent_),
                                 shown.mid(selectedFrom - start, selectedTo - selectedFrom));
        }
    }
    // Drawn last, so that no highlight covers it.
    if (hasFocus() && caretShown_ && !isReadOnly())
        painter.fillRect(CaretRect(), text);
}

void DigitMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Rewrapping touches the whole text, so it happens only when the column count really changes.
    // A new height, or a few pixels of width, needs just a new scroll range.
    if (ColumnsPerRow() != editor_.Model().Columns())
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

// The table is built once and shared by all memos, which is why each action receives its memo as a
// parameter. The last member of an entry marks the keys that keyPressEvent withholds from a
// read-only memo; cut and paste have it false and check for read-only themselves. Moving and
// selecting keys share an action, told apart by Shift.
const std::vector<DigitMemo::KeyBinding>& DigitMemo::KeyBindings()
{
    using Key = QKeySequence;
    using Move = MemoEditor::Move;
    using Deletion = MemoEditor::Deletion;
    // The moves, each for its key with and without selecting.
    auto move = [](Move m) -> KeyAction {
        // The move is captured by value, because the action lives on in the static table after
        // this call has returned.
        return [m](DigitMemo& memo, bool select) { memo.editor_.MoveBy(m, select); };
    };
    const KeyAction nextRow = [](DigitMemo& memo, bool select) { memo.editor_.MoveRows(1, select); };
    const KeyAction previousRow = [](DigitMemo& memo, bool select) { memo.editor_.MoveRows(-1, select); };
    const KeyAction nextPage = [](DigitMemo& memo, bool select) { memo.MovePages(1, select); };
    const KeyAction previousPage = [](DigitMemo& memo, bool select) { memo.MovePages(-1, select); };
    const KeyAction newLine = [](DigitMemo& memo, bool) { memo.InsertText(QStringLiteral("\n")); };
    static const std::vector<KeyBinding> bindings = {
        {Key::SelectAll, [](DigitMemo& memo, bool) { memo.selectAll(); }, false},
        {Key::Undo, [](DigitMemo& memo, bool) { memo.undo(); }, false},
        {Key::Redo, [](DigitMemo& memo, bool) { memo.redo(); }, false},
        {Key::Copy, [](DigitMemo& memo, bool) { memo.copy(); }, false},
        {Key::Cut, [](DigitMemo& memo, bool) { memo.cut(); }, false},
        {Key::Paste, [](DigitMemo& memo, bool) { memo.paste(); }, false},
        {Key::MoveToNextChar, move(Move::NextCharacter), false},
        {Key::SelectNextChar, move(Move::NextCharacter), false},
        {Key::MoveToPreviousChar, move(Move::PreviousCharacter), false},
        {Key::SelectPreviousChar, move(Move::PreviousCharacter), false},
        {Key::MoveToNextWord, move(Move::NextWord), false},
        {Key::SelectNextWord, move(Move::NextWord), false},
        {Key::MoveToPreviousWord, move(Move::PreviousWord), false},
        {Key::SelectPreviousWord, move(Move::PreviousWord), false},
        {Key::MoveToNextLine, nextRow, false},
        {Key::SelectNextLine, nextRow, false},
        {Key::MoveToPreviousLine, previousRow, false},
        {Key::SelectPreviousLine, previousRow, false},
        {Key::MoveToNextPage, nextPage, false},
        {Key::SelectNextPage, nextPage, false},
        {Key::MoveToPreviousPage, previousPage, false},
        {Key::SelectPreviousPage, previousPage, false},
        {Key::MoveToStartOfLine, move(Move::StartOfRow), false},
        {Key::SelectStartOfLine, move(Move::StartOfRow), false},
        {Key::MoveToEndOfLine, move(Move::EndOfRow), false},
        {Key::SelectEndOfLine, move(Move::EndOfRow), false},
        {Key::MoveToStartOfDocument, move(Move::StartOfText), false},
        {Key::SelectStartOfDocument, move(Move::StartOfText), false},
        {Key::MoveToEndOfDocument, move(Move::EndOfText), false},
        {Key::SelectEndOfDocument, move(Move::EndOfText), false},
        {Key::Delete, [](DigitMemo& memo, bool) { memo.editor_.Delete(Deletion::NextCharacter); }, true},
        {Key::DeleteStartOfWord, [](DigitMemo& memo, bool) { memo.editor_.Delete(Deletion::StartOfWord); }, true},
        {Key::DeleteEndOfWord, [](DigitMemo& memo, bool) { memo.editor_.Delete(Deletion::EndOfWord); }, true},
        {Key::InsertParagraphSeparator, newLine, true},
        {Key::InsertLineSeparator, newLine, true},
    };
    return bindings;
}

bool DigitMemo::event(QEvent* event)
{
    // The memo's own keys stay its own, as a line edit's do: a window
    // shortcut on the same keys (the menu's Copy, say) acts only elsewhere.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const std::vector<KeyBinding>& bindings = KeyBindings();
        if (std::any_of(bindings.begin(), bindings.end(), [&](const KeyBinding& b) { return keyEvent == b.key; })) {
            // An accepted override makes Qt deliver the key as an ordinary key press instead of
            // triggering the shortcut; keyPressEvent then finds it in the same table.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void DigitMemo::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const std::vector<KeyBinding>& bindings = KeyBindings();
    auto bound = [&](bool edits) {
        return std::find_if(bindings.begin(), bindings.end(),
                            [&](const KeyBinding& b) { return b.edits == edits && event == b.key; });
    };
    // The order of the branches matters: keys that work in a read-only memo come first, then
    // read-only turns the rest away, and only then come deletions and typed text. An ignored key
    // travels on to the parent widget.
    if (const auto command = bound(false); command != bindings.end()) {
        command->action(*this, shift);
    } else if (isReadOnly()) {
        event->ignore();
        // Plain Backspace, with or without Shift, is not in the table and is handled here. With
        // Ctrl it falls through to the bindings, where a platform may have it as deleting to the
        // start of a word.
        return;
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        editor_.Delete(MemoEditor::Deletion::PreviousCharacter);
    } else if (const auto edit = bound(true); edit != bindings.end()) {
        edit->action(*this, shift);
    } else {
        const QString typed = event->text();
        // Ctrl with a letter is a command, not text; Ctrl+Alt may be AltGr.
        const bool command = (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier);
        // Every character must be printable: "é" passes, while a tab (0x09) or delete (0x7f) is
        // refused and left to the parent.
        const bool printable = !command && !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() != 0x7f;
        });
        if (!printable) {
            event->ignore();
            return;
        }
        InsertText(typed);
    }
    // Shift may have extended the selection, so it is published as a mouse selection is.
    if (shift)
        SetSelectionClipboard();
    event->accept();
}

void DigitMemo::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const qsizetype position = PositionAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        editor_.MoveTo(position, event->modifiers() & Qt::ShiftModifier);
        selectingWithMouse_ = true;
        lastDragPoint_ = event->position().toPoint();
    } else if (event->button() == Qt::MiddleButton && !isReadOnly() &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // The caret moves first and drops the selection, so the text lands where the click was and
        // replaces nothing.
        editor_.MoveTo(position, false);
        InsertText(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void DigitMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!selectingWithMouse_ || !(event->buttons() & Qt::LeftButton))
        return;
    lastDragPoint_ = event->position().toPoint();
    const bool outside = lastDragPoint_.y() < 0 || lastDragPoint_.y() >= viewport()->height();
    // A pointer resting outside sends no more move events, so a timer carries on the scrolling. It
    // is started only when idle, as a restart at each move would keep putting off the next tick.
    if (outside && !dragScroll_.isActive())
        dragScroll_.start(DragScrollIntervalMs, this);
    else if (!outside)
        dragScroll_.stop();
    editor_.MoveTo(PositionAt(lastDragPoint_), true);
}

void DigitMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    selectingWithMouse_ = false;
    dragScroll_.stop();
    // The selection is published once at the end of a drag and not at each move, which could copy
    // millions of characters every time.
    SetSelectionClipboard();
}

void DigitMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The release of the first click has already cleared selectingWithMouse_, so moving the mouse
    // during the double click does not change the selected word.
    editor_.SelectWordAt(PositionAt(event->position().toPoint()));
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
    const bool editable = !isReadOnly();
    add(QStringLiteral("Rückgängig"), QKeySequence::Undo, editable && IsUndoAvailable(), &DigitMemo::undo);
    add(QStringLiteral("Wiederholen"), QKeySequence::Redo, editable && IsRedoAvailable(), &DigitMemo::redo);
    menu.addSeparator();
    add(QStringLiteral("Ausschneiden"), QKeySequence::Cut, editable && HasSelection(), &DigitMemo::cut);
    QAction* copyItem = menu.addAction(QStringLiteral("Kopieren"));
    copyItem->setShortcut(QKeySequence::Copy);
    copyItem->setEnabled(HasSelection());
    // Connected apart from the others because copy is const and does not fit the member pointer
    // type that add takes.
    connect(copyItem, &QAction::triggered, this, [this] { copy(); });
    add(QStringLiteral("Einfügen"), QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        &DigitMemo::paste);
    menu.addSeparator();
    add(QStringLiteral("Alles markieren"), QKeySequence::SelectAll, !editor_.Text().isEmpty(), &DigitMemo::selectAll);
    // Runs until the menu closes; the menu and its actions then go with this scope. What is
    // enabled was settled above, before it opened.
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
        // Only the caret's rectangle is updated, which makes paintEvent draw a single row.
        viewport()->update(CaretRect());
    } else if (event->timerId() == dragScroll_.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (lastDragPoint_.y() < 0 ? -1 : 1));
        // The pointer may be far outside; pulled back into the viewport, it selects up to the row
        // at the edge just scrolled to, not one as far away as the pointer.
        const QPoint inside(lastDragPoint_.x(), std::clamp(lastDragPoint_.y(), 0, viewport()->height() - 1));
        editor_.MoveTo(PositionAt(inside), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void DigitMemo::inputMethodEvent(QInputMethodEvent* event)
{
    // Only finished text is inserted; an event that merely reports a composition in progress
    // changes nothing here.
    if (!isReadOnly() && !event->commitString().isEmpty())
        InsertText(event->commitString());
    event->accept();
}

QVariant DigitMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !isReadOnly();
    case Qt::ImCursorRectangle: return CaretRect();
    case Qt::ImFont: return font();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

DecimalPlace DigitMemo::CurrentDecimalPlace() const
{
    return placeFinder_.PlaceAt(editor_.Model(), editor_.Anchor(), editor_.Cursor());
}

std::optional<DecimalsHit> DigitMemo::FindDecimals(const QString& digits, bool backwards)
{
    // From just after a selected hit's start, so that overlapping hits are found too.
    const qsizetype selectionStart = editor_.Selection().from;
    const qsizetype from = HasSelection() && !backwards ? selectionStart + 1 : selectionStart;
    // The qualified name is needed: the member function of the same name hides the free one.
    const std::optional<DecimalsHit> hit = uMachinPiRegister::FindDecimals(editor_.Text(), digits, from, backwards);
    if (hit) {
        // The start first, so that a hit across a row break shows whole.
        editor_.MoveTo(hit->from, false);
        // The cursor ends behind the hit and the anchor at its start, which the next search takes
        // as its origin. Without a hit, caret and selection stay as they were.
        editor_.MoveTo(hit->to, true);
        SetSelectionClipboard();
    }
    return hit;
}

// Looks for the decimals in the caret's line first, then in the line right below, which serves a
// caret on a line above the digits, and at last takes the last decimals line of the text. Counting
// and going to a decimal both start here, so they refer to the same result.
std::optional<DecimalsLine> DigitMemo::CurrentDecimalsLine() const
{
    const QString& text = editor_.Text();
    if (std::optional<DecimalsLine> line = DecimalsLineAt(text, editor_.Cursor()))
        return line;
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), editor_.Cursor());
    if (lineEnd >= 0)
        if (std::optional<DecimalsLine> next = DecimalsLineAt(text, lineEnd + 1))
            return next;
    return LastDecimalsLine(text);
}

// The returned view borrows the memo's text and holds only until that text changes. It is empty
// when there is no decimals line.
QStringView DigitMemo::DecimalsOfCurrentResult() const
{
    const std::optional<DecimalsLine> line = CurrentDecimalsLine();
    if (!line)
        return {};
    return QStringView(editor_.Text()).mid(line->start, line->end - line->start);
}

qsizetype DigitMemo::DecimalCountOfCurrentResult() const
{
    const std::optional<DecimalsLine> line = CurrentDecimalsLine();
    // A count of 0 also stands for the lack of a decimals line; the find bar's GoTo turns it into
    // a refusal.
    return line ? DecimalsBefore(editor_.Text(), *line, line->end) : 0;
}

bool DigitMemo::GoToDecimal(qsizetype decimal)
{
    const std::optional<DecimalsLine> line = CurrentDecimalsLine();
    if (!line)
        return false;
    const qsizetype offset = OffsetOfDecimal(editor_.Text(), *line, decimal);
    // A negative offset means that the line has no such decimal; the caret then stays where it
    // was.
    if (offset < 0)
        return false;
    editor_.MoveTo(offset, false);
    return true;
}

QString DigitMemo::DigitsOfGroupAtCaret() const
{
    const QString& text = editor_.Text();
    qsizetype end = editor_.Cursor();
    // Stops at the first character that is not a digit, or after 12 characters where no separator
    // comes. Before the 5 in "41592 65358" this gives "592"; without a digit at the caret the
    // result is empty.
    const qsizetype limit = std::min<qsizetype>(text.size(), end + 12);
    while (end < limit && text[end].unicode() >= u'0' && text[end].unicode() <= u'9')
        ++end;
    return text.mid(editor_.Cursor(), end - editor_.Cursor());
}

// Called by Qt when the scroll bar's value changes. Everything visible is painted anew from
// FirstVisibleRow; without this the old rows would stay on screen. The distances are in rows here,
// so they could not be used to shift pixels directly.
void DigitMemo::scrollContentsBy(int, int)
{
    viewport()->update();
}

}  // namespace uMachinPiRegister
