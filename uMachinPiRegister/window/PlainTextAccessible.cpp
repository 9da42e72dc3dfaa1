// The text queries of a plain-text control, answered from its units.
#include "PlainTextAccessible.h"

#include <algorithm>

namespace uMachinPiRegister {

namespace {

// Marks count so that an accent stays with its letter. Both halves of a surrogate pair count, so
// no run can begin or end inside a pair.
bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

}  // namespace

// Takes the class of the character at the offset and grows the run both ways while the class stays
// the same. In "ab, cd", offset 2 gives {2, 4}, the comma and the space; offset 6, the length, is
// moved to 5 and gives {4, 6}. The offset must not be negative.
TextUnit WordUnitAt(const QString& text, qsizetype offset)
{
    const qsizetype length = text.size();
    if (length == 0)
        return {};
    // At the end, the run the text ends with.
    const qsizetype at = std::min(offset, length - 1);
    const bool word = IsWordCharacter(text[at]);
    qsizetype from = at, to = at + 1;
    while (from > 0 && IsWordCharacter(text[from - 1]) == word)
        --from;
    while (to < length && IsWordCharacter(text[to]) == word)
        ++to;
    return {from, to};
}

// Either half of a pair leads to the same two-unit range: the low half steps back, the high half
// forward. A surrogate without its partner stays a unit of one.
TextUnit CharacterUnitAt(const QString& text, qsizetype offset)
{
    const qsizetype length = text.size();
    if (offset >= length)
        return {length, length};
    qsizetype from = offset, to = offset + 1;
    if (text[from].isLowSurrogate() && from > 0 && text[from - 1].isHighSurrogate())
        --from;
    else if (text[from].isHighSurrogate() && to < length && text[to].isLowSurrogate())
        ++to;
    return {from, to};
}

// The result is a bare pointer, so each cast must pick the base asked for: the text bases lie at
// other addresses than the object's start.
void* PlainTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// With a length of 10, -1 gives 10, -5 gives 0 and 12 gives 10.
qsizetype PlainTextAccessible::Clamped(int offset) const
{
    const qsizetype length = characterCount();
    return offset == -1 ? length : std::clamp<qsizetype>(offset, 0, length);
}

QString PlainTextAccessible::Answer(TextUnit unit, int* startOffset, int* endOffset) const
{
    *startOffset = static_cast<int>(unit.from);
    *endOffset = static_cast<int>(unit.to);
    return PlainText().mid(unit.from, unit.to - unit.from);
}

QString PlainTextAccessible::text(int startOffset, int endOffset) const
{
    const qsizetype from = Clamped(startOffset);
    // An end before the start gives an empty text, not a negative count, which mid() would take as
    // "up to the end".
    const qsizetype to = std::max(from, Clamped(endOffset));
    return PlainText().mid(from, to - from);
}

QString PlainTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                          int* endOffset) const
{
    return Answer(UnitAt(Clamped(offset), boundary), startOffset, endOffset);
}

QString PlainTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                              int* endOffset) const
{
    const TextUnit at = UnitAt(Clamped(offset), boundary);
    // Without this, UnitAt would be asked for offset -1, below the range it accepts.
    if (at.from == 0)
        return Answer({0, 0}, startOffset, endOffset);
    return Answer(UnitAt(at.from - 1, boundary), startOffset, endOffset);
}

QString PlainTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                             int* endOffset) const
{
    const qsizetype length = characterCount();
    const TextUnit at = UnitAt(Clamped(offset), boundary);
    // Asking UnitAt for the length would give the last word again, and a reader stepping forward
    // would not reach an end.
    if (at.to >= length)
        return Answer({length, length}, startOffset, endOffset);
    return Answer(UnitAt(at.to, boundary), startOffset, endOffset);
}

QString PlainTextAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    const TextUnit run = AttributeRunAt(Clamped(offset));
    *startOffset = static_cast<int>(run.from);
    *endOffset = static_cast<int>(run.to);
    return {};
}

TextUnit PlainTextAccessible::AttributeRunAt(qsizetype) const
{
    return {0, characterCount()};
}

}  // namespace uMachinPiRegister
