// A large product as smaller ones side by side, against GMP's own product.
#include "ParallelProduct.h"
#include "RandomInteger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using uMachinPiRegister::splitting::GmpInteger;
using uMachinPiRegister::splitting::ParallelProduct;

struct ProductRow {
    const char* name;
    std::size_t aBits, bBits;
    int levels;
    int aSign, bSign;  // -1, 0 (the factor is zero) or 1
    std::size_t expectedProducts;
};

class SplitProduct : public ::testing::TestWithParam<ProductRow> {};

void Random(GmpInteger& out, std::size_t bits, int sign, gmp_randstate_t state)
{
    if (sign == 0 || bits == 0) {
        mpz_set_ui(out.get(), 0);
        return;
    }
    testsupport::RandomOfBits(out.get(), bits, state);
    if (sign < 0)
        mpz_neg(out.get(), out.get());
}

TEST_P(SplitProduct, EqualsGmpsProductOnAnyNumberOfThreads)
{
    const ProductRow& row = GetParam();
    gmp_randstate_t state;
    gmp_randinit_default(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(row.aBits * 31 + row.bBits));
    GmpInteger a, b, expected;
    Random(a, row.aBits, row.aSign, state);
    Random(b, row.bBits, row.bSign, state);
    gmp_randclear(state);
    mpz_mul(expected.get(), a.get(), b.get());
    for (std::size_t threads : {1u, 3u, 8u}) {
        ParallelProduct product(a.get(), b.get(), row.levels);
        EXPECT_EQ(product.Products(), row.expectedProducts);
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (std::size_t i; (i = next++) < product.Products();)
                    product.Product(i);
            });
        for (std::thread& worker : workers)
            worker.join();
        GmpInteger got;
        product.Combine(got.get());
        EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << threads << " threads";
    }
}

// Sizes around the least split (65 536 bits), balanced and not, through one
// and two levels; each row names what it would catch.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitProduct,
    ::testing::Values(ProductRow{"no_split_asked", 1 << 20, 1 << 20, 0, 1, 1, 1},
                      ProductRow{"below_the_least_split", 65535, 65535, 2, 1, 1, 1},
                      ProductRow{"at_the_least_split", 65536, 65536, 1, 1, 1, 3},
                      ProductRow{"balanced_one_level", 1 << 20, 1 << 20, 1, 1, 1, 3},
                      ProductRow{"balanced_two_levels", 1 << 20, 1 << 20, 2, 1, 1, 9},
                      // A split that is no limb multiple would shift the middle term wrongly.
                      ProductRow{"odd_sizes", 1'000'003, 999'999, 2, 1, 1, 9},
                      // One factor within the split: the larger alone is split.
                      ProductRow{"unbalanced", 1 << 21, 300'000, 1, 1, 1, 2},
                      ProductRow{"unbalanced_two_levels", 1 << 21, 300'000, 2, 1, 1, 4},
                      ProductRow{"one_limb_factor", 1 << 20, 64, 2, 1, 1, 1},
                      ProductRow{"a_zero_factor", 1 << 20, 0, 2, 1, 0, 1},
                      ProductRow{"negative_times_positive", 1 << 20, 1 << 19, 1, -1, 1, 2},
                      ProductRow{"negative_times_negative", 1 << 20, 1 << 20, 2, -1, -1, 9}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
