// A series' terms as one fraction by fork-join: a range's two halves side by
// side, with what their merge needs from the ranges alone beside them, then
// the merge, its steps side by side too.
#pragma once

#include "ForkJoin.h"
#include "ParallelProduct.h"
#include "SeriesFractions.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace uMachinPiRegister::splitting {

// The shape of a run's trees, from its sizes and workers alone.
struct TreeShape {
    std::size_t workers = 1;
    // The chunks of all the run's series together, leaves of the trees.
    std::size_t chunks = 1;
};

// A series' chunks: a power of two of them, so that the merges pair them
// evenly, in proportion to its share `share` of the run's bits, about eight
// for each worker in all, of at least MinChunkTerms terms each; one on one worker.
std::size_t ChunksOf(std::int64_t terms, double share, std::size_t workers);

// The work of terms a .. b-1 as one chunk: the products at its size, once a level.
std::int64_t ChunkWork(std::int64_t a, std::int64_t b, std::int32_t x);

// The right part of a range holds two fifths of its work, the left three.
// The thread that splits a range works through the left part first and
// takes up the right one after it, unless an idle worker took it meanwhile:
// so the chunks that start last are the smaller ones, and the workers end
// closer together (6 500 000 decimals on 8 workers of a Zen 5 EPYC took
// 0.975 times as long as with halves of equal work, 1 000 000 0.979 times,
// on 2 workers 0.997 times).  Of equal length, the right part would hold
// more: a term further out has more bits.
constexpr double RightShareOfWork = 0.4;
static_assert(RightShareOfWork > 0 && RightShareOfWork <= 0.5);

// Where terms a .. b-1 (two or more) split: the right part with about
// RightShareOfWork of their work.
std::int64_t SplitPoint(std::int64_t a, std::int64_t b, std::int32_t x);

// The work of terms a .. b-1 split into `chunks` chunks (a power of two) at
// SplitPoint, and of their merges, as SumRange reports it.
std::int64_t RangeWork(std::int64_t a, std::int64_t b, std::int32_t x, std::size_t chunks);

// How many levels deep a merge's products split, for a merge over `chunks`
// of the run's chunks whose `products` products run at once: merges of its
// size run side by side, about shape.chunks / chunks of them; one level at
// least where they are fewer than the workers.
int MergeSplitLevels(const TreeShape& shape, std::size_t chunks, std::size_t products);

// Terms a .. b-1 of arctan(1/x) as their reduced fraction into `out`, split
// into `chunks` chunks (a power of two): a range of several is its halves side
// by side, beside them its merge's cofactors L / L_L and L / L_R (L the
// range's lcm, L_L and L_R its halves') and x^(2 len_R) L / L_L, then their
// merge (MergeReduced).  `done` hears each chunk's
// and merge's work.  Unfinished, of no use, where the run stopped.
void SumRange(ForkJoin& run, const TreeShape& shape, std::int32_t x, std::int64_t a, std::int64_t b,
              std::size_t chunks, Fraction& out, const OddFactors& factors,
              const std::function<void(std::int64_t)>& done);

// Two reduced neighbouring fractions merged into `left`, with the
// cofactors L / L_L and L / L_R of their merged lcm L and x^(2 len_R) L / L_L,
// made from the ranges beside the halves: three products side by side,
// each split `levels` deep.
void MergeReduced(ForkJoin& run, Fraction& left, Fraction& right, const GmpInteger& rightCofactor,
                  const GmpInteger& leftCofactor, const GmpInteger& leftFactor, int levels);

// A series' last merge, unreduced, to the division's cut (TruncateToCut):
// T_L x^(2 len_R) (power used up), then the two products of T side by
// side, split `levels` deep; B is not made.
void MergeToCut(ForkJoin& run, Fraction& left, Fraction& right, GmpInteger& power, std::size_t cut, int levels);

}  // namespace uMachinPiRegister::splitting
