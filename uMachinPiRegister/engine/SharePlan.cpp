// How the series are cut into shares of terms, and what each pass of a share divides.
#include "SharePlan.h"

#include "PrecisionPlan.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace uMachinPiRegister {

using engine::GroupPass;
using engine::Lanes;

namespace {

// For the vector kernels: arctan(1/5) in two shares of paired terms
// (k = 3, 5 | 11, 13 | ... and 7, 9 | 15, 17 | ...), the power stepping by
// 5^8 = 390 625 and each second term divided by 25 (k + 2) at once;
// arctan(1/239) whole, stepping by 239^2 = 57 121: one power division per
// term, where two shares stepping by 239^4 would take two.  The passes of a
// share run side by side on several workers, so three shares keep two or
// more cores busy.
const SeriesLayouts VectorLayouts = {{{{3, 8, true}, {7, 8, true}}, {{3, 2, false}}}};

// For the portable kernel, where a division costs the same at once or in two
// steps: arctan(1/5) in three shares (k = 3, 9, ...; 5, 11, ...; 7, 13, ...),
// stepping by 5^6 = 15 625, and arctan(1/239) whole, stepping by 239^2:
// shares of 0.33, 0.33, 0.33 and 0.29 of the plain arctan(1/5) work.
const SeriesLayouts PortableLayouts = {{{{3, 6, false}, {5, 6, false}, {7, 6, false}}, {{3, 2, false}}}};

bool Always()
{
    return true;
}

const KernelEntry Kernels[] = {
    {EngineKernel::Avx512, "avx512", engine::CpuHasAvx512, engine::RunGroupPassAvx512, &VectorLayouts},
    {EngineKernel::Avx2, "avx2", engine::CpuHasAvx2Fma, engine::RunGroupPassAvx2, &VectorLayouts},
    {EngineKernel::Portable, "portable", Always, engine::RunGroupPassPortable, &PortableLayouts},
};

// The sign a term takes in the sum, 0 for a lane without one.
double SignOf(std::int32_t k, bool active)
{
    return active ? SeriesSign(k) : 0.0;
}

}  // namespace

std::span<const KernelEntry> EngineKernels()
{
    return Kernels;
}

const KernelEntry& SupportedKernel(EngineKernel kernel, const std::function<bool(const KernelEntry&)>& supported)
{
    const auto chosen = std::find_if(std::begin(Kernels), std::end(Kernels),
                                     [&](const KernelEntry& entry) { return entry.kernel == kernel; });
    // Automatic starts at the fastest; the portable kernel, last, runs everywhere.
    const auto from = chosen == std::end(Kernels) ? std::begin(Kernels) : chosen;
    const auto found = std::find_if(from, std::end(Kernels), supported);
    return found == std::end(Kernels) ? std::end(Kernels)[-1] : *found;
}

const KernelEntry& SupportedKernel(EngineKernel kernel)
{
    return SupportedKernel(kernel, [](const KernelEntry& entry) { return entry.supported(); });
}

std::vector<std::int32_t> PassFirstTerms(const ShareTerms& share)
{
    std::vector<std::int32_t> firstTerms;
    for (std::int32_t k0 = share.layout.firstK; k0 <= share.lastK; k0 += share.layout.stride * Lanes)
        firstTerms.push_back(k0);
    return firstTerms;
}

namespace {

// How a pass divides its power from lane to lane: by x^stride at once, or in
// two divisions of x^(stride/2) when x^stride is too large a divisor.
struct PowerStepping {
    double divisor;
    bool twoSteps;
};

PowerStepping PowerSteppingOf(std::int32_t x, std::int32_t stride)
{
    double step = 1;
    for (std::int32_t i = 0; i < stride; ++i)
        step *= x;
    const bool twoSteps = step > static_cast<double>(engine::KernelDivisorMax);
    if (twoSteps)
        step = std::sqrt(step);
    assert(step <= static_cast<double>(engine::KernelDivisorMax) && (!twoSteps || stride % 2 == 0));
    return {step, twoSteps};
}

}  // namespace

