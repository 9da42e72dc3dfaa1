// The memo's edit history.
#include "DigitMemoHistory.h"

#include "DigitMemoModel.h"

#include <utility>

namespace uMachinPiRegister {

// Holds edits on two stacks and leaves applying them to the caller. Undo and Redo move an edit
// from one stack to the other, which leaves characters_ unchanged, and return a reference that the
// next change of the receiving stack may invalidate.
void MemoEditHistory::Record(MemoEdit edit)
{
    for (const MemoEdit& undone : redo_)
        characters_ -= SizeOf(undone);
    redo_.clear();
    if (!undo_.empty() && edit.removed.isEmpty() && edit.inserted.size() == 1 &&
        edit.inserted[0] != QLatin1Char('\n')) {
        MemoEdit& last = undo_.back();
        // After "12" inserted at 5, a "3" at 7 joins it, while a blank there starts a new edit.
        if (last.at + last.inserted.size() == edit.at && !last.inserted.isEmpty() &&
            IsWordCharacter(last.inserted.back()) == IsWordCharacter(edit.inserted[0])) {
            last.inserted += edit.inserted;
            ++characters_;
            return;
        }
    }
    characters_ += SizeOf(edit);
    undo_.push_back(std::move(edit));
    // The redo stack is empty here, so characters_ counts undo_ alone and reaches 0 when the last
    // edit goes.
    while (characters_ > CharactersMax && !undo_.empty()) {
        characters_ -= SizeOf(undo_.front());
        undo_.erase(undo_.begin());
    }
}

void MemoEditHistory::Forget()
{
    undo_.clear();
    redo_.clear();
    undo_.shrink_to_fit();
    redo_.shrink_to_fit();
    characters_ = 0;
}

const MemoEdit& MemoEditHistory::Undo()
{
    Q_ASSERT(!undo_.empty());
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return redo_.back();
}

const MemoEdit& MemoEditHistory::Redo()
{
    Q_ASSERT(!redo_.empty());
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return undo_.back();
}

}  // namespace uMachinPiRegister
