// Fuzz target: separators from the locale and any number of seconds through the elapsed-time text.
#include "Stopwatch.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace uLazRegisterArithDyn;

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The text as it must read, built from std::to_chars rather than printf.
std::string Expected(double seconds, const NumberFormatSetting& format)
{
    if (!std::isfinite(seconds))
        return "? s";
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    std::string digits(buffer, result.ptr);
    std::string sign;
    if (digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    const std::size_t point = digits.find('.');
    const std::string whole = digits.substr(0, point);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += format.ThousandSeparator;
        grouped += whole[i];
    }
    return sign + grouped + format.DecimalSeparator + digits.substr(point + 1) + " s";
}

}  // namespace

// Input: 8 bytes of a double, then the decimal and the thousands separator split at the first NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    double seconds;
    std::memcpy(&seconds, data, sizeof seconds);
    const std::string rest(reinterpret_cast<const char*>(data + 8), size - 8);
    const std::size_t split = rest.find('\0');
    const std::string decimal = rest.substr(0, split);
    const std::string thousands = split == std::string::npos ? std::string() : rest.substr(split + 1);

    SetNumberFormat(decimal, thousands);
    if (NumberFormat.DecimalSeparator != decimal)
        Fail("the decimal separator was changed");
    if (NumberFormat.ThousandSeparator != thousands && NumberFormat.ThousandSeparator != " ")
        Fail("the thousands separator became something other than itself or a blank");
    if (FormatSeconds(seconds, NumberFormat) != Expected(seconds, NumberFormat))
        Fail("FormatSeconds differs from the digits of the value");
    return 0;
}
