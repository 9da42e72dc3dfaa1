// Each series as one fraction: a range of terms by binary splitting, its
// reduction by B / lcm, and the merge of two neighbouring ranges.
//
// For terms j = a .. b-1 of arctan(1/x): the sum of (-1)^j / ((2j+1) x^(2(j-a)))
// equals T / (B x^(2(b-a))), with B the product (or, reduced, the lcm) of the
// odd 2j + 1; two neighbouring ranges merge by three products.
#pragma once

#include "GmpInteger.h"
#include "MachinTerms.h"
#include "OddFactors.h"
#include "WorkerScheduler.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace uMachinPiRegister::splitting {

// A product of two numbers of `bits` bits each costs about bits log bits;
// the unit is a 64-bit word.
std::int64_t ProductCost(double bits);

// Ranges of this many terms and more are reduced.  Near 4.6 million the lcm
// of 128 odd numbers has 82 % of their product's bits, of 1 024 71 %, of
// 16 384 54 %, of 262 144 36 %; what the
// reduction costs (the excess from the small primes' multiples, two exact
// divisions) is repaid by the merges above: 6 500 000 decimals on 2 cores
// took about 9.8 s of CPU from 128 terms on, 10.3 s from 512 and 11 s from
// 1 024; from 64 on, 1 000 000 decimals on one worker took as long as from 128.
constexpr std::int64_t ReduceFromTerms = 128;

// log2 of the sizes a range of terms of arctan(1/x) brings: each term j
// multiplies the power by x^2 and the odd product B by 2j + 1; a reduced
// range's lcm takes about log2(2b / (b - a)) + 3.2 bits a term instead (a fit
// to the ranges near 4.6 million terms of the table above).
double RangeBits(std::int64_t a, std::int64_t b, std::int32_t x);

// A merge of the range a .. b-1: three products of about half its size.
std::int64_t MergeWork(std::int64_t a, std::int64_t b, std::int32_t x);

// The terms j = a .. b-1 of arctan(1/x) = sum of (-1)^j / ((2j+1) x^(2j+1)),
// scaled to start at j = a:
//   sum of (-1)^j / ((2j+1) x^(2(j-a))) = T / (B x^(2(b-a))),
// B the product of the odd 2j + 1.  The power of x stays apart, a pure power
// computed where it is needed, since it shares no factor with B.
//
// T shares with B the factor B / lcm(2a + 1, ..., 2b - 1): every term's
// denominator divides the lcm.  A range of many terms is reduced by it, so
// that B is the lcm, the fewer bits a term the longer the range, and every
// merge above it multiplies smaller numbers.  Over arctan(1/5)'s 4.6 million
// terms the lcm has 13 million bits (log2 e per odd number up to 2b), the
// product 100 million.
struct Fraction {
    GmpInteger T, B;
    GmpInteger merged;  // the merged denominator while a merge with the fraction on its left runs
    // While a merge of reduced fractions within a chunk runs, on the right
    // one: L / L_L and L / L_R, L the merged lcm and L_L, L_R the two fractions' B.
    GmpInteger rightCofactor, leftCofactor;
    std::int64_t a = 0, b = 0;
    bool reduced = false;  // B is the lcm of the range's odd numbers, not their product
    // A series' last merge to a planned cut (TruncateToCut): on the right
    // fraction while it runs, the low bits dropped from each term before its
    // product; on the merged one, T stands for T 2^scale and B is not made,
    // only its residues (DenominatorResidues).
    bool truncated = false;
    std::size_t leftDrop = 0, rightDrop = 0, scale = 0;
    std::array<std::uint32_t, 2> denominatorResidues{};
};

// Primes below 2^32 (GMP's unsigned long on every platform) for the
// residues of a denominator that is not made.
constexpr std::array<std::uint32_t, 2> ResiduePrimes{4294967291u, 4294967279u};
std::array<std::uint32_t, 2> DenominatorResidues(mpz_srcptr value);

