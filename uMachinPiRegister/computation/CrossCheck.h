// A result checked by a second formula: pi's decimals computed again by
// Størmer's formula, code that shares nothing with either method but GMP,
// and compared with the result's digit for digit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace uMachinPiRegister {

// The decimals of a result text as the memo shows them: the groups after the
// comma's line break, blanks between them; all of `text` when it has no comma.
std::string_view DecimalsOfText(std::string_view text);

// The place (1 for the first) of the first decimal where a result's decimals
// (`checked`, its decimals line: digits and whatever lies between them) and
// the digit string `digits` differ, the layout ignored; one ending early
// differs at the place after its last digit.  0 when every digit is the same.
std::int64_t FirstDifferingDigit(std::string_view checked, std::string_view digits);

// Changes decimal `place` (1 for the first) of a result text to another
// digit: the fault a test, or the companion's check of itself, puts in.
void FlipDecimal(std::string& text, std::int64_t place);

struct CrossCheckOutcome {
    std::int32_t digitCount = 0;
    bool aborted = false;
    std::int64_t firstDifference = 0;  // 0: every decimal the same
    double seconds = 0.0;              // the recomputation's time
    bool Agrees() const { return !aborted && firstDifference == 0; }
};

// What the run check's details gain, or what the message says: "Gegenprobe mit
// der Formel von Størmer: alle 6.500.000 Dezimalen gleich (3,90 s)", or where
// the first decimal differs.  Counts are grouped as the window's are.
std::string CrossCheckText(const CrossCheckOutcome& outcome);

}  // namespace uMachinPiRegister
