// A text of pi's decimals checked against pi.
#include "CompareWithPi.h"

#include "Stopwatch.h"

#include <algorithm>

namespace uMachinPiRegister {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlankOrLineEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Calls onDecimal(offset) for each decimal of the text in order, as
// DecimalsOfDigitText reads them, until it returns false.
template <typename OnDecimal>
void ForEachDecimal(std::string_view text, OnDecimal onDecimal)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlankOrLineEnd(text[i]))
        ++i;
    if (i + 1 < text.size() && text[i] == '3' && (text[i + 1] == ',' || text[i + 1] == '.'))
        i += 2;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            if (!onDecimal(i))
                return;
        } else if (!IsBlankOrLineEnd(text[i])) {
            return;
        }
    }
}

}  // namespace

std::string DecimalsOfDigitText(std::string_view text)
{
    std::string decimals;
    ForEachDecimal(text, [&](std::size_t offset) {
        decimals += text[offset];
        return true;
    });
    return decimals;
}

std::ptrdiff_t OffsetOfDecimalInDigitText(std::string_view text, std::int64_t decimal)
{
    std::ptrdiff_t found = -1;
    std::int64_t seen = 0;
    if (decimal >= 1)
        ForEachDecimal(text, [&](std::size_t offset) {
            if (++seen < decimal)
                return true;
            found = static_cast<std::ptrdiff_t>(offset);
            return false;
        });
    return found;
}

PiComparison CompareWithPi(std::string_view decimals, std::string_view piDecimals, std::int64_t limit)
{
    PiComparison comparison;
    comparison.total = static_cast<std::int64_t>(decimals.size());
    comparison.compared = std::min({comparison.total, limit, static_cast<std::int64_t>(piDecimals.size())});
    const auto compared = static_cast<std::size_t>(comparison.compared);
    const auto parted = std::mismatch(decimals.begin(), decimals.begin() + static_cast<std::ptrdiff_t>(compared),
                                      piDecimals.begin());
    if (parted.first != decimals.begin() + static_cast<std::ptrdiff_t>(compared)) {
        comparison.firstDifference = parted.first - decimals.begin() + 1;
        comparison.textDigit = *parted.first;
        comparison.piDigit = *parted.second;
    }
    return comparison;
}

std::string PiComparisonText(const PiComparison& c)
{
    using uLazRegisterArithDyn::FormatCount;
    if (c.total == 0)
        return "Der Text enth\u00e4lt keine Dezimalen";
    std::string text;
    if (c.Agrees())
        text = c.compared == 1 ? "Die Dezimale stimmt mit \u03c0 \u00fcberein"
                               : "Alle " + FormatCount(c.compared) + " Dezimalen stimmen mit \u03c0 \u00fcberein";
    else if (c.firstDifference == 1)
        text = "Schon die erste Dezimale weicht von \u03c0 ab (" + std::string(1, c.textDigit) + " statt " +
               std::string(1, c.piDigit) + ")";
    else
        text = "Die ersten " + FormatCount(c.firstDifference - 1) + " Dezimalen stimmen mit \u03c0 \u00fcberein; ab Stelle " +
               FormatCount(c.firstDifference) + " weicht der Text ab (" + std::string(1, c.textDigit) + " statt " +
               std::string(1, c.piDigit) + ")";
    if (c.compared < c.total)
        text += "; gepr\u00fcft sind die ersten " + FormatCount(c.compared) + " von " + FormatCount(c.total) +
                " Dezimalen, mehr rechnet das Programm nicht";
    return text;
}

}  // namespace uMachinPiRegister
