// Whole-number entry: key filter, clipboard keys and checked reads of a one-line field.
#include "IntegerEntry.h"

#include <charconv>
#include <limits>

namespace uLazRegisterArithDyn {

namespace {

// Bytes of the refused text a message quotes: a pasted page must not become
// a message box the size of the page.
constexpr std::size_t QuotedTextMaxBytes = 40;

// The refused text as a message can show it: control characters as '?' (a NUL
// would end the message), cut at a character boundary with "…" when long.
std::string QuotedForMessage(const std::string& text)
{
    std::size_t end = text.size();
    if (end > QuotedTextMaxBytes) {
        end = QuotedTextMaxBytes;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If byte 40 is the second half of
        // an "ü", the cut moves back to 39 and the whole "ü" is left out.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    std::string shown;
    for (std::size_t i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Compared as unsigned: a plain char can be negative for the bytes of "ü" and would then
        // pass for a control character.
        shown += byte < 0x20 || byte == 0x7F ? '?' : text[i];
    }
    if (end < text.size())
        shown += "\u2026";
    return shown;
}

std::string ConvertMessage(const std::string& text)
{
    std::string message = "\"";
    message += QuotedForMessage(text);
    message += "\" ist kein gültiger Ganzzahlwert";
    return message;
}

}  // namespace

// The base class is initialised before the member, so the message is built from refusedText before
// the move empties it.
EConvertError::EConvertError(std::string refusedText)
    : std::invalid_argument(ConvertMessage(refusedText)), refusedText_(std::move(refusedText))
{
}

namespace {

// 19 digits hold every 64-bit magnitude, 10 every 32-bit one.
constexpr std::size_t Int64MaxDigits = 19;
constexpr std::size_t Int32MaxDigits = 10;

// Counts bytes without checking them: "+12" gives 2, "12a" gives 3. The callers use it only as a
// length limit.
std::size_t DigitCountAfterSign(std::string_view text)
{
    return !text.empty() && (text.front() == '+' || text.front() == '-') ? text.size() - 1 : text.size();
}

}  // namespace

bool ParseInt64Strict(std::string_view text, std::int64_t& value)
{
    // Leading zeros count, so twenty zeros are refused although their value is 0. The limit also
    // keeps the magnitude below 10^19, which fits 64 unsigned bits.
    if (DigitCountAfterSign(text) > Int64MaxDigits)
        return false;
    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return false;
    // Only one sign has been removed, so "+-5" fails here at the '-'.
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 10);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    constexpr std::uint64_t positiveMax = std::numeric_limits<std::int64_t>::max();
    // The negative range reaches one further: 9223372036854775808 passes with a '-' and is refused
    // without.
    if (magnitude > positiveMax + (negative ? 1u : 0u))
        return false;
    // Negated while still unsigned, because 2^63 has no positive signed counterpart: 0 - 2^63
    // wraps to 2^63, which converts to the smallest 64-bit value.
    value = negative ? static_cast<std::int64_t>(0u - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool ParseInt32Strict(std::string_view text, std::int32_t& value)
{
    std::int64_t wide = 0;
    // The range is tested on the wide value, before the narrowing could change it. "00000000001"
    // is refused by its 11 digits, not by its value.
    if (DigitCountAfterSign(text) > Int32MaxDigits || !ParseInt64Strict(text, wide) ||
        wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(wide);
    return true;
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value = 0;
    if (!ParseInt32Strict(text, value))
        throw EConvertError(std::string(text));
    return value;
}

void DigitKeyFilter(const IntegerField& field, char32_t& key)
{
    // Backspace has code 8, below '0', so it has to leave before the digit test clears it.
    if (key == KeyBackspace)
        return;
    if (key < U'0' || key > U'9')
        key = 0;
    else if (field.Text().size() > IntegerTextMaxBytes)
        key = 0;
}

void ClipboardKeys(IntegerField& field, TShiftState shift, std::uint16_t key)
{
    // An equality, not a bit test: Ctrl with Shift gives 5 instead of 4 and is ignored.
    if (shift != ssCtrl)
        return;
    switch (key) {
    case VK_C: field.CopySelectionToClipboard(); break;
    case VK_X: field.CutSelectionToClipboard(); break;
    case VK_V: field.PasteClipboardAtCaret(); break;
    default: break;
    }
}

bool TryReadInt(std::string_view text, std::int32_t& value)
{
    // The sign counts as a byte here: "-2147483648" has 11 and is refused although it fits 32
    // bits, so the lowest value read is -999999999.
    if (text.empty() || text.size() > IntegerTextMaxBytes)
        return false;
    std::int64_t wide = 0;
    if (!ParseInt64Strict(text, wide) || wide > std::numeric_limits<std::int32_t>::max())
        return false;
    std::int32_t narrow = 0;
    if (!ParseInt32Strict(text, narrow))
        return false;
    value = narrow;
    return true;
}

void ReadIntField(IntegerField& field, std::int32_t& value)
{
    if (TryReadInt(field.Text(), value))
        return;
    field.ShowModalMessage(EingabeFehlerText);
    field.SetFocus();
}

}  // namespace uLazRegisterArithDyn
