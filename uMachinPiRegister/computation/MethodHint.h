// A register run that will take long points to binary splitting, with what
// that would take instead on this machine.
#pragma once

#include "ComputationMethod.h"

#include <cstdint>
#include <string>

namespace uMachinPiRegister {

// A register run expected to take longer than this is pointed to the faster method.
inline constexpr double LongRunSeconds = 30.0;

// The seconds binary splitting is expected to take for `digits` decimals on
// the machine where the register method is expected to take `registerSeconds`
// for them: the register run's own rate measures the machine.
double EstimatedSplittingSeconds(std::int32_t digits, double registerSeconds);

struct MethodHint {
    std::string brief;     // for the progress bar: "Binäres Aufteilen: etwa 5 s"
    std::string sentence;  // for its tooltip and a screen reader, with the menu's path
    bool Empty() const { return brief.empty(); }
};

// The hint for a run by `method` of `digits` decimals that has taken
// `elapsedSeconds` for `fraction` of its work: empty unless it is the register
// method expected to take longer than LongRunSeconds in all, and empty while
// too little is done to tell (as for the remaining time).
MethodHint FasterMethodHint(ComputationMethod method, std::int32_t digits, double elapsedSeconds, double fraction);

}  // namespace uMachinPiRegister
