// How often each digit occurs among a result's decimals, and Pearson's test.
#include "DigitStatistics.h"

#include <cmath>
#include <numbers>

namespace uMachinPiRegister {

// Counts the ten digits, measures how far the counts stray from equal shares and turns that into a
// probability. The total is the sum of the ten counts, so skipped characters do not raise the
// share ChiSquare expects.
DigitCounts CountDigits(QStringView text)
{
    DigitCounts counts;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            ++counts.count[static_cast<std::size_t>(u - u'0')];
    }
    for (const std::int64_t n : counts.count)
        counts.total += n;
    return counts;
}

double ChiSquare(const DigitCounts& counts)
{
    if (counts.total == 0)
        return 0;
    const double expected = static_cast<double>(counts.total) / 10;
    double chi2 = 0;
    for (const std::int64_t n : counts.count) {
        // With 100 digits, one occurring 13 times, one 7 and the others 10, the sum is 0.9 + 0.9 =
        // 1.8.
        const double d = static_cast<double>(n) - expected;
        chi2 += d * d / expected;
    }
    return chi2;
}

double ChiSquarePValue9(double chi2)
{
    // Written as a negation so that NaN also returns 1 here.
    if (!(chi2 > 0))
        return 1;
    const double x = chi2;
    const double series = 1 + x / 3 + x * x / 15 + x * x * x / 105;
    return std::erfc(std::sqrt(x / 2)) + std::sqrt(2 * x / std::numbers::pi) * std::exp(-x / 2) * series;
}

}  // namespace uMachinPiRegister
