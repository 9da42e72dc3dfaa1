// One fused pass of the series engine: a wavefront of many term divisions over the limbs.
#pragma once

#include "TRegister.h"

#include <cstdint>

// A region of functions compiled for an instruction set, as the vector
// kernels' files open and close it around their code: GCC takes target
// options, Clang an attribute applied to every function in the region.
#define MACHINPI_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define MACHINPI_TARGET_REGION(isa) MACHINPI_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define MACHINPI_TARGET_REGION_END MACHINPI_PRAGMA(clang attribute pop)
#else
#define MACHINPI_TARGET_REGION(isa) MACHINPI_PRAGMA(GCC push_options) MACHINPI_PRAGMA(GCC target(isa))
#define MACHINPI_TARGET_REGION_END MACHINPI_PRAGMA(GCC pop_options)
#endif

namespace uMachinPiRegister::engine {

// Terms per pass.  Lane j works one limb behind lane j-1, on the power that
// lane j-1 produced in the step before, so the lanes of a step are independent.
inline constexpr int Lanes = 32;

// 10^12 = 2^12 * 5^12, so r * 10^12 is exact in a double exactly when r * 5^12 is.
inline constexpr std::int64_t Pow5To12 = 244'140'625;
static_assert(Pow5To12 << uLazRegisterArithDyn::RegLimbDigits == uLazRegisterArithDyn::RegBase);

// The largest d with d * 5^12 < 2^53: for remainders |r| < d up to it,
// r * 10^12 is exact in double precision, which the division by reciprocal
// estimate needs.
inline constexpr std::int64_t KernelDivisorMax = ((std::int64_t{1} << 53) - 1) / Pow5To12;
static_assert(KernelDivisorMax == 36'893'488);

// The quotient estimate of the vector kernels lies within this of the exact
// quotient: the rounded 10^12 / d brings at most 10^12 * 2^-53 = 1.1e-4, the
// rounding of the fused sum below 2^40 at most 2^-13 = 1.2e-4, and p / d far less.
inline constexpr double QuotientEstimateError = 3e-4;
static_assert(QuotientEstimateError > uLazRegisterArithDyn::RegBaseAsDouble / 9007199254740992.0 + 1.0 / 8192);

// A lazy division rounds its estimate to the nearest integer, so its
// remainder keeps |r| <= (1/2 + 3e-4) d rather than r < d: the largest lazy
// divisor is the one whose remainders still stay below KernelDivisorMax,
// taken a round figure below it.
inline constexpr std::int64_t LazyDivisorMax = 73'000'000;
static_assert(LazyDivisorMax * (0.5 + QuotientEstimateError) < KernelDivisorMax);
static_assert(LazyDivisorMax < 2 * KernelDivisorMax);

// How a lane's second term (k + 2 from the power P_k) is divided: not at all,
// by the one divisor x^2 (k + 2), or by x^2 and then by k + 2.
enum class SecondTerm { None, Combined, Stepped };

// Lets a pass run on the same limbs as the pass before it, a little behind
// it: a pass's step t reads limb t of the power and the sum, which the pass
// before writes at its step t + Lanes - 1, and writes limb t - (Lanes - 1).
// The kernel asks before each block of steps and reports each block done.
class PassGate {
public:
    // Before the steps below `to` (and, for the first block, before reading
    // the limbs below the start): waits until the pass before has done its
    // steps below to + Lanes - 1, or all of them.  False when the run stops;
    // the kernel then returns at once, its pass unfinished.
    virtual bool Enter(std::int32_t to) = 0;
    // The steps below `done` are done: their limbs are final.
    virtual void Leave(std::int32_t done) = 0;

protected:
    ~PassGate() = default;
};

// Steps per block between two gate calls: a few hundred microseconds of a
// pass, so that a pass trails the one before by little and an abort is seen
// within a block.
inline constexpr std::int32_t GateBlockSteps = 2048;

// What each lane's divisions leave over below limb n-1, per chain: for the
// power, P_in - D P_out with D the product of the lane's power divisors; for
// the term, P - k T in 0 .. k-1; for the second term, P - D2 T2 with D2 the
// product of its two divisors, in 0 .. D2-1.  Exact integers in doubles.
struct PassRemainders {
    double power[Lanes];
    double term[Lanes];
    double second[Lanes];
};

// Limb arrays hold exact integers in doubles (every value stays below 2^53).
// power and sum have n limbs, with Lanes limbs of padding before limb 0 and
// Lanes zero limbs after limb n-1.
struct GroupPass {
    double* power;
    double* sum;
    std::int64_t* term;  // where the captured term limbs go; nullptr for none
    std::int32_t start;  // first limb; the power's limbs below it are zero
    std::int32_t n;
    std::int32_t powerSteps;  // 1 or 2 divisions of the power per lane
    double powerDivisor[2][Lanes];  // 1 passes the power through unchanged
    double termDivisor[Lanes];
    double sign[Lanes];  // 1 adds the lane's term to the sum, -1 subtracts it, 0 leaves it out
    std::int32_t captureBegin[Lanes];  // the lane's term limbs [begin, end) go to term
    std::int32_t captureEnd[Lanes];
    std::int32_t captureSteps;  // steps from the start within which every capture falls
    SecondTerm second;
    double secondStepDivisor[Lanes];  // x^2, or 1 for a lane without a second term
    double secondTermDivisor[Lanes];  // k + 2, or 1
    double secondSign[Lanes];         // as sign, for the second term
    std::int32_t secondCaptureBegin[Lanes];
    std::int32_t secondCaptureEnd[Lanes];
    PassGate* gate = nullptr;  // nullptr: the pass has the limbs to itself
    PassRemainders* remainders = nullptr;  // where the final remainders go; nullptr for none
};

// For each lane j in order: power := trunc(power / powerDivisor[s][j]) for each
// step s, then sum += sign[j] * trunc(power / termDivisor[j]) and, with a
// second term, sum += secondSign[j] * trunc(trunc(power / secondStepDivisor[j])
// / secondTermDivisor[j]), the power itself unchanged by it.  Over limbs
// start..n-1, each division truncating as RegDiv does; the sum's carries are
// not settled (its limbs may leave 0 .. 10^12 - 1, its value is exact).
// With `remainders`, each lane's remainders after limb n-1 go there.
// Divisors lie in 1 .. KernelDivisorMax; with SecondTerm::Combined the product
// of the second term's two divisors is at most LazyDivisorMax.
void RunGroupPassPortable(const GroupPass& pass);
void RunGroupPassAvx512(const GroupPass& pass);
void RunGroupPassAvx2(const GroupPass& pass);

bool CpuHasAvx512();
bool CpuHasAvx2Fma();

}  // namespace uMachinPiRegister::engine
