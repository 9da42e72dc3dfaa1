// One fused pass of the series engine, with AVX-512 lanes and division by reciprocal estimate.
#include "SeriesKernel.h"

#include <immintrin.h>

#include <algorithm>

// GCC 12 reports the deliberately undefined pass-through operand inside its own
// AVX-512 intrinsics as maybe uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace uMachinPiRegister::engine {

bool CpuHasAvx512()
{
    return __builtin_cpu_supports("avx512f");
}

namespace {

constexpr int VectorLanes = 8;
constexpr int Vectors = Lanes / VectorLanes;
static_assert(Lanes % VectorLanes == 0);

// The divisor of a lane with 1/d and 10^12/d rounded to double.
struct Divisor {
    __m512d d, inverse, baseOverD;
};

__attribute__((target("avx512f"))) inline Divisor MakeDivisor(const double* values)
{
    const __m512d d = _mm512_loadu_pd(values);
    const __m512d one = _mm512_set1_pd(1.0);
    return {d, _mm512_div_pd(one, d), _mm512_div_pd(_mm512_set1_pd(1e12), d)};
}

// 1.5 * 2^52: adding and subtracting it rounds any |e| < 2^51 to the nearest integer.
constexpr double RoundingMagic = 6755399441055744.0;

// The quotient estimate round((r * 10^12 + p) / d) for |r| < d < 2^53 / 5^12 and
// |p| <= 10^12, and rBase = r * 10^12, which is exact.  The estimate is within
// 3e-4 of the exact quotient, so the exact remainder r * 10^12 + p - q * d (one
// FMA, its magnitude below 2^41) lies in [-d, d).
__attribute__((target("avx512f"))) inline __m512d EstimateQuotient(__m512d p, __m512d r, const Divisor& divisor,
                                                                    __m512d& rBase)
{
    const __m512d magic = _mm512_set1_pd(RoundingMagic);
    rBase = _mm512_mul_pd(r, _mm512_set1_pd(1e12));
    const __m512d estimate = _mm512_fmadd_pd(r, divisor.baseOverD, _mm512_mul_pd(p, divisor.inverse));
    return _mm512_sub_pd(_mm512_add_pd(estimate, magic), magic);
}

// Exact step: q = trunc((r * 10^12 + p) / d) with 0 <= r < d, and r := the remainder.
__attribute__((target("avx512f"))) inline __m512d DivideStep(__m512d p, __m512d& r, const Divisor& divisor)
{
    __m512d rBase;
    __m512d q = EstimateQuotient(p, r, divisor, rBase);
    const __m512d remainder = _mm512_add_pd(_mm512_fnmadd_pd(q, divisor.d, rBase), p);
    const __mmask8 tooLarge = _mm512_cmp_pd_mask(remainder, _mm512_setzero_pd(), _CMP_LT_OQ);
    q = _mm512_mask_sub_pd(q, tooLarge, q, _mm512_set1_pd(1.0));
    r = _mm512_mask_add_pd(remainder, tooLarge, remainder, divisor.d);
    return q;
}

// Lazy step: the remainder is left in [-d, d) uncorrected.  A negative one makes
// this digit one too large and the next one 10^12 too small, so the digits
// still sum to the exact quotient, but for one unit in the last limb when the
// final remainder is negative.  The true digit is q - [r < 0] + 10^12 [r_before < 0].
__attribute__((target("avx512f"))) inline __m512d DivideStepLazy(__m512d p, __m512d& r, const Divisor& divisor)
{
    __m512d rBase;
    const __m512d q = EstimateQuotient(p, r, divisor, rBase);
    r = _mm512_add_pd(_mm512_fnmadd_pd(q, divisor.d, rBase), p);
    return q;
}

// Lanes shift up by one: lane 0 takes lane 7 of `previous`, lane i lane i-1 of `current`.
__attribute__((target("avx512f"))) inline __m512d ShiftIn(__m512d current, __m512d previous)
{
    return _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(current), _mm512_castpd_si512(previous), 7));
}

struct State {
    __m512d power[Vectors];
    __m512d sum[Vectors];
    __m512d powerRemainder[2][Vectors];
    __m512d termRemainder[2][Vectors];  // first and second term, lazy
    __m512d stepRemainder[Vectors];     // the second term's division by x^2, when stepped
    __mmask8 termBorrowed[2][Vectors];  // the lazy term remainder of the last step was negative
};

// Per-lane constants of the careful steps.
struct LaneTables {
    __m512d index[Vectors];  // j
    __m512d captureBegin[2][Vectors];  // as doubles, for vector compares
    __m512d captureEnd[2][Vectors];
};

