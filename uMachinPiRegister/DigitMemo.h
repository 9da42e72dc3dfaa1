// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <vector>

namespace uMachinPiRegister {

// Splits a line into rows of at most `columns` characters, breaking after a
// blank where one is in reach (the blank stays at the row's end) and anywhere
// otherwise.  Returns the start offsets of the rows after the first.
std::vector<qsizetype> SoftRowBreaks(QStringView line, int columns);

// An editable text area for fixed-pitch text.  The text is one string, lines
// separated by "\n"; the rows it wraps into are start offsets found
// arithmetically (every character is one column wide), and a paint draws only
// the rows in view.  So appending, scrolling and resizing cost about the rows
// in view plus one pass over the row starts, whatever the length of a line.
class DigitMemo : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit DigitMemo(QWidget* parent = nullptr);

    // Adds the text as new line(s) at the end; "\n" inside starts a new line.
    void AppendLines(QString text);
    void clear();
    void setPlainText(const QString& text);
    // The lines separated by "\n", as stored: no row breaks in it.
    QString toPlainText() const { return text_; }

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    // Characters per screen row of the fixed-pitch font at the current width.
    int ColumnsPerRow() const;
    qsizetype RowCount() const { return static_cast<qsizetype>(rowStart_.size()); }
    QString RowText(qsizetype row) const;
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
    // The user's edits since the last append, clear or setPlainText.
    void undo();
    void redo();
    bool IsUndoAvailable() const { return !undo_.empty(); }
    bool IsRedoAvailable() const { return !redo_.empty(); }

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

    // Replaces text [from, from + removed) by `inserted` and lays out the lines it touches again.
    void Replace(qsizetype from, qsizetype removed, const QString& inserted);
    // Lays out every line again, for a new width or font.
    void RelayoutAll();
    // Appends the row starts of the line [lineStart, lineEnd) to rows.
    void LayoutLine(qsizetype lineStart, qsizetype lineEnd, int columns, std::vector<qsizetype>& rows) const;
    void UpdateMetrics();
    void UpdateScrollBar();

    qsizetype RowOf(qsizetype position) const;
    qsizetype RowEnd(qsizetype row) const;  // one past the row's last shown character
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

    // One edit: at `at`, `removed` gave way to `inserted`; the caret and anchor before it.
    struct Edit {
        qsizetype at;
        QString removed;
        QString inserted;
        qsizetype cursorBefore;
        qsizetype anchorBefore;
    };
    void RecordEdit(Edit edit);
    void ForgetEdits();
    static qsizetype SizeOf(const Edit& edit) { return edit.removed.size() + edit.inserted.size(); }

    QString text_;
    std::vector<Edit> undo_, redo_;
    qsizetype editCharacters_ = 0;  // characters held by both stacks
    std::vector<qsizetype> rowStart_{0};  // never empty: an empty text has one row
    int columns_ = 1;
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
