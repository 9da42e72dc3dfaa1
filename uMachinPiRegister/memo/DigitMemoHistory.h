// The memo's edit history: what undo and redo take back and bring again.
#pragma once

#include "TextFileReading.h"

#include <QString>

#include <vector>

namespace uMachinPiRegister {

// One edit: at `at`, `removed` gave way to `inserted`; the caret and anchor before it.
struct MemoEdit {
    qsizetype at;
    QString removed;
    QString inserted;
    qsizetype cursorBefore;
    qsizetype anchorBefore;
};

// The undo and redo stacks, which together hold at most a cap of characters.
class MemoEditHistory {
public:
    // Characters both stacks hold at most: 128 Mi characters, enough to take
    // back opening the largest file (one character a byte, and a line break
    // before it) or deleting fifteen results of 7 041 670 characters.
    static constexpr qsizetype CharactersMax = 128 * 1024 * 1024;
    static_assert(CharactersMax >= LargestOpenedFileBytes + 1 && CharactersMax >= 15 * 7'041'670);

    // A new edit: the redo stack goes, and typing a character right after the
    // last edit's text of the same kind (digits or blanks) joins that edit, so
    // one undo takes back a word, not a key.  The oldest edits go once the cap
    // is passed; an edit larger than the cap alone is not kept at all.
    void Record(MemoEdit edit);
    void Forget();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // The edit to take back, moved to the redo stack; the stack must not be empty.
    const MemoEdit& Undo();
    // The edit to make again, moved back to the undo stack; the stack must not be empty.
    const MemoEdit& Redo();

private:
    static qsizetype SizeOf(const MemoEdit& edit) { return edit.removed.size() + edit.inserted.size(); }

    std::vector<MemoEdit> undo_, redo_;
    qsizetype characters_ = 0;  // held by both stacks
};

}  // namespace uMachinPiRegister
