// The loops between the planes and the picture for processors with AVX2: blocks of 8 x 8
// cells (or 16 x 16 bytes) turned from the planes' columns into the picture's rows in vector
// registers. Each cell gets the operations of render_cells.hpp; only the moving differs.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/render_cells.hpp"

#include "kernels/avx2_code_begin.hpp"

namespace merovac::render_cells {
namespace {

// The eight cells of column x, rows y..y+7, after the pass: the same operations as
// CellPass::cell, eight lanes at a time.
template <CellPass::Kind Kind>
__m256 passCells(const CellPass& pass, std::size_t i) {
  const __m256 v = _mm256_loadu_ps(pass.in + i);
  if constexpr (Kind == CellPass::Rescale) {
    const __m256 scaled = _mm256_mul_ps(
        _mm256_div_ps(_mm256_sub_ps(v, _mm256_set1_ps(pass.min)), _mm256_set1_ps(pass.range)),
        _mm256_set1_ps(255.0f));
    _mm256_storeu_ps(pass.out + i, scaled);
    return scaled;
  } else {
    return v;
  }
}

// Packed colours of eight cells. cvtps2dq rounds to nearest with halves to even, as
// greyByte's nearbyint does in the default mode, and gives 0x80000000 (low byte 0) where
// greyByte gives 0: NaN and values beyond the int32 range. The low byte goes to all three.
template <bool Codes>
__m256i colours(__m256 v) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,
                                          0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
  __m256i c = _mm256_shuffle_epi8(_mm256_cvtps_epi32(v), spread);
  if constexpr (Codes) {
    const __m256i upper = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_set1_ps(CodeUpper), _CMP_EQ_OQ));
    const __m256i lower = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_set1_ps(CodeLower), _CMP_EQ_OQ));
    c = _mm256_blendv_epi8(c, _mm256_set1_epi32(int(packed(UpperFill))), upper);
    c = _mm256_blendv_epi8(c, _mm256_set1_epi32(int(packed(LowerFill))), lower);
  }
  return c;
}

// r[i] holds column i's eight rows; afterwards r[j] holds row j's eight columns.
inline __attribute__((always_inline)) void transpose8x8(__m256 r[8]) {
  __m256 t[8], s[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    s[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
    s[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
    s[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
    s[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
  }
  for (int j = 0; j < 4; ++j) {
    r[j] = _mm256_permute2f128_ps(s[j], s[j + 4], 0x20);
    r[j + 4] = _mm256_permute2f128_ps(s[j], s[j + 4], 0x31);
  }
}

// Eight packed colours of one row as 24 bytes; nothing beyond them is written.
void storePixels(std::uint8_t* to, __m256i c) {
  const __m256i drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i joined =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(c, drop), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(joined));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(joined, 1));
}

void drawCell(const CellPass& pass, int W, int x, int y, std::uint8_t* bgr) {
  const PackedBgr c = cellColour(pass.cell(TStagePlane::index(x, y)), pass.codes());
  std::memcpy(bgr + (std::size_t(y) * W + x) * 3, &c, 3);
}

template <CellPass::Kind Kind>
void draw(const CellPass& pass, int W, int xBegin, int xEnd, int yBegin, int yEnd,
          std::uint8_t* bgr) {
  constexpr bool Codes = Kind == CellPass::Codes;
  // Eight columns at a time from top to bottom: the planes are read (and rewritten) in eight
  // streams, and the picture's rows take 24 bytes each, their lines staying in the cache
  // until the next columns complete them.
  int x = xBegin;
  for (; x + 8 <= xEnd; x += 8) {
    int y = yBegin;
    for (; y + 8 <= yEnd; y += 8) {
      __m256 r[8];
      for (int i = 0; i < 8; ++i)
        r[i] = _mm256_castsi256_ps(colours<Codes>(passCells<Kind>(pass, TStagePlane::index(x + i, y))));
      transpose8x8(r);
      for (int j = 0; j < 8; ++j)
        storePixels(bgr + (std::size_t(y + j) * W + x) * 3, _mm256_castps_si256(r[j]));
    }
    for (; y < yEnd; ++y)
      for (int i = 0; i < 8; ++i) drawCell(pass, W, x + i, y, bgr);
  }
  for (; x < xEnd; ++x)
    for (int y = yBegin; y < yEnd; ++y) drawCell(pass, W, x, y, bgr);
}

// r[j] holds row j's sixteen bytes; afterwards r[k] holds column k's sixteen rows.
void transpose16x16(__m128i r[16]) {
  __m128i t[16];
  for (int i = 0; i < 8; ++i) {
    t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);      // columns 0..7, rows 2i, 2i+1
    t[i + 8] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);  // columns 8..15
  }
  for (int h = 0; h < 16; h += 8)
    for (int i = 0; i < 4; ++i) {
      r[h + i] = _mm_unpacklo_epi16(t[h + 2 * i], t[h + 2 * i + 1]);      // 4 columns, rows 4i..
      r[h + i + 4] = _mm_unpackhi_epi16(t[h + 2 * i], t[h + 2 * i + 1]);  // the next 4 columns
    }
  // r[h + q * 4 + i]: columns h + 4q .. h + 4q + 3, rows 4i .. 4i + 3.
  for (int g = 0; g < 16; g += 4) {
    const __m128i low01 = _mm_unpacklo_epi32(r[g], r[g + 1]);   // columns c, c+1: rows 0..7
    const __m128i high01 = _mm_unpackhi_epi32(r[g], r[g + 1]);  // columns c+2, c+3: rows 0..7
    const __m128i low23 = _mm_unpacklo_epi32(r[g + 2], r[g + 3]);   // rows 8..15
    const __m128i high23 = _mm_unpackhi_epi32(r[g + 2], r[g + 3]);
    t[g] = _mm_unpacklo_epi64(low01, low23);
    t[g + 1] = _mm_unpackhi_epi64(low01, low23);
    t[g + 2] = _mm_unpacklo_epi64(high01, high23);
    t[g + 3] = _mm_unpackhi_epi64(high01, high23);
  }
  for (int k = 0; k < 16; ++k) r[k] = t[k];
}

}  // namespace

