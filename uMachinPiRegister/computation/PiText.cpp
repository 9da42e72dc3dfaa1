// The result text: the integer part, a comma, and the decimals in groups of twelve.
#include "PiText.h"

#include "MachinPi.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <vector>

namespace uMachinPiRegister {

namespace {

// The first `keep` of the limb's RegLimbDigits decimals, leading zeros
// included, written from `out` on.  (Through to_chars and a string per limb
// this took 4.5 ms at 1 000 000 decimals, on the calling thread after the
// workers had ended.)
char* WritePadded(char* out, std::int64_t limb, std::size_t keep)
{
    constexpr auto width = static_cast<std::size_t>(uLazRegisterArithDyn::RegLimbDigits);
    char digits[width];
    auto rest = static_cast<std::uint64_t>(limb);
    for (std::size_t i = width; i-- > 0; rest /= 10)
        digits[i] = static_cast<char>('0' + rest % 10);
    for (std::size_t i = 0; i < keep; ++i)
        out[i] = digits[i];
    return out + keep;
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
    const auto lastKeep = static_cast<std::size_t>(s.DigitRest != 0 ? s.DigitRest : uLazRegisterArithDyn::RegLimbDigits);
    const std::size_t decimalsFrom = text.size();
    const auto groups = static_cast<std::size_t>(s.LimbCount - 2);
    text.resize(decimalsFrom + groups * (uLazRegisterArithDyn::RegLimbDigits + 1) + lastKeep);
    char* out = text.data() + decimalsFrom;
    for (std::int32_t i = 1; i <= s.LimbCount - 2; ++i) {
        out = WritePadded(out, limbs[static_cast<std::size_t>(i)], uLazRegisterArithDyn::RegLimbDigits);
        *out++ = ' ';
    }
    WritePadded(out, limbs[static_cast<std::size_t>(s.LimbCount - 1)], lastKeep);
    return text;
}

}  // namespace uMachinPiRegister
