// The odd numbers 2j + 1 factored by a sieve: what their lcm over a range shares
// with their product, and what the lcms of two neighbouring ranges share.
#include "OddFactors.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

namespace uMachinPiRegister::splitting {

OddFactors::OddFactors(std::int64_t count) : smallest_(static_cast<std::size_t>(std::max<std::int64_t>(count, 1)), 0)
{
    // Index j stands for 2j + 1; the odd multiples of p from p^2 on lie p apart in j.
    const std::int64_t n = Count();
    smallest_[0] = 1;
    for (std::int64_t j = 1; j < n; ++j) {
        if (smallest_[static_cast<std::size_t>(j)] != 0)
            continue;
        const std::uint64_t p = 2 * static_cast<std::uint64_t>(j) + 1;
        smallest_[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(p);
        primes_.push_back(static_cast<std::uint32_t>(p));
        for (std::uint64_t m = (p * p - 1) / 2; m < static_cast<std::uint64_t>(n); m += p)
            if (smallest_[m] == 0)
                smallest_[m] = static_cast<std::uint32_t>(p);
    }
}

std::span<const std::uint32_t> OddFactors::PrimesUpTo(std::uint64_t limit) const
{
    const auto end = std::upper_bound(primes_.begin(), primes_.end(), limit);
    return {primes_.data(), static_cast<std::size_t>(end - primes_.begin())};
}

int ExponentInLcm(std::uint64_t p, std::int64_t a, std::int64_t b)
{
    const auto low = 2 * static_cast<std::uint64_t>(a) + 1, high = 2 * static_cast<std::uint64_t>(b) - 1;
    int k = 0;
    // An odd multiple of p^(k+1) is one of p^k too, so the first power without one ends the search.
    for (std::uint64_t power = p; power <= high; power *= p) {
        std::uint64_t multiple = (low + power - 1) / power;
        multiple |= 1;
        if (multiple > high / power)
            break;
        ++k;
        if (power > high / p)
            break;
    }
    return k;
}

namespace {

// The odd multiples of the odd m among the odd numbers lo .. hi: the odd t
// with lo <= m t <= hi, of which (n + 1) / 2 are at most n.
std::uint64_t OddMultiples(std::uint64_t m, std::uint64_t lo, std::uint64_t hi)
{
    return (hi / m + 1) / 2 - ((lo - 1) / m + 1) / 2;
}

}  // namespace

void ProductOverLcm(const OddFactors& factors, std::int64_t a, std::int64_t b, GmpInteger& out)
{
    assert(b <= factors.Count());
    // A prime's exponent in the product is the sum over k of the odd multiples
    // of p^k in the range, in the lcm the count of k with one; so it adds
    // nothing where it divides one number only, as every prime above b - a
    // does.  (Factoring each number and sorting the factors cost a sixth of
    // the series' time.)
    const auto low = 2 * static_cast<std::uint64_t>(a) + 1, high = 2 * static_cast<std::uint64_t>(b) - 1;
    std::vector<std::uint64_t> excess;
    for (const std::uint32_t p : factors.PrimesUpTo(static_cast<std::uint64_t>(b - a))) {
        std::uint64_t sum = 0, largest = 0;
        for (std::uint64_t power = p; power <= high; power *= p) {
            const std::uint64_t multiples = OddMultiples(power, low, high);
            if (multiples == 0)
                break;
            sum += multiples;
            ++largest;
            if (power > high / p)
                break;
        }
        for (std::uint64_t e = largest; e < sum; ++e)
            excess.push_back(p);
    }
    ProductOf(excess, out);
}

void GcdOfNeighbouringLcms(const OddFactors& factors, std::int64_t a, std::int64_t m, std::int64_t b,
                           GmpInteger& out)
{
    std::vector<std::uint64_t> shared;
    for (const std::uint32_t p : factors.PrimesUpTo(static_cast<std::uint64_t>(b - a))) {
        const int common = std::min(ExponentInLcm(p, a, m), ExponentInLcm(p, m, b));
        for (int e = 0; e < common; ++e)
            shared.push_back(p);
    }
    ProductOf(shared, out);
}

void LcmOfOddNumbers(const OddFactors& factors, std::int64_t b, GmpInteger& out, const StopSignal* stop)
{
    assert(b <= factors.Count());
    std::vector<std::uint64_t> powers;
    const std::uint64_t largest = 2 * static_cast<std::uint64_t>(std::max<std::int64_t>(b, 1)) - 1;
    for (const std::uint32_t p : factors.PrimesUpTo(largest)) {
        std::uint64_t power = p;
        while (power <= largest / p)
            power *= p;
        powers.push_back(power);
    }
    ProductOf(powers, out, stop);
}

void ProductOf(std::vector<std::uint64_t>& factors, GmpInteger& out, const StopSignal* stop)
{
    // Neighbours packed into GMP's unsigned long (32 bits on Windows) while
    // their product fits, then the words pairwise.
    std::vector<GmpInteger> level;
    unsigned long word = 1;
    for (const std::uint64_t f : factors) {
        assert(f <= std::numeric_limits<unsigned long>::max());
        if (word > std::numeric_limits<unsigned long>::max() / f) {
            level.emplace_back();
            mpz_set_ui(level.back().get(), word);
            word = 1;
        }
        word *= static_cast<unsigned long>(f);
    }
    factors.clear();
    level.emplace_back();
    mpz_set_ui(level.back().get(), word);
    while (level.size() > 1 && !(stop && stop->Requested())) {
        std::vector<GmpInteger> next((level.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < level.size(); i += 2)
            mpz_mul(next[i / 2].get(), level[i].get(), level[i + 1].get());
        if (level.size() % 2 != 0)
            next.back() = std::move(level.back());
        level = std::move(next);
    }
    out = std::move(level.front());
}

}  // namespace uMachinPiRegister::splitting
