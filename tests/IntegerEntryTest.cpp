// The integer entry routines on a fake field: filter, clipboard keys, checks and reads.
#include "IntegerEntry.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace uLazRegisterArithDyn;

// A field that holds its text in a plain string and logs each action on it as one entry, in call
// order, so a single vector comparison checks both which actions took place and their sequence.
// Text() is not logged: the routines may read the field as often as they like without changing the
// log.
class FakeField : public IntegerField {
public:
    std::string text;
    std::vector<std::string> calls;

    std::string Text() const override { return text; }
    void SetFocus() override { calls.push_back("focus"); }
    void CopySelectionToClipboard() override { calls.push_back("copy"); }
    void CutSelectionToClipboard() override { calls.push_back("cut"); }
    void PasteClipboardAtCaret() override { calls.push_back("paste"); }
    // The message text is part of the entry, so an expected log fixes its wording as well as its
    // place in the sequence.
    void ShowModalMessage(const std::string& message) override { calls.push_back("message:" + message); }
};

// The value counts only where valid is true; refused rows carry a 0 that the test never compares.
struct ReadCase {
    const char* text;
    bool valid;
    std::int32_t value;
};

class TryReadIntTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TryReadIntTable, AcceptsOnlyShortWholeNumbersOfThe32BitRange)
{
    const ReadCase& c = GetParam();
    // No row expects 777, so a refused text that still writes the value shows, and so does an
    // accepted text that leaves it unset.
    std::int32_t value = 777;
    EXPECT_EQ(TryReadInt(c.text, value), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(value, c.valid ? c.value : 777) << '"' << c.text << "\" must set the value only when valid";
}

// Two limits are tested apart from each other: 10 bytes of text and the 32-bit range. "2147483648"
// has 10 bytes and fails on the range alone, while "0000000042" just fits, since leading zeros
// count towards the length though not towards the value.
INSTANTIATE_TEST_SUITE_P(
    Table, TryReadIntTable,
    ::testing::Values(ReadCase{"", false, 0}, ReadCase{"0", true, 0}, ReadCase{"4000", true, 4000},
                      ReadCase{"-5", true, -5}, ReadCase{"2147483647", true, 2147483647},
                      ReadCase{"2147483648", false, 0},            // one past the 32-bit maximum
                      ReadCase{"abc", false, 0}, ReadCase{"12a", false, 0},
                      ReadCase{"12345678901", false, 0},           // 11 bytes, refused before conversion
                      ReadCase{"-999999999", true, -999999999},    // 10 bytes with the sign
                      ReadCase{"-2147483648", false, 0},           // 11 bytes although in range
                      ReadCase{"+7", true, 7}, ReadCase{"-0", true, 0},
                      ReadCase{" 7", false, 0}, ReadCase{"7 ", false, 0},  // no blanks
                      ReadCase{"0x10", false, 0},                 // no hexadecimal prefix
                      ReadCase{"-", false, 0}, ReadCase{"+", false, 0}, ReadCase{"+-1", false, 0},
                      ReadCase{"--1", false, 0}, ReadCase{"1-", false, 0},
                      ReadCase{"\xd9\xa3", false, 0},              // an Arabic-Indic digit is not ASCII
                      ReadCase{"0000000042", true, 42}));

// The independent rule: an optional sign, then ASCII digits, at most 10 bytes,
// a value within the 32-bit range.
bool ValidByRule(const std::string& text)
{
    // Static, so the expression is compiled once and not for each of the 200000 texts. regex_match
    // wants the whole text to fit, so no anchors are needed.
    static const std::regex form("[+-]?[0-9]+");
    if (text.empty() || text.size() > 10 || !std::regex_match(text, form))
        return false;
    // With at most 10 characters the largest number is 9999999999, which fits a long long, so
    // stoll cannot throw here. A sign leaves room for nine digits only, so the smallest value is
    // -999999999 and just the upper bound can refuse a text.
    long long value = std::stoll(text);
    return value >= -2147483648LL && value <= 2147483647LL;
}

TEST(TryReadIntFuzz, AgreesWithTheIndependentRuleOnRandomBytes)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    const std::string alphabet = "0123456789+-  x\t.,e";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        // Lengths run from 0 to 12, which covers the empty text and both sides of the 10-byte
        // limit.
        const int length = static_cast<int>(random() % 13);
        // About one character in four is an arbitrary byte, NUL and bytes above 127 included. The
        // rest come from the alphabet, where 10 of the 19 characters are digits, so that accepted
        // texts turn up as well as refused ones.
        for (int j = 0; j < length; ++j)
            text += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        std::int32_t value = 0;
        const bool valid = TryReadInt(text, value);
        ASSERT_EQ(valid, ValidByRule(text)) << '"' << text << '"';
        if (valid) {
            // The assertion before has shown that the text follows the rule, so stoll gets only
            // texts it can convert.
            ASSERT_EQ(value, std::stoll(text)) << '"' << text << '"';
        }
    }
}

