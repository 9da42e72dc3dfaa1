// One fused pass of the series engine, with AVX-512 lanes and division by reciprocal estimate.
#include "SeriesKernel.h"
#include "SeriesKernelDriver.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace uMachinPiRegister::engine {

bool CpuHasAvx512()
{
    return __builtin_cpu_supports("avx512f");
}

}  // namespace uMachinPiRegister::engine

MACHINPI_TARGET_REGION("avx512f")
#if !defined(__clang__)
// GCC 12 reports the deliberately undefined pass-through operand inside its own
// AVX-512 intrinsics as maybe uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace uMachinPiRegister::engine {
namespace avx512 {
namespace {

// Eight lanes; masks are the 8-bit mask registers.
struct Simd {
    using Vec = __m512d;
    using Mask = __mmask8;
    static constexpr int Width = 8;

    static Vec Set1(double x) { return _mm512_set1_pd(x); }
    static Vec Load(const double* at) { return _mm512_load_pd(at); }
    static Vec LoadUnaligned(const double* at) { return _mm512_loadu_pd(at); }
    static void Store(double* at, Vec v) { _mm512_store_pd(at, v); }
    static Vec MulAdd(Vec a, Vec b, Vec c) { return _mm512_fmadd_pd(a, b, c); }
    static Vec NegMulAdd(Vec a, Vec b, Vec c) { return _mm512_fnmadd_pd(a, b, c); }
    static Mask Negative(Vec v) { return _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_LT_OQ); }
    static Mask InRange(Vec v, Vec lo, Vec hi)
    {
        return _mm512_cmp_pd_mask(v, lo, _CMP_GE_OQ) & _mm512_cmp_pd_mask(v, hi, _CMP_LT_OQ);
    }
    static Mask And(Mask a, Mask b) { return static_cast<Mask>(a & b); }
    static Mask NoLanes() { return 0; }
    static Mask OneLane(int i) { return static_cast<Mask>(1u << i); }
    static unsigned Bits(Mask m) { return m; }
    static Vec SubWhere(Vec v, Mask m, Vec x) { return _mm512_mask_sub_pd(v, m, v, x); }
    static Vec AddWhere(Vec v, Mask m, Vec x) { return _mm512_mask_add_pd(v, m, v, x); }
    static Vec Carried(Vec v) { return v; }
    static Vec ShiftIn(Vec current, Vec previous)
    {
        return _mm512_castsi512_pd(
            _mm512_alignr_epi64(_mm512_castpd_si512(current), _mm512_castpd_si512(previous), Width - 1));
    }
    // A masked store of the top lane alone.
    static void StoreLastLane(double* at, Vec v) { _mm512_mask_storeu_pd(at - (Width - 1), 0x80, v); }
    static Vec RoundToNearest(Vec v, Vec magic) { return (v + magic) - magic; }
};

#include "SeriesKernelGeneric.h"

}  // namespace
}  // namespace avx512

void RunGroupPassAvx512(const GroupPass& pass)
{
    avx512::RunGroupPass(pass);
}

}  // namespace uMachinPiRegister::engine

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
MACHINPI_TARGET_REGION_END
