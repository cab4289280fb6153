// The filters for processors with AVX-512: 16 cells per vector.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

// Everything below is compiled for AVX-512 and runs only where the dispatcher found it.
// There is no fused multiply-add: the build keeps products and sums apart.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
// GCC 12's AVX-512 intrinsics start from an undefined vector and warn about it (GCC bug 105593).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "kernels/filter_kernels.hpp"

namespace merovac {
namespace {

struct Avx512 {
  using V = __m512;
  using Flags = __mmask16;
  static constexpr int lanes = 16;

  static V load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, V v) { _mm512_storeu_ps(p, v); }
  // An empty statement that takes v in any vector register and may change it: the compiler
  // can no longer fold the load into the instructions that use v.
  static V inRegister(V v) {
#if defined(__GNUC__)
    asm("" : "+v"(v));
#endif
    return v;
  }
  static V loadBytes(const std::uint8_t* p) {
    return _mm512_cvtepi32_ps(
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
  static V set1(float f) { return _mm512_set1_ps(f); }
  static V zero() { return _mm512_setzero_ps(); }
  static V add(V a, V b) { return _mm512_add_ps(a, b); }
  static V sub(V a, V b) { return _mm512_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
  static V div(V a, V b) { return _mm512_div_ps(a, b); }
  static V sqrt(V a) { return _mm512_sqrt_ps(a); }
  static V scaleByInverseSqrt2(V m) {
    const __m512d factor = _mm512_set1_pd(filter_kernels::InverseSqrt2);
    const __m256 low = _mm512_castps512_ps256(m);
    const __m256 high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(m), 1));
    const __m256 lowScaled = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(low), factor));
    const __m256 highScaled = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(high), factor));
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lowScaled)),
                                               _mm256_castps_pd(highScaled), 1));
  }
  static V maxGe(V m, V v) {
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, m, _CMP_GE_OQ), m, v);
  }
  static V minLe(V m, V v) {
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, m, _CMP_LE_OQ), m, v);
  }
  static Flags noFlags() { return 0; }
  static Flags flagNaN(Flags f, V v) { return Flags(f | _mm512_cmp_ps_mask(v, v, _CMP_UNORD_Q)); }
  static bool any(Flags f) { return f != 0; }
};

}  // namespace

// 8 columns per block: 8 running sums keep both adders busy, and with the weights and
// products they fit the 32 vector registers; wider blocks spill sums (measured slower).
const filter_kernels::Kernels avx512Kernels = filter_kernels::kernelsFor<Avx512, 8>();

}  // namespace merovac

#pragma GCC diagnostic pop
#include "kernels/isa_code_end.hpp"

#endif
