// The odd numbers 2j + 1 factored by a sieve: what their lcm over a range shares
// with their product, and what the lcms of two neighbouring ranges share.
#pragma once

#include "GmpInteger.h"
#include "WorkerScheduler.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace uMachinPiRegister::splitting {

// The smallest prime factor of each odd number 1, 3, ..., 2 count - 1, and the
// odd primes among them.
class OddFactors {
public:
    // The whole sieve, on this thread.
    explicit OddFactors(std::int64_t count);
    // The sieve in `segments` parts for the workers: each SieveSegment once,
    // on any thread, side by side, then CollectPrimes; only then is it of use.
    OddFactors(std::int64_t count, std::size_t segments);
    std::size_t Segments() const { return segmentPrimes_.size(); }
    void SieveSegment(std::size_t segment);
    void CollectPrimes();

    std::int64_t Count() const { return count_; }
    // The smallest prime factor of 2j + 1 (1 for j = 0), 0 < j < Count().
    std::uint32_t SmallestPrime(std::int64_t j) const { return smallest_[static_cast<std::size_t>(j)]; }
    // The odd primes up to `limit`, ascending.
    std::span<const std::uint32_t> PrimesUpTo(std::uint64_t limit) const;

private:
    std::int64_t count_;
    // Left unset here and cleared by each segment's sieve: set to zero at once
    // it took 3 ms at 1 000 000 decimals (18 ms at 6 500 000) of page faults
    // and stores on the calling thread alone, before any worker started.
    std::unique_ptr<std::uint32_t[]> smallest_;
    std::vector<std::uint32_t> primes_;
    // The odd primes up to the square root of the largest number, which mark the rest.
    std::vector<std::uint32_t> sievingPrimes_;
    std::vector<std::vector<std::uint32_t>> segmentPrimes_;
};

// The exponent of the odd prime p in lcm(2a + 1, 2a + 3, ..., 2b - 1): the
// largest k with an odd multiple of p^k among them (0 for none).
int ExponentInLcm(std::uint64_t p, std::int64_t a, std::int64_t b);

// B / lcm of the odd numbers 2a + 1 .. 2b - 1, B their product: each prime to
// the sum of its exponents in them less the largest.
void ProductOverLcm(const OddFactors& factors, std::int64_t a, std::int64_t b, GmpInteger& out);

// gcd(lcm(2a + 1 .. 2m - 1), lcm(2m + 1 .. 2b - 1)): each prime with an odd
// multiple in both ranges, to the smaller of its two exponents.  Such a prime
// is at most b - a, as two odd multiples of p lie 2p apart.
void GcdOfNeighbouringLcms(const OddFactors& factors, std::int64_t a, std::int64_t m, std::int64_t b,
                           GmpInteger& out);

// The cofactors of the lcm L of 2a + 1 .. 2b - 1 over its halves' lcms
// L_L (a .. m-1) and L_R (m .. b-1): L / L_L into `right`, L / L_R into
// `left`, each prime to how far its exponent in L exceeds the one in L_L
// (L_R).  Made from the ranges alone, before either half's lcm exists: a
// prime p above t = max(b - a, sqrt(2b - 1)) has at most one odd multiple
// p q among them, to the first power, and q < (2b - 1) / t; so those primes
// are, for each odd q, the ones between the half's ends divided by q.
// Unfinished (and of no use) where `stop` is given and the run stops meanwhile.
void CofactorsOfNeighbouringLcms(const OddFactors& factors, std::int64_t a, std::int64_t m, std::int64_t b,
                                 GmpInteger& right, GmpInteger& left, const StopSignal* stop = nullptr);
// lcm(1, 3, ..., 2b - 1), b <= factors.Count(): each odd prime to its
// largest power below 2b.  Unfinished (and of no use) where `stop` is given
// and the run stops meanwhile.
void LcmOfOddNumbers(const OddFactors& factors, std::int64_t b, GmpInteger& out, const StopSignal* stop = nullptr);

// Part `part` of `parts` of that lcm: the powers of the part-th of `parts`
// equal slices of the primes below 2b, so that the parts' product is the lcm
// and each part, made on a thread of its own, takes about as long as the others.
void LcmOfOddNumbersPart(const OddFactors& factors, std::int64_t b, std::size_t part, std::size_t parts,
                         GmpInteger& out, const StopSignal* stop = nullptr);

// The product of `factors` into `out`, pairwise level by level, the list
// used up; between two levels it looks at `stop`, if given.
void ProductOfIntegers(std::vector<GmpInteger>& factors, GmpInteger& out, const StopSignal* stop = nullptr);

// The product of `factors` (each below 2^32), into `out`; the list is used
// up.  Between two levels of its tree it looks at `stop`, if given.
void ProductOf(std::vector<std::uint64_t>& factors, GmpInteger& out, const StopSignal* stop = nullptr);

}  // namespace uMachinPiRegister::splitting
