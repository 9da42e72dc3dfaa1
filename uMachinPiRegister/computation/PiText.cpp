// The result text: the integer part, a comma, and the decimals in groups of twelve.
#include "PiText.h"

#include "MachinPi.h"

#include <cassert>
#include <charconv>
#include <vector>

namespace uMachinPiRegister {

namespace {

void AppendPadded(std::string& text, std::int64_t limb, std::size_t keep)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, limb).ptr;
    std::string_view plain(digits, static_cast<std::size_t>(end - digits));
    std::string group;
    constexpr auto width = static_cast<std::size_t>(uLazRegisterArithDyn::RegLimbDigits);
    if (plain.size() < width)
        group.assign(width - plain.size(), '0');
    group += plain;
    text.append(group, 0, keep);
}

}  // namespace

std::string PiText()
{
    const MachinRunState& s = RunState;
    assert(s.LimbCount >= 1 && s.PiReg.Length() >= s.LimbCount + 1);
    // A borrow may leave a limb at -1 without changing the value; the printed
    // decimals are those of the normalized value, guard limbs included.
    const std::vector<std::int64_t> limbs = uLazRegisterArithDyn::NormalizedLimbs(s.PiReg);

    std::string text;
    text.reserve(static_cast<std::size_t>(s.LimbCount) * (uLazRegisterArithDyn::RegLimbDigits + 1) + 8);
    char head[24];
    text.append(head, std::to_chars(head, head + sizeof head, limbs[0]).ptr);
    text += ",\r\n";
    // With no decimals asked for, limb LimbCount - 1 is the integer part again:
    // nothing of it belongs after the comma.
    if (s.DigitCount == 0)
        return text;
    for (std::int32_t i = 1; i <= s.LimbCount - 2; ++i) {
        AppendPadded(text, limbs[static_cast<std::size_t>(i)], uLazRegisterArithDyn::RegLimbDigits);
        text += ' ';
    }
    AppendPadded(text, limbs[static_cast<std::size_t>(s.LimbCount - 1)], s.DigitRest != 0 ? s.DigitRest : uLazRegisterArithDyn::RegLimbDigits);
    return text;
}

}  // namespace uMachinPiRegister
