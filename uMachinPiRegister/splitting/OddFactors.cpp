// The odd numbers 2j + 1 factored by a sieve: what their lcm over a range shares
// with their product, and what the lcms of two neighbouring ranges share.
#include "OddFactors.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

namespace uMachinPiRegister::splitting {

OddFactors::OddFactors(std::int64_t count) : OddFactors(count, 1)
{
    SieveSegment(0);
    CollectPrimes();
}

OddFactors::OddFactors(std::int64_t count, std::size_t segments)
    : count_(std::max<std::int64_t>(count, 1)),
      smallest_(std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(count_))),
      segmentPrimes_(std::max<std::size_t>(segments, 1))
{
    // The odd primes p with p^2 at most the largest number 2n - 1, by a sieve of their own.
    const std::uint64_t largest = 2 * static_cast<std::uint64_t>(Count()) - 1;
    std::uint64_t root = 1;
    while ((root + 1) * (root + 1) <= largest)
        ++root;
    std::vector<bool> composite(root + 1, false);
    for (std::uint64_t p = 3; p <= root; p += 2) {
        if (composite[p])
            continue;
        sievingPrimes_.push_back(static_cast<std::uint32_t>(p));
        for (std::uint64_t m = p * p; m <= root; m += 2 * p)
            composite[m] = true;
    }
}

void OddFactors::SieveSegment(std::size_t segment)
{
    // Index j stands for 2j + 1.  The odd multiples of p lie p apart in j, at
    // the j with j = (p - 1) / 2 modulo p, from p^2 on, that is (p^2 - 1) / 2;
    // the primes mark in ascending order, so the first mark is the smallest.
    const std::uint64_t n = static_cast<std::uint64_t>(Count()), segments = segmentPrimes_.size();
    const std::uint64_t low = n * segment / segments, high = n * (segment + 1) / segments;
    std::fill(smallest_.get() + low, smallest_.get() + high, 0);
    for (const std::uint32_t p : sievingPrimes_) {
        const std::uint64_t first = std::max<std::uint64_t>(low, (static_cast<std::uint64_t>(p) * p - 1) / 2);
        const std::uint64_t residue = (p - 1) / 2;
        for (std::uint64_t m = first + (residue + p - first % p) % p; m < high; m += p)
            if (smallest_[m] == 0)
                smallest_[m] = p;
    }
    std::vector<std::uint32_t>& primes = segmentPrimes_[segment];
    for (std::uint64_t j = low; j < high; ++j)
        if (smallest_[j] == 0) {
            smallest_[j] = static_cast<std::uint32_t>(2 * j + 1);
            if (j > 0)
                primes.push_back(smallest_[j]);
        }
}

void OddFactors::CollectPrimes()
{
    for (std::vector<std::uint32_t>& primes : segmentPrimes_) {
        primes_.insert(primes_.end(), primes.begin(), primes.end());
        std::vector<std::uint32_t>().swap(primes);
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

void CofactorsOfNeighbouringLcms(const OddFactors& factors, std::int64_t a, std::int64_t m, std::int64_t b,
                                 GmpInteger& right, GmpInteger& left, const StopSignal* stop)
{
    assert(0 <= a && a < m && m < b && b <= factors.Count());
    const std::uint64_t low = 2 * static_cast<std::uint64_t>(a) + 1, middle = 2 * static_cast<std::uint64_t>(m) + 1,
                        high = 2 * static_cast<std::uint64_t>(b) - 1;
    std::uint64_t t = static_cast<std::uint64_t>(b - a);
    while (t * t < high)
        ++t;
    std::vector<std::uint64_t> rightPowers, leftPowers;
    for (const std::uint32_t p : factors.PrimesUpTo(t)) {
        const int inLeft = ExponentInLcm(p, a, m), inRight = ExponentInLcm(p, m, b);
        for (int e = inLeft; e < inRight; ++e)
            rightPowers.push_back(p);
        for (int e = inRight; e < inLeft; ++e)
            leftPowers.push_back(p);
    }
    // The primes p > t with p q in [from, to], q odd.
    const std::span<const std::uint32_t> primes = factors.PrimesUpTo(high);
    auto primesAbove = [&](std::uint64_t q, std::uint64_t from, std::uint64_t to, std::vector<std::uint64_t>& out) {
        const std::uint64_t first = std::max(t + 1, (from + q - 1) / q), last = to / q;
        for (auto p = std::lower_bound(primes.begin(), primes.end(), first); p != primes.end() && *p <= last; ++p)
            out.push_back(*p);
    };
    for (std::uint64_t q = 1; q <= high / (t + 1); q += 2) {
        primesAbove(q, middle, high, rightPowers);
        primesAbove(q, low, middle - 2, leftPowers);
    }
    ProductOf(rightPowers, right, stop);
    ProductOf(leftPowers, left, stop);
}

void LcmOfOddNumbers(const OddFactors& factors, std::int64_t b, GmpInteger& out, const StopSignal* stop)
{
    LcmOfOddNumbersPart(factors, b, 0, 1, out, stop);
}

void LcmOfOddNumbersPart(const OddFactors& factors, std::int64_t b, std::size_t part, std::size_t parts,
                         GmpInteger& out, const StopSignal* stop)
{
    assert(b <= factors.Count() && part < parts);
    const std::uint64_t largest = 2 * static_cast<std::uint64_t>(std::max<std::int64_t>(b, 1)) - 1;
    const std::span<const std::uint32_t> primes = factors.PrimesUpTo(largest);
    std::vector<std::uint64_t> powers;
    for (const std::uint32_t p : primes.subspan(primes.size() * part / parts,
                                                primes.size() * (part + 1) / parts - primes.size() * part / parts)) {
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
    ProductOfIntegers(level, out, stop);
}

void ProductOfIntegers(std::vector<GmpInteger>& factors, GmpInteger& out, const StopSignal* stop)
{
    if (factors.empty()) {
        mpz_set_ui(out.get(), 1);
        return;
    }
    while (factors.size() > 1 && !(stop && stop->Requested())) {
        std::vector<GmpInteger> next((factors.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < factors.size(); i += 2)
            mpz_mul(next[i / 2].get(), factors[i].get(), factors[i + 1].get());
        if (factors.size() % 2 != 0)
            next.back() = std::move(factors.back());
        factors = std::move(next);
    }
    out = std::move(factors.front());
    factors.clear();
}

}  // namespace uMachinPiRegister::splitting
