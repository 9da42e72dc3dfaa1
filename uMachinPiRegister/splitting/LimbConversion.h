// An integer to base-10^12 limbs, most significant first: halved by powers
// 10^(12 2^j) into pieces until they are small, each piece then by GMP's
// decimal text.
#pragma once

#include "ForkJoin.h"
#include "GmpInteger.h"
#include "ParallelProduct.h"
#include "ReciprocalDivision.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace uMachinPiRegister::splitting {

// Pieces of at most this many limbs go to decimal text at once.
constexpr std::int32_t LeafLimbs = 32;

// One piece of the value: `count` limbs, most significant first, from `first` on.
struct LimbPiece {
    GmpInteger value;
    std::int32_t first = 0;
    std::int32_t count = 0;
    bool whole = false;  // the whole value, halved first by FirstHalvingPower
};

// 10^(RegLimbDigits 2^j) for j = 0, 1, ...: the divisors that halve a piece.
using PowerTable = std::vector<GmpInteger>;

// The table up to j = highest.
void BuildPowerTable(std::size_t highest, PowerTable& table);

// The largest j with 2^j <= count / 2 (count >= 2): the low part keeps 2^j
// limbs, between a quarter and a half of the piece, so that both parts of a
// halving are of a size and the workers of the next level share evenly.  (The
// largest 2^j below count left the high part as small as a few limbs, and the
// level after it one large piece.)
std::size_t HalvingPower(std::int32_t count);

// 2^HalvingPower(count): the limbs a halving leaves in the low part.
std::int32_t HalvingLowLimbs(std::int32_t count);

// The power the whole value's first halving divides by: HalvingPower's, or
// the next one where the high part keeps at least a fifth of the limbs.  No
// other work runs beside that one GMP division, and a quotient smaller than
// the divisor is the cheaper one: at 83 334 limbs (1 000 000 decimals) 0.0125 s
// by 10^(12 2^16), 0.019 s by 10^(12 2^15) on a Zen 3 core, the whole
// conversion no dearer.  A high part of a few limbs would leave the low
// part's halving, as long as the first, with nothing beside it (at 6 500 000).
std::size_t FirstHalvingPower(std::int32_t count);

// The j a piece is halved by: FirstHalvingPower's for the whole value,
// HalvingPower's for any other piece.
std::size_t HalvingPowerOf(const LimbPiece& piece);

// The piece's high limbs into `high`, its low 2^j limbs stay in the piece.
void SplitPiece(LimbPiece& piece, const PowerTable& powers, LimbPiece& high);

// The limbs of SplitPiece's halving alone, the values left to the caller:
// `high` takes the count of the quotient's limbs, the piece keeps its low 2^j.
void SplitCounts(LimbPiece& piece, LimbPiece& high);

// For the first halvings of a value of `limbs` limbs, those while a level
// has fewer than `levelPieces` pieces: by j, the most bits a quotient by
// 10^(RegLimbDigits 2^j) has there (0 where that power divides nothing),
// a bit more than the dividend less the divisor, for a reciprocal that serves them.
std::vector<std::size_t> HalvingQuotientBits(std::int32_t limbs, std::size_t levelPieces);

void LeafToLimbs(const LimbPiece& piece, std::int64_t* limbs);

void PieceToLimbs(LimbPiece& piece, const PowerTable& powers, std::int64_t* limbs, const StopSignal& stop);

// The whole value's first halving on several workers.  GMP's division of
// the top bits alone gives the quotient q = floor(N / P) or q + 1: with P cut
// to P' = floor(P / 2^s) of k + g bits, k the quotient's bits, and
// N' = floor(N / 2^s), N' >= floor(q P / 2^s) >= q P', and
//   N' / P' <= N / (P - 2^s) < N / P (1 + 2^(s + 1) / P) < N / P + 2^(2 - g).
// The remainder N - q' P is then
// one large product, split across the workers.  At 1 000 000 decimals on a
// Zen 3 core that product was more than half of GMP's whole division by
// 10^(12 2^16), which no other work could run beside.
class FirstHalving {
public:
    // The bits of the divisor kept beyond the quotient's.
    static constexpr std::size_t GuardBits = 64;

    // `piece` is halved in place by Finish.
    FirstHalving(LimbPiece& piece, const PowerTable& powers);
    // The quotient from the top bits, on one worker.
    void Estimate();
    // The remainder's product's factors, once estimated: q' and P.
    mpz_srcptr Quotient() const { return quotient_.get(); }
    mpz_srcptr Divisor() const { return divisor_.get(); }
    // The remainder from that product (taken), the quotient mended: its
    // limbs into `high`, the low ones stay in the piece.
    void Finish(GmpInteger& product, LimbPiece& high);

private:
    LimbPiece& piece_;
    const GmpInteger& divisor_;
    GmpInteger quotient_;
};

// The piece's limbs into `limbs` by fork-join: a piece of more than `grain`
// limbs (and LeafLimbs) is halved, and its two parts converted side by
// side.  A halving goes by its power's reciprocal where one is made that
// serves it (its two rounds of products split across the workers), the
// whole value's by FirstHalving where it is marked whole and its products
// split, any other by GMP's division.  Products split as deep as the pieces
// of a size, about `limbs` / piece.count of them, leave workers idle.  `done`
// hears each converted piece's limbs.  Unfinished where the run stopped.
struct LimbTarget {
    std::int64_t* limbs;
    std::int32_t count;  // all the value's limbs
    std::int32_t grain;
};
void ConvertPiece(ForkJoin& run, LimbPiece& piece, const PowerTable& powers, const std::vector<Reciprocal>& reciprocals,
                  const LimbTarget& target, const std::function<void(std::int32_t limbs)>& done);

}  // namespace uMachinPiRegister::splitting
