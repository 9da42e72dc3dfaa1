// A register run that will take long points to binary splitting, with what
// that would take instead, as measured on this machine.
#pragma once

#include "ComputationMethod.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace uMachinPiRegister {

// A register run expected to take longer than this is pointed to the faster method.
inline constexpr double LongRunSeconds = 30.0;

// What binary splitting took on this machine: for each count of workers the
// last timed run of at least MinTimedDecimals decimals.  Another count of
// decimals is estimated from it by the method's cost, n log² n (GMP's
// products cost n log n, and binary splitting takes log n levels of them).
class SplittingTimes {
public:
    // Smaller runs are dominated by their start (threads, the sieve), not by
    // their products: 100 000 decimals on 8 workers took 0.03 s, against
    // 1.9 s for 6 500 000, where the rule above gives 3.6 s.
    static constexpr std::int32_t MinTimedDecimals = 250'000;

    void Record(std::int32_t decimals, std::size_t workers, double seconds);
    bool Known(std::size_t workers) const { return byWorkers_.count(workers) != 0; }
    std::optional<double> Estimate(std::int32_t decimals, std::size_t workers) const;

private:
    struct Timed {
        std::int32_t decimals;
        double seconds;
    };
    std::map<std::size_t, Timed> byWorkers_;
};

// The program's record, for its whole session.
extern SplittingTimes MeasuredSplittingTimes;

// The decimals of the short run by binary splitting that measures the
// machine before a register run of `decimals`, where none has been timed on
// its workers: an eighth of them, and at least MinTimedDecimals, so that
// the estimate scales by a factor of about ten; 0 where the register run
// stays far below LongRunSeconds (below 400 000 decimals: 1 000 000 took
// 18 s on 2 AVX2 cores, and its time grows as n², so 400 000 take about 6 s
// on one).
std::int32_t CalibrationDecimals(std::int32_t decimals);

struct MethodHint {
    std::string brief;     // for the progress bar: "Binäres Aufteilen: etwa 5 s"
    std::string sentence;  // for its tooltip and a screen reader, with the menu's path
    bool Empty() const { return brief.empty(); }
};

// The hint for a run by `method` that has taken
// `elapsedSeconds` for `fraction` of its work: empty unless it is the register
// method expected to take longer than LongRunSeconds in all, and empty while
// too little is done to tell (as for the remaining time).  It says what
// binary splitting would take where `splittingSeconds` holds a measured
// estimate, and only that it is faster where it does not.
MethodHint FasterMethodHint(ComputationMethod method, double elapsedSeconds, double fraction,
                            std::optional<double> splittingSeconds);

}  // namespace uMachinPiRegister