int thresholdCellsAvx2(const float* from, int begin, int end, float c, float* to) {
  const __m256 threshold = _mm256_set1_ps(c);
  const __m256 white = _mm256_set1_ps(255.0f);
  int y = begin;
  for (; y + 8 <= end; y += 8) {
    const __m256 cut = _mm256_cmp_ps(_mm256_loadu_ps(from + y), threshold, _CMP_GE_OS);
    _mm256_storeu_ps(to + y, _mm256_and_ps(cut, white));
  }
  return y;
}

int skipUncodedCellsAvx2(const float* column, int begin, int end) {
  const auto codedLanes = [column](int y) {
    const __m256 cells = _mm256_loadu_ps(column + y);
    const __m256 upper = _mm256_cmp_ps(cells, _mm256_set1_ps(CodeUpper), _CMP_EQ_OQ);
    const __m256 lower = _mm256_cmp_ps(cells, _mm256_set1_ps(CodeLower), _CMP_EQ_OQ);
    return _mm256_movemask_ps(_mm256_or_ps(upper, lower));
  };
  // Eight cells at a time, then the four of them that hold the first code.
  int y = begin;
  for (; y + 8 <= end; y += 8)
    if (const int lanes = codedLanes(y); lanes != 0) return (lanes & 0xF) != 0 ? y : y + 4;
  if (y + 4 <= end) {
    const __m128 cells = _mm_loadu_ps(column + y);
    const __m128 coded = _mm_or_ps(_mm_cmpeq_ps(cells, _mm_set1_ps(CodeUpper)),
                                   _mm_cmpeq_ps(cells, _mm_set1_ps(CodeLower)));
    if (_mm_movemask_ps(coded) == 0) y += 4;
  }
  return y;
}

void drawRegionAvx2(const CellPass& pass, int W, int xBegin, int xEnd, int yBegin, int yEnd,
                    std::uint8_t* bgr) {
  switch (pass.kind) {
    case CellPass::Grey:
      return draw<CellPass::Grey>(pass, W, xBegin, xEnd, yBegin, yEnd, bgr);
    case CellPass::Codes:
      return draw<CellPass::Codes>(pass, W, xBegin, xEnd, yBegin, yEnd, bgr);
    case CellPass::Rescale:
      return draw<CellPass::Rescale>(pass, W, xBegin, xEnd, yBegin, yEnd, bgr);
  }
}

void readGreenAvx2(const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int W, int yBegin,
                   int yEnd, std::uint8_t* plane) {
  // The green bytes of 16 pixels (48 bytes) gathered from their three 16-byte parts.
  const __m128i part0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i part1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i part2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const auto row = [&](int y) { return firstRow + std::ptrdiff_t(y) * rowStep; };
  const auto green = [&](int x, int y) { return row(y)[std::ptrdiff_t(x) * 3 + 1]; };
  int y = yBegin;
  for (; y + 16 <= yEnd; y += 16) {
    int x = 0;
    for (; x + 16 <= W; x += 16) {
      __m128i r[16];
      for (int j = 0; j < 16; ++j) {
        const auto* p = reinterpret_cast<const __m128i*>(row(y + j) + std::ptrdiff_t(x) * 3);
        r[j] = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(p), part0),
                         _mm_shuffle_epi8(_mm_loadu_si128(p + 1), part1)),
            _mm_shuffle_epi8(_mm_loadu_si128(p + 2), part2));
      }
      transpose16x16(r);
      for (int k = 0; k < 16; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + TMarkPlane::index(x + k, y)), r[k]);
    }
    for (; x < W; ++x)
      for (int j = 0; j < 16; ++j) plane[TMarkPlane::index(x, y + j)] = green(x, y + j);
  }
  for (; y < yEnd; ++y)
    for (int x = 0; x < W; ++x) plane[TMarkPlane::index(x, y)] = green(x, y);
}

}  // namespace merovac::render_cells

#include "kernels/isa_code_end.hpp"

#endif
