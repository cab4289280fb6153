#pragma once

#include <array>

namespace merovac {

// 9 x 9 float weights K[i][j], i and j from -4 to 4, stored with i outer. A filter pairs
// the first index with the column offset and the second with the row offset.
struct TKernel9 {
  std::array<float, 81> w{};
  float operator()(int i, int j) const { return w[std::size_t((i + 4) * 9 + (j + 4))]; }
  float& operator()(int i, int j) { return w[std::size_t((i + 4) * 9 + (j + 4))]; }
};

// The normalised Gaussian kernel for the width parameter c (0.01 <= c <= 999), bit for
// bit: each weight exp(-(i*i + j*j) / c) in double, rounded to float, summed in float
// (i outer, j inner), then each divided by the float sum.
TKernel9 GaussKernel(double c);

}  // namespace merovac
