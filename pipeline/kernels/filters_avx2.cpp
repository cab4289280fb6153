// The filters for processors with AVX2: 8 cells per vector.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/avx2_code_begin.hpp"

#include "kernels/filter_kernels.hpp"

namespace merovac {
namespace {

struct Avx2 {
  using V = __m256;
  using Flags = __m256;
  static constexpr int lanes = 8;

  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  // As in filters_avx512.cpp.
  static V inRegister(V v) {
#if defined(__GNUC__)
    asm("" : "+x"(v));
#endif
    return v;
  }
  static V loadBytes(const std::uint8_t* p) {
    return _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static V set1(float f) { return _mm256_set1_ps(f); }
  static V zero() { return _mm256_setzero_ps(); }
  static V add(V a, V b) { return _mm256_add_ps(a, b); }
  static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V div(V a, V b) { return _mm256_div_ps(a, b); }
  static V sqrt(V a) { return _mm256_sqrt_ps(a); }
  static V scaleByInverseSqrt2(V m) {
    const __m256d factor = _mm256_set1_pd(filter_kernels::InverseSqrt2);
    const __m128 low =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(m)), factor));
    const __m128 high =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(m, 1)), factor));
    return _mm256_set_m128(high, low);
  }
  static V maxGe(V m, V v) { return _mm256_blendv_ps(m, v, _mm256_cmp_ps(v, m, _CMP_GE_OQ)); }
  static V minLe(V m, V v) { return _mm256_blendv_ps(m, v, _mm256_cmp_ps(v, m, _CMP_LE_OQ)); }
  static Flags noFlags() { return _mm256_setzero_ps(); }
  static Flags flagNaN(Flags f, V v) { return _mm256_or_ps(f, _mm256_cmp_ps(v, v, _CMP_UNORD_Q)); }
  static bool any(Flags f) { return _mm256_movemask_ps(f) != 0; }
};

}  // namespace

// 8 columns per block: 8 running sums keep both adders busy. With the weights, the input
// vector and the products they need more than the 16 vector registers, so a few sums and
// products go to the stack, aligned: that costs less than the waits of 4 sums (measured).
const filter_kernels::Kernels avx2Kernels = filter_kernels::kernelsFor<Avx2, 8>();

}  // namespace merovac

#include "kernels/isa_code_end.hpp"

#endif
