#include "render.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stage_state.hpp"

namespace merovac {
namespace {

// The planes are column-major and the picture row-major, so the loops walk both in square
// tiles: a tile's columns run down the plane and its rows across the picture, and the part
// of each that a tile touches stays in the first-level cache. Walking either in the other's
// order would jump a whole column or row per cell.
#ifndef TILE_COLUMNS
#define TILE_COLUMNS 64
#define TILE_ROWS 64
#endif
constexpr int TileColumns = TILE_COLUMNS;
constexpr int TileRows = TILE_ROWS;

// Calls body(x, y0, rows) for each column x of each tile, the tiles' columns left to right
// within a strip of TileSide columns, the strips left to right.
template <typename Body>
void forEachTile(int W, int H, Body body) {
  for (int y0 = 0; y0 < H; y0 += TileRows)
    for (int x0 = 0; x0 < W; x0 += TileColumns)
      body(x0, y0, std::min(TileColumns, W - x0), std::min(TileRows, H - y0));
}

template <typename Body>
void forEachTileColumn(int W, int H, Body body) {
  for (int x0 = 0; x0 < W; x0 += TileColumns)
    for (int y0 = 0; y0 < H; y0 += TileRows)
      for (int x = x0; x < std::min(x0 + TileColumns, W); ++x) body(x, y0, std::min(TileRows, H - y0));
}

// A pixel as a 32-bit word whose first three bytes in memory are blue, green, red: one
// 4-byte access moves a pixel. The fourth byte belongs to the next pixel, so a 4-byte store
// serves only where that pixel is written afterwards (columns are written left to right) and
// a 4-byte load only where the buffer goes on; the last column moves 3 bytes.
using PackedBgr = std::uint32_t;

constexpr PackedBgr packed(Bgr c) {
  return std::bit_cast<PackedBgr>(std::array<std::uint8_t, 4>{c.b, c.g, c.r, 0});
}
constexpr PackedBgr PixelBytes = packed({255, 255, 255});

// Calls move(bytes) with the number of bytes, a constant, that column x may move per pixel.
template <typename Move>
void withPixelBytes(int x, int W, Move move) {
  if (x + 1 < W)
    move(std::integral_constant<std::size_t, 4>{});
  else
    move(std::integral_constant<std::size_t, 3>{});
}

PackedBgr cellColour(float v, bool codes) {
  if (codes && v == CodeUpper) return packed(UpperFill);
  if (codes && v == CodeLower) return packed(LowerFill);
  const std::uint8_t g = greyByte(v);
  return packed({g, g, g});
}

// The colours of n cells of a column.
void columnColours(const float* cells, int n, bool codes, PackedBgr* out) {
  int y = 0;
#if defined(__SSE2__)
  // cvtps2dq rounds to nearest with halves to even, as nearbyint does in the default mode, and
  // gives 0x80000000 for NaN and for values beyond the int32 range: low byte 0, as greyByte.
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; y + 4 <= n; y += 4) {
    const __m128 v = _mm_loadu_ps(cells + y);
    __m128i g = _mm_and_si128(_mm_cvtps_epi32(v), low);
    g = _mm_or_si128(g, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(g, 16)));
    if (codes) {
      const __m128i upper = _mm_castps_si128(_mm_cmpeq_ps(v, _mm_set1_ps(CodeUpper)));
      const __m128i lower = _mm_castps_si128(_mm_cmpeq_ps(v, _mm_set1_ps(CodeLower)));
      g = _mm_andnot_si128(_mm_or_si128(upper, lower), g);
      g = _mm_or_si128(g, _mm_and_si128(upper, _mm_set1_epi32(int(packed(UpperFill)))));
      g = _mm_or_si128(g, _mm_and_si128(lower, _mm_set1_epi32(int(packed(LowerFill)))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y), g);
  }
#endif
  for (; y < n; ++y) out[y] = cellColour(cells[y], codes);
}

void renderCells(const float* plane, int W, int H, std::uint8_t* bgr, bool codes) {
  const std::size_t rowBytes = std::size_t(W) * 3;
  forEachTile(W, H, [&](int x0, int y0, int columns, int rows) {
    // The colours are made column by column and written out row by row.
    alignas(16) PackedBgr tile[TileColumns][TileRows];
    for (int i = 0; i < columns; ++i)
      columnColours(plane + TStagePlane::index(x0 + i, y0), rows, codes, tile[i]);
    const bool lastColumn = x0 + columns == W;
    for (int j = 0; j < rows; ++j) {
      std::uint8_t* p = bgr + std::size_t(y0 + j) * rowBytes + std::size_t(x0) * 3;
      int i = 0;
      for (; i + 1 < columns; ++i) std::memcpy(p + 3 * i, &tile[i][j], 4);
      std::memcpy(p + 3 * i, &tile[i][j], lastColumn ? 3 : 4);
    }
  });
}

// The first index from y on, below end, whose mark is not 0; end when there is none. Skips
// eight zero marks at a time: a result has a few thousand marks in millions of cells.
int nextMark(const std::uint8_t* column, int y, int end) {
  for (std::uint64_t eight; y + 8 <= end; y += 8) {
    std::memcpy(&eight, column + y, 8);
    if (eight != 0) break;
  }
  while (y < end && column[y] == 0) ++y;
  return y;
}

}  // namespace

