// The vector loops of the rendering with SSE2, which every x86-64 processor has, 4 cells or
// 16 bytes per vector; with the AVX2 loops they serve the instruction sets beyond Portable.

#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstdint>

#include "chain/stage_state.hpp"
#include "kernels/filters.hpp"
#include "kernels/render_cells.hpp"

namespace merovac::render_cells {
namespace {

int columnColoursSse2(const float* cells, int n, bool codes, PackedBgr* out) {
  // cvtps2dq rounds to nearest with halves to even, as nearbyint does in the default mode, and
  // gives 0x80000000 for NaN and for values beyond the int32 range: low byte 0, as greyByte.
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  int y = 0;
  for (; y + 4 <= n; y += 4) {
    const __m128 v = _mm_loadu_ps(cells + y);
    __m128i c = _mm_and_si128(_mm_cvtps_epi32(v), lowByte);
    c = _mm_or_si128(c, _mm_or_si128(_mm_slli_epi32(c, 8), _mm_slli_epi32(c, 16)));
    if (codes) {
      const __m128i upper = _mm_castps_si128(_mm_cmpeq_ps(v, _mm_set1_ps(CodeUpper)));
      const __m128i lower = _mm_castps_si128(_mm_cmpeq_ps(v, _mm_set1_ps(CodeLower)));
      c = _mm_andnot_si128(_mm_or_si128(upper, lower), c);
      c = _mm_or_si128(c, _mm_and_si128(upper, _mm_set1_epi32(int(packed(UpperFill)))));
      c = _mm_or_si128(c, _mm_and_si128(lower, _mm_set1_epi32(int(packed(LowerFill)))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y), c);
  }
  return y;
}

// Both fill colours have a blue byte unlike their green byte, grey pixels have not: 16
// pixels whose blue and green bytes are all alike hold no code and are passed at once. Each
// comparison reads one byte further, so it stops short of the row's end.
int skipUncodedPixelsSse2(const std::uint8_t* row, int begin, int W) {
  constexpr int BlueBytes[3] = {0x9249, 0x4924, 0x2492};  // of each 16 bytes of 16 pixels
  int x = begin;
  for (; x + 16 < W; x += 16) {
    const std::uint8_t* p = row + 3 * x;
    int differ = 0;
    for (int k = 0; k < 3; ++k) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
      differ |= ~_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)) & BlueBytes[k];
    }
    if (differ != 0) break;
  }
  return x;
}

// Every processor with AVX-512 has AVX2.
constexpr VectorLoops X86Loops = {
    .columnColours = columnColoursSse2,
    .thresholdCells = thresholdCellsAvx2,
    .skipUncodedCells = skipUncodedCellsAvx2,
    .skipUncodedPixels = skipUncodedPixelsSse2,
    .drawRegion = drawRegionAvx2,
    .readGreen = readGreenAvx2,
};

}  // namespace

const VectorLoops* vectorLoops() {
  return filterIsa() == FilterIsa::Portable ? nullptr : &X86Loops;
}

}  // namespace merovac::render_cells

#else

#include "kernels/render_cells.hpp"

namespace merovac::render_cells {

const VectorLoops* vectorLoops() { return nullptr; }

}  // namespace merovac::render_cells

#endif
