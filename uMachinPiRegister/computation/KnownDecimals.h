// Published decimals of π at known positions, and the check of a result against them.
#pragma once

#include "TRegister.h"

#include <cstdint>
#include <string>
#include <vector>

namespace uMachinPiRegister {

// The ten decimals of π that end at decimal LastPosition, as published.
struct KnownDecimals {
    std::int32_t LastPosition;
    const char* Digits;
};

inline constexpr KnownDecimals KnownDecimalsTable[] = {
    {10'000, "5256375678"},    {100'000, "5493624646"},   {500'000, "5138195242"},
    {1'000'000, "5779458151"}, {2'000'000, "1457297909"}, {2'500'000, "1476913570"},
    {4'000'000, "3349203390"}, {5'000'000, "0764619715"},
};

// One row of the table that a result reaches, with the result's own ten decimals there.
struct KnownDecimalsCheck {
    std::int32_t LastPosition;
    std::string Expected;
    std::string Computed;
    bool Matches() const { return Expected == Computed; }
};

// The decimals first .. first + count - 1 (from 1) of the register's value
// with its carries settled; the register must hold them.
std::string DecimalsOf(const uLazRegisterArithDyn::TRegister& value, std::int32_t first, std::int32_t count);

// Every table row with LastPosition <= digitCount, checked against pi.
std::vector<KnownDecimalsCheck> CheckKnownDecimals(const uLazRegisterArithDyn::TRegister& pi,
                                                   std::int32_t digitCount);

}  // namespace uMachinPiRegister