void thresholdWindow(const float* in, int W, int H, float c, float* out) {
  // Column by column, in blocks of a fixed count that the compiler turns into vector compares.
  constexpr int Block = 16;
  const int end = H - 4;
  for (int x = 4; x <= W - 5; ++x) {
    const float* from = in + TStagePlane::index(x, 0);
    float* to = out + TStagePlane::index(x, 0);
    int y = 4;
    for (; y + Block <= end; y += Block)
      for (int k = 0; k < Block; ++k) to[y + k] = from[y + k] >= c ? 255.0f : 0.0f;
    for (; y < end; ++y) to[y] = from[y] >= c ? 255.0f : 0.0f;
  }
}

void renderGrey(const float* plane, int W, int H, std::uint8_t* bgr) {
  renderCells(plane, W, H, bgr, false);
}

void renderWithCodes(const float* plane, int W, int H, std::uint8_t* bgr) {
  renderCells(plane, W, H, bgr, true);
}

void paintMarks(const std::uint8_t* marks, int W, int H, std::uint8_t* bgr) {
  const int markedHeight = std::min(H, PlaneSize);
  for (int x = 0; x < std::min(W, PlaneSize); ++x) {
    const std::uint8_t* column = marks + TMarkPlane::index(x, 0);
    for (int y = nextMark(column, 0, markedHeight); y < markedHeight;
         y = nextMark(column, y + 1, markedHeight))
      setPixel(bgr, W, x, y, MarkColour);
  }
}

void readBackCodes(const std::uint8_t* bgr, int W, int H, float* plane) {
  const std::size_t rowBytes = std::size_t(W) * 3;
  forEachTileColumn(W, H, [&](int x, int y0, int rows) {
    const std::uint8_t* p = bgr + std::size_t(y0) * rowBytes + std::size_t(x) * 3;
    float* cells = plane + TStagePlane::index(x, y0);
    withPixelBytes(x, W, [&](auto pixelBytes) {
      for (int j = 0; j < rows; ++j) {
        PackedBgr colour = 0;
        std::memcpy(&colour, p + j * rowBytes, pixelBytes);
        colour &= PixelBytes;
        if (colour == packed(UpperFill))
          cells[j] = CodeUpper;
        else if (colour == packed(LowerFill))
          cells[j] = CodeLower;
      }
    });
  });
}

void readGreen(const std::uint8_t* bgr, int W, int H, std::uint8_t* plane) {
  const std::size_t rowBytes = std::size_t(W) * 3;
  forEachTileColumn(W, H, [&](int x, int y0, int rows) {
    const std::uint8_t* p = bgr + std::size_t(y0) * rowBytes + std::size_t(x) * 3 + 1;
    std::uint8_t* cells = plane + TMarkPlane::index(x, y0);
    for (int j = 0; j < rows; ++j) cells[j] = p[j * rowBytes];
  });
}

}  // namespace merovac
