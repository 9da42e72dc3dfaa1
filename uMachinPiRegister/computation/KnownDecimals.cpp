// Published decimals of π at known positions, and the check of a result against them.
#include "KnownDecimals.h"

#include <cassert>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

namespace {

// Decimals first .. first + count - 1 of settled limbs: limb i >= 1 holds
// decimals RegLimbDigits (i - 1) + 1 .. RegLimbDigits i.
std::string DecimalsOfLimbs(const std::vector<std::int64_t>& limbs, std::int32_t first, std::int32_t count)
{
    std::string digits;
    digits.reserve(static_cast<std::size_t>(count));
    for (std::int32_t decimal = first; decimal < first + count; ++decimal) {
        const auto limb = static_cast<std::size_t>((decimal - 1) / RegLimbDigits + 1);
        assert(limb < limbs.size());
        std::int64_t value = limbs[limb];
        for (int place = (decimal - 1) % RegLimbDigits; place < RegLimbDigits - 1; ++place)
            value /= 10;
        digits += static_cast<char>('0' + value % 10);
    }
    return digits;
}

}  // namespace

std::string DecimalsOf(const TRegister& value, std::int32_t first, std::int32_t count)
{
    return DecimalsOfLimbs(NormalizedLimbs(value), first, count);
}

std::vector<KnownDecimalsCheck> CheckKnownDecimals(const TRegister& pi, std::int32_t digitCount)
{
    std::vector<KnownDecimalsCheck> checks;
    std::vector<std::int64_t> limbs;
    for (const KnownDecimals& known : KnownDecimalsTable) {
        if (known.LastPosition > digitCount)
            continue;
        if (limbs.empty())
            limbs = NormalizedLimbs(pi);
        checks.push_back({known.LastPosition, known.Digits, DecimalsOfLimbs(limbs, known.LastPosition - 9, 10)});
    }
    return checks;
}

}  // namespace uMachinPiRegister
