#include "kernels/render.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "chain/stage_state.hpp"
#include "kernels/filters.hpp"
#include "kernels/prefetch.hpp"
#include "kernels/render_cells.hpp"

namespace merovac {
namespace {

using render_cells::CellPass;
using render_cells::PackedBgr;
using render_cells::VectorLoops;
using render_cells::vectorLoops;
using render_cells::cellColour;
using render_cells::packed;

// The planes are column-major and the picture row-major. Walking either in the other's order
// jumps a whole column or row per cell, so the plain loops of rendering and the green channel
// go through tiles: a tile's columns are moved between the plane and a small buffer, its rows
// between the buffer and the picture, each in runs of adjacent bytes. The vector loops
// (render_avx2.cpp) turn blocks in registers instead.
constexpr int TileColumns = 64;
constexpr int TileRows = 16;

template <typename Cell>
using Tile = std::array<std::array<Cell, TileRows>, TileColumns>;  // [column][row]

// Calls body(x0, y0, columns, rows) for every tile: tiles left to right within a band of
// rows, the bands split between the filter threads (a tile touches no other tile's cells).
template <typename Body>
void forEachTile(int W, int H, Body body) {
  const int bands = (H + TileRows - 1) / TileRows;
  parallelRanges(0, bands - 1, TileRows * W, [&](int, int firstBand, int endBand) {
    for (int y0 = firstBand * TileRows; y0 < std::min(endBand * TileRows, H); y0 += TileRows)
      for (int x0 = 0; x0 < W; x0 += TileColumns)
        body(x0, y0, std::min(TileColumns, W - x0), std::min(TileRows, H - y0));
  });
}

constexpr bool LittleEndian = std::endian::native == std::endian::little;

// Writes n pixels to a picture row, pixel i being colour(i). On little-endian machines eight
// pixels go out as three 64-bit words: a store per pixel costs several times more.
template <typename Colour>
void storeRow(std::uint8_t* row, int n, Colour colour) {
  int i = 0;
  if constexpr (LittleEndian) {
    // Named values rather than arrays: the compiler would pass an array through the stack.
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t c0 = colour(i), c1 = colour(i + 1), c2 = colour(i + 2),
                          c3 = colour(i + 3);
      const std::uint64_t c4 = colour(i + 4), c5 = colour(i + 5), c6 = colour(i + 6),
                          c7 = colour(i + 7);
      const std::uint64_t w0 = c0 | c1 << 24 | c2 << 48;
      const std::uint64_t w1 = c2 >> 16 | c3 << 8 | c4 << 32 | c5 << 56;
      const std::uint64_t w2 = c5 >> 8 | c6 << 16 | c7 << 40;
      std::memcpy(row + 3 * i, &w0, 8);
      std::memcpy(row + 3 * i + 8, &w1, 8);
      std::memcpy(row + 3 * i + 16, &w2, 8);
    }
  }
  for (; i < n; ++i) {
    const PackedBgr c = colour(i);
    std::memcpy(row + 3 * i, &c, 3);
  }
}

// Reads n pixels of a picture row, calling put(i, colour of pixel i).
template <typename Put>
void loadRow(const std::uint8_t* row, int n, Put put) {
  int i = 0;
  if constexpr (LittleEndian) {
    constexpr std::uint64_t Pixel = 0xFFFFFF;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w0, w1, w2;
      std::memcpy(&w0, row + 3 * i, 8);
      std::memcpy(&w1, row + 3 * i + 8, 8);
      std::memcpy(&w2, row + 3 * i + 16, 8);
      put(i, PackedBgr(w0 & Pixel));
      put(i + 1, PackedBgr((w0 >> 24) & Pixel));
      put(i + 2, PackedBgr((w0 >> 48 | w1 << 16) & Pixel));
      put(i + 3, PackedBgr((w1 >> 8) & Pixel));
      put(i + 4, PackedBgr((w1 >> 32) & Pixel));
      put(i + 5, PackedBgr((w1 >> 56 | w2 << 8) & Pixel));
      put(i + 6, PackedBgr((w2 >> 16) & Pixel));
      put(i + 7, PackedBgr(w2 >> 40));
    }
  }
  for (; i < n; ++i) {
    PackedBgr c = 0;
    std::memcpy(&c, row + 3 * i, 3);
    put(i, c);
  }
}

