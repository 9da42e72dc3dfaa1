// One fused pass of the series engine, with AVX2 lanes and division by reciprocal estimate.
#include "SeriesKernel.h"

#include <immintrin.h>

#include <algorithm>

// Runs a batch of series terms over the limb arrays in one sweep, with 32 lanes held as eight AVX2
// vectors of four doubles. At step t lane j works on limb t - j: it takes the power and sum limbs
// that lane j - 1 left in the step before, divides them on and adds its terms, and the last lane
// writes the finished limbs back. RunGroupPassAvx2 turns the pass's options into template
// arguments, Run builds the constants and the starting state, and Steps does the limb loop. Steps
// calls SettleTerm only in its careful form, where term digits are captured or a lane reaches the
// last limb.
#define MACHINPI_AVX2 __attribute__((target("avx2,fma")))

namespace uMachinPiRegister::engine {

// Must hold before RunGroupPassAvx2 is called, because that code is compiled for both features
// whatever the CPU. FMA has its own CPU flag, so AVX2 alone is not enough.
bool CpuHasAvx2Fma()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

namespace {

constexpr int VectorLanes = 4;
constexpr int Vectors = Lanes / VectorLanes;
static_assert(Lanes % VectorLanes == 0);

// 1.5 * 2^52: adding and subtracting it rounds any |e| < 2^51 to the nearest integer.
constexpr double RoundingMagic = 6755399441055744.0;

struct Divisor {
    __m256d d, inverse, baseOverD;
};

// Done once per pass, so the limb loop multiplies by reciprocals and needs no division
// instruction.
MACHINPI_AVX2 inline Divisor MakeDivisor(const double* values)
{
    const __m256d d = _mm256_loadu_pd(values);
    return {d, _mm256_div_pd(_mm256_set1_pd(1.0), d), _mm256_div_pd(_mm256_set1_pd(1e12), d)};
}

// As in the AVX-512 kernel: the estimate round((r * 10^12 + p) / d), within
// 3e-4 of the quotient, and the exact r * 10^12.
MACHINPI_AVX2 inline __m256d EstimateQuotient(__m256d p, __m256d r, const Divisor& divisor, __m256d& rBase)
{
    const __m256d magic = _mm256_set1_pd(RoundingMagic);
    rBase = _mm256_mul_pd(r, _mm256_set1_pd(1e12));
    // With d = 25, r = 3, p = 5 this gives 3 * 4e10 + 0.2, which rounds to q = 120000000000 and
    // leaves the remainder 5.
    const __m256d estimate = _mm256_fmadd_pd(r, divisor.baseOverD, _mm256_mul_pd(p, divisor.inverse));
    return _mm256_sub_pd(_mm256_add_pd(estimate, magic), magic);
}

// Exact step with 0 <= r < d.
MACHINPI_AVX2 inline __m256d DivideStep(__m256d p, __m256d& r, const Divisor& divisor)
{
    __m256d rBase;
    const __m256d q = EstimateQuotient(p, r, divisor, rBase);
    // q * d can exceed 2^53, so a separately rounded product would lose low digits; the fused form
    // rounds only the small difference. p is added last for the same reason.
    const __m256d remainder = _mm256_add_pd(_mm256_fnmadd_pd(q, divisor.d, rBase), p);
    // Rounding to nearest can land one above the truncated quotient. For d = 7, r = 0, p = 5 the
    // estimate 0.71 becomes q = 1 with remainder -2, which is corrected to q = 0 and r = 5.
    const __m256d tooLarge = _mm256_cmp_pd(remainder, _mm256_setzero_pd(), _CMP_LT_OQ);
    r = _mm256_add_pd(remainder, _mm256_and_pd(tooLarge, divisor.d));
    return _mm256_sub_pd(q, _mm256_and_pd(tooLarge, _mm256_set1_pd(1.0)));
}

// Lazy step: the remainder is left near zero uncorrected (see the AVX-512 kernel).
MACHINPI_AVX2 inline __m256d DivideStepLazy(__m256d p, __m256d& r, const Divisor& divisor)
{
    __m256d rBase;
    const __m256d q = EstimateQuotient(p, r, divisor, rBase);
    r = _mm256_add_pd(_mm256_fnmadd_pd(q, divisor.d, rBase), p);
    return q;
}

// Lanes rotated up by one: [v3, v0, v1, v2].
MACHINPI_AVX2 inline __m256d RotateUp(__m256d v)
{
    return _mm256_permute4x64_pd(v, 0x93);
}

// What the lanes carry from one step to the next: the limbs they last produced and a running
// remainder for each division. In the arrays of two for terms, index 0 is the first term and 1 the
// second.
struct State {
    __m256d power[Vectors];
    __m256d sum[Vectors];
    __m256d powerRemainder[2][Vectors];
    __m256d termRemainder[2][Vectors];
    __m256d stepRemainder[Vectors];
    __m256d termBorrowed[2][Vectors];  // all-ones where the last lazy remainder was negative
};

struct LaneTables {
    __m256d index[Vectors];
    __m256d captureBegin[2][Vectors];
    __m256d captureEnd[2][Vectors];
};

struct PassConstants {
    Divisor powerDiv[2][Vectors];
    // Index 1 holds x^2 (k + 2) when the second term is combined, k + 2 when it is stepped, and 1
    // when there is none.
    Divisor termDiv[2][Vectors];
    Divisor stepDiv[Vectors];
    __m256d active[2][Vectors];
};

// Must follow the lazy division of the same step, since it reads that step's remainder and hands
// its sign on through borrowedBefore.
MACHINPI_AVX2 inline void SettleTerm(const GroupPass& pass, std::int32_t t, int v, __m256d q, __m256d remainder,
                                     __m256d& borrowedBefore, __m256d sign, __m256d& sum, const __m256d& index,
                                     const __m256d& captureBegin, const __m256d& captureEnd)
{
    const __m256d borrowed = _mm256_cmp_pd(remainder, _mm256_setzero_pd(), _CMP_LT_OQ);
    // The lane now at limb n-1. With n = 100 and t = 104 it is lane 5, so only vector 1 applies
    // the correction; before t = n-1 the value is negative and no vector matches.
    const std::int32_t lastLimbLane = t - (pass.n - 1);
    if (lastLimbLane >= v * VectorLanes && lastLimbLane < (v + 1) * VectorLanes) {
        const __m256d lane = _mm256_cmp_pd(index, _mm256_set1_pd(lastLimbLane), _CMP_EQ_OQ);
        sum = _mm256_sub_pd(sum, _mm256_and_pd(_mm256_and_pd(lane, borrowed), sign));
    }
    if (pass.term) {
        const __m256d limb = _mm256_sub_pd(_mm256_set1_pd(t), index);
        int capture = _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(limb, captureBegin, _CMP_GE_OQ),
                                                       _mm256_cmp_pd(limb, captureEnd, _CMP_LT_OQ)));
        if (capture) {
            alignas(32) double digits[VectorLanes];
            // Example for 5 / 7 over two limbs: the lazy digits are 1 and -285714285714, both with
            // remainder -2. The first becomes 1 - 1 = 0, the second -285714285714 - 1 + 10^12 =
            // 714285714285.
            __m256d exact = _mm256_sub_pd(q, _mm256_and_pd(borrowed, _mm256_set1_pd(1.0)));
            exact = _mm256_add_pd(exact, _mm256_and_pd(borrowedBefore, _mm256_set1_pd(1e12)));
            _mm256_store_pd(digits, exact);
            for (; capture; capture &= capture - 1) {
                const int i = __builtin_ctz(static_cast<unsigned>(capture));
                pass.term[t - (v * VectorLanes + i)] = static_cast<std::int64_t>(digits[i]);
            }
        }
    }
    // Updated even when nothing is captured, because the next limb's digit depends on it.
    borrowedBefore = borrowed;
}

