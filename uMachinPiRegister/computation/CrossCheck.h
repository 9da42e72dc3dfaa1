// A result checked by the other method: the same decimals computed again by
// arithmetic that shares nothing with the first, compared byte for byte.
#pragma once

#include "ComputationMethod.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace uMachinPiRegister {

// The method that shares no arithmetic with `method`.
constexpr ComputationMethod OtherMethod(ComputationMethod method)
{
    return method == ComputationMethod::Registers ? ComputationMethod::Splitting : ComputationMethod::Registers;
}

// The decimals of a result text as the memo shows them: the groups after the
// comma's line break, blanks between them; all of `text` when it has no comma.
std::string_view DecimalsOfText(std::string_view text);

// The place (1 for the first decimal) of the first decimal where two decimal
// lines differ, counting digits only; one line ending early differs at the
// place after its last digit.  0 when the lines are equal byte for byte.
std::int64_t FirstDifferingDecimal(std::string_view checked, std::string_view recomputed);

// Changes decimal `place` (1 for the first) of a result text to another
// digit: the fault a test, or the companion's check of itself, puts in.
void FlipDecimal(std::string& text, std::int64_t place);

struct CrossCheckOutcome {
    ComputationMethod method = ComputationMethod::Registers;  // the method that recomputed
    std::int32_t digitCount = 0;
    bool aborted = false;
    std::int64_t firstDifference = 0;  // 0: every decimal the same
    double seconds = 0.0;              // the recomputation's time
    bool Agrees() const { return !aborted && firstDifference == 0; }
};

// What the run check's details gain, or what the message says: "Gegenprobe mit
// dem Register-Verfahren: alle 6.500.000 Dezimalen gleich (85 s)", or where
// the first decimal differs.  Counts are grouped as the window's are.
std::string CrossCheckText(const CrossCheckOutcome& outcome);

}  // namespace uMachinPiRegister
