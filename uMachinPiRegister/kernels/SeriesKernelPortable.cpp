// One fused pass of the series engine, in portable 64-bit integer arithmetic.
#include "SeriesKernel.h"
#include "SeriesKernelDriver.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <limits>

namespace uMachinPiRegister::engine {

namespace {

// The register base, unsigned for the 64-bit remainders below.
constexpr auto Base = static_cast<std::uint64_t>(uLazRegisterArithDyn::RegBase);

// The largest d with d * 10^12 <= 2^64: up to it v = r * 10^12 + limb (r < d)
// fits 64 bits; the engine's divisors stay below it (x^6 = 15 625, x^2 = 57 121,
// k <= 9 299 417), larger ones take a 128-bit intermediate.
constexpr std::uint64_t PortableDivisorMax = std::numeric_limits<std::uint64_t>::max() / Base;
static_assert(PortableDivisorMax == 18'446'744);

// q = trunc((remainder * 10^12 + p) / d) and remainder := what it leaves, for remainder < d.
std::uint64_t Divide(std::uint64_t p, std::uint64_t& remainder, std::uint64_t d)
{
    if (d > PortableDivisorMax) {
        const unsigned __int128 v = static_cast<unsigned __int128>(remainder) * Base + p;
        remainder = static_cast<std::uint64_t>(v % d);
        return static_cast<std::uint64_t>(v / d);
    }
    const std::uint64_t v = remainder * Base + p;
    remainder = v % d;
    return v / d;
}

// The exact scalar policy for DrivePass: every division exact in 64-bit
// integers, lane by lane.
class PortableSteps {
public:
    explicit PortableSteps(const GroupPass& pass) : pass_(pass), second_(pass.second != SecondTerm::None)
    {
        for (int j = 0; j < Lanes; ++j) {
            for (int s = 0; s < 2; ++s)
                powerDivisor_[s][j] = static_cast<std::uint64_t>(pass.powerDivisor[s][j]);
            termDivisor_[0][j] = static_cast<std::uint64_t>(pass.termDivisor[j]);
            sign_[0][j] = static_cast<std::int64_t>(pass.sign[j]);
            // Both ways of dividing the second term give the same digits; here it
            // is always in two steps, which keeps every intermediate below 2^64.
            stepDivisor_[j] = second_ ? static_cast<std::uint64_t>(pass.secondStepDivisor[j]) : 1;
            termDivisor_[1][j] = second_ ? static_cast<std::uint64_t>(pass.secondTermDivisor[j]) : 1;
            sign_[1][j] = second_ ? static_cast<std::int64_t>(pass.secondSign[j]) : 0;
            for (std::uint64_t d : {termDivisor_[0][j], termDivisor_[1][j], stepDivisor_[j], powerDivisor_[0][j]}) {
                assert(d >= 1 && d <= static_cast<std::uint64_t>(LazyDivisorMax));
                (void)d;
            }
        }
    }

    void CarefulSteps(std::int32_t from, std::int32_t to) { StepLoop<true>(from, to); }
    void PlainSteps(std::int32_t from, std::int32_t to) { StepLoop<false>(from, to); }
    // Exact remainders need no settling before the last steps.
    void BeginDrain() {}

private:
    // Steps t in [from, to); careful ones also capture term limbs and record
    // the remainders at limb n-1.
    template <bool Careful>
    void StepLoop(std::int32_t from, std::int32_t to)
    {
        const GroupPass& pass = pass_;
        for (std::int32_t t = from; t < to; ++t) {
            // Lanes from the back, so each reads what the lane before produced in the last step.
            for (int j = Lanes - 1; j >= 0; --j) {
                std::uint64_t p = j == 0 ? static_cast<std::uint64_t>(pass.power[t]) : power_[j - 1];
                for (int s = 0; s < pass.powerSteps; ++s)
                    p = Divide(p, powerRemainder_[s][j], powerDivisor_[s][j]);
                power_[j] = p;
                const std::int32_t limb = t - j;
                std::int64_t below = j == 0 ? static_cast<std::int64_t>(pass.sum[t]) : sum_[j - 1];
                const std::uint64_t q = Divide(p, termRemainder_[0][j], termDivisor_[0][j]);
                below += sign_[0][j] * static_cast<std::int64_t>(q);
                if (Careful && pass.term && limb >= pass.captureBegin[j] && limb < pass.captureEnd[j])
                    pass.term[limb] = static_cast<std::int64_t>(q);
                if (second_) {
                    const std::uint64_t stepped = Divide(p, stepRemainder_[j], stepDivisor_[j]);
                    const std::uint64_t q2 = Divide(stepped, termRemainder_[1][j], termDivisor_[1][j]);
                    below += sign_[1][j] * static_cast<std::int64_t>(q2);
                    if (Careful && pass.term && limb >= pass.secondCaptureBegin[j] && limb < pass.secondCaptureEnd[j])
                        pass.term[limb] = static_cast<std::int64_t>(q2);
                }
                sum_[j] = below;
                if (Careful && pass.remainders && limb == pass.n - 1)
                    RecordRemainders(j);
            }
            const std::int32_t out = t - (Lanes - 1);
            if (out >= pass.start) {
                pass.power[out] = static_cast<double>(power_[Lanes - 1]);
                pass.sum[out] = static_cast<double>(sum_[Lanes - 1]);
            }
        }
    }

    // Lane j's remainders after limb n-1, each two-step chain folded into one.
    void RecordRemainders(int j)
    {
        pass_.remainders->power[j] =
            static_cast<double>(FoldedRemainder(powerRemainder_[0][j], powerDivisor_[0][j], powerRemainder_[1][j]));
        pass_.remainders->term[j] = static_cast<double>(termRemainder_[0][j]);
        pass_.remainders->second[j] =
            static_cast<double>(FoldedRemainder(stepRemainder_[j], stepDivisor_[j], termRemainder_[1][j]));
    }

    const GroupPass& pass_;
    const bool second_;
    std::uint64_t powerRemainder_[2][Lanes] = {};
    std::uint64_t termRemainder_[2][Lanes] = {};
    std::uint64_t stepRemainder_[Lanes] = {};
    std::uint64_t power_[Lanes] = {};
    std::int64_t sum_[Lanes] = {};
    std::uint64_t powerDivisor_[2][Lanes], termDivisor_[2][Lanes], stepDivisor_[Lanes];
    std::int64_t sign_[2][Lanes];  // -1, 0 or 1
};

}  // namespace

void RunGroupPassPortable(const GroupPass& pass)
{
    DrivePass<PortableSteps>(pass);
}

}  // namespace uMachinPiRegister::engine