template <int PowerSteps, SecondTerm Second, bool Careful>
MACHINPI_AVX2 inline void Steps(const GroupPass& pass, State& state, const PassConstants& c, const LaneTables& lanes,
                                std::int32_t from, std::int32_t to)
{
    State s = state;
    for (std::int32_t t = from; t < to; ++t) {
        // Lane 0 of each vector takes lane 3 of the vector before, as it was in the last step.
        __m256d powerBefore = _mm256_set1_pd(pass.power[t]);
        __m256d sumBefore = _mm256_set1_pd(pass.sum[t]);
        for (int v = 0; v < Vectors; ++v) {
            // The rotation leaves the old lane 3 in slot 0. It is replaced here by the limb from
            // the vector before, and handed on below as the input of the next vector.
            const __m256d powerRotated = RotateUp(s.power[v]);
            const __m256d sumRotated = RotateUp(s.sum[v]);
            __m256d p = _mm256_blend_pd(powerRotated, powerBefore, 0x1);
            p = DivideStep(p, s.powerRemainder[0][v], c.powerDiv[0][v]);
            if constexpr (PowerSteps == 2)
                p = DivideStep(p, s.powerRemainder[1][v], c.powerDiv[1][v]);
            s.power[v] = p;
            const __m256d q = DivideStepLazy(p, s.termRemainder[0][v], c.termDiv[0][v]);
            __m256d sum = _mm256_fmadd_pd(q, c.active[0][v], _mm256_blend_pd(sumRotated, sumBefore, 0x1));
            __m256d q2 = _mm256_setzero_pd();
            if constexpr (Second != SecondTerm::None) {
                __m256d source = p;
                if constexpr (Second == SecondTerm::Stepped)
                    source = DivideStep(p, s.stepRemainder[v], c.stepDiv[v]);
                q2 = DivideStepLazy(source, s.termRemainder[1][v], c.termDiv[1][v]);
                sum = _mm256_fmadd_pd(q2, c.active[1][v], sum);
            }
            if constexpr (Careful) {
                SettleTerm(pass, t, v, q, s.termRemainder[0][v], s.termBorrowed[0][v], c.active[0][v], sum,
                           lanes.index[v], lanes.captureBegin[0][v], lanes.captureEnd[0][v]);
                if constexpr (Second != SecondTerm::None)
                    SettleTerm(pass, t, v, q2, s.termRemainder[1][v], s.termBorrowed[1][v], c.active[1][v], sum,
                               lanes.index[v], lanes.captureBegin[1][v], lanes.captureEnd[1][v]);
            }
            s.sum[v] = sum;
            powerBefore = powerRotated;
            sumBefore = sumRotated;
        }
        // Only the last lane's limb is final; below the start limb it writes
        // back the zero power and the unchanged sum.
        const std::int32_t out = t - (Lanes - 1);
        _mm_storeh_pd(pass.power + out, _mm256_extractf128_pd(s.power[Vectors - 1], 1));
        _mm_storeh_pd(pass.sum + out, _mm256_extractf128_pd(s.sum[Vectors - 1], 1));
    }
    state = s;
}

