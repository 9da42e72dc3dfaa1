// A large product as several smaller ones that run side by side.
//
// a b by one or two levels of Karatsuba: split at k bits, a = a1 2^k + a0 and
// b = b1 2^k + b0, then a b = z2 2^2k + (z1 - z2 - z0) 2^k + z0 with
// z2 = a1 b1, z0 = a0 b0, z1 = (a1 + a0)(b1 + b0): three products of half the
// size, each of about half the time of the whole in GMP's FFT range, so 3
// workers take about half its time, 9 on two levels about a quarter.  Where one
// factor has fewer bits than the split, the other alone is split: two
// products a1 b and a0 b.  The leaves are GMP's own products.
#pragma once

#include "ForkJoin.h"
#include "GmpInteger.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace uMachinPiRegister::splitting {

class ParallelProduct {
public:
    // Plans a b as products `levels` splits deep (0: the one product); a and
    // b are read now and not kept.  Factors of any sign, zero included.
    ParallelProduct(mpz_srcptr a, mpz_srcptr b, int levels);

    // The products to compute, independent of each other.
    std::size_t Products() const { return leaves_.size(); }
    // Product i, on any thread; each once.
    void Product(std::size_t i);
    // a b into `out`, once every product is done.
    void Combine(mpz_ptr out);

private:
    struct Node {
        GmpInteger x, y;      // the factors, until the node is split or multiplied
        GmpInteger value;     // the node's product once known
        std::size_t shift = 0;  // k, the split's bits
        int children[3] = {-1, -1, -1};
        bool karatsuba = false;  // three children; otherwise two (x1 y, x0 y) or none
    };
    void Split(int node, int levels);
    void AddChild(int parent, int index, GmpInteger&& x, GmpInteger&& y, int levels);
    void CombineNode(int node);

    std::deque<Node> nodes_;  // a node stays where it is while others are added
    std::vector<int> leaves_;
    bool negative_ = false;
};

// From these sizes on, a product split across the workers goes by the
// transform: for factors of 2^20 and 2^19 bits it took 0.0015 s on 8
// workers of a Zen 3 EPYC against Karatsuba's 0.0017 s (two levels) and
// GMP's 0.0032 s, of 2^23 bits each 0.014 s against 0.023 s and 0.048 s;
// below, about as long.  Its work is about 1.2 times GMP's, spread over
// every worker, where Karatsuba's halves spread over three.
constexpr std::size_t TransformLargerBits = 1 << 20;
constexpr std::size_t TransformSmallerBits = 1 << 19;

// How many levels to split `products` products of one size into for
// `workers` workers: a level turns each into three of half the size, each
// about half the time, so the time is about the share of the tasks a worker
// takes (at least one) times 2^-levels.  The least time, the fewest levels
// among near equals; at most two.
int SplitLevelsFor(std::size_t products, std::size_t workers);

// a b into `out` (which may be a or b), the larger factor cut into about
// `pieces` pieces of at least the smaller one's limbs, each multiplied by
// it as a task of `kind`, side by side.
void MultiplyByPieces(ForkJoin& run, const char* kind, mpz_ptr out, mpz_srcptr a, mpz_srcptr b, std::size_t pieces);

// a b into `out` (which may be a or b), each piece of work a task of
// `kind`: with `levels` 0 by GMP on one worker; otherwise split across the
// workers, large factors by the transform (TransformProduct.h) on all of
// them, smaller ones into Karatsuba's products `levels` splits deep.
void MultiplyBeside(ForkJoin& run, const char* kind, mpz_ptr out, mpz_srcptr a, mpz_srcptr b, int levels);

}  // namespace uMachinPiRegister::splitting