// The divisors and signs of a pass.
struct PassConstants {
    Divisor powerDiv[2][Vectors];
    Divisor termDiv[2][Vectors];  // the second one is the product when combined
    Divisor stepDiv[Vectors];
    __m512d active[2][Vectors];
};

// The careful part of a lazy term: the fix of its last limb and the capture of
// its exact digits.
__attribute__((target("avx512f"))) inline void SettleTerm(const GroupPass& pass, std::int32_t t, int v,
                                                           __m512d q, __m512d remainder, __mmask8& borrowedBefore,
                                                           __m512d sign, __m512d& sum, const __m512d& index,
                                                           const __m512d& captureBegin, const __m512d& captureEnd)
{
    const __mmask8 borrowed = _mm512_cmp_pd_mask(remainder, _mm512_setzero_pd(), _CMP_LT_OQ);
    const std::int32_t lastLimbLane = t - (pass.n - 1);
    if (lastLimbLane >= v * VectorLanes && lastLimbLane < (v + 1) * VectorLanes) {
        // The final remainder of this lane: a negative one leaves the digits one unit high.
        const __mmask8 lane = static_cast<__mmask8>(borrowed & (1u << (lastLimbLane - v * VectorLanes)));
        sum = _mm512_mask_sub_pd(sum, lane, sum, sign);
    }
    if (pass.term) {
        const __m512d limb = _mm512_sub_pd(_mm512_set1_pd(t), index);
        __mmask8 capture = _mm512_cmp_pd_mask(limb, captureBegin, _CMP_GE_OQ) &
                           _mm512_cmp_pd_mask(limb, captureEnd, _CMP_LT_OQ);
        if (capture) {
            alignas(64) double digits[VectorLanes];
            __m512d exact = _mm512_mask_sub_pd(q, borrowed, q, _mm512_set1_pd(1.0));
            exact = _mm512_mask_add_pd(exact, borrowedBefore, exact, _mm512_set1_pd(1e12));
            _mm512_store_pd(digits, exact);
            for (; capture; capture = static_cast<__mmask8>(capture & (capture - 1))) {
                const int i = __builtin_ctz(capture);
                pass.term[t - (v * VectorLanes + i)] = static_cast<std::int64_t>(digits[i]);
            }
        }
    }
    borrowedBefore = borrowed;
}

// Steps t in [from, to).  Careful steps also capture term limbs and settle the
// lazy remainders at limb n-1.
template <int PowerSteps, SecondTerm Second, bool Careful>
__attribute__((target("avx512f"))) inline void Steps(const GroupPass& pass, State& state, const PassConstants& c,
                                                      const LaneTables& lanes, std::int32_t from, std::int32_t to)
{
    // A local copy the stores to the limb arrays cannot alias, so it stays in registers.
    State s = state;
    // Two steps per round let the register allocator alternate the roles of the
    // shifted vectors instead of copying them.
#pragma GCC unroll 2
    for (std::int32_t t = from; t < to; ++t) {
        __m512d powerIn = _mm512_set1_pd(pass.power[t]);
        __m512d sumIn = _mm512_set1_pd(pass.sum[t]);
        for (int v = 0; v < Vectors; ++v) {
            const __m512d nextPowerIn = s.power[v];
            const __m512d nextSumIn = s.sum[v];
            __m512d p = ShiftIn(s.power[v], powerIn);
            p = DivideStep(p, s.powerRemainder[0][v], c.powerDiv[0][v]);
            if constexpr (PowerSteps == 2)
                p = DivideStep(p, s.powerRemainder[1][v], c.powerDiv[1][v]);
            s.power[v] = p;
            const __m512d q = DivideStepLazy(p, s.termRemainder[0][v], c.termDiv[0][v]);
            __m512d sum = _mm512_fmadd_pd(q, c.active[0][v], ShiftIn(s.sum[v], sumIn));
            __m512d q2 = _mm512_setzero_pd();
            if constexpr (Second != SecondTerm::None) {
                __m512d source = p;
                if constexpr (Second == SecondTerm::Stepped)
                    source = DivideStep(p, s.stepRemainder[v], c.stepDiv[v]);
                q2 = DivideStepLazy(source, s.termRemainder[1][v], c.termDiv[1][v]);
                sum = _mm512_fmadd_pd(q2, c.active[1][v], sum);
            }
            if constexpr (Careful) {
                SettleTerm(pass, t, v, q, s.termRemainder[0][v], s.termBorrowed[0][v], c.active[0][v], sum,
                           lanes.index[v], lanes.captureBegin[0][v], lanes.captureEnd[0][v]);
                if constexpr (Second != SecondTerm::None)
                    SettleTerm(pass, t, v, q2, s.termRemainder[1][v], s.termBorrowed[1][v], c.active[1][v], sum,
                               lanes.index[v], lanes.captureBegin[1][v], lanes.captureEnd[1][v]);
            }
            s.sum[v] = sum;
            powerIn = nextPowerIn;
            sumIn = nextSumIn;
        }
        // Only the last lane's limb is final; a masked store writes just that one.
        // Below the start limb it writes back the zero power and the unchanged sum.
        const std::int32_t out = t - (Lanes - 1);
        _mm512_mask_storeu_pd(pass.power + out - (VectorLanes - 1), 0x80, s.power[Vectors - 1]);
        _mm512_mask_storeu_pd(pass.sum + out - (VectorLanes - 1), 0x80, s.sum[Vectors - 1]);
    }
    state = s;
}

