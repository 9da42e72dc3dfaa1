// A result checked by a second formula.
#include "CrossCheck.h"

#include "Stopwatch.h"

#include <algorithm>

namespace uMachinPiRegister {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::string_view DecimalsOfText(std::string_view text)
{
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return text;
    std::size_t start = comma + 1;
    while (start < text.size() && (text[start] == '\r' || text[start] == '\n'))
        ++start;
    return text.substr(start);
}

std::int64_t FirstDifferingDigit(std::string_view checked, std::string_view digits)
{
    std::int64_t place = 0;
    std::size_t next = 0;  // in digits
    for (const char c : checked) {
        if (!IsDigit(c))
            continue;
        ++place;
        if (next == digits.size() || digits[next] != c)
            return place;
        ++next;
    }
    // Equal as far as the checked text goes: the digits going on differ at the next place.
    return next == digits.size() ? 0 : place + 1;
}

void FlipDecimal(std::string& text, std::int64_t place)
{
    const std::size_t start = text.size() - DecimalsOfText(text).size();
    std::int64_t seen = 0;
    for (std::size_t i = start; i < text.size(); ++i)
        if (IsDigit(text[i]) && ++seen == place) {
            text[i] = static_cast<char>('0' + (text[i] - '0' + 1) % 10);
            return;
        }
}

std::string CrossCheckText(const CrossCheckOutcome& outcome)
{
    using uLazRegisterArithDyn::FormatCount;
    std::string text = "Gegenprobe mit der Formel von St\u00f8rmer: ";
    if (outcome.aborted)
        return text + "abgebrochen";
    if (outcome.firstDifference == 0)
        return text + (outcome.digitCount == 1 ? "die Dezimale gleich" : "alle " + FormatCount(outcome.digitCount) +
                                                                             " Dezimalen gleich") +
               " (" + uLazRegisterArithDyn::FormatSeconds(outcome.seconds, uLazRegisterArithDyn::NumberFormat) + ")";
    return text + "die Dezimalen weichen ab Stelle " + FormatCount(outcome.firstDifference) + " ab";
}

}  // namespace uMachinPiRegister
