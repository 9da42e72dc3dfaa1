// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#pragma once

#include "DigitMemoDecimals.h"
#include "DigitMemoEditor.h"
#include "DigitMemoModel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace uMachinPiRegister {

// An editable text area for fixed-pitch text over a MemoTextModel: a paint
// draws only the rows in view, so appending, scrolling and resizing cost about
// the rows in view plus one pass over the row starts, whatever the length of
// a line.  Its MemoEditor owns the text, the caret and the edits; the widget
// paints, lays out, scrolls and maps events to the editor's operations.
//
// Naming: the functions that stand for QPlainTextEdit's functions of the same
// meaning are spelt as Qt spells them (clear, setPlainText, toPlainText,
// isReadOnly, setReadOnly, selectAll, copy, cut, paste, undo, redo), so that
// the memo drops in where a QPlainTextEdit was; all others follow the
// project's style (AppendLines, CursorPosition, ...).
class DigitMemo : public QAbstractScrollArea, private MemoEditor::Observer {
    Q_OBJECT

public:
    explicit DigitMemo(QWidget* parent = nullptr);

    // Adds the text as new line(s) at the end; "\n" inside starts a new line.
    // The caret goes to the start of the new text, its first row to the top
    // of the view as far as the text allows.
    void AppendLines(QString text);
    // A file's text, laid out apart for ColumnsPerRow() (LayOutLinesApart),
    // appended as an edit that undo takes back whole; the caret and the view
    // go to its start.
    void AppendOpened(LaidOutLines lines);
    // Changes with every change of the text.
    std::uint64_t TextRevision() const { return editor_.Model().Revision(); }
    // The block of text Mit π vergleichen reads at the caret (DigitTextBlockAt).
    DecimalsLine DigitTextBlockAtCaret() const;
    void clear();
    // Empties the memo as one edit that undo takes back.
    void ClearWithUndo();
    void setPlainText(const QString& text);
    // The lines separated by "\n", as stored: no row breaks in it.
    QString toPlainText() const { return editor_.Text(); }

    // The text control, for the accessible interface and others that work on
    // the text as the keys do; every change it makes shows here.
    MemoEditor& Editor() { return editor_; }
    const MemoEditor& Editor() const { return editor_; }

    bool isReadOnly() const { return editor_.IsReadOnly(); }
    void setReadOnly(bool readOnly);

    // Characters per screen row of the fixed-pitch font at the current width.
    int ColumnsPerRow() const;
    qsizetype RowCount() const { return editor_.Model().RowCount(); }
    QString RowText(qsizetype row) const { return editor_.Model().RowText(row); }
    qsizetype FirstVisibleRow() const;
    // The rows the last paint drew: those of its update region, never more than are in view.
    qsizetype RowsDrawnByLastPaint() const { return rowsDrawnByLastPaint_; }

    // The caret and the selection, as offsets into the text.
    qsizetype CursorPosition() const { return editor_.Cursor(); }
    void SetCursorPosition(qsizetype position, bool keepAnchor = false) { editor_.MoveTo(position, keepAnchor); }
    bool HasSelection() const { return editor_.HasSelection(); }
    QString SelectedText() const { return editor_.SelectedText(); }
    // Replaces the selection (or inserts at the caret); line breaks become "\n".
    void InsertText(const QString& text) { editor_.InsertText(text); }

    void selectAll();
    void copy() const;
    void cut();
    void paste();
    // The user's edits (and ClearWithUndo) since the last append, clear or setPlainText.
    void undo() { editor_.Undo(); }
    void redo() { editor_.Redo(); }
    bool IsUndoAvailable() const { return editor_.CanUndo(); }
    bool IsRedoAvailable() const { return editor_.CanRedo(); }

    // The cell of the character at `position`, in viewport coordinates.
    QRect CharacterRect(qsizetype position) const;
    // The caret position nearest a point of the viewport.
    qsizetype PositionAt(const QPoint& viewportPoint) const;

    // Where the caret and the selection are among a result's decimals
    // (First == 0 outside them).
    DecimalPlace CurrentDecimalPlace() const;
    // Selects the next (or previous) run of decimals with these digits after
    // (before) the caret or the selected hit, going round the end; the hit is
    // scrolled into view.  Nothing changes when there is none.
    std::optional<DecimalsHit> FindDecimals(const QString& digits, bool backwards);
    // The decimals of the result the caret is in, or else of the last result;
    // 0 when the memo holds none.
    qsizetype DecimalCountOfCurrentResult() const;
    // That result's decimals line, with its blanks; empty when there is none.
    QStringView DecimalsOfCurrentResult() const;
    // Puts the caret before decimal `decimal` of that result, scrolled into
    // view; false (and no move) when it has no such decimal.
    bool GoToDecimal(qsizetype decimal);
    // The digits from the caret to the end of their group (at most 12): what
    // a sighted user reads at a decimal gone to.
    QString DigitsOfGroupAtCaret() const;

signals:
    // The caret, the selection or the text changed.
    void CaretMoved();
    // The text changed other than by AppendLines: an edit, undo, redo or clear.
    void TextEdited();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What a key does: a move (`select` keeps the anchor), a command or an edit.
    using KeyAction = std::function<void(DigitMemo& memo, bool select)>;
    struct KeyBinding {
        QKeySequence::StandardKey key;
        KeyAction action;
        bool edits;  // refused while read-only
    };
    // The keys in the order they are matched: moves and commands first.
    static const std::vector<KeyBinding>& KeyBindings();

    void TextReplaced(qsizetype from, const QString& removed, const QString& inserted) override;
    void CaretChanged(bool followed) override;

    // Lays out every line again, for a new width or font, keeping the top row's text in view.
    // Text added at the end from oldSize on, its first line at firstNew:
    // shown, told to a screen reader, the caret and the view at its start.
    void ShowAppended(qsizetype oldSize, qsizetype firstNew);
    void RelayoutAll();
    void UpdateMetrics();
    void UpdateScrollBar();

    QRect CaretRect() const;
    int VisibleRows() const;
    void EnsureCursorVisible();
    // A page of rows down (up when negative), the view first.
    void MovePages(int pages, bool select);
    void RestartCaretBlink();
    void SetSelectionClipboard() const;
    void NotifyCursorMoved();

    // The result's decimals line for go-to: the caret's own, the one after the
    // caret's integer line, or the last one.
    std::optional<DecimalsLine> CurrentDecimalsLine() const;

    MemoEditor editor_{*this};
    mutable DecimalPlaceFinder placeFinder_;
    qreal charWidth_ = 1;
    int lineHeight_ = 1;
    int ascent_ = 0;
    qsizetype rowsDrawnByLastPaint_ = 0;
    bool caretShown_ = false;
    bool selectingWithMouse_ = false;
    QBasicTimer caretBlink_;
    QBasicTimer dragScroll_;
    QPoint lastDragPoint_;
};

}  // namespace uMachinPiRegister
