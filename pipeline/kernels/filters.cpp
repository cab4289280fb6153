// The filters' entry points: the choice of instruction set, the split of the columns
// between threads and the parts of the rescaling whose order matters beyond one cell.

#include "kernels/filters.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "chain/pass_timer.hpp"
#include "chain/stage_state.hpp"
#include "kernels/checked_float.hpp"
#include "kernels/filter_kernels.hpp"
#include "kernels/render.hpp"

namespace merovac {
namespace {

using filter_kernels::Kernels;
static_assert(filter_kernels::Stride == std::size_t{PlaneSize});

bool isaPresent(FilterIsa isa) {
  switch (isa) {
    case FilterIsa::Portable:
      return true;
#if defined(__x86_64__)
    case FilterIsa::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case FilterIsa::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f");
#endif
    default:
      return false;
  }
}

const Kernels& kernelsOf(FilterIsa isa) {
  switch (isa) {
#if defined(__x86_64__)
    case FilterIsa::Avx2:
      return avx2Kernels;
    case FilterIsa::Avx512:
      return avx512Kernels;
#endif
    default:
      return portableKernels;
  }
}

// The instruction set the filters run on, as chosen last.
std::atomic<FilterIsa>& chosenIsa() {
  static std::atomic<FilterIsa> isa{availableIsas().back()};
  return isa;
}

const Kernels& activeKernels() {
  return kernelsOf(filterIsa());
}

// The least work worth a thread of its own, in cells: a convolution cell costs some 80
// additions (a cell of the other filters little more than its memory traffic).
constexpr std::int64_t ConvolutionCellsPerThread = 1 << 15;

PlaneScan merged(const std::vector<PlaneScan>& parts) {
  PlaneScan all;
  for (const PlaneScan& part : parts) all.merge(part);
  return all;
}

void requireMirrorSymmetric(const TKernel9& K) {
  for (int i = 1; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j)
      if (std::bit_cast<std::uint32_t>(K(i, j)) != std::bit_cast<std::uint32_t>(K(-i, j)))
        throw std::invalid_argument("convolve9x9 needs a mirror-symmetric kernel");
}

// The scan keeps the last of equal values it meets (v >= max, v <= min). Only +0 and -0
// are equal with different bits, so a zero maximum or minimum is the last zero cell in
// scan order (y outer, x inner); with no zero cell the maximum keeps its starting +0.
float lastZeroInScanOrder(const float* P, int W, int H) {
  int bestX = -1;
  int bestY = 3;
  for (int x = W - 5; x >= 4; --x) {
    const float* column = P + TStagePlane::index(x, 0);
    for (int y = H - 5; y > bestY; --y) {
      if (column[y] == 0.0f) {
        bestX = x;
        bestY = y;
        break;
      }
    }
  }
  return bestX < 0 ? 0.0f : P[TStagePlane::index(bestX, bestY)];
}

}  // namespace

const char* filterIsaName(FilterIsa isa) {
  switch (isa) {
    case FilterIsa::Avx2:
      return "avx2";
    case FilterIsa::Avx512:
      return "avx512";
    default:
      return "portable";
  }
}

std::vector<FilterIsa> availableIsas() {
  std::vector<FilterIsa> isas;
  for (FilterIsa isa : {FilterIsa::Portable, FilterIsa::Avx2, FilterIsa::Avx512})
    if (isaPresent(isa)) isas.push_back(isa);
  return isas;
}

void setFilterIsa(FilterIsa isa) {
  if (!isaPresent(isa))
    throw std::invalid_argument(std::string("no ") + filterIsaName(isa) + " on this processor");
  chosenIsa() = isa;
}

FilterIsa filterIsa() {
  return chosenIsa();
}

void convolve9x9(const std::uint8_t* in, int W, int H, const TKernel9& K, float* out) {
  requireMirrorSymmetric(K);
  const Kernels& kernels = activeKernels();
  const int threads = threadsFor(W - 8, H, kernels.blockColumns, ConvolutionCellsPerThread);
  const auto strips =
      std::make_unique_for_overwrite<float[]>(std::size_t(threads) * filter_kernels::StripCells);
  splitColumns(4, W - 5, kernels.blockColumns, threads, [&](int thread, int xBegin, int xEnd) {
    float* strip = strips.get() + std::size_t(thread) * filter_kernels::StripCells;
    kernels.convolveBytes(in, H, K.w.data(), xBegin, xEnd, out, strip);
  });
}

void convolve9x9(const float* in, int W, int H, const TKernel9& K, float* out) {
  requireMirrorSymmetric(K);
  const Kernels& kernels = activeKernels();
  const int threads = threadsFor(W - 8, H, kernels.blockColumns, ConvolutionCellsPerThread);
  splitColumns(4, W - 5, kernels.blockColumns, threads, [&](int, int xBegin, int xEnd) {
    kernels.convolveFloat(in, H, K.w.data(), xBegin, xEnd, out);
  });
}

PlaneScan gradientMagnitude(const float* F, int W, int H, float* G) {
  const Kernels& kernels = activeKernels();
  const int threads = threadsFor(W - 9, H, 1, PassCellsPerThread);
  std::vector<PlaneScan> parts(static_cast<std::size_t>(threads));
  splitColumns(4, W - 6, 1, threads, [&](int thread, int xBegin, int xEnd) {
    parts[std::size_t(thread)] = kernels.gradient(F, H, xBegin, xEnd, G);
  });
  return merged(parts);
}

void NormalizePlane(float* P, int W, int H, std::uint8_t* greyPicture, const PlaneScan* scanned) {
  const Kernels& kernels = activeKernels();
  const int threads = threadsFor(W - 8, H, 1, PassCellsPerThread);
  PlaneScan scan;
  if (scanned != nullptr) {
    scan = *scanned;
  } else {
    const TimedPass pass("scan");
    std::vector<PlaneScan> parts(static_cast<std::size_t>(threads));
    splitColumns(4, W - 5, 1, threads, [&](int thread, int xBegin, int xEnd) {
      parts[std::size_t(thread)] = kernels.scan(P, H, xBegin, xEnd);
    });
    scan = merged(parts);
  }
  if (scan.max == 0.0f || scan.min == 0.0f) {
    const float zero = lastZeroInScanOrder(P, W, H);
    if (scan.max == 0.0f) scan.max = zero;
    if (scan.min == 0.0f) scan.min = zero;
  }
  const float min = scan.min;
  const float range = scan.max - min;
  const TimedPass pass(greyPicture != nullptr ? "rescale_render" : "rescale");

  // With no NaN and a finite, non-zero range every cell lies in min..max, so every result
  // lies in 0..255 and the cells may be done in any order. Otherwise the defined order
  // decides which cell raises the error and which cells are rescaled before it.
  if (scan.nan || range == 0.0f || !std::isfinite(range)) {
    for (int y = 4; y <= H - 5; ++y) {
      for (int x = 4; x <= W - 5; ++x) {
        float& cell = P[TStagePlane::index(x, y)];
        cell = checkedResult(checkedDiv(cell - min, range) * 255.0f);
      }
    }
    if (greyPicture != nullptr) renderGrey(P, W, H, greyPicture);
    return;
  }
  if (greyPicture != nullptr) return rescaleAndRenderGrey(P, W, H, min, range, greyPicture);
  splitColumns(4, W - 5, 1, threads,
               [&](int, int xBegin, int xEnd) { kernels.rescale(P, H, xBegin, xEnd, min, range); });
}

}  // namespace merovac