template <int PowerSteps, SecondTerm Second>
MACHINPI_AVX2 void Run(const GroupPass& pass)
{
    PassConstants c;
    LaneTables lanes;
    State s;
    const bool second = Second != SecondTerm::None;
    alignas(32) double table[8][Lanes];
    for (int j = 0; j < Lanes; ++j) {
        table[0][j] = j;
        table[1][j] = pass.captureBegin[j];
        table[2][j] = pass.captureEnd[j];
        table[3][j] = second ? pass.secondCaptureBegin[j] : 0;
        table[4][j] = second ? pass.secondCaptureEnd[j] : 0;
        table[5][j] = !second                           ? 1.0
                      : Second == SecondTerm::Combined ? pass.secondStepDivisor[j] * pass.secondTermDivisor[j]
                                                        : pass.secondTermDivisor[j];
        table[6][j] = second ? pass.secondActive[j] : 0.0;
        // Slot j holds what lane j would have left one step earlier, so at the first step lane j +
        // 1 picks up its own limb. With start = 10, slot 0 holds sum[9], which lane 1 takes at t =
        // 10. The powers can start at zero because the limbs below start are zero.
        table[7][j] = pass.sum[pass.start - 1 - j];
    }
    for (int v = 0; v < Vectors; ++v) {
        const int at = v * VectorLanes;
        for (int step = 0; step < 2; ++step)
            c.powerDiv[step][v] = MakeDivisor(pass.powerDivisor[step] + at);
        c.termDiv[0][v] = MakeDivisor(pass.termDivisor + at);
        c.termDiv[1][v] = MakeDivisor(table[5] + at);
        c.stepDiv[v] = second ? MakeDivisor(pass.secondStepDivisor + at) : c.termDiv[1][v];
        c.active[0][v] = _mm256_loadu_pd(pass.active + at);
        c.active[1][v] = _mm256_load_pd(table[6] + at);
        lanes.index[v] = _mm256_load_pd(table[0] + at);
        for (int term = 0; term < 2; ++term) {
            lanes.captureBegin[term][v] = _mm256_load_pd(table[1 + 2 * term] + at);
            lanes.captureEnd[term][v] = _mm256_load_pd(table[2 + 2 * term] + at);
        }
        s.power[v] = s.stepRemainder[v] = _mm256_setzero_pd();
        s.sum[v] = _mm256_load_pd(table[7] + at);
        for (int i = 0; i < 2; ++i) {
            s.powerRemainder[i][v] = s.termRemainder[i][v] = _mm256_setzero_pd();
            s.termBorrowed[i][v] = _mm256_setzero_pd();
        }
    }
    const std::int32_t end = pass.n + Lanes - 1;
    const std::int32_t prologueEnd = std::min(end, pass.start + (pass.term ? pass.captureSteps : 0));
    // With start = 0, n = 1000 and 40 capture steps, the careful steps are 0 to 39 and 999 to
    // 1030, with the fast ones between. If the captures run past n-1, the fast stretch is empty
    // and no step is done twice.
    const std::int32_t drainStart = std::max(prologueEnd, pass.n - 1);
    Steps<PowerSteps, Second, true>(pass, s, c, lanes, pass.start, prologueEnd);
    Steps<PowerSteps, Second, false>(pass, s, c, lanes, prologueEnd, drainStart);
    // The fast steps do not keep the borrow flags, so they are rebuilt from the remainders before
    // careful steps resume.
    for (int v = 0; v < Vectors; ++v)
        for (int i = 0; i < 2; ++i)
            s.termBorrowed[i][v] = _mm256_cmp_pd(s.termRemainder[i][v], _mm256_setzero_pd(), _CMP_LT_OQ);
    Steps<PowerSteps, Second, true>(pass, s, c, lanes, drainStart, end);
}

// Choosing the variant here, once per pass, keeps these tests out of the limb loop.
template <int PowerSteps>
MACHINPI_AVX2 void RunWithSecond(const GroupPass& pass)
{
    switch (pass.second) {
    case SecondTerm::None: Run<PowerSteps, SecondTerm::None>(pass); break;
    case SecondTerm::Combined: Run<PowerSteps, SecondTerm::Combined>(pass); break;
    case SecondTerm::Stepped: Run<PowerSteps, SecondTerm::Stepped>(pass); break;
    }
}

}  // namespace

MACHINPI_AVX2 void RunGroupPassAvx2(const GroupPass& pass)
{
    if (pass.powerSteps == 2)
        RunWithSecond<2>(pass);
    else
        RunWithSecond<1>(pass);
}

}  // namespace uMachinPiRegister::engine
