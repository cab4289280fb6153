#pragma once

#include <cstdint>
#include <vector>

#include "kernels/gauss_kernel.hpp"
#include "kernels/plane_scan.hpp"
#include "parallel/parallel_ranges.hpp"

namespace merovac {

// The per-cell arithmetic of the filtering steps on stage planes (their layout is stated at
// Plane, chain/stage_state.hpp), for a picture of W x H pixels (100..1600 each way). Each function writes only the cells its range names.
// Every cell gets exactly the float operations stated here, whichever instruction set and
// however many threads compute it: the vector code computes neighbouring cells of a column
// side by side, never by another order of operations.

// 9 x 9 convolution over x in 4..W-5, y in 4..H-5:
//   acc := 0; for dy = -4..4 (outer), dx = -4..4 (inner): acc := K[dx][dy] * in[x+dx][y+dy] + acc
// with every product rounded to float before it is added. This order of additions is part
// of the result: do not reassociate, fuse or separate it. K must be mirror-symmetric
// (K[-i][j] == K[i][j] bitwise), as every GaussKernel is: a product serves both offsets.
void convolve9x9(const std::uint8_t* in, int W, int H, const TKernel9& K, float* out);
void convolve9x9(const float* in, int W, int H, const TKernel9& K, float* out);

// Forward-difference gradient over x in 4..W-6, y in 4..H-6: with a = F[x][y],
// dx = F[x+1][y] - a, dy = F[x][y+1] - a, s = dy*dy + dx*dx and m = sqrt(s) in float,
// G[x][y] = float(double(m) / 1.4142135623730951). Gives the rescaling's scan of the cells
// it writes.
PlaneScan gradientMagnitude(const float* F, int W, int H, float* G);

// Rescales x in 4..W-5, y in 4..H-5 in place to 0..255: the maximum from 0 and the minimum
// from 255 over the range (y outer, x inner; v >= max takes v, then v <= min takes v), then
// P := ((P - min) / (max - min)) * 255 in float, in the same order. A flat range
// (max = min) raises the arithmetic error at cell (4, 4) before any cell changes; a cell
// whose result would not be finite raises the error there, with the cells before it rescaled.
// With greyPicture (a W x H picture buffer), the picture is also drawn from the rescaled plane
// as renderGrey draws it, in the rescaling's pass; an error leaves the picture as it was.
// With `scanned`, the scan of the range made as its cells were written (the gradient's), the
// range is not read for it.
void NormalizePlane(float* P, int W, int H, std::uint8_t* greyPicture = nullptr,
                    const PlaneScan* scanned = nullptr);

// The instruction sets the filters can run on. Portable is plain C++ and always present;
// the others exist on x86-64 processors that have them. By default the best one runs.
enum class FilterIsa { Portable, Avx2, Avx512 };
const char* filterIsaName(FilterIsa isa);
// The instruction sets this build can use on this processor, Portable first.
std::vector<FilterIsa> availableIsas();
// Makes the filters run on `isa` (one of availableIsas(), else std::invalid_argument).
void setFilterIsa(FilterIsa isa);
FilterIsa filterIsa();

}  // namespace merovac