// The colours of n cells of a column.
void columnColours(const float* cells, int n, bool codes, PackedBgr* out) {
  const VectorLoops* vector = vectorLoops();
  int y = vector != nullptr ? vector->columnColours(cells, n, codes, out) : 0;
  for (; y < n; ++y) out[y] = cellColour(cells[y], codes);
}

void renderCells(const float* plane, int W, int H, std::uint8_t* bgr, bool codes) {
  forEachTile(W, H, [&](int x0, int y0, int columns, int rows) {
    Tile<PackedBgr> tile;
    // The next band's cells of these columns are fetched ahead: a band visits each column
    // once, too seldom for the processor to foresee it.
    const bool nextBandFull = y0 + 2 * TileRows <= H;
    for (int i = 0; i < columns; ++i) {
      const float* cells = plane + TStagePlane::index(x0 + i, y0);
      if (nextBandFull) {
        __builtin_prefetch(cells + TileRows, 0, 2);
        __builtin_prefetch(cells + 2 * TileRows - 1, 0, 2);
      }
      columnColours(cells, rows, codes, tile[i].data());
    }
    for (int j = 0; j < rows; ++j)
      storeRow(bgr + (std::size_t(y0 + j) * W + x0) * 3, columns,
               [&](int i) { return tile[i][j]; });
  });
}

// Columns of a block of the vector loops.
constexpr int BlockColumns = 8;

// Draws every pixel of the W x H picture: the window x 4..W-5, y 4..H-5 from its cells after
// `window`, the frame around it from `frame`'s plane as it is. A rewrite rewrites the plane
// drawn in place. The vector loops rewrite and draw a block in one go; the plain loops
// rewrite the window first, then draw.
void drawPicture(const CellPass& window, const CellPass& frame, int W, int H, std::uint8_t* bgr) {
  if (const VectorLoops* vector = vectorLoops()) {
    const int left = std::min(4, W), right = std::max(left, W - 4);
    const int top = std::min(4, H), bottom = std::max(top, H - 4);
    const auto drawColumns = [&](int x0, int x1, const CellPass& inside) {
      vector->drawRegion(frame, W, x0, x1, 0, top, bgr);
      vector->drawRegion(inside, W, x0, x1, top, bottom, bgr);
      vector->drawRegion(frame, W, x0, x1, bottom, H, bgr);
    };
    // The window's columns in groups of a vector block, split between the threads; the
    // frame's columns go with the first and the last group.
    const int groups = (right - left + BlockColumns - 1) / BlockColumns;
    if (groups == 0) return drawColumns(0, W, frame);
    parallelRanges(0, groups - 1, BlockColumns * H, [&](int, int firstGroup, int endGroup) {
      if (firstGroup == 0) drawColumns(0, left, frame);
      drawColumns(left + firstGroup * BlockColumns,
                  std::min(left + endGroup * BlockColumns, right), window);
      if (endGroup == groups) drawColumns(right, W, frame);
    });
    return;
  }
  if (window.kind == CellPass::Rescale) {
    parallelRanges(4, W - 5, H, [&](int, int xBegin, int xEnd) {
      for (int x = xBegin; x < xEnd; ++x)
        for (int y = 4; y <= H - 5; ++y) window.cell(TStagePlane::index(x, y));
    });
  }
  renderCells(frame.in, W, H, bgr, frame.codes());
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
  // Column by column: the cells are independent, so the order does not change them.
  const VectorLoops* vector = vectorLoops();
  parallelRanges(4, W - 5, H, [&](int, int xBegin, int xEnd) {
    for (int x = xBegin; x < xEnd; ++x) {
      const float* from = in + TStagePlane::index(x, 0);
      float* to = out + TStagePlane::index(x, 0);
      prefetchColumnStart(from + PlaneSize + 4);
      int y = vector != nullptr ? vector->thresholdCells(from, 4, H - 4, c, to) : 4;
      for (; y <= H - 5; ++y) to[y] = from[y] >= c ? 255.0f : 0.0f;
    }
  });
}

