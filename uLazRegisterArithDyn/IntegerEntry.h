// Whole-number entry: key filter, clipboard keys and checked reads of a one-line field.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace uLazRegisterArithDyn {

// The operations the entry routines need of a one-line edit field and its window.
class IntegerField {
public:
    virtual ~IntegerField() = default;
    virtual std::string Text() const = 0;  // UTF-8
    virtual void SetFocus() = 0;
    virtual void CopySelectionToClipboard() = 0;
    virtual void CutSelectionToClipboard() = 0;
    virtual void PasteClipboardAtCaret() = 0;
    virtual void ShowModalMessage(const std::string& text) = 0;  // returns once the box is closed
};

// Modifier states of a key-down event.
enum ShiftStateFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssMeta = 1u << 3,
};
using TShiftState = unsigned;

inline constexpr char32_t KeyBackspace = 8;
inline constexpr std::uint16_t VK_C = 67;
inline constexpr std::uint16_t VK_X = 88;
inline constexpr std::uint16_t VK_V = 86;

// A valid entry has at most 10 bytes: "2147483647" is the longest text that
// can pass without a sign.
inline constexpr std::size_t IntegerTextMaxBytes = 10;

inline constexpr const char* EingabeFehlerText = "EingabeFehler !";

// The error of a text that is not a whole number of the 32-bit range.  Its
// message quotes the text, at most 40 bytes of it, control characters as '?';
// RefusedText is the whole text.
class EConvertError : public std::invalid_argument {
public:
    explicit EConvertError(std::string refusedText);
    const std::string& RefusedText() const { return refusedText_; }

private:
    std::string refusedText_;
};

// The program's integer conversion: an optional '+' or '-' followed by 1 to 10
// ASCII digits (1 to 19 for 64 bits; leading zeros count), nothing else (no
// blanks, no hexadecimal prefix), within the range of the result type.
// Returns false on any other byte string.
bool ParseInt64Strict(std::string_view text, std::int64_t& value);
bool ParseInt32Strict(std::string_view text, std::int32_t& value);

// Converts text by the rule above; throws EConvertError naming the text otherwise.
std::int32_t StrToInt(std::string_view text);

// Swallows (sets to 0) every typed character but a digit and backspace, and a
// digit when the field already holds more than 10 bytes.
void DigitKeyFilter(const IntegerField& field, char32_t& key);

// With exactly Ctrl held, C copies, X cuts and V pastes the field's selection.
void ClipboardKeys(IntegerField& field, TShiftState shift, std::uint16_t key);

// True with value set when text is a whole number of 1..10 bytes within the
// 32-bit range; false with value unchanged otherwise.
bool TryReadInt(std::string_view text, std::int32_t& value);

// Reads the field into value; a bad text shows "EingabeFehler !" and gives the
// focus back to the field after the box is closed, leaving value unchanged.
void ReadIntField(IntegerField& field, std::int32_t& value);

}  // namespace uLazRegisterArithDyn
