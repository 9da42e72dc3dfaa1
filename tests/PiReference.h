// π's decimals from MPFR: the independent reference for printed digits.
#pragma once

#include <string>

// The first `digits` decimals of π after the comma, truncated.
std::string PiDecimalsFromMpfr(int digits);

// The result text the program must print for `digits` decimals.
std::string ExpectedPiText(int digits);
