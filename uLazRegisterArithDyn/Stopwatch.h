// A program-wide stopwatch on the monotonic clock, with the elapsed time as text.
#pragma once

#include <cstdint>
#include <string>

namespace uLazRegisterArithDyn {

struct StopwatchCounters {
    std::int64_t Frequency = 0;  // counts per second
    std::int64_t StartCount = 0;
    std::int64_t StopCount = 0;
};
extern StopwatchCounters Stopwatch;

// The user's separators for the elapsed time, filled by the platform layer at
// start and whenever the system reports a locale change (UTF-8 texts).
struct NumberFormatSetting {
    std::string DecimalSeparator = ",";
    std::string ThousandSeparator = ".";
};
extern NumberFormatSetting NumberFormat;

// Stores the separators; a thousands separator that is a kind of space
// (no-break, narrow, thin, ...) is stored as a plain blank.
void SetNumberFormat(const std::string& decimalSeparator, const std::string& thousandSeparator);

void StopwatchStart();
void StopwatchStop();

// Seconds from the last start until now, while the stopwatch runs; 0 before any start.
double StopwatchSecondsSinceStart();

// Seconds from the last start to the last stop; 0 before any start.
double StopwatchSeconds();

// "<seconds with two decimals, grouped in threes> s" for the last start..stop.
std::string StopwatchText();

// The formatting behind StopwatchText, for any finite number of seconds;
// infinite or NaN seconds give "? s".
std::string FormatSeconds(double seconds, const NumberFormatSetting& format);

// A whole number grouped in threes as the elapsed time is: 1234567 gives
// "1.234.567" with a German format, "1 234 567" with a blank.
std::string FormatCount(std::int64_t count, const NumberFormatSetting& format);
// A count of decimals, places or digits as the window shows counts: grouped
// in threes by a no-break space, as its label writes "6 500 000", whatever
// the locale: one grouping throughout the window, where the elapsed time's
// locale point ("1.000") looked like another kind of number beside the
// label; no-break, so that a message never wraps inside a count.
inline constexpr const char* CountGroupSeparator = "\u00a0";
inline std::string FormatCount(std::int64_t count)
{
    NumberFormatSetting grouping = NumberFormat;
    grouping.ThousandSeparator = CountGroupSeparator;
    return FormatCount(count, grouping);
}

}  // namespace uLazRegisterArithDyn
