// What the lcm of a range of odd numbers shares with their product, and the
// lcms of two neighbouring ranges with each other, against GMP's own lcm and gcd.
#include "OddFactors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using uMachinPiRegister::splitting::CofactorsOfNeighbouringLcms;
using uMachinPiRegister::splitting::GcdOfNeighbouringLcms;
using uMachinPiRegister::splitting::GmpInteger;
using uMachinPiRegister::splitting::LcmOfOddNumbers;
using uMachinPiRegister::splitting::LcmOfOddNumbersPart;
using uMachinPiRegister::splitting::ProductOfIntegers;
using uMachinPiRegister::splitting::OddFactors;
using uMachinPiRegister::splitting::ProductOverLcm;

// lcm and product of 2a + 1 .. 2b - 1, one number at a time.
void LcmAndProduct(std::int64_t a, std::int64_t b, GmpInteger& lcm, GmpInteger& product)
{
    mpz_set_ui(lcm.get(), 1);
    mpz_set_ui(product.get(), 1);
    for (std::int64_t j = a; j < b; ++j) {
        mpz_lcm_ui(lcm.get(), lcm.get(), static_cast<unsigned long>(2 * j + 1));
        mpz_mul_ui(product.get(), product.get(), static_cast<unsigned long>(2 * j + 1));
    }
}

std::string Text(const GmpInteger& value)
{
    std::string text(mpz_sizeinbase(value.get(), 10) + 2, '\0');
    mpz_get_str(text.data(), 10, value.get());
    return text.c_str();
}

// Every range of the first 150 odd numbers: powers of 3, 5 and 7 (27, 81, 125,
// 243, 343) inside and at the ends of ranges, and 1 at j = 0.
TEST(OddFactors, ProductOverLcmIsTheProductDividedByTheLcm)
{
    const OddFactors factors(150);
    for (std::int64_t a = 0; a < 150; ++a)
        for (std::int64_t b = a + 1; b <= 150; ++b) {
            GmpInteger lcm, product, expected, excess;
            LcmAndProduct(a, b, lcm, product);
            mpz_divexact(expected.get(), product.get(), lcm.get());
            ProductOverLcm(factors, a, b, excess);
            ASSERT_EQ(Text(excess), Text(expected)) << "j = " << a << " .. " << b - 1;
        }
}

TEST(OddFactors, GcdOfNeighbouringLcmsIsTheGcdOfBoth)
{
    const OddFactors factors(64);
    for (std::int64_t a = 0; a < 64; ++a)
        for (std::int64_t m = a + 1; m < 64; ++m)
            for (std::int64_t b = m + 1; b <= 64; ++b) {
                GmpInteger left, right, unused, expected, shared;
                LcmAndProduct(a, m, left, unused);
                LcmAndProduct(m, b, right, unused);
                mpz_gcd(expected.get(), left.get(), right.get());
                GcdOfNeighbouringLcms(factors, a, m, b, shared);
                ASSERT_EQ(Text(shared), Text(expected)) << a << " .. " << m << " .. " << b;
            }
}

// L / L_L and L / L_R for every split of the first 64 odd numbers: primes
// above the range's length with an odd multiple in one half only (11 in
// 33 .. 39 beside 41 .. 47), powers of 3 and 5 whose largest lies in one half,
// primes whose one multiple is the range's first or last number.
void ExpectCofactors(const OddFactors& factors, std::int64_t a, std::int64_t m, std::int64_t b)
{
    GmpInteger left, right, whole, unused, expectedRight, expectedLeft, madeRight, madeLeft;
    LcmAndProduct(a, m, left, unused);
    LcmAndProduct(m, b, right, unused);
    mpz_lcm(whole.get(), left.get(), right.get());
    mpz_divexact(expectedRight.get(), whole.get(), left.get());
    mpz_divexact(expectedLeft.get(), whole.get(), right.get());
    CofactorsOfNeighbouringLcms(factors, a, m, b, madeRight, madeLeft);
    ASSERT_EQ(Text(madeRight), Text(expectedRight)) << "L / L_L, " << a << " .. " << m << " .. " << b;
    ASSERT_EQ(Text(madeLeft), Text(expectedLeft)) << "L / L_R, " << a << " .. " << m << " .. " << b;
}

TEST(OddFactors, CofactorsOfNeighbouringLcmsAreTheLcmOverEachHalf)
{
    const OddFactors factors(64);
    for (std::int64_t a = 0; a < 64; ++a)
        for (std::int64_t m = a + 1; m < 64; ++m)
            for (std::int64_t b = m + 1; b <= 64; ++b)
                ExpectCofactors(factors, a, m, b);
}

