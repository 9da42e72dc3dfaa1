// π's decimals from MPFR: the independent reference for printed digits.
#include "PiReference.h"

#include <gmp.h>
#include <mpfr.h>

#include <cmath>

namespace {

// π's integer digit and `digits` decimals after it, truncated, as one string of digits.
std::string PiDigitsFromMpfr(int digits)
{
    // 3.3220 bits per decimal digit, plus margin for the digits cut away below.
    const int extra = 20;
    mpfr_t pi;
    mpfr_init2(pi, static_cast<mpfr_prec_t>((digits + extra) * 3.3220) + 64);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_exp_t exponent = 0;
    char* text = mpfr_get_str(nullptr, &exponent, 10, static_cast<size_t>(digits + extra), pi, MPFR_RNDZ);
    std::string all(text);
    mpfr_free_str(text);
    mpfr_clear(pi);
    mpfr_free_cache();
    return all.substr(0, static_cast<size_t>(digits) + 1);
}

}  // namespace

std::string PiDecimalsFromMpfr(int digits)
{
    return PiDigitsFromMpfr(digits).substr(1);
}

std::string ExpectedPiText(int digits)
{
    const std::string all = PiDigitsFromMpfr(digits);
    const std::string decimals = all.substr(1);
    std::string text = all.substr(0, 1) + ",\r\n";
    if (digits == 0)
        return text;  // no decimals asked for, none printed
    for (int i = 0; i < digits; i += 12) {
        if (i > 0)
            text += ' ';
        text += decimals.substr(static_cast<size_t>(i), 12);
    }
    return text;
}

double PiMinusRegisterInLastLimbUnits(const std::vector<std::int64_t>& limbs)
{
    // The register as the integer limbs[0] limbs[1] ... in base 10^12.
    std::string digits = std::to_string(limbs.at(0));
    for (std::size_t i = 1; i < limbs.size(); ++i) {
        const std::string limb = std::to_string(limbs[i]);
        digits += std::string(12 - limb.size(), '0') + limb;
    }
    mpz_t reg;
    mpz_init_set_str(reg, digits.c_str(), 10);
    const unsigned long decimals = 12UL * (limbs.size() - 1);
    // Enough bits for pi * 10^decimals and 40 bits below its units.
    const auto precision = static_cast<mpfr_prec_t>(decimals * 3.3220 + 80);
    mpfr_t scaled, scale;
    mpfr_inits2(precision, scaled, scale, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(scaled, MPFR_RNDN);
    mpfr_ui_pow_ui(scale, 10, decimals, MPFR_RNDN);
    mpfr_mul(scaled, scaled, scale, MPFR_RNDN);
    mpfr_sub_z(scaled, scaled, reg, MPFR_RNDN);
    const double difference = mpfr_get_d(scaled, MPFR_RNDN);
    mpfr_clears(scaled, scale, static_cast<mpfr_ptr>(nullptr));
    mpz_clear(reg);
    mpfr_free_cache();
    return difference;
}
