// A large product by Schönhage and Strassen's transform, its work as tasks
// side by side.
//
// a and b are cut into pieces of m limbs; their product is the cyclic
// convolution of the pieces, of length K = 2^k, weighted by 2^(64 m j).  It
// is computed over the ring Z/(2^N + 1), where 2^(2N/K) is a K-th root of
// unity, so that every product by a root is a shift: N is large enough for
// K times each coefficient of the convolution, below min(pieces) 2^(128 m),
// which the inverse transform gives; the recombination divides by K.
// The two forward transforms, the K pointwise products and the inverse
// transform run on every worker: where GMP's own product of that size runs
// on one, and a split into Karatsuba's three halves on three.
#pragma once

#include "ForkJoin.h"

#include <gmp.h>

#include <cstddef>

namespace uMachinPiRegister::splitting {

// The transform's shape for a product of `limbs` limbs in all: K = 2^k
// pieces of m limbs, ring elements of n limbs (N = 64 n).
struct TransformShape {
    int k = 0;
    std::size_t pieceLimbs = 0;    // m
    std::size_t elementLimbs = 0;  // n
};

// The shape for factors of `aLimbs` and `bLimbs` limbs, with 2^k pieces, 1 <= k <= 32.
TransformShape TransformShapeFor(std::size_t aLimbs, std::size_t bLimbs, int k);

// The k that costs least for factors of these sizes (pointwise products
// against the transforms' passes).
int BestTransformLength(std::size_t aLimbs, std::size_t bLimbs);

// a b into `out` (which may be a or b), every piece of work a task of
// `kind`; factors of any sign.  With k = 0 the shape is BestTransformLength's.
void MultiplyByTransform(ForkJoin& run, const char* kind, mpz_ptr out, mpz_srcptr a, mpz_srcptr b, int k = 0);

}  // namespace uMachinPiRegister::splitting
