#pragma once

// What the loops between the planes and the picture (render.cpp, render_sse2.cpp,
// render_avx2.cpp) do to one cell, shared by the plain and the vector code so that both give
// the same bytes. Internal to those files and the edge lines' scan: the vector files include
// this before their target pragma, so that these inline functions are never compiled for an
// instruction set the program cannot assume.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "chain/stage_state.hpp"
#include "kernels/render.hpp"

namespace merovac::render_cells {

// A pixel as a 32-bit word whose first three bytes in memory are its blue, green and red
// bytes, the fourth 0.
using PackedBgr = std::uint32_t;

constexpr PackedBgr packed(Bgr c) {
  return std::bit_cast<PackedBgr>(std::array<std::uint8_t, 4>{c.b, c.g, c.r, 0});
}

inline PackedBgr cellColour(float v, bool codes) {
  if (codes && v == CodeUpper) return packed(UpperFill);
  if (codes && v == CodeLower) return packed(LowerFill);
  const std::uint8_t g = greyByte(v);
  return packed({g, g, g});
}

// A region's cells on their way to the picture: drawn as they are (grey, or with the codes
// in colour), or first rescaled in place, a per-cell operation.
struct CellPass {
  enum Kind { Grey, Codes, Rescale } kind = Grey;
  const float* in = nullptr;  // the plane drawn
  float* out = nullptr;       // Rescale: the same plane, rewritten
  float min = 0.0f;           // Rescale: cell := ((cell - min) / range) * 255
  float range = 1.0f;

  // The cell's value to draw, after its rewrite is stored. The rescaling's float operations
  // in this order are part of the result.
  float cell(std::size_t i) const {
    if (kind == Rescale) return out[i] = ((in[i] - min) / range) * 255.0f;
    return in[i];
  }
  bool codes() const { return kind == Codes; }
};

// The vector loops of the rendering and of the edge lines' scan, for the instruction sets
// beyond Portable. Each does to its cells what the plain loop does, cell for cell; those that
// return an index leave the cells from there on to the plain loop.
struct VectorLoops {
  // out[y] := cellColour(cells[y], codes) for y = 0, 1, ...; returns the first y not done.
  int (*columnColours)(const float* cells, int n, bool codes, PackedBgr* out);
  // to[y] := from[y] >= c ? 255 : 0 for y = begin, begin + 1, ... below end; returns the first
  // y not done.
  int (*thresholdCells)(const float* from, int begin, int end, float c, float* to);
  // The first y from `begin` on, in steps of 4, whose 4 cells hold a code (CodeUpper or
  // CodeLower), or else the first with y + 4 > end.
  int (*skipUncodedCells)(const float* column, int begin, int end);
  // The same for a picture row of W pixels: the first x from `begin` on, in steps of 16,
  // whose 16 pixels may hold a fill colour, or else the first with x + 16 >= W.
  int (*skipUncodedPixels)(const std::uint8_t* row, int begin, int W);
  // Draws the pixels of columns [xBegin, xEnd), rows [yBegin, yEnd) from their cells after
  // `pass`.
  void (*drawRegion)(const CellPass& pass, int W, int xBegin, int xEnd, int yBegin, int yEnd,
                     std::uint8_t* bgr);
  // plane[x][y] := the green byte of pixel (x, y) for rows [yBegin, yEnd), every column; row
  // y's pixels at firstRow + y * rowStep.
  void (*readGreen)(const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int W, int yBegin,
                    int yEnd, std::uint8_t* plane);
};

// The vector loops of the instruction set the filters run on (setFilterIsa); none on Portable,
// which runs the plain loops whole.
const VectorLoops* vectorLoops();

#if defined(__x86_64__)
// render_avx2.cpp
void drawRegionAvx2(const CellPass& pass, int W, int xBegin, int xEnd, int yBegin, int yEnd,
                    std::uint8_t* bgr);
// VectorLoops::thresholdCells and skipUncodedCells, 8 cells at a time.
int thresholdCellsAvx2(const float* from, int begin, int end, float c, float* to);
int skipUncodedCellsAvx2(const float* column, int begin, int end);
// Row y's pixels at firstRow + y * rowStep.
void readGreenAvx2(const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int W, int yBegin,
                   int yEnd, std::uint8_t* plane);
#endif

}  // namespace merovac::render_cells