// A series' last merge, of unreduced fractions, when only the bits of its T
// from 2^cut up are used (the division's cut s of its planned divisor):
// each term's product drops the low bits that move T by less than
// 2^(cut - guard), so
//   T_L x^(2 len_R) = 2^a U' + r,  T_R = 2^c V' + r',  0 <= r < 2^a, 0 <= r' < 2^c,
//   a = cut - guard - bits(B_R), c = cut - guard - bits(B_L) (at least 0),
//   T = 2^k (2^(a-k) U' B_R + 2^(c-k) B_L V') + e,  k = min(a, c),
//   0 <= e < 2^a B_R + 2^c B_L <= 2^(cut - guard + 1),
// and B = B_L B_R is not made: the plan holds it.
void TruncateToCut(Fraction& left, Fraction& right, std::size_t cut, std::size_t guard);

// T_L once multiplied by x^(2 len_R), and T_R, cut by their drops.
void DropLowBits(Fraction& left, Fraction& right);

// T and B divided by B / lcm, which divides both.
void Reduce(Fraction& node, const OddFactors& factors);

// Before a merge's products: where either side is reduced, both are made so,
// and the cofactors L / L_L = L_R / g and L / L_R = L_L / g of the merged lcm
// are taken, g = gcd(L_L, L_R).
void PrepareMerge(Fraction& left, Fraction& right, const OddFactors& factors);

// x^(2 len) into `power`.
void PowerOfSquare(GmpInteger& power, std::int32_t x, std::int64_t len);

// Adjacent ranges [a, m) and [m, b): the sum of the right one is x^(2(m-a))
// smaller relative to the left's start, so
//   T = T_L B_R x^(2(b-m)) + B_L T_R,   B = B_L B_R,
// and for reduced fractions, with their merged lcm L,
//   T = T_L (L / L_L) x^(2(b-m)) + (L / L_R) T_R,   B = L = L_L (L / L_L).
// Its three products read each other's inputs only, so they may run side by
// side; the sum and the new B are taken once all three are done.
enum class MergeProduct { LeftTerm, RightTerm, Denominator };
constexpr std::size_t MergeProducts = 3;

// One of a merge's three products, on any thread: T_L x^(2 len_R) R into
// T_L, T_R L' into T_R, or B_L R into the right one's `merged`, with R and L'
// the cofactors PrepareMerge made (or B_R and B_L, unreduced).
void Multiply(Fraction& left, Fraction& right, std::int32_t x, MergeProduct product);

// The factors of a merge's three products, for products split across the
// workers, once T_L holds T_L x^(2 len_R): {T_L, R}, {T_R, L'}, {B_L, R},
// with R and L' the factors Multiply takes.
std::array<std::pair<mpz_srcptr, mpz_srcptr>, MergeProducts> MergeFactors(Fraction& left, Fraction& right);

// The split products' results where Multiply leaves them.
mpz_ptr MergeProductTarget(Fraction& left, Fraction& right, MergeProduct product);

// All three products done (two, truncated): the sum and the product (its
// residues, truncated) into the left fraction, the right one freed.
void MergeFinish(Fraction& left, Fraction& right);

// The fraction of terms a .. b-1 by binary splitting; unfinished (and of no
// use) when the run stops meanwhile.
void SplitRange(std::int32_t x, std::int64_t a, std::int64_t b, Fraction& out, const OddFactors& factors, const StopSignal& stop);

// One series of Machin's formula: its terms, cut into chunks for the workers.
struct SeriesSplit {
    MachinTerm term;
    std::int64_t terms = 0;
    std::vector<Fraction> nodes;  // adjacent ranges, in order; one once merged
};

// Chunks of at least this many terms: below it a chunk's set-up outweighs its work.
constexpr std::int64_t MinChunkTerms = 512;

// Chunks are reduced when done, so every merge above them merges reduced fractions.
static_assert(MinChunkTerms >= ReduceFromTerms);

}  // namespace uMachinPiRegister::splitting
