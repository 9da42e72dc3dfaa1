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
    __m512d termRemainder[Vectors];
    __mmask8 termBorrowed[Vectors];  // the lazy term remainder of the last step was negative
};

// Per-lane constants of the careful steps.
struct LaneTables {
    __m512d index[Vectors];         // j
    __m512d captureBegin[Vectors];  // as doubles, for vector compares
    __m512d captureEnd[Vectors];
};

// Steps t in [from, to).  Careful steps also capture term limbs and settle the
// lazy remainders at limb n-1.
template <int PowerSteps, bool Careful>
__attribute__((target("avx512f"))) inline void Steps(const GroupPass& pass, State& state,
                                                      const Divisor (&powerDiv)[2][Vectors],
                                                      const Divisor (&termDiv)[Vectors], const __m512d (&active)[Vectors],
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
        // The lane that works on limb n-1 in this step, if any.
        const std::int32_t lastLimbLane = t - (pass.n - 1);
        for (int v = 0; v < Vectors; ++v) {
            const __m512d nextPowerIn = s.power[v];
            const __m512d nextSumIn = s.sum[v];
            __m512d p = ShiftIn(s.power[v], powerIn);
            p = DivideStep(p, s.powerRemainder[0][v], powerDiv[0][v]);
            if constexpr (PowerSteps == 2)
                p = DivideStep(p, s.powerRemainder[1][v], powerDiv[1][v]);
            s.power[v] = p;
            __m512d q = DivideStepLazy(p, s.termRemainder[v], termDiv[v]);
            __m512d sum = _mm512_fmadd_pd(q, active[v], ShiftIn(s.sum[v], sumIn));
            if constexpr (Careful) {
                const __mmask8 borrowed = _mm512_cmp_pd_mask(s.termRemainder[v], _mm512_setzero_pd(), _CMP_LT_OQ);
                if (lastLimbLane >= v * VectorLanes && lastLimbLane < (v + 1) * VectorLanes) {
                    // The final remainder of this lane: a negative one leaves the digits one unit high.
                    const __mmask8 lane = static_cast<__mmask8>(borrowed & (1u << (lastLimbLane - v * VectorLanes)));
                    sum = _mm512_mask_sub_pd(sum, lane, sum, active[v]);
                }
                if (pass.term) {
                    const __m512d limb = _mm512_sub_pd(_mm512_set1_pd(t), lanes.index[v]);
                    __mmask8 capture = _mm512_cmp_pd_mask(limb, lanes.captureBegin[v], _CMP_GE_OQ) &
                                       _mm512_cmp_pd_mask(limb, lanes.captureEnd[v], _CMP_LT_OQ);
                    if (capture) {
                        alignas(64) double digits[VectorLanes];
                        __m512d exact = _mm512_mask_sub_pd(q, borrowed, q, _mm512_set1_pd(1.0));
                        exact = _mm512_mask_add_pd(exact, s.termBorrowed[v], exact, _mm512_set1_pd(1e12));
                        _mm512_store_pd(digits, exact);
                        for (; capture; capture = static_cast<__mmask8>(capture & (capture - 1))) {
                            const int i = __builtin_ctz(capture);
                            pass.term[t - (v * VectorLanes + i)] = static_cast<std::int64_t>(digits[i]);
                        }
                    }
                }
                s.termBorrowed[v] = borrowed;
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

template <int PowerSteps>
__attribute__((target("avx512f"))) void Run(const GroupPass& pass)
{
    Divisor powerDiv[2][Vectors];
    Divisor termDiv[Vectors];
    __m512d active[Vectors];
    LaneTables lanes;
    State s;
    alignas(64) double table[3][Lanes];
    alignas(64) double sumBelowStart[Lanes];
    for (int j = 0; j < Lanes; ++j) {
        table[0][j] = j;
        table[1][j] = pass.captureBegin[j];
        table[2][j] = pass.captureEnd[j];
        // Lane j starts on limb start-j; the sum limbs it carries pass through unchanged.
        sumBelowStart[j] = pass.sum[pass.start - 1 - j];
    }
    for (int v = 0; v < Vectors; ++v) {
        for (int step = 0; step < 2; ++step)
            powerDiv[step][v] = MakeDivisor(pass.powerDivisor[step] + v * VectorLanes);
        termDiv[v] = MakeDivisor(pass.termDivisor + v * VectorLanes);
        active[v] = _mm512_loadu_pd(pass.active + v * VectorLanes);
        lanes.index[v] = _mm512_load_pd(table[0] + v * VectorLanes);
        lanes.captureBegin[v] = _mm512_load_pd(table[1] + v * VectorLanes);
        lanes.captureEnd[v] = _mm512_load_pd(table[2] + v * VectorLanes);
        s.power[v] = s.termRemainder[v] = _mm512_setzero_pd();
        s.sum[v] = _mm512_load_pd(sumBelowStart + v * VectorLanes);
        s.powerRemainder[0][v] = s.powerRemainder[1][v] = _mm512_setzero_pd();
        s.termBorrowed[v] = 0;
    }
    // The lanes' remainder signs are tracked through careful steps only: the
    // captures of the first steps, and the last Lanes steps, where each lane
    // reaches limb n-1.
    const std::int32_t end = pass.n + Lanes - 1;
    const std::int32_t prologueEnd = std::min(end, pass.start + (pass.term ? pass.captureSteps : 0));
    const std::int32_t drainStart = std::max(prologueEnd, pass.n - 1);
    Steps<PowerSteps, true>(pass, s, powerDiv, termDiv, active, lanes, pass.start, prologueEnd);
    Steps<PowerSteps, false>(pass, s, powerDiv, termDiv, active, lanes, prologueEnd, drainStart);
    for (int v = 0; v < Vectors; ++v)
        s.termBorrowed[v] = _mm512_cmp_pd_mask(s.termRemainder[v], _mm512_setzero_pd(), _CMP_LT_OQ);
    Steps<PowerSteps, true>(pass, s, powerDiv, termDiv, active, lanes, drainStart, end);
}

}  // namespace

__attribute__((target("avx512f"))) void RunGroupPassAvx512(const GroupPass& pass)
{
    if (pass.powerSteps == 2)
        Run<2>(pass);
    else
        Run<1>(pass);
}

}  // namespace uMachinPiRegister::engine