template <int PowerSteps, SecondTerm Second>
__attribute__((target("avx512f"))) void Run(const GroupPass& pass)
{
    PassConstants c;
    LaneTables lanes;
    State s;
    const bool second = Second != SecondTerm::None;
    alignas(64) double table[8][Lanes];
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
        // Lane j starts on limb start-j; the sum limbs it carries pass through unchanged.
        table[7][j] = pass.sum[pass.start - 1 - j];
    }
    for (int v = 0; v < Vectors; ++v) {
        const int at = v * VectorLanes;
        for (int step = 0; step < 2; ++step)
            c.powerDiv[step][v] = MakeDivisor(pass.powerDivisor[step] + at);
        c.termDiv[0][v] = MakeDivisor(pass.termDivisor + at);
        c.termDiv[1][v] = MakeDivisor(table[5] + at);
        c.stepDiv[v] = second ? MakeDivisor(pass.secondStepDivisor + at) : c.termDiv[1][v];
        c.active[0][v] = _mm512_loadu_pd(pass.active + at);
        c.active[1][v] = _mm512_load_pd(table[6] + at);
        lanes.index[v] = _mm512_load_pd(table[0] + at);
        for (int term = 0; term < 2; ++term) {
            lanes.captureBegin[term][v] = _mm512_load_pd(table[1 + 2 * term] + at);
            lanes.captureEnd[term][v] = _mm512_load_pd(table[2 + 2 * term] + at);
        }
        s.power[v] = s.stepRemainder[v] = _mm512_setzero_pd();
        s.sum[v] = _mm512_load_pd(table[7] + at);
        for (int i = 0; i < 2; ++i) {
            s.powerRemainder[i][v] = s.termRemainder[i][v] = _mm512_setzero_pd();
            s.termBorrowed[i][v] = 0;
        }
    }
    // The lanes' remainder signs are tracked through careful steps only: the
    // captures of the first steps, and the last Lanes steps, where each lane
    // reaches limb n-1.
    const std::int32_t end = pass.n + Lanes - 1;
    const std::int32_t prologueEnd = std::min(end, pass.start + (pass.term ? pass.captureSteps : 0));
    const std::int32_t drainStart = std::max(prologueEnd, pass.n - 1);
    Steps<PowerSteps, Second, true>(pass, s, c, lanes, pass.start, prologueEnd);
    Steps<PowerSteps, Second, false>(pass, s, c, lanes, prologueEnd, drainStart);
    for (int v = 0; v < Vectors; ++v)
        for (int i = 0; i < 2; ++i)
            s.termBorrowed[i][v] = _mm512_cmp_pd_mask(s.termRemainder[i][v], _mm512_setzero_pd(), _CMP_LT_OQ);
    Steps<PowerSteps, Second, true>(pass, s, c, lanes, drainStart, end);
}

template <int PowerSteps>
__attribute__((target("avx512f"))) void RunWithSecond(const GroupPass& pass)
{
    switch (pass.second) {
    case SecondTerm::None: Run<PowerSteps, SecondTerm::None>(pass); break;
    case SecondTerm::Combined: Run<PowerSteps, SecondTerm::Combined>(pass); break;
    case SecondTerm::Stepped: Run<PowerSteps, SecondTerm::Stepped>(pass); break;
    }
}

}  // namespace

__attribute__((target("avx512f"))) void RunGroupPassAvx512(const GroupPass& pass)
{
    if (pass.powerSteps == 2)
        RunWithSecond<2>(pass);
    else
        RunWithSecond<1>(pass);
}

}  // namespace uMachinPiRegister::engine
