// The result text: the integer part, a comma, and the decimals in groups of twelve.
#include "MachinPi.h"

#include <cassert>
#include <charconv>
#include <vector>

namespace uMachinPiRegister {

using uLazRegisterArithDyn::RegBase;

namespace {

void AppendPadded(std::string& text, std::int64_t limb, std::size_t keep)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, limb).ptr;
    std::string_view plain(digits, static_cast<std::size_t>(end - digits));
    std::string group;
    if (plain.size() < 12)
        group.assign(12 - plain.size(), '0');
    group += plain;
    text.append(group, 0, keep);
}

// A borrow may leave a limb at -1 (or a carry at RegBase) without changing
// the register's value; the printed decimals are those of the normalized value.
std::vector<std::int64_t> NormalizedLimbs(const TRegister& reg, std::int32_t count)
{
    std::vector<std::int64_t> limbs(reg.Limbs(), reg.Limbs() + count);
    std::int64_t carry = 0;
    for (std::int32_t i = count - 1; i >= 1; --i) {
        std::int64_t v = limbs[i] + carry;
        carry = v >= 0 ? v / RegBase : -((-v + RegBase - 1) / RegBase);
        limbs[i] = v - carry * RegBase;
    }
    limbs[0] += carry;
    return limbs;
}

}  // namespace

std::string PiText()
{
    const MachinRunState& s = RunState;
    assert(s.LimbCount >= 1 && s.PiReg.Length() >= s.LimbCount + 1);
    // The guard limbs take part in normalizing, so a borrow out of them reaches the printed limbs.
    std::vector<std::int64_t> limbs = NormalizedLimbs(s.PiReg, s.PiReg.Length());

    std::string text;
    text.reserve(static_cast<std::size_t>(s.LimbCount) * 13 + 8);
    char head[24];
    text.append(head, std::to_chars(head, head + sizeof head, limbs[0]).ptr);
    text += ",\r\n";
    for (std::int32_t i = 1; i <= s.LimbCount - 2; ++i) {
        AppendPadded(text, limbs[static_cast<std::size_t>(i)], 12);
        text += ' ';
    }
    AppendPadded(text, limbs[static_cast<std::size_t>(s.LimbCount - 1)], s.DigitRest != 0 ? s.DigitRest : 12);
    return text;
}

}  // namespace uMachinPiRegister
