// One fused pass of the series engine, with AVX2 lanes and division by reciprocal estimate.
#include "SeriesKernel.h"
#include "SeriesKernelDriver.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace uMachinPiRegister::engine {

bool CpuHasAvx2Fma()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace uMachinPiRegister::engine

MACHINPI_TARGET_REGION("avx2,fma")

namespace uMachinPiRegister::engine {
namespace avx2 {
namespace {

// Four lanes; a mask is a vector with all bits set in its lanes.
struct Simd {
    using Vec = __m256d;
    using Mask = __m256d;
    static constexpr int Width = 4;

    static Vec Set1(double x) { return _mm256_set1_pd(x); }
    static Vec Load(const double* at) { return _mm256_load_pd(at); }
    static Vec LoadUnaligned(const double* at) { return _mm256_loadu_pd(at); }
    static void Store(double* at, Vec v) { _mm256_store_pd(at, v); }
    static Vec MulAdd(Vec a, Vec b, Vec c) { return _mm256_fmadd_pd(a, b, c); }
    static Vec NegMulAdd(Vec a, Vec b, Vec c) { return _mm256_fnmadd_pd(a, b, c); }
    static Mask Negative(Vec v) { return _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_LT_OQ); }
    static Mask InRange(Vec v, Vec lo, Vec hi)
    {
        return _mm256_and_pd(_mm256_cmp_pd(v, lo, _CMP_GE_OQ), _mm256_cmp_pd(v, hi, _CMP_LT_OQ));
    }
    static Mask And(Mask a, Mask b) { return _mm256_and_pd(a, b); }
    static Mask NoLanes() { return _mm256_setzero_pd(); }
    static Mask OneLane(int i)
    {
        return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_setr_epi64x(0, 1, 2, 3), _mm256_set1_epi64x(i)));
    }
    static unsigned Bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    static Vec SubWhere(Vec v, Mask m, Vec x) { return _mm256_sub_pd(v, _mm256_and_pd(m, x)); }
    static Vec AddWhere(Vec v, Mask m, Vec x) { return _mm256_add_pd(v, _mm256_and_pd(m, x)); }
    // Rotated up by one, [v3, v0, v1, v2]: its lane 0 is what the next vector shifts in.
    static Vec Carried(Vec v) { return _mm256_permute4x64_pd(v, 0x93); }
    static Vec ShiftIn(Vec current, Vec previous) { return _mm256_blend_pd(Carried(current), previous, 0x1); }
    static void StoreLastLane(double* at, Vec v) { _mm_storeh_pd(at, _mm256_extractf128_pd(v, 1)); }
    static Vec RoundToNearest(Vec v, Vec) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
};

#include "SeriesKernelGeneric.h"

}  // namespace
}  // namespace avx2

void RunGroupPassAvx2(const GroupPass& pass)
{
    avx2::RunGroupPass(pass);
}

}  // namespace uMachinPiRegister::engine

MACHINPI_TARGET_REGION_END
