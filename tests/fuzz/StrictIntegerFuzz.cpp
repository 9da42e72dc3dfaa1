// Fuzz target: the strict whole-number conversion, TryReadInt, ReadIntField and the key filter on arbitrary bytes.
#include "IntegerEntry.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

using namespace uLazRegisterArithDyn;

namespace {

// The message gives only the length, as the bytes may be unprintable; abort makes the fuzzer keep
// the input.
void Fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "%s for a text of %zu bytes\n", what, text.size());
    std::abort();
}

// The rule, computed without the code under test: an optional sign, then 1 to
// 10 ASCII digits, a value in the 32-bit range.
bool ValidByRule(std::string_view text, std::int64_t& value)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        i = 1;
    // Cannot wrap below zero: i is 1 only when the text has a first character.
    const std::size_t digits = text.size() - i;
    // Leading zeros count as digits, so eleven zeros are refused. Ten digits also keep the
    // magnitude under 10^10, far inside 64 bits.
    if (digits < 1 || digits > 10)
        return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    // Negated in 64 bits, so -2147483648 is accepted while 2147483648 is not. The value is written
    // even when the range check then fails, so callers may use it only after true.
    value = negative ? -magnitude : magnitude;
    return value >= INT32_MIN && value <= INT32_MAX;
}

// The shortest text of a value: no plus sign, no leading zeros, "0" for minus zero.
std::string Canonical(std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.remove_prefix(1);
    // Stops at one character, so "000" keeps a zero: "-007" becomes "-7", and "-0" becomes "0"
    // without its sign.
    while (text.size() > 1 && text[0] == '0')
        text.remove_prefix(1);
    if (text == "0")
        return "0";
    return (negative ? "-" : "") + std::string(text);
}

// A field without a window: it holds a fixed text and records whether it got the focus and which
// message was shown, which is all the checks below look at.
class FakeField : public IntegerField {
public:
    explicit FakeField(std::string text) : text_(std::move(text)) {}
    std::string Text() const override { return text_; }
    void SetFocus() override { focused = true; }
    void CopySelectionToClipboard() override {}
    void CutSelectionToClipboard() override {}
    void PasteClipboardAtCaret() override {}
    void ShowModalMessage(const std::string& message) override { shown = message; }
    bool focused = false;
    std::string shown;

private:
    std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::int64_t expected = 0;
    const bool valid = ValidByRule(text, expected);

    // A marker value: a refused text must leave it as it is.
    std::int32_t value = 12345;
    if (ParseInt32Strict(text, value) != valid)
        Fail(valid ? "ParseInt32Strict refused a valid text" : "ParseInt32Strict took an invalid text", text);
    // Compares the value with the rule's, then its printed form with the shortened input, so "+07"
    // must print as "7".
    if (valid && (value != expected || std::to_string(value) != Canonical(text)))
        Fail("ParseInt32Strict gave a value that does not round-trip", text);
    if (!valid && value != 12345)
        Fail("ParseInt32Strict changed the value of a refused text", text);

    try {
        const std::int32_t converted = StrToInt(text);
        if (!valid || converted != expected)
            Fail("StrToInt took an invalid text or gave another value", text);
    } catch (const EConvertError& error) {
        if (valid)
            Fail("StrToInt threw for a valid text", text);
        // The exception must carry the whole input, NUL bytes included.
        if (error.RefusedText() != text)
            Fail("EConvertError does not carry the refused text", text);
    }

    // The field's check: at most 10 bytes, sign included.
    const bool entry = valid && text.size() <= IntegerTextMaxBytes;
    // "+2147483647" is valid for the conversion but has 11 bytes, so the field refuses it.
    std::int32_t read = 777;
    if (TryReadInt(text, read) != entry)
        Fail("TryReadInt disagrees with the rule", text);
    if (read != (entry ? expected : 777))
        Fail("TryReadInt gave a wrong value or changed it on refusal", text);
    FakeField field(text);
    std::int32_t fieldValue = 0;
    ReadIntField(field, fieldValue);
    // Each equality is true when the field did the opposite of what is due: a good entry wants
    // neither message nor focus, a bad one wants both.
    if (entry == (field.shown == EingabeFehlerText) || entry == field.focused)
        Fail("ReadIntField reported a valid text or kept quiet about a bad one", text);

    // The key filter: the first four bytes as a typed character, the rest as the field's text.
    if (size >= 4) {
        // Lowest byte first, so 35 00 00 00 in hex is the character 5. Each byte is widened before
        // its shift, which keeps the top one out of a signed int.
        char32_t key = static_cast<char32_t>(data[0]) | static_cast<char32_t>(data[1]) << 8 |
                       static_cast<char32_t>(data[2]) << 16 | static_cast<char32_t>(data[3]) << 24;
        // The filter changes key in place, so the typed character is kept for the comparison.
        const char32_t typed = key;
        FakeField typing(text.substr(4));
        DigitKeyFilter(typing, key);
        // Backspace passes at any length; a digit passes only while the field holds at most 10
        // bytes. Anything else must come back as 0.
        const bool passes = typed == KeyBackspace || (typed >= U'0' && typed <= U'9' && size - 4 <= 10);
        if (key != (passes ? typed : 0))
            Fail("DigitKeyFilter let a wrong key pass or swallowed a right one", text);
    }
    return 0;
}
