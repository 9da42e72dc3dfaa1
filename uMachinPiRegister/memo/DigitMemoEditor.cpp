// The memo's text control: caret, selection, moves, word scanning, edits and their history.
#include "DigitMemoEditor.h"

#include <algorithm>
#include <utility>

namespace uMachinPiRegister {

// Keeps the caret and the anchor as offsets into the model's text. The moves end in MoveCaret,
// which clamps and tells the observer; SelectAll tells it itself. InsertText, ClearWithUndo, Undo
// and Redo pass their change through Replace, which alters the model, shifts both offsets and
// reports the text, and then they set the final caret through MoveCaret. A new edit is recorded
// before Replace, while the old text and positions are still there. AppendLines, Clear and SetText
// bypass this path: they drop the history and tell the observer nothing.
qsizetype MemoEditor::AppendLines(QString text)
{
    // The history goes with every append, so a run's output never costs twice its size.
    history_.Forget();
    return model_.AppendLines(std::move(text));
}

qsizetype MemoEditor::AppendOpened(LaidOutLines lines)
{
    const qsizetype before = model_.Size();
    const qsizetype firstNew = model_.AppendLines(std::move(lines));
    history_.Record({before, QString(), model_.Text().mid(before), cursor_, anchor_});
    return firstNew;
}

void MemoEditor::Clear()
{
    model_.Clear();
    history_.Forget();
    cursor_ = anchor_ = 0;
    goalColumn_ = -1;
}

void MemoEditor::SetText(const QString& text)
{
    model_.SetText(text);
    history_.Forget();
    cursor_ = anchor_ = 0;
    goalColumn_ = -1;
}

QString MemoEditor::SelectedText() const
{
    const TextSpan selection = Selection();
    return model_.Text().mid(selection.from, selection.to - selection.from);
}

// The clamp lets callers pass a position one step outside the text, such as the -1 that
// PreviousCharacter(0) returns. The observer is told even when the caret ends where it was.
void MemoEditor::MoveCaret(qsizetype position, bool keepAnchor, bool keepGoalColumn)
{
    cursor_ = std::clamp<qsizetype>(position, 0, model_.Size());
    if (!keepAnchor)
        anchor_ = cursor_;
    if (!keepGoalColumn)
        goalColumn_ = -1;
    observer_.CaretChanged(true);
}

void MemoEditor::MoveTo(qsizetype position, bool keepAnchor)
{
    MoveCaret(position, keepAnchor, false);
}

void MemoEditor::Select(qsizetype anchor, qsizetype cursor)
{
    anchor_ = std::clamp<qsizetype>(anchor, 0, model_.Size());
    MoveCaret(cursor, true, false);
}

void MemoEditor::SelectAll()
{
    anchor_ = 0;
    cursor_ = model_.Size();
    goalColumn_ = -1;
    observer_.CaretChanged(false);
}

void MemoEditor::SelectWordAt(qsizetype position)
{
    const TextSpan word = WordAround(std::clamp<qsizetype>(position, 0, model_.Size()));
    Select(word.from, word.to);
}

void MemoEditor::MoveBy(Move move, bool keepAnchor)
{
    const qsizetype row = model_.RowOf(cursor_);
    const qsizetype rowStart = model_.RowStart(row);
    const bool collapse = !keepAnchor && HasSelection();
    switch (move) {
    case Move::NextCharacter:
        // With 3 to 7 selected and the anchor not kept, a step forward lands on 7 and a step back
        // on 3, whichever end the caret was at.
        return MoveTo(collapse ? Selection().to : NextCharacter(cursor_), keepAnchor);
    case Move::PreviousCharacter:
        return MoveTo(collapse ? Selection().from : PreviousCharacter(cursor_), keepAnchor);
    case Move::NextWord: return MoveTo(WordEndAfter(cursor_), keepAnchor);
    case Move::PreviousWord: return MoveTo(WordStartBefore(cursor_), keepAnchor);
    case Move::StartOfRow: return MoveTo(rowStart, keepAnchor);
    case Move::EndOfRow:
        // The end offset of a wrapped row is also the start of the next one, so RowOf would put a
        // caret there one row lower. In a row from 0 to 10 whose line continues, the caret
        // therefore stops at 9.
        return MoveTo(rowStart + LastCaretColumn(rowStart, model_.RowEnd(row), model_.RowContinues(row)),
                      keepAnchor);
    case Move::StartOfText: return MoveTo(0, keepAnchor);
    case Move::EndOfText: return MoveTo(model_.Size(), keepAnchor);
    }
}

void MemoEditor::MoveRows(qsizetype rows, bool keepAnchor)
{
    const qsizetype row = model_.RowOf(cursor_);
    // The first vertical move stores the column and later ones reuse it: from column 8 through a
    // line of 3 characters the caret shows at 3, then at 8 again in a longer row.
    if (goalColumn_ < 0)
        goalColumn_ = cursor_ - model_.RowStart(row);
    const qsizetype target = std::clamp<qsizetype>(row + rows, 0, model_.RowCount() - 1);
    // Going up from the first row or down from the last, the clamp leads back to the same row. The
    // goal column is kept here too, so a move back restores it.
    if (target == row)
        return MoveCaret(rows < 0 ? 0 : model_.Size(), keepAnchor, true);
    const qsizetype start = model_.RowStart(target);
    const qsizetype end = model_.RowEnd(target);
    MoveCaret(start + std::min(goalColumn_, LastCaretColumn(start, end, model_.RowContinues(target))), keepAnchor,
              true);
}

void MemoEditor::InsertText(const QString& text)
{
    // Normalized before it is recorded and measured, since the model stores it as given and the
    // edit's sizes must match what the text then holds.
    const QString inserted = NormalizedInput(text);
    const TextSpan selection = Selection();
    if (selection.from == selection.to && inserted.isEmpty())
        return;
    const QString removed = model_.Text().mid(selection.from, selection.to - selection.from);
    history_.Record({selection.from, removed, inserted, cursor_, anchor_});
    Replace(selection.from, removed, inserted);
    MoveCaret(selection.from + inserted.size(), false, false);
}

void MemoEditor::ReplaceSpan(qsizetype from, qsizetype to, const QString& text)
{
    // The span becomes the selection without a move of its own to tell of.
    anchor_ = std::clamp<qsizetype>(from, 0, model_.Size());
    // With the anchor as lower bound, a `to` before `from` gives an empty span, and the text is
    // inserted at `from`.
    cursor_ = std::clamp<qsizetype>(to, anchor_, model_.Size());
    InsertText(text);
}

void MemoEditor::Delete(Deletion deletion)
{
    if (!HasSelection()) {
        TextSpan span{cursor_, cursor_};
        switch (deletion) {
        case Deletion::PreviousCharacter: span.from = PreviousCharacter(cursor_); break;
        case Deletion::NextCharacter: span.to = NextCharacter(cursor_); break;
        case Deletion::StartOfWord: span.from = WordStartBefore(cursor_); break;
        case Deletion::EndOfWord: span.to = WordEndAfter(cursor_); break;
        }
        // At the text's ends PreviousCharacter gives -1 and NextCharacter the size plus 1; once
        // clamped, the span is empty and nothing is recorded.
        span.from = std::clamp<qsizetype>(span.from, 0, model_.Size());
        span.to = std::clamp<qsizetype>(span.to, 0, model_.Size());
        if (span.from == span.to)
            return;
        anchor_ = span.from;
        cursor_ = span.to;
    }
    InsertText(QString());
}

void MemoEditor::ClearWithUndo()
{
    if (model_.Size() == 0)
        return;
    const QString removed = model_.Text();
    history_.Record({0, removed, QString(), cursor_, anchor_});
    Replace(0, removed, QString());
    MoveCaret(0, false, false);
}

void MemoEditor::Undo()
{
    if (readOnly_ || !history_.CanUndo())
        return;
    // The reference points into the redo stack, so the history must not change before its last use
    // below.
    const MemoEdit& edit = history_.Undo();
    Replace(edit.at, edit.inserted, edit.removed);
    anchor_ = std::min(edit.anchorBefore, model_.Size());
    MoveCaret(edit.cursorBefore, true, false);
}

void MemoEditor::Redo()
{
    if (readOnly_ || !history_.CanRedo())
        return;
    const MemoEdit& edit = history_.Redo();
    Replace(edit.at, edit.removed, edit.inserted);
    MoveCaret(edit.at + edit.inserted.size(), false, false);
}

void MemoEditor::Replace(qsizetype from, const QString& removed, const QString& inserted)
{
    model_.Replace(from, removed.size(), inserted);
    const qsizetype delta = inserted.size() - removed.size();
    // Positions behind the change move with it; those inside go to its start.
    auto adjust = [&](qsizetype& position) {
        // With `from` 4, 3 characters removed and 5 inserted, position 9 becomes 11, 6 becomes 4,
        // and 4 stays in front of the new text.
        if (position > from && position >= from + removed.size())
            position += delta;
        else if (position > from)
            position = from;
    };
    adjust(cursor_);
    adjust(anchor_);
    observer_.TextReplaced(from, removed, inserted);
}

qsizetype MemoEditor::RunStart(qsizetype p, bool word) const
{
    const QString& text = model_.Text();
    while (p > 0 && IsWordCharacter(text[p - 1]) == word)
        --p;
    return p;
}

qsizetype MemoEditor::RunEnd(qsizetype p, bool word) const
{
    const QString& text = model_.Text();
    while (p < text.size() && IsWordCharacter(text[p]) == word)
        ++p;
    return p;
}

qsizetype MemoEditor::WordEndAfter(qsizetype p) const
{
    return RunEnd(RunEnd(p, true), false);
}

qsizetype MemoEditor::WordStartBefore(qsizetype p) const
{
    return RunStart(RunStart(p, false), true);
}

TextSpan MemoEditor::WordAround(qsizetype p) const
{
    return {RunStart(p, true), RunEnd(p, true)};
}

// In "12 34" at offset 2 this gives the blank, 2 to 3, where WordAround gives the word before it,
// 0 to 2.
TextSpan MemoEditor::GroupAt(qsizetype p) const
{
    const QString& text = model_.Text();
    const bool word = p < text.size() ? IsWordCharacter(text[p]) : p > 0 && IsWordCharacter(text[p - 1]);
    return {RunStart(p, word), RunEnd(p, word)};
}

qsizetype MemoEditor::NextCharacter(qsizetype p) const
{
    const QString& text = model_.Text();
    return p + 1 < text.size() && text[p].isHighSurrogate() && text[p + 1].isLowSurrogate() ? p + 2 : p + 1;
}

qsizetype MemoEditor::PreviousCharacter(qsizetype p) const
{
    const QString& text = model_.Text();
    return p >= 2 && text[p - 1].isLowSurrogate() && text[p - 2].isHighSurrogate() ? p - 2 : p - 1;
}

}  // namespace uMachinPiRegister
