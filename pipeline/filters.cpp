// The filters' entry points: the choice of instruction set, the split of the columns
// between threads and the parts of the rescaling whose order matters beyond one cell.

#include "filters.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>

#include "checked_float.hpp"
#include "filter_kernels.hpp"
#include "stage_state.hpp"

namespace merovac {
namespace {

using filter_kernels::Kernels;
using filter_kernels::ScanResult;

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

struct Settings {
  std::atomic<FilterIsa> isa{availableIsas().back()};
  std::atomic<int> threads{0};
};

Settings& settings() {
  static Settings instance;
  return instance;
}

const Kernels& activeKernels() { return kernelsOf(filterIsa()); }

// Runs work(thread, xBegin, xEnd) on the columns first..last, one contiguous range per
// thread, cut at multiples of `granule` columns; returns when all ranges are done.
template <typename Work>
void splitColumns(int first, int last, int granule, Work work) {
  const int granules = (last - first + granule) / granule;
  const int threads = std::clamp(filterThreads(), 1, granules);
  const auto boundary = [&](int t) {
    return std::min(first + granules * t / threads * granule, last + 1);
  };
  std::vector<std::jthread> helpers;
  for (int t = 1; t < threads; ++t) helpers.emplace_back(work, t, boundary(t), boundary(t + 1));
  work(0, first, boundary(1));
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
  settings().isa = isa;
}

FilterIsa filterIsa() { return settings().isa; }

void setFilterThreads(int count) { settings().threads = std::max(count, 0); }

int filterThreads() {
  const int chosen = settings().threads;
  if (chosen > 0) return chosen;
  return std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}

void convolve9x9(const std::uint8_t* in, int W, int H, const TKernel9& K, float* out) {
  requireMirrorSymmetric(K);
  const Kernels& kernels = activeKernels();
  const auto strips = std::make_unique_for_overwrite<float[]>(
      std::size_t(filterThreads()) * filter_kernels::StripCells);
  splitColumns(4, W - 5, kernels.blockColumns, [&](int thread, int xBegin, int xEnd) {
    kernels.convolveBytes(in, H, K.w.data(), xBegin, xEnd, out,
                          strips.get() + std::size_t(thread) * filter_kernels::StripCells);
  });
}

void convolve9x9(const float* in, int W, int H, const TKernel9& K, float* out) {
  requireMirrorSymmetric(K);
  const Kernels& kernels = activeKernels();
  splitColumns(4, W - 5, kernels.blockColumns, [&](int, int xBegin, int xEnd) {
    kernels.convolveFloat(in, H, K.w.data(), xBegin, xEnd, out);
  });
}

void gradientMagnitude(const float* F, int W, int H, float* G) {
  const Kernels& kernels = activeKernels();
  splitColumns(4, W - 6, 1, [&](int, int xBegin, int xEnd) {
    kernels.gradient(F, H, xBegin, xEnd, G);
  });
}

void NormalizePlane(float* P, int W, int H) {
  const Kernels& kernels = activeKernels();
  std::vector<ScanResult> parts(static_cast<std::size_t>(filterThreads()));
  splitColumns(4, W - 5, 1, [&](int thread, int xBegin, int xEnd) {
    parts[std::size_t(thread)] = kernels.scan(P, H, xBegin, xEnd);
  });
  ScanResult scan;
  for (const ScanResult& part : parts) {
    scan.max = std::max(scan.max, part.max);
    scan.min = std::min(scan.min, part.min);
    scan.nan = scan.nan || part.nan;
  }
  if (scan.max == 0.0f || scan.min == 0.0f) {
    const float zero = lastZeroInScanOrder(P, W, H);
    if (scan.max == 0.0f) scan.max = zero;
    if (scan.min == 0.0f) scan.min = zero;
  }
  const float min = scan.min;
  const float range = scan.max - min;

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
    return;
  }
  splitColumns(4, W - 5, 1, [&](int, int xBegin, int xEnd) {
    kernels.rescale(P, H, xBegin, xEnd, min, range);
  });
}

}  // namespace merovac
