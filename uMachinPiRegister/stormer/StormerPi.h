// pi's decimals by Størmer's formula (1896), for the cross-check of a result:
//   pi / 4 = 44 arctan(1/57) + 7 arctan(1/239) - 12 arctan(1/682) + 24 arctan(1/12943).
// Each series is summed exactly by binary splitting on GMP integers, divided
// once, and pi's decimals come from GMP's own conversion, mpz_get_str.  It
// shares no code with either method of the run beside GMP and the
// scheduler's threads: its own terms, its own series code, its own bound,
// its own decimal conversion.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace uMachinPiRegister {

struct StormerTerm {
    std::int32_t x;       // the series arctan(1/x)
    std::int32_t weight;  // its weight in pi / 4
};
inline constexpr StormerTerm StormerTerms[] = {{57, 44}, {239, 7}, {682, -12}, {12943, 24}};

// The terms of arctan(1/x) whose tail leaves less than 10^-digits: the
// first left out, 1 / ((2N+1) x^(2N+1)), is below it once
// (2N + 1) log10 x >= digits.
std::int64_t StormerTermCount(std::int32_t x, std::int64_t digits);

// The first `decimals` decimals of pi, as digits alone ("1415926535" for
// 10), on `workers` threads (0: one per usable core) while the calling
// thread runs `pendingEvents` every few milliseconds; nullopt once
// `abortFlag` is set.  Every thread has ended when it returns or throws.
// taskFault, where given, is called at each task's start (tests throw from it).
std::optional<std::string> StormerDecimals(std::int64_t decimals, std::size_t workers,
                                           const std::function<void()>& pendingEvents,
                                           const std::atomic<bool>& abortFlag,
                                           const std::function<void(std::string_view step)>& taskFault = nullptr);

// For tests: `decimals` decimals with only `guardDigits` guard digits and
// no retry, or nullopt where those do not decide the last decimal; shows
// the decision rule at work with few digits to spare.
std::optional<std::string> StormerDecimalsWithGuard(std::int64_t decimals, std::int64_t guardDigits);

}  // namespace uMachinPiRegister
