// Each pass kernel against the register operations, lane by lane.
#include "SeriesKernel.h"
#include "SharePlan.h"
#include "TRegister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using uLazRegisterArithDyn::RegBase;
using uLazRegisterArithDyn::RegNew;
using uLazRegisterArithDyn::TRegister;

// A pass of random lanes on random limbs against the register operations one
// lane after the other: the power limb for limb, the sum as a value, and the
// captured term limbs.
class KernelAgainstRegisterOperations : public ::testing::TestWithParam<KernelEntry> {};

// Each round sets up one pass twice, as doubles for the kernel and as registers for the reference.
// The reference works out the expected power, sum and captured limbs first, then the kernel runs
// once on its own arrays and the results are compared.
TEST_P(KernelAgainstRegisterOperations, RandomPasses)
{
    if (!GetParam().supported())
        GTEST_SKIP() << "this CPU lacks " << GetParam().name;
    // The seed is fixed, so the round number in a failure message leads back to the same pass.
    std::mt19937_64 random(4711);
    // Powers of 25 = 5^2, up to 25^5 = 9765625, and 57121 = 239^2.
    const double powerDivisors[] = {1, 25, 625, 15625, 57121, 9765625};
    for (int round = 0; round < 600; ++round) {
        // The first 100 rounds stay at 1 to 40 limbs, where short registers come up often; later
        // ones go up to 400. The start is below n, so at least one limb is worked on.
        const std::int32_t n = 1 + static_cast<std::int32_t>(random() % (round < 100 ? 40 : 400));
        const std::int32_t start = static_cast<std::int32_t>(random() % n);
        const int lanes = 1 + static_cast<int>(random() % engine::Lanes);
        engine::GroupPass pass{};
        constexpr std::size_t front = engine::Lanes;
        // Both arrays have Lanes zeros before limb 0 and Lanes after limb n - 1, and the pass
        // points behind the front ones. A kernel that touches up to Lanes elements beyond either
        // end stays inside the vector.
        std::vector<double> power(static_cast<std::size_t>(n) + engine::Lanes + front, 0.0), sum(power.size(), 0.0);
        // No quotient limb can be -7, so a write outside the capture ranges shows up in the
        // comparison of the whole term array.
        std::vector<std::int64_t> term(static_cast<std::size_t>(n), -7), expectedTerm = term;
        TRegister P = RegNew(n), S = RegNew(n);
        for (std::int32_t i = 0; i < n; ++i) {
            // Rows of zeros and of nines test the remainder corrections at their edges.
            const std::uint64_t kind = random() % 8;
            if (i >= start)
                P[i] = kind == 0 ? 0 : kind == 1 ? RegBase - 1 : static_cast<std::int64_t>(random() % RegBase);
            // The sum's limbs below the start must come out unchanged.
            S[i] = static_cast<std::int64_t>(random() % RegBase);
        }
        // Limbs in base 10^12 convert exactly, as a double holds whole numbers up to 2^53, about 9
        // * 10^15.
        for (std::int32_t i = 0; i < n; ++i) {
            power[static_cast<std::size_t>(i) + front] = static_cast<double>(P[i]);
            sum[static_cast<std::size_t>(i) + front] = static_cast<double>(S[i]);
        }
        pass.power = power.data() + front;
        pass.sum = sum.data() + front;
        pass.term = term.data();
        pass.start = start;
        pass.n = n;
        pass.powerSteps = 1 + static_cast<int>(random() % 2);
        // Sum of the lanes' signed terms, limb by limb without carries.
        std::vector<__int128> expectedSum(static_cast<std::size_t>(n));
        // The limbs below the start are copied too, though no term is added to them, so the
        // comparison also notices a kernel that changes them.
        for (std::int32_t i = 0; i < n; ++i)
            expectedSum[static_cast<std::size_t>(i)] = S[i];
        std::int32_t captureSteps = 0;
        for (int j = 0; j < engine::Lanes; ++j) {
            const bool active = j < lanes;
            // Unused lanes and steps get neutral values: dividing by 1 leaves the power alone and
            // a sign of 0 keeps the term out of the sum.
            for (int s = 0; s < 2; ++s)
                pass.powerDivisor[s][j] = active && s < pass.powerSteps ? powerDivisors[random() % 6] : 1.0;
            pass.termDivisor[j] = active ? static_cast<double>(1 + random() % (random() % 2 ? 100 : 9299417)) : 1.0;
            pass.sign[j] = active ? (random() % 2 ? 1.0 : -1.0) : 0.0;
            // Begin lies in start to n and end in begin to n, so a range can be empty but never
            // reaches below the start.
            const std::int32_t begin = start + static_cast<std::int32_t>(random() % (n - start + 1));
            const std::int32_t end = begin + static_cast<std::int32_t>(random() % (n - begin + 1));
            pass.captureBegin[j] = active ? begin : 0;
            pass.captureEnd[j] = active ? end : 0;
            if (active && end > begin)
                captureSteps = std::max(captureSteps, end + j - start);
        }
        // A second term per lane: none, from one combined divisor, or in two steps.
        pass.second = static_cast<engine::SecondTerm>(random() % 3);
        const double stepDivisors[] = {1, 25, 625, 57121};
        for (int j = 0; j < engine::Lanes; ++j) {
            const bool active = j < lanes && pass.second != engine::SecondTerm::None;
            double step = active ? stepDivisors[random() % 4] : 1.0;
            double divisor = active ? static_cast<double>(1 + random() % 9299417) : 1.0;
            if (pass.second == engine::SecondTerm::Combined) {
                // The product must stay a lazy divisor; the largest one is tried too.
                divisor = std::min(divisor, std::floor(engine::LazyDivisorMax / step));
                if (random() % 4 == 0)
                    divisor = std::floor(engine::LazyDivisorMax / step);
            }
            pass.secondStepDivisor[j] = step;
            pass.secondTermDivisor[j] = divisor;
            pass.secondSign[j] = active ? (random() % 2 ? 1.0 : -1.0) : 0.0;
            const std::int32_t begin = start + static_cast<std::int32_t>(random() % (n - start + 1));
            const std::int32_t end = begin + static_cast<std::int32_t>(random() % (n - begin + 1));
            pass.secondCaptureBegin[j] = active ? begin : 0;
            pass.secondCaptureEnd[j] = active ? end : 0;
            if (active && end > begin)
                captureSteps = std::max(captureSteps, end + j - start);
        }
        pass.captureSteps = captureSteps;
        // P is divided in place, so lane j takes its term from the power after the divisions of
        // lanes 0 to j. Where capture ranges overlap, the later lane wins, and within a lane the
        // second term wins over the first; the kernel must leave the same limbs.
        for (int j = 0; j < lanes; ++j) {
            for (int s = 0; s < pass.powerSteps; ++s)
                uLazRegisterArithDyn::RegDiv(P, static_cast<std::int64_t>(pass.powerDivisor[s][j]), n, start);
            TRegister T = RegNew(n);
            uLazRegisterArithDyn::RegDivTo(P, static_cast<std::int64_t>(pass.termDivisor[j]), n, start, T);
            for (std::int32_t i = start; i < n; ++i) {
                expectedSum[static_cast<std::size_t>(i)] += static_cast<__int128>(pass.sign[j]) * T[i];
                if (i >= pass.captureBegin[j] && i < pass.captureEnd[j])
                    expectedTerm[static_cast<std::size_t>(i)] = T[i];
            }
            if (pass.second == engine::SecondTerm::None)
                continue;
            // The step division works on a copy, because the next lane has to go on from P itself.
            TRegister stepped = P.Copy();
            uLazRegisterArithDyn::RegDiv(stepped, static_cast<std::int64_t>(pass.secondStepDivisor[j]), n, start);
            TRegister T2 = RegNew(n);
            // Two truncating divisions serve as reference for the combined divisor too, since they
            // give the same quotient as one by the product: 1000 / 25 = 40 and 40 / 7 = 5, just as
            // 1000 / 175 = 5.
            uLazRegisterArithDyn::RegDivTo(stepped, static_cast<std::int64_t>(pass.secondTermDivisor[j]), n, start, T2);
            for (std::int32_t i = start; i < n; ++i) {
                expectedSum[static_cast<std::size_t>(i)] += static_cast<__int128>(pass.secondSign[j]) * T2[i];
                if (i >= pass.secondCaptureBegin[j] && i < pass.secondCaptureEnd[j])
                    expectedTerm[static_cast<std::size_t>(i)] = T2[i];
            }
        }
        GetParam().run(pass);

        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_EQ(static_cast<std::int64_t>(pass.power[i]), P[i]) << "power limb " << i << ", round " << round;
        ASSERT_EQ(term, expectedTerm) << "captured term limbs, round " << round;
        // The sum may hold its digits unsettled; compare values.
        __int128 carryExpected = 0, carryActual = 0;
        for (std::int32_t i = n - 1; i >= 0; --i) {
            __int128 e = expectedSum[static_cast<std::size_t>(i)] + carryExpected;
            __int128 a = static_cast<__int128>(pass.sum[i]) + carryActual;
            // The carry is rounded down, not towards zero, so that each digit lands in 0 to
            // RegBase - 1. A limb of -5 becomes the digit RegBase - 5 with a carry of -1.
            carryExpected = (e - ((e % RegBase) + RegBase) % RegBase) / RegBase;
            carryActual = (a - ((a % RegBase) + RegBase) % RegBase) / RegBase;
            ASSERT_EQ(static_cast<std::int64_t>(e - carryExpected * RegBase),
                      static_cast<std::int64_t>(a - carryActual * RegBase))
                << "sum limb " << i << ", round " << round;
        }
        // What is carried out of the top limb must match too, or sums that differ by a multiple of
        // the whole register's range would pass as equal.
        ASSERT_EQ(static_cast<std::int64_t>(carryExpected), static_cast<std::int64_t>(carryActual)) << round;
    }
}

// EngineKernels is called twice here, so both calls must refer to the same storage for the two
// iterators to form a range.
INSTANTIATE_TEST_SUITE_P(Kernels, KernelAgainstRegisterOperations,
                         ::testing::ValuesIn(EngineKernels().begin(), EngineKernels().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