GroupPass PlanPass(const ShareTerms& share, std::int32_t k0, std::int64_t combinedDivisorLimit)
{
    const ShareLayout& layout = share.layout;
    const std::int32_t stride = layout.stride, lastK = share.lastK;
    const double lx = Log10(share.x);
    const PowerStepping power = PowerSteppingOf(share.x, stride);
    const double xx = static_cast<double>(share.x) * share.x;
    GroupPass pass{};
    pass.n = share.n;
    // The power holds P_(k0-stride), whose limbs below the start limb of
    // term k0-stride+2 are zero.
    pass.start = StartLimb(std::max(1, k0 - stride + 2), lx);
    pass.powerSteps = power.twoSteps ? 2 : 1;
    std::int32_t captureSteps = 0;
    auto setCapture = [&](std::int32_t k, int j, std::int32_t& begin, std::int32_t& end) {
        // Term k is the last to write TermReg's limbs from its start limb
        // up to the start limb of term k + 2.
        begin = StartLimb(k, lx);
        end = k == lastK ? share.n : std::max(StartLimb(k + 2, lx), begin);
        if (end > begin)
            captureSteps = std::max(captureSteps, end + j - pass.start);
    };
    double largestSecondDivisor = 0;
    for (int j = 0; j < Lanes; ++j) {
        const std::int32_t k = k0 + stride * j;
        const bool active = k <= lastK;
        // The first term's power is given; it passes through unchanged.
        const bool divides = active && k != layout.firstK;
        pass.powerDivisor[0][j] = divides ? power.divisor : 1.0;
        pass.powerDivisor[1][j] = divides && power.twoSteps ? power.divisor : 1.0;
        pass.termDivisor[j] = active ? k : 1.0;
        pass.sign[j] = SignOf(k, active);
        if (active)
            setCapture(k, j, pass.captureBegin[j], pass.captureEnd[j]);
        const bool second = layout.paired && k + 2 <= lastK;
        pass.secondStepDivisor[j] = second ? xx : 1.0;
        pass.secondTermDivisor[j] = second ? k + 2 : 1.0;
        pass.secondSign[j] = SignOf(k + 2, second);
        if (second) {
            setCapture(k + 2, j, pass.secondCaptureBegin[j], pass.secondCaptureEnd[j]);
            largestSecondDivisor = std::max(largestSecondDivisor, xx * (k + 2));
        }
    }
    pass.captureSteps = captureSteps;
    pass.second = !layout.paired ? engine::SecondTerm::None
                  : largestSecondDivisor <= static_cast<double>(combinedDivisorLimit)
                      ? engine::SecondTerm::Combined
                      : engine::SecondTerm::Stepped;
    return pass;
}

std::int64_t WorkOf(const GroupPass& pass)
{
    std::int64_t divisionsPerLimb = 0;
    for (int j = 0; j < Lanes; ++j) {
        if (pass.sign[j] != 0)
            divisionsPerLimb += pass.powerSteps + 1;
        if (pass.secondSign[j] != 0)
            divisionsPerLimb += pass.second == engine::SecondTerm::Combined ? 1 : 2;
    }
    return divisionsPerLimb * (pass.n - pass.start);
}

std::int32_t LastPowerIndex(const ShareTerms& share)
{
    const ShareLayout& layout = share.layout;
    const std::int32_t lanes = (share.lastK - layout.firstK) / layout.stride;
    return share.lastK < layout.firstK ? layout.firstK : layout.firstK + lanes * layout.stride;
}

double RunLimbSteps(std::int32_t n, std::int32_t workDigits)
{
    double terms = 0;
    for (const MachinTerm& term : MachinTerms)
        terms += LastIndex(TermBound(term.x, term.factor, workDigits)) / 2.0;
    return 0.5 * n * terms;
}

}  // namespace uMachinPiRegister