// The sieve in segments side by side is the sieve: each number's smallest
// prime factor by trial division, and the same primes in order, for counts
// whose segments end on and off the squares of primes.
TEST(OddFactors, SegmentsSideBySideGiveTheWholeSieve)
{
    for (const std::int64_t count : {1, 2, 5, 61, 5000}) {
        const OddFactors whole(count);
        for (const std::size_t segments : {1u, 3u, 8u, 64u}) {
            OddFactors parts(count, segments);
            ASSERT_EQ(parts.Segments(), segments);
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < segments; ++i)
                threads.emplace_back([&parts, i, segments] { parts.SieveSegment(segments - 1 - i); });
            for (std::thread& thread : threads)
                thread.join();
            parts.CollectPrimes();
            for (std::int64_t j = 1; j < count; ++j) {
                std::uint32_t smallest = 3;
                const std::uint64_t odd = 2 * static_cast<std::uint64_t>(j) + 1;
                while (odd % smallest != 0)
                    smallest += 2;
                ASSERT_EQ(parts.SmallestPrime(j), smallest) << 2 * j + 1 << ", " << segments << " segments";
                ASSERT_EQ(whole.SmallestPrime(j), smallest) << 2 * j + 1;
            }
            const auto expected = whole.PrimesUpTo(2 * static_cast<std::uint64_t>(count));
            const auto got = parts.PrimesUpTo(2 * static_cast<std::uint64_t>(count));
            ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()),
                      std::vector<std::uint32_t>(expected.begin(), expected.end()));
        }
    }
}

// The lcm of every first b odd numbers, up to the sieve's last one: each b
// that ends on a prime power (3^5 = 243 at b = 122, 5^3 at 63) adds it whole.
TEST(OddFactors, LcmOfOddNumbersIsGmpsLcm)
{
    const OddFactors factors(300);
    for (std::int64_t b = 1; b <= 300; ++b) {
        GmpInteger lcm, unused, got;
        LcmAndProduct(0, b, lcm, unused);
        LcmOfOddNumbers(factors, b, got);
        ASSERT_EQ(Text(got), Text(lcm)) << "1 .. " << 2 * b - 1;
    }
}

// The lcm in parts, as the workers make it: the parts' product is the lcm
// whatever their count, more parts than primes (empty parts are 1) and one
// part left over by uneven slices included.  A slice boundary dropped or
// taken twice loses or repeats a prime and changes the product.
TEST(OddFactors, LcmPartsMultiplyToTheLcm)
{
    const OddFactors factors(300);
    for (const std::int64_t b : {1, 2, 3, 63, 122, 300})
        for (const std::size_t parts : {1, 2, 3, 7, 64, 200}) {
            GmpInteger lcm;
            LcmOfOddNumbers(factors, b, lcm);
            std::vector<GmpInteger> made(parts);
            for (std::size_t part = 0; part < parts; ++part)
                LcmOfOddNumbersPart(factors, b, part, parts, made[part]);
            GmpInteger product;
            ProductOfIntegers(made, product);
            ASSERT_EQ(Text(product), Text(lcm)) << "1 .. " << 2 * b - 1 << " in " << parts << " parts";
        }
}

// Ranges far out, where most primes divide one number only and large prime
// powers stand alone; and the sieve's last number.
struct FarRange {
    std::int64_t a, m, b;
};

class OddFactorsFarOut : public ::testing::TestWithParam<FarRange> {};

TEST_P(OddFactorsFarOut, AgreeWithGmp)
{
    const FarRange& r = GetParam();
    const OddFactors factors(r.b);
    GmpInteger lcm, product, expected, excess;
    LcmAndProduct(r.a, r.b, lcm, product);
    mpz_divexact(expected.get(), product.get(), lcm.get());
    ProductOverLcm(factors, r.a, r.b, excess);
    EXPECT_EQ(Text(excess), Text(expected));
    GmpInteger left, right, unused, shared;
    LcmAndProduct(r.a, r.m, left, unused);
    LcmAndProduct(r.m, r.b, right, unused);
    mpz_gcd(expected.get(), left.get(), right.get());
    GcdOfNeighbouringLcms(factors, r.a, r.m, r.b, shared);
    EXPECT_EQ(Text(shared), Text(expected));
    ExpectCofactors(factors, r.a, r.m, r.b);
}

INSTANTIATE_TEST_SUITE_P(Table, OddFactorsFarOut,
                         ::testing::Values(FarRange{4000, 4050, 4100},
                                           // 3^13 = 1 594 323 at j = 797 161, alone in its range
                                           FarRange{797'000, 797'161, 797'300},
                                           // lengths the merges meet: 2 048 terms and more
                                           FarRange{1'000'000, 1'001'024, 1'003'072},
                                           FarRange{0, 3000, 6000},
                                           // halves of unequal length, a prime's one multiple p q with q = 3, 5, 7 in either
                                           FarRange{20'000, 20'700, 21'000}, FarRange{0, 1, 9'000}));

}  // namespace
