// A result checked by the other method.
#include "CrossCheck.h"

#include "Stopwatch.h"

#include <algorithm>

namespace uMachinPiRegister {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "dem Register-Verfahren", "dem binären Aufteilen": the method as the sentence names it.
const char* WithTheMethod(ComputationMethod method)
{
    return method == ComputationMethod::Registers ? "dem Register-Verfahren" : "dem bin\u00e4ren Aufteilen";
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

std::int64_t FirstDifferingDecimal(std::string_view checked, std::string_view recomputed)
{
    if (checked == recomputed)
        return 0;
    std::int64_t place = 0;
    const std::size_t common = std::min(checked.size(), recomputed.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (IsDigit(checked[i]) || IsDigit(recomputed[i]))
            ++place;
        if (checked[i] != recomputed[i])
            return place;
    }
    // Equal up to where one ends: the other goes on at the next place.
    return place + 1;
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
    std::string text = std::string("Gegenprobe mit ") + WithTheMethod(outcome.method) + ": ";
    if (outcome.aborted)
        return text + "abgebrochen";
    if (outcome.firstDifference == 0)
        return text + (outcome.digitCount == 1 ? "die Dezimale gleich" : "alle " + FormatCount(outcome.digitCount) +
                                                                             " Dezimalen gleich") +
               " (" + uLazRegisterArithDyn::FormatSeconds(outcome.seconds, uLazRegisterArithDyn::NumberFormat) + ")";
    return text + "die Dezimalen weichen ab Stelle " + FormatCount(outcome.firstDifference) + " ab";
}

}  // namespace uMachinPiRegister
