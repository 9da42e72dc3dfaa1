// One fused pass of the series engine: a wavefront of many term divisions over the limbs.
#pragma once

#include <cstdint>

namespace uMachinPiRegister::engine {

// Terms per pass.  Lane j works one limb behind lane j-1, on the power that
// lane j-1 produced in the step before, so the lanes of a step are independent.
inline constexpr int Lanes = 32;

// 36 893 488 = largest d with d * 5^12 < 2^53: below it r * 10^12 (r < d) is
// exact in double precision, which the division by reciprocal estimate needs.
inline constexpr std::int64_t KernelDivisorMax = 36'893'488;

// 73 000 000 < 2 * 36 893 488: a lazy division keeps its remainder within
// about d/2 of zero, so r * 10^12 stays exact for divisors up to this one.
inline constexpr std::int64_t LazyDivisorMax = 73'000'000;

// How a lane's second term (k + 2 from the power P_k) is divided: not at all,
// by the one divisor x^2 (k + 2), or by x^2 and then by k + 2.
enum class SecondTerm { None, Combined, Stepped };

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
    double active[Lanes];  // 1 adds the lane's term to the sum, -1 subtracts it, 0 leaves it out
    std::int32_t captureBegin[Lanes];  // the lane's term limbs [begin, end) go to term
    std::int32_t captureEnd[Lanes];
    std::int32_t captureSteps;  // steps from the start within which every capture falls
    SecondTerm second;
    double secondStepDivisor[Lanes];  // x^2, or 1 for a lane without a second term
    double secondTermDivisor[Lanes];  // k + 2, or 1
    double secondActive[Lanes];       // as active, for the second term
    std::int32_t secondCaptureBegin[Lanes];
    std::int32_t secondCaptureEnd[Lanes];
};

// For each lane j in order: power := trunc(power / powerDivisor[s][j]) for each
// step s, then sum += active[j] * trunc(power / termDivisor[j]) and, with a
// second term, sum += secondActive[j] * trunc(trunc(power / secondStepDivisor[j])
// / secondTermDivisor[j]), the power itself unchanged by it.  Over limbs
// start..n-1, each division truncating as RegDiv does; the sum's carries are
// not settled (its limbs may leave 0 .. 10^12 - 1, its value is exact).
// Divisors lie in 1 .. KernelDivisorMax; with SecondTerm::Combined the product
// of the second term's two divisors is at most LazyDivisorMax.
void RunGroupPassPortable(const GroupPass& pass);
void RunGroupPassAvx512(const GroupPass& pass);
void RunGroupPassAvx2(const GroupPass& pass);

bool CpuHasAvx512();
bool CpuHasAvx2Fma();

}  // namespace uMachinPiRegister::engine
