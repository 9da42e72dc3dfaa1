// π's decimals from MPFR: the independent reference for printed digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The first `digits` decimals of π after the comma, truncated.
std::string PiDecimalsFromMpfr(int digits);

// The result text the program must print for `digits` decimals.
std::string ExpectedPiText(int digits);

// pi * 10^(12 (n-1)) minus the register value limbs[0] + limbs[1] 10^-12 + ...
// of n normalised limbs, in units of its last limb: how far the register lies
// below pi, to far better than 10^-9 of a unit.
double PiMinusRegisterInLastLimbUnits(const std::vector<std::int64_t>& limbs);
