// The memo's text control: caret, anchor, selection, moves, word scanning,
// edits and their history over the text model.  Qt Core only, no widget.
#pragma once

#include "DigitMemoHistory.h"
#include "DigitMemoModel.h"

#include <QString>

#include <algorithm>

namespace uMachinPiRegister {

// A span [from, to) of the text.
struct TextSpan {
    qsizetype from;
    qsizetype to;
};

// Owns the text model and the edit history; the widget paints the model,
// lays it out and maps its events to the editor's operations, and hears of
// every change through the observer.
class MemoEditor {
public:
    class Observer {
    public:
        // [from, from + removed.size()) gave way to `inserted` by an edit, undo
        // or redo; the caret and the anchor moved with the text behind it.
        virtual void TextReplaced(qsizetype from, const QString& removed, const QString& inserted) = 0;
        // The caret or the anchor moved; `followed` when the view should follow
        // the caret to where it went (every move but selecting all).
        virtual void CaretChanged(bool followed) = 0;

    protected:
        ~Observer() = default;
    };

    explicit MemoEditor(Observer& observer) : observer_(observer) {}

    const MemoTextModel& Model() const { return model_; }
    const QString& Text() const { return model_.Text(); }

    // Whole-text changes, which the history forgets and the observer does not
    // hear of: the widget tells of them itself.
    // Adds text as new lines at the end; returns where it starts.  The caret stays.
    qsizetype AppendLines(QString text);
    // A file's lines, laid out apart, added at the end as one edit that undo
    // takes back whole, the line break before them included; returns where
    // they start.  The caret stays; the observer does not hear of it.
    qsizetype AppendOpened(LaidOutLines lines);
    // The text empty or replaced, the caret and anchor at its start.
    void Clear();
    void SetText(const QString& text);
    // Lays out every line again for the column count.
    void Relayout(int columns) { model_.Relayout(columns); }

    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    qsizetype Cursor() const { return cursor_; }
    qsizetype Anchor() const { return anchor_; }
    bool HasSelection() const { return anchor_ != cursor_; }
    TextSpan Selection() const { return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)}; }
    QString SelectedText() const;

    // ---- Moves ----
    // The caret to `position` (clamped to the text); the anchor with it unless kept.
    void MoveTo(qsizetype position, bool keepAnchor);
    // The anchor to `anchor` and the caret to `cursor`, both clamped.
    void Select(qsizetype anchor, qsizetype cursor);
    void SelectAll();
    // The group of word characters around `position` (double click).
    void SelectWordAt(qsizetype position);
    enum class Move {
        NextCharacter,
        PreviousCharacter,
        NextWord,
        PreviousWord,
        StartOfRow,
        EndOfRow,
        StartOfText,
        EndOfText,
    };
    // A move of the caret; with a selection and without keeping the anchor,
    // a character move goes to the selection's end on its side.
    void MoveBy(Move move, bool keepAnchor);
    // The caret `rows` rows down (up when negative) in the column it had
    // before the first of several such moves; past the first or last row it
    // goes to the text's start or end.
    void MoveRows(qsizetype rows, bool keepAnchor);

    // ---- Edits ----
    // Replaces the selection (or inserts at the caret); line breaks become "\n".
    void InsertText(const QString& text);
    // Replaces [from, to) (clamped) as an edit of its own.
    void ReplaceSpan(qsizetype from, qsizetype to, const QString& text);
    enum class Deletion { PreviousCharacter, NextCharacter, StartOfWord, EndOfWord };
    // Deletes the selection, or else from the caret to where the deletion reaches.
    void Delete(Deletion deletion);
    // Empties the text as one edit that undo takes back.
    void ClearWithUndo();
    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    // Nothing happens when read-only or when there is nothing to take back or bring again.
    void Undo();
    void Redo();

    // ---- Word scanning ----
    // Digits and other marks make words; blanks and line breaks separate them.
    // Past the word at or after p and the separators after it.
    qsizetype WordEndAfter(qsizetype p) const;
    // Back over the separators before p and the word before them.
    qsizetype WordStartBefore(qsizetype p) const;
    // The word around p, empty between two separators.
    TextSpan WordAround(qsizetype p) const;
    // The word at p, or the separators at p: at the end, the group before it.
    TextSpan GroupAt(qsizetype p) const;
    // One character on, or back, keeping a surrogate pair whole.
    qsizetype NextCharacter(qsizetype p) const;
    qsizetype PreviousCharacter(qsizetype p) const;

private:
    // The start (end) of the run of characters around p that are, or are not, word characters.
    qsizetype RunStart(qsizetype p, bool word) const;
    qsizetype RunEnd(qsizetype p, bool word) const;
    // Replaces text [from, from + removed.size()) by the normalized `inserted`;
    // the caret and anchor move with the text behind the change.
    void Replace(qsizetype from, const QString& removed, const QString& inserted);
    void MoveCaret(qsizetype position, bool keepAnchor, bool keepGoalColumn);

    Observer& observer_;
    MemoTextModel model_;
    MemoEditHistory history_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    qsizetype goalColumn_ = -1;  // kept by vertical moves across shorter rows
    bool readOnly_ = false;
};

}  // namespace uMachinPiRegister