// fieldText is the field's content before the key arrives. The name becomes part of the test's
// name, so it must be unique in the table and made of letters, digits and underscores.
struct KeyCase {
    const char* name;
    std::string fieldText;
    char32_t key;
    bool passes;
};

class DigitKeyFilterTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DigitKeyFilterTable, SwallowsAllButDigitsAndBackspace)
{
    FakeField field;
    field.text = GetParam().fieldText;
    char32_t key = GetParam().key;
    DigitKeyFilter(field, key);
    // The filter changes the key in place: a swallowed one comes back as U'\0', a passed one must
    // come back as it was.
    EXPECT_EQ(key, GetParam().passes ? GetParam().key : U'\0');
}

// The length rule looks at the text before the key is added. With 10 bytes in the field another
// digit still passes and makes 11, a text that TryReadInt then refuses; only from 11 bytes on are
// digits swallowed. Backspace is exempt, or a full field could not be shortened with it.
INSTANTIATE_TEST_SUITE_P(
    Table, DigitKeyFilterTable,
    ::testing::Values(KeyCase{"digit", "12", U'7', true}, KeyCase{"letter", "12", U'a', false},
                      KeyCase{"blank", "12", U' ', false}, KeyCase{"minus", "12", U'-', false},
                      KeyCase{"point", "12", U'.', false},
                      KeyCase{"ctrl_v_character", "12", U'\x16', false},  // the control character of Ctrl+V
                      // Ctrl+A selects in the window; its character never reaches the text
                      KeyCase{"ctrl_a_character", "12", U'\x01', false},
                      KeyCase{"superscript_two", "12", U'\u00B2', false},
                      KeyCase{"tenth_digit", "123456789", U'0', true},
                      KeyCase{"eleventh_digit", "1234567890", U'1', true},
                      KeyCase{"twelfth_digit", "12345678901", U'2', false},  // more than 10 bytes already
                      KeyCase{"backspace_when_full", "12345678901", KeyBackspace, true},
                      KeyCase{"backspace_when_empty", "", KeyBackspace, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty calls list means that the key must leave the field untouched.
struct ClipboardCase {
    const char* name;
    TShiftState shift;
    std::uint16_t key;
    std::vector<std::string> calls;
};

class ClipboardKeysTable : public ::testing::TestWithParam<ClipboardCase> {};

TEST_P(ClipboardKeysTable, ActOnlyWithExactlyCtrl)
{
    FakeField field;
    ClipboardKeys(field, GetParam().shift, GetParam().key);
    EXPECT_EQ(field.calls, GetParam().calls);
}

// The shift state is a set of bits. A test for the Ctrl bit alone would let the last three rows
// through, so the whole state has to equal ssCtrl.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipboardKeysTable,
    ::testing::Values(ClipboardCase{"ctrl_c", ssCtrl, VK_C, {"copy"}}, ClipboardCase{"ctrl_x", ssCtrl, VK_X, {"cut"}},
                      ClipboardCase{"ctrl_v", ssCtrl, VK_V, {"paste"}}, ClipboardCase{"ctrl_a", ssCtrl, 65, {}},
                      ClipboardCase{"plain_c", 0, VK_C, {}},
                      ClipboardCase{"ctrl_shift_c", ssCtrl | ssShift, VK_C, {}},  // not exactly Ctrl
                      ClipboardCase{"ctrl_alt_v", ssCtrl | ssAlt, VK_V, {}},      // AltGr arrives as Ctrl+Alt
                      ClipboardCase{"ctrl_meta_x", ssCtrl | ssMeta, VK_X, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadIntField, GoodTextSetsTheValueSilently)
{
    FakeField field;
    field.text = "-12";
    std::int32_t value = 0;
    ReadIntField(field, value);
    EXPECT_EQ(value, -12);
    EXPECT_TRUE(field.calls.empty());
}

TEST(ReadIntField, BadTextShowsTheMessageThenRefocusesAndKeepsTheValue)
{
    for (const char* text : {"abc", "", "12345678901"}) {
        // A new field for each text, so that the log starts empty and the comparison sees the
        // calls of one read only.
        FakeField field;
        field.text = text;
        std::int32_t value = 5;
        ReadIntField(field, value);
        EXPECT_EQ(value, 5);
        EXPECT_EQ(field.calls, (std::vector<std::string>{"message:EingabeFehler !", "focus"})) << '"' << text << '"';
    }
}

TEST(StrToInt, ThrowsWithTheRefusedTextInTheMessage)
{
    try {
        StrToInt("12a");
        // Reached only when StrToInt returns; without it the test would pass although nothing was
        // thrown.
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.RefusedText(), "12a");
        EXPECT_NE(std::string(error.what()).find("\"12a\""), std::string::npos) << error.what();
    }
}

struct MessageCase {
    std::string text;
    std::string quoted;
};

class ConversionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ConversionMessage, QuotesTheTextReadablyAndBriefly)
{
    const MessageCase& c = GetParam();
    try {
        StrToInt(c.text);
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(std::string(error.what()), "\"" + c.quoted + "\" ist kein gültiger Ganzzahlwert");
        // Only the message is shortened and cleaned of control characters. The exception keeps the
        // refused text whole: for the row of 100000 sevens the message shows 40 of them,
        // RefusedText all.
        EXPECT_EQ(error.RefusedText(), c.text);
    }
}

// The NUL row gives its length, 4, because a plain literal would end at the NUL, and it is written
// in two pieces because "\00" would be read as one escape. In the row with 39 x the bytes 40 and
// 41 form one character, so the cut falls back to 39 bytes; 40 y fit exactly and get no ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionMessage,
    ::testing::Values(MessageCase{"abc", "abc"},
                      // a NUL would end the message text early, a line break split it
                      MessageCase{std::string("4\0" "0\n", 4), "4?0?"},
                      // a pasted page is cut to 40 bytes
                      MessageCase{std::string(100000, '7'), std::string(40, '7') + "\u2026"},
                      // never inside a character: "ä" is two bytes, the 40th byte starts one
                      MessageCase{std::string(39, 'x') + "\u00e4\u00e4", std::string(39, 'x') + "\u2026"},
                      MessageCase{std::string(40, 'y'), std::string(40, 'y')}));

struct ConversionCase {
    const char* text;
    bool accepted;
    std::int32_t value;
};

class StrictConversion : public ::testing::TestWithParam<ConversionCase> {};

// The limit here is ten digits after the sign, not ten bytes as in TryReadInt, so -2147483648 is
// accepted here and refused there.
TEST_P(StrictConversion, AcceptsASignAndOneToTenDigitsInRange)
{
    const ConversionCase& c = GetParam();
    std::int32_t value = 77;
    EXPECT_EQ(ParseInt32Strict(c.text, value), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(value, c.accepted ? c.value : 77) << '"' << c.text << '"';
    // StrToInt has to agree with ParseInt32Strict on each row: the same value where it accepts,
    // EConvertError where it refuses.
    if (c.accepted)
        EXPECT_EQ(StrToInt(c.text), c.value);
    else
        EXPECT_THROW(StrToInt(c.text), EConvertError) << '"' << c.text << '"';
}

// The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
// 9223372036854775808 is 2^63, one past the signed 64-bit maximum, so accumulating digits in 64
// bits needs its own guard.
INSTANTIATE_TEST_SUITE_P(
    Limits, StrictConversion,
    ::testing::Values(ConversionCase{"2147483647", true, 2147483647},
                      ConversionCase{"-2147483648", true, -2147483647 - 1},  // 11 bytes: StrToInt takes it
                      ConversionCase{"2147483648", false, 0}, ConversionCase{"-2147483649", false, 0},
                      ConversionCase{"6500001", true, 6500001}, ConversionCase{"-1", true, -1},
                      ConversionCase{"+0000000001", true, 1},  // ten digits after the sign
                      // eleven digits, though the value is small: leading zeros count
                      ConversionCase{"00000000001", false, 0}, ConversionCase{"-00000000000", false, 0},
                      // 2^64 + 1 wraps to 1 in an unchecked 64-bit parse
                      ConversionCase{"18446744073709551617", false, 0},
                      ConversionCase{"9223372036854775808", false, 0}, ConversionCase{"-0", true, 0},
                      ConversionCase{"+", false, 0}, ConversionCase{"4000\n", false, 0}));

}  // namespace
