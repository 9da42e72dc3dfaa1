// How often each digit occurs among a result's decimals, and Pearson's test of
// whether they are equally frequent.
#pragma once

#include <QStringView>

#include <array>
#include <cstdint>

namespace uMachinPiRegister {

struct DigitCounts {
    std::array<std::int64_t, 10> count{};  // of the digits 0 .. 9
    std::int64_t total = 0;
};

// The digits 0 .. 9 of the text counted; blanks and anything else are skipped.
DigitCounts CountDigits(QStringView text);

// Pearson's chi^2 = sum over the digits of (count - total / 10)^2 / (total / 10);
// 0 for no digits.
double ChiSquare(const DigitCounts& counts);

// P(X >= chi2) for X chi^2-distributed with 9 degrees of freedom: for an odd
// number of degrees the tail is erfc(sqrt(x/2)) + sqrt(2x/pi) e^(-x/2)
// (1 + x/3 + x^2/15 + x^3/105), the sum running over 1, x/3, x^2/(3*5), ...
double ChiSquarePValue9(double chi2);

}  // namespace uMachinPiRegister
