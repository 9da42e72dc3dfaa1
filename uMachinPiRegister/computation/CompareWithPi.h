// A text of pi's decimals checked against pi: which decimals it holds, and
// where they part from pi's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace uMachinPiRegister {

// The decimals a digit text holds: after blanks and line ends at its start
// and a leading "3," or "3." (the integer part), every digit up to the first
// character that is neither a digit nor a blank, a tab or a line end (CR,
// LF); blanks and line ends between the digits are skipped.  A text with no
// such digits gives none.
std::string DecimalsOfDigitText(std::string_view text);

// The offset in the text of its decimal `decimal` (from 1) as
// DecimalsOfDigitText reads them; -1 where it holds fewer.
std::ptrdiff_t OffsetOfDecimalInDigitText(std::string_view text, std::int64_t decimal);

struct PiComparison {
    std::int64_t total = 0;            // the decimals the text holds
    std::int64_t compared = 0;         // those compared: at most as many as were computed
    std::int64_t firstDifference = 0;  // its place (1 for the first); 0 where all compared agree
    char textDigit = 0, piDigit = 0;   // the two digits there
    bool Agrees() const { return firstDifference == 0; }
};

// The text's decimals against as many of pi's (`piDecimals`, digits alone,
// at least min(decimals, limit) of them), the first `limit` at most.
PiComparison CompareWithPi(std::string_view decimals, std::string_view piDecimals, std::int64_t limit);

// The verdict in German: "Alle 1.000.000 Dezimalen stimmen mit π überein", or
// "Die ersten 1.234.567 Dezimalen stimmen mit π überein; ab Stelle 1.234.568
// weicht der Text ab (7 statt 3)", with what was left unchecked of a longer
// text.  Counts are grouped as the window's are.
std::string PiComparisonText(const PiComparison& comparison);

}  // namespace uMachinPiRegister
