// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#pragma once

#include "DigitMemoDecimals.h"
#include "DigitMemoHistory.h"
#include "DigitMemoModel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <optional>

namespace uMachinPiRegister {

// An editable text area for fixed-pitch text over a MemoTextModel: a paint
// draws only the rows in view, so appending, scrolling and resizing cost about
// the rows in view plus one pass over the row starts, whatever the length of
// a line.
//
// Naming: the functions that stand for QPlainTextEdit's functions of the same
// meaning are spelt as Qt spells them (clear, setPlainText, toPlainText,
// isReadOnly, setReadOnly, selectAll, copy, cut, paste, undo, redo), so that
// the memo drops in where a QPlainTextEdit was; all others follow the
// project's style (AppendLines, CursorPosition, ...).
class DigitMemo : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit DigitMemo(QWidget* parent = nullptr);

    // Adds the text as new line(s) at the end; "\n" inside starts a new line.
    // The caret goes to the start of the new text, its first row to the top
    // of the view as far as the text allows.
    void AppendLines(QString text);
    void clear();
    // Empties the memo as one edit that undo takes back.
    void ClearWithUndo();
    void setPlainText(const QString& text);
    // The lines separated by "\n", as stored: no row breaks in it.
    QString toPlainText() const { return model_.Text(); }

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    // Characters per screen row of the fixed-pitch font at the current width.
    int ColumnsPerRow() const;
    qsizetype RowCount() const { return model_.RowCount(); }
    QString RowText(qsizetype row) const { return model_.RowText(row); }
    qsizetype FirstVisibleRow() const;
    // The rows the last paint drew: those of its update region, never more than are in view.
    qsizetype RowsDrawnByLastPaint() const { return rowsDrawnByLastPaint_; }

    // The caret and the selection, as offsets into the text.
    qsizetype CursorPosition() const { return cursor_; }
    void SetCursorPosition(qsizetype position, bool keepAnchor = false);
    bool HasSelection() const { return anchor_ != cursor_; }
    QString SelectedText() const;
    // Replaces the selection (or inserts at the caret); line breaks become "\n".
    void InsertText(const QString& text);

    void selectAll();
    void copy() const;
    void cut();
    void paste();
    // The user's edits (and ClearWithUndo) since the last append, clear or setPlainText.
    void undo();
    void redo();
    bool IsUndoAvailable() const { return history_.CanUndo(); }
    bool IsRedoAvailable() const { return history_.CanRedo(); }

    // Where the caret and the selection are among a result's decimals:
    // "Stelle 1.234.567", or empty outside the decimals.
    QString DecimalPlaceText() const;
    // Selects the next (or previous) run of decimals with these digits after
    // (before) the caret or the selected hit, going round the end; the hit is
    // scrolled into view.  Nothing changes when there is none.
    std::optional<DecimalsHit> FindDecimals(const QString& digits, bool backwards);
    // The decimals of the result the caret is in, or else of the last result;
    // 0 when the memo holds none.
    qsizetype DecimalCountOfCurrentResult() const;
    // Puts the caret before decimal `decimal` of that result, scrolled into
    // view; false (and no move) when it has no such decimal.
    bool GoToDecimal(qsizetype decimal);

signals:
    // The caret, the selection or the text changed.
    void CaretMoved();
    // The text changed other than by AppendLines: an edit, undo, redo or clear.
    void TextEdited();

protected:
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
    friend class DigitMemoAccessible;

    // Replaces text [from, from + removed) by the normalized `inserted`; the
    // caret and anchor move with the text behind the change.
    void Replace(qsizetype from, qsizetype removed, const QString& inserted);
    // Lays out every line again, for a new width or font, keeping the top row's text in view.
    void RelayoutAll();
    void UpdateMetrics();
    void UpdateScrollBar();

    qsizetype PositionAt(const QPoint& viewportPoint) const;
    QRect CaretRect() const;
    int VisibleRows() const;
    void EnsureCursorVisible();
    void MoveCursor(qsizetype position, bool keepAnchor, bool keepGoalColumn = false);
    void DeleteSelectionOr(qsizetype from, qsizetype to);
    void RestartCaretBlink();
    void SetSelectionClipboard() const;
    QRect CharacterRect(qsizetype position) const;  // in viewport coordinates
    void NotifyCursorMoved();

    // The result's decimals line for go-to: the caret's own, the one after the
    // caret's integer line, or the last one.
    std::optional<DecimalsLine> CurrentDecimalsLine() const;

    MemoTextModel model_;
    MemoEditHistory history_;
    mutable DecimalPlaceFinder placeFinder_;
    qreal charWidth_ = 1;
    int lineHeight_ = 1;
    int ascent_ = 0;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    qsizetype goalColumn_ = -1;  // kept by vertical moves across shorter rows
    qsizetype rowsDrawnByLastPaint_ = 0;
    bool readOnly_ = false;
    bool caretShown_ = false;
    bool selectingWithMouse_ = false;
    QBasicTimer caretBlink_;
    QBasicTimer dragScroll_;
    QPoint lastDragPoint_;
};

}  // namespace uMachinPiRegister
