// The decimals of the results in the memo's text: where a position lies, and finding a digit string.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace uMachinPiRegister {

class MemoTextModel;

// A result shows as a line of its integer part and a comma ("3,") and a line
// of its decimals in groups; a digit file from elsewhere mostly as one line,
// "3.14159..." or "3,14159...".  In a decimals line only the digits count:
// decimal i is its i-th digit, whatever blanks (or edits) stand between.
// A count as the window shows counts: grouped in threes with the program's number format.
QString CountText(qsizetype count);

struct DecimalsLine {
    qsizetype start = 0;  // the first decimal's offset
    qsizetype end = 0;  // the line break after it, or the end of the text
    friend bool operator==(const DecimalsLine&, const DecimalsLine&) = default;
};

// The decimals line that holds position (its end included): a line that
// starts with a digit right after a line of an optional minus, digits and a
// comma; or the part of a line after its own optional minus, digits and a
// comma or point, where a digit follows them.
std::optional<DecimalsLine> DecimalsLineAt(QStringView text, qsizetype position);

// The block of text a comparison with pi reads at position: its line and
// the lines around it up to an empty line, from a result's integer line on
// and before the next one, so that results one below the other are blocks
// of their own and a digit file of many lines is one.
DecimalsLine DigitTextBlockAt(QStringView text, qsizetype position);

// The last decimals line of the text.
std::optional<DecimalsLine> LastDecimalsLine(QStringView text);

// The digits of the line before position.
qsizetype DecimalsBefore(QStringView text, const DecimalsLine& line, qsizetype position);

// The offset of decimal `decimal` (from 1) of the line; -1 when it has fewer.
qsizetype OffsetOfDecimal(QStringView text, const DecimalsLine& line, qsizetype decimal);

// A run of text whose digits are the digits looked for, with the blanks between them.
struct DecimalsHit {
    qsizetype from = 0;
    qsizetype to = 0;            // one past the last digit
    qsizetype firstDecimal = 0;  // the decimal number of the first digit
    bool wrapped = false;        // found only after going round the end (or the start)
    friend bool operator==(const DecimalsHit&, const DecimalsHit&) = default;
};

// Forwards: the first hit whose first digit is at or after `from`, else,
// wrapped, the first one before it.  Backwards: the last hit whose first
// digit is before `from`, else, wrapped, the last one at or after it.  Only
// decimals lines are searched, across their blanks; `digits` must be digits
// only and not empty.  One pass over the text at most, and no copy of it.
std::optional<DecimalsHit> FindDecimals(QStringView text, QStringView digits, qsizetype from, bool backwards);

// Decimals First .. Last of one result (numbered from 1); First == 0 where
// no decimal is.  A caret's place is one decimal: First == Last.
struct DecimalPlace {
    qsizetype First = 0;
    qsizetype Last = 0;
    qsizetype Count() const { return First > 0 ? Last - First + 1 : 0; }
    bool operator==(const DecimalPlace&) const = default;
};

// The decimal place at a caret and the selection: the digit at the caret (the
// digit after it; at the end of the line the last one), or the decimals of a
// selection inside one decimals line.  It keeps the line and the count of the
// last call while the text is unchanged, so a caret moving along a line of
// millions of digits counts only its move.
class DecimalPlaceFinder {
public:
    // The decimal number at position (from 1), 0 when it is in no decimals line.
    qsizetype DecimalAt(const MemoTextModel& model, qsizetype position);
    // The place of the caret and the anchor.
    DecimalPlace PlaceAt(const MemoTextModel& model, qsizetype anchor, qsizetype cursor);

private:
    std::optional<DecimalsLine> LineAt(const MemoTextModel& model, qsizetype position);
    qsizetype CountBefore(const MemoTextModel& model, const DecimalsLine& line, qsizetype position);

    std::uint64_t revision_ = ~std::uint64_t{0};
    std::optional<DecimalsLine> line_;
    qsizetype countedTo_ = -1;  // digits of line_ before countedTo_ are counted_
    qsizetype counted_ = 0;
};

}  // namespace uMachinPiRegister
