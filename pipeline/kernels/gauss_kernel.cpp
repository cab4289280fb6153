/*
 * Fills a 9 x 9 table with Gaussian weights, then scales them by their float sum.
 */
#include "kernels/gauss_kernel.hpp"

#include <cmath>

namespace merovac {

TKernel9 GaussKernel(double c) {
  TKernel9 k;
  float sum = 0.0f;
  for (int i = -4; i <= 4; ++i) {
    for (int j = -4; j <= 4; ++j) {
      const int n = -(i * i) - (j * j);
      const double q = double(n) / c;
      k(i, j) = static_cast<float>(std::exp(q));
      sum = sum + k(i, j);
    }
  }
  // The centre weight is exp(0) = 1, so the sum is at least 1 and cannot be zero.
  for (float& weight : k.w) weight = weight / sum;
  return k;
}

}  // namespace merovac
