// A program-wide stopwatch on the monotonic clock, with the elapsed time as text.
#include "Stopwatch.h"

#include <chrono>
#include <cmath>
#include <charconv>
#include <limits>
#include <system_error>
#include <ratio>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace uLazRegisterArithDyn {

StopwatchCounters Stopwatch;
NumberFormatSetting NumberFormat;

namespace {

#ifdef _WIN32
// The system's high-resolution performance counter.
std::int64_t CounterNow()
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

std::int64_t CounterFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}
#else
// The monotonic clock, counting in its own period.
using Clock = std::chrono::steady_clock;

std::int64_t CounterNow()
{
    return Clock::now().time_since_epoch().count();
}

constexpr std::int64_t CounterFrequency()
{
    return Clock::period::den / Clock::period::num;
}
#endif

bool IsSpaceLike(const std::string& s)
{
    static const char* const spaces[] = {
        " ", "\u00A0", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000",
    };
    for (const char* space : spaces)
        if (s == space)
            return true;
    return false;
}

// Plain decimal digits with the separator between groups of three from the right.
std::string GroupedInThrees(const std::string& digits, const std::string& separator)
{
    std::string grouped;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        grouped += separator;
        grouped.append(digits, i, 3);
    }
    return grouped;
}

}  // namespace

void SetNumberFormat(const std::string& decimalSeparator, const std::string& thousandSeparator)
{
    NumberFormat.DecimalSeparator = decimalSeparator;
    NumberFormat.ThousandSeparator = IsSpaceLike(thousandSeparator) ? " " : thousandSeparator;
}

void StopwatchStart()
{
    Stopwatch.Frequency = CounterFrequency();
    Stopwatch.StartCount = CounterNow();
}

void StopwatchStop()
{
    Stopwatch.StopCount = CounterNow();
}

double StopwatchSecondsSinceStart()
{
    if (Stopwatch.Frequency == 0)
        return 0.0;
    return static_cast<double>(CounterNow() - Stopwatch.StartCount) / static_cast<double>(Stopwatch.Frequency);
}

std::string FormatSeconds(double seconds, const NumberFormatSetting& format)
{
    if (!std::isfinite(seconds))
        return "? s";
    // Up to 309 integer digits, a sign, a point and two decimals.  to_chars
    // writes a point whatever the C library's locale (which the window's
    // toolkit sets from the environment), so the separators below are the only ones.
    char buffer[std::numeric_limits<double>::max_exponent10 + 8];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    if (written.ec != std::errc())
        return "? s";
    std::string digits(buffer, written.ptr);
    std::string sign;
    if (!digits.empty() && digits.front() == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    std::size_t point = digits.find('.');
    std::string integerPart = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "00" : digits.substr(point + 1);

    return sign + GroupedInThrees(integerPart, format.ThousandSeparator) + format.DecimalSeparator + fraction +
           " s";
}

std::string FormatCount(std::int64_t count, const NumberFormatSetting& format)
{
    const std::string digits = std::to_string(count);
    const bool negative = count < 0;
    std::string text(negative ? "-" : "");
    text += GroupedInThrees(digits.substr(negative ? 1 : 0), format.ThousandSeparator);
    return text;
}

double StopwatchSeconds()
{
    // Before the first start the frequency is still 0; 0 s rather than NaN.
    return Stopwatch.Frequency == 0 ? 0.0
                                    : static_cast<double>(Stopwatch.StopCount - Stopwatch.StartCount) /
                                          static_cast<double>(Stopwatch.Frequency);
}

std::string StopwatchText()
{
    return FormatSeconds(StopwatchSeconds(), NumberFormat);
}

}  // namespace uLazRegisterArithDyn