void rescaleAndRenderGrey(float* P, int W, int H, float min, float range, std::uint8_t* bgr) {
  drawPicture({.kind = CellPass::Rescale, .in = P, .out = P, .min = min, .range = range},
              {.kind = CellPass::Grey, .in = P}, W, H, bgr);
}

void renderGrey(const float* plane, int W, int H, std::uint8_t* bgr) {
  const CellPass grey{.kind = CellPass::Grey, .in = plane};
  drawPicture(grey, grey, W, H, bgr);
}

void renderWithCodes(const float* plane, int W, int H, std::uint8_t* bgr) {
  const CellPass codes{.kind = CellPass::Codes, .in = plane};
  drawPicture(codes, codes, W, H, bgr);
}

void paintMarks(const std::uint8_t* marks, int W, int H, std::uint8_t* bgr) {
  const int markedHeight = std::min(H, PlaneSize);
  parallelRanges(0, std::min(W, PlaneSize) - 1, markedHeight, [&](int, int xBegin, int xEnd) {
    for (int x = xBegin; x < xEnd; ++x) {
      const std::uint8_t* column = marks + TMarkPlane::index(x, 0);
      for (int y = nextMark(column, 0, markedHeight); y < markedHeight;
           y = nextMark(column, y + 1, markedHeight))
        setPixel(bgr, W, x, y, MarkColour);
    }
  });
}

void readBackCodes(const std::uint8_t* bgr, int W, int H, float* plane) {
  // In reading order, a range of rows per thread: the picture is read in streams, and only
  // the few pixels of the bands write to the plane.
  const VectorLoops* vector = vectorLoops();
  parallelRanges(0, H - 1, W, [&](int, int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
      const std::uint8_t* row = bgr + std::size_t(y) * W * 3;
      const auto codePixels = [&](int from, int n) {
        loadRow(row + 3 * from, n, [&](int i, PackedBgr colour) {
          if (colour == packed(UpperFill))
            plane[TStagePlane::index(from + i, y)] = CodeUpper;
          else if (colour == packed(LowerFill))
            plane[TStagePlane::index(from + i, y)] = CodeLower;
        });
      };
      int x = 0;
      if (vector != nullptr) {
        while ((x = vector->skipUncodedPixels(row, x, W)) + 16 < W) {
          codePixels(x, 16);
          x += 16;
        }
      }
      codePixels(x, W - x);
    }
  });
}

void readGreenRows(const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int W, int yBegin,
                   int yEnd, std::uint8_t* plane) {
  if (const VectorLoops* vector = vectorLoops())
    return vector->readGreen(firstRow, rowStep, W, yBegin, yEnd, plane);
  static_assert(TileRows == GreenBandRows);
  for (int y0 = yBegin; y0 < yEnd; y0 += TileRows) {
    const int rows = std::min(TileRows, yEnd - y0);
    for (int x0 = 0; x0 < W; x0 += TileColumns) {
      const int columns = std::min(TileColumns, W - x0);
      Tile<std::uint8_t> tile;
      for (int j = 0; j < rows; ++j)
        loadRow(firstRow + std::ptrdiff_t(y0 + j) * rowStep + std::ptrdiff_t(x0) * 3, columns,
                [&](int i, PackedBgr colour) {
          tile[i][j] = std::bit_cast<std::array<std::uint8_t, 4>>(colour)[1];
        });
      for (int i = 0; i < columns; ++i) {
        std::uint8_t* cells = plane + TMarkPlane::index(x0 + i, y0);
        if (rows == TileRows)
          std::memcpy(cells, tile[i].data(), TileRows);  // a fixed count: no call
        else
          std::memcpy(cells, tile[i].data(), std::size_t(rows));
      }
    }
  }
}

void readGreen(const std::uint8_t* bgr, int W, int H, std::uint8_t* plane) {
  const int bands = (H + GreenBandRows - 1) / GreenBandRows;
  parallelRanges(0, bands - 1, GreenBandRows * W, [&](int, int firstBand, int endBand) {
    readGreenRows(bgr, std::ptrdiff_t(W) * 3, W, firstBand * GreenBandRows,
                  std::min(endBand * GreenBandRows, H), plane);
  });
}

}  // namespace merovac
