#pragma once

#include <cstdint>

#include "gauss_kernel.hpp"

namespace merovac {

// The per-cell arithmetic of the filtering steps on column-major planes of
// PlaneSize x PlaneSize cells (cell (x, y) at x * PlaneSize + y), for a picture of
// W x H pixels (100..1600 each way). Each function writes only the cells its range names.

// 9 x 9 convolution over x in 4..W-5, y in 4..H-5:
//   acc := 0; for dy = -4..4 (outer), dx = -4..4 (inner): acc := K[dx][dy] * in[x+dx][y+dy] + acc
// with every product rounded to float before it is added. This order of additions is part
// of the result: do not reassociate, fuse or separate it.
void convolve9x9(const std::uint8_t* in, int W, int H, const TKernel9& K, float* out);
void convolve9x9(const float* in, int W, int H, const TKernel9& K, float* out);

// Forward-difference gradient over x in 4..W-6, y in 4..H-6: with a = F[x][y],
// dx = F[x+1][y] - a, dy = F[x][y+1] - a, s = dy*dy + dx*dx and m = sqrt(s) in float,
// G[x][y] = float(double(m) / 1.4142135623730951).
void gradientMagnitude(const float* F, int W, int H, float* G);

// Rescales x in 4..W-5, y in 4..H-5 in place to 0..255: the maximum from 0 and the minimum
// from 255 over the range, then P := ((P - min) / (max - min)) * 255 in float. A flat range
// (max = min) raises the arithmetic error at cell (4, 4) before any cell changes.
void NormalizePlane(float* P, int W, int H);

}  // namespace merovac
