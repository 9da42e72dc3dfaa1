// One fused pass of the series engine, with AVX-512 lanes and division by reciprocal estimate.
#include "SeriesKernel.h"

#include <immintrin.h>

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

// q = trunc((r * 10^12 + p) / d) and r := the remainder, for r < d < 2^53 / 5^12
// and p < 10^12.  r * 10^12 is exact, so is r * 10^12 - q * d by one FMA (its
// magnitude is below 2^41), and the estimate is within 3e-4 of the quotient,
// so rounding it gives the quotient or one more, which the sign of the
// remainder tells apart.
__attribute__((target("avx512f"))) inline __m512d DivideStep(__m512d p, __m512d& r, const Divisor& divisor)
{
    const __m512d base = _mm512_set1_pd(1e12);
    const __m512d rBase = _mm512_mul_pd(r, base);
    const __m512d estimate = _mm512_fmadd_pd(r, divisor.baseOverD, _mm512_mul_pd(p, divisor.inverse));
    __m512d q = _mm512_roundscale_pd(estimate, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m512d remainder = _mm512_add_pd(_mm512_fnmadd_pd(q, divisor.d, rBase), p);
    const __mmask8 tooLarge = _mm512_cmp_pd_mask(remainder, _mm512_setzero_pd(), _CMP_LT_OQ);
    q = _mm512_mask_sub_pd(q, tooLarge, q, _mm512_set1_pd(1.0));
    r = _mm512_mask_add_pd(remainder, tooLarge, remainder, divisor.d);
    return q;
}

// Lanes shift up by one: lane 0 of `low` becomes lane 7 of `previous`, etc.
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
};

template <int PowerSteps, bool Prologue>
__attribute__((target("avx512f"))) inline void Steps(const GroupPass& pass, State& s, const Divisor (&powerDiv)[2][Vectors],
                                                      const Divisor (&termDiv)[Vectors], const __m512d (&active)[Vectors],
                                                      std::int32_t from, std::int32_t to)
{
    for (std::int32_t t = from; t < to; ++t) {
        __m512d powerIn = _mm512_set1_pd(pass.power[t]);
        __m512d sumIn = _mm512_set1_pd(pass.sum[t]);
        __m512d quotients[Vectors];
        for (int v = 0; v < Vectors; ++v) {
            const __m512d nextPowerIn = s.power[v];
            const __m512d nextSumIn = s.sum[v];
            __m512d p = ShiftIn(s.power[v], powerIn);
            p = DivideStep(p, s.powerRemainder[0][v], powerDiv[0][v]);
            if constexpr (PowerSteps == 2)
                p = DivideStep(p, s.powerRemainder[1][v], powerDiv[1][v]);
            s.power[v] = p;
            const __m512d q = DivideStep(p, s.termRemainder[v], termDiv[v]);
            s.sum[v] = _mm512_fmadd_pd(q, active[v], ShiftIn(s.sum[v], sumIn));
            if constexpr (Prologue)
                quotients[v] = q;
            powerIn = nextPowerIn;
            sumIn = nextSumIn;
        }
        const std::int32_t out = t - (Lanes - 1);
        if constexpr (Prologue) {
            if (pass.term) {
                alignas(64) double q[Lanes];
                for (int v = 0; v < Vectors; ++v)
                    _mm512_store_pd(q + v * VectorLanes, quotients[v]);
                for (int j = 0; j < Lanes; ++j) {
                    const std::int32_t limb = t - j;
                    if (limb >= pass.captureBegin[j] && limb < pass.captureEnd[j])
                        pass.term[limb] = static_cast<std::int64_t>(q[j]);
                }
            }
            if (out < pass.start)
                continue;
        }
        // Only the last lane's limb is final; a masked store writes just that one.
        _mm512_mask_storeu_pd(pass.power + out - (VectorLanes - 1), 0x80, s.power[Vectors - 1]);
        _mm512_mask_storeu_pd(pass.sum + out - (VectorLanes - 1), 0x80, s.sum[Vectors - 1]);
    }
}

template <int PowerSteps>
__attribute__((target("avx512f"))) void Run(const GroupPass& pass)
{
    Divisor powerDiv[2][Vectors];
    Divisor termDiv[Vectors];
    __m512d active[Vectors];
    State s;
    for (int v = 0; v < Vectors; ++v) {
        for (int step = 0; step < 2; ++step)
            powerDiv[step][v] = MakeDivisor(pass.powerDivisor[step] + v * VectorLanes);
        termDiv[v] = MakeDivisor(pass.termDivisor + v * VectorLanes);
        active[v] = _mm512_loadu_pd(pass.active + v * VectorLanes);
        s.power[v] = s.sum[v] = s.termRemainder[v] = _mm512_setzero_pd();
        s.powerRemainder[0][v] = s.powerRemainder[1][v] = _mm512_setzero_pd();
    }
    const std::int32_t end = pass.n + Lanes - 1;
    std::int32_t prologueEnd = pass.start + (pass.captureSteps > Lanes - 1 ? pass.captureSteps : Lanes - 1);
    if (prologueEnd > end)
        prologueEnd = end;
    Steps<PowerSteps, true>(pass, s, powerDiv, termDiv, active, pass.start, prologueEnd);
    Steps<PowerSteps, false>(pass, s, powerDiv, termDiv, active, prologueEnd, end);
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
