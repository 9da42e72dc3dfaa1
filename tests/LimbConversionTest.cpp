// The conversion to base-10^12 limbs by workers sharing a queue of pieces,
// against GMP's decimal text of the whole value.
#include "LimbConversion.h"

#include "TRegister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using namespace uMachinPiRegister::splitting;
using uLazRegisterArithDyn::RegLimbDigits;

struct QueueCase {
    const char* name;
    std::int32_t limbs;
    std::size_t workers;
    std::int32_t grain;
    bool leadingZeros = false;  // the value far below 10^(12 limbs)
};

// The value's decimals, RegLimbDigits a limb, zeros in front.
std::string DecimalsOf(mpz_srcptr value, std::int32_t limbs)
{
    std::string text(mpz_sizeinbase(value, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, value);
    text.resize(std::char_traits<char>::length(text.data()));
    if (text == "0")
        text.clear();
    return std::string(RegLimbDigits * static_cast<std::size_t>(limbs) - text.size(), '0') + text;
}

std::string DecimalsOfLimbs(const std::vector<std::int64_t>& limbs)
{
    std::string text;
    for (const std::int64_t limb : limbs) {
        const std::string digits = std::to_string(limb);
        text += std::string(RegLimbDigits - digits.size(), '0') + digits;
    }
    return text;
}

class QueueConversion : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueueConversion, GivesGmpsDecimalsOnAnyNumberOfWorkers)
{
    const QueueCase& c = GetParam();
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, static_cast<unsigned long>(c.limbs) * 31 + c.workers);
    GmpInteger bound, value;
    mpz_ui_pow_ui(bound.get(), 10, RegLimbDigits * static_cast<unsigned long>(c.limbs));
    if (c.leadingZeros)
        mpz_tdiv_q_2exp(bound.get(), bound.get(), mpz_sizeinbase(bound.get(), 2) / 2);
    mpz_urandomm(value.get(), random, bound.get());
    gmp_randclear(random);
    const std::string expected = DecimalsOf(value.get(), c.limbs);

    PowerTable powers;
    BuildPowerTable(c.limbs, powers);
    std::vector<LimbPiece> pieces(1);
    pieces[0].value = std::move(value);
    pieces[0].count = c.limbs;
    PieceQueue queue(std::move(pieces));
    std::vector<std::int64_t> limbs(static_cast<std::size_t>(c.limbs), -1);
    static const std::atomic<bool> never{false};
    const StopSignal stop(never);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < c.workers; ++w)
        threads.emplace_back([&] { ConvertFromQueue(queue, c.grain, powers, limbs.data(), stop); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(DecimalsOfLimbs(limbs), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueueConversion,
    ::testing::Values(QueueCase{"one_limb", 1, 3, 1},
                      QueueCase{"one_leaf_many_workers", LeafLimbs, 8, 1},
                      // One limb over a leaf: the first halving leaves a high part of one limb.
                      QueueCase{"a_leaf_and_a_limb", LeafLimbs + 1, 3, 1},
                      QueueCase{"grain_below_a_leaf", 1000, 3, 1},
                      QueueCase{"whole_on_one_worker", 5000, 1, 100},
                      QueueCase{"more_workers_than_pieces", 200, 8, 64},
                      // A value far below its limbs' range: the high pieces are zero.
                      QueueCase{"zero_high_pieces", 3000, 8, 40, true},
                      QueueCase{"many_pieces_on_eight", 20000, 8, 50}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// A worker that fails leaves the others waiting for nothing: once the run
// stops, every worker returns, and none waits for the piece the failed one held.
TEST(QueueConversion, EveryWorkerReturnsOnceTheRunStops)
{
    PowerTable powers;
    BuildPowerTable(4000, powers);
    std::vector<LimbPiece> pieces(1);
    mpz_ui_pow_ui(pieces[0].value.get(), 7, 100000);
    pieces[0].count = 4000;
    PieceQueue queue(std::move(pieces));
    std::vector<std::int64_t> limbs(4000);
    std::atomic<bool> abort{false};
    StopSignal stop(abort);
    // The one piece is taken and never put back nor done: its worker failed.
    LimbPiece held;
    ASSERT_TRUE(queue.Take(held, stop));
    std::vector<std::thread> threads;
    std::atomic<int> returned{0};
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&] {
            ConvertFromQueue(queue, 16, powers, limbs.data(), stop);
            ++returned;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(returned.load(), 0) << "a worker left while a piece was still being worked on";
    stop.Cancel();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(returned.load(), 3);
}

}  // namespace
