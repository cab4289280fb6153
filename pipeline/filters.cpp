// The filters' entry points: the choice of instruction set, the split of the columns
// between threads and the parts of the rescaling whose order matters beyond one cell.

#include "filters.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "checked_float.hpp"
#include "filter_kernels.hpp"
#include "pass_timer.hpp"
#include "render.hpp"
#include "stage_state.hpp"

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

struct Settings {
  std::atomic<FilterIsa> isa{availableIsas().back()};
  std::atomic<int> threads{0};
};

Settings& settings() {
  static Settings instance;
  return instance;
}

const Kernels& activeKernels() {
  return kernelsOf(filterIsa());
}

// Threads kept for the whole run, so that a filter pays no thread start-up. One filter at a
// time uses them; a filter called meanwhile from another thread runs all its parts itself.
class Workers {
 public:
  // Runs part(t) for t = 0..count-1, part 0 on the calling thread and the others on the
  // workers; returns when all are done. The parts must not throw.
  template <typename Part>
  void run(int count, Part& part) {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy || count == 1) {
      for (int t = 0; t < count; ++t) part(t);
      return;
    }
    int served = 1;  // parts taken by the calling thread and the workers, the rest runs here
    {
      std::lock_guard lock(mutex_);
      try {
        while (int(threads_.size()) < count - 1) {
          const int index = int(threads_.size()) + 1;
          threads_.emplace_back([this, index](std::stop_token stop) { serve(stop, index); });
        }
      } catch (const std::system_error&) {
        // No thread to be had (memory for its stack, a process limit): fewer workers.
      } catch (const std::bad_alloc&) {
      }
      served = std::min(count, int(threads_.size()) + 1);
      call_ = [](void* context, int t) { (*static_cast<Part*>(context))(t); };
      context_ = &part;
      parts_ = served;
      pending_ = served - 1;
      ++generation_;
    }
    wake_.notify_all();
    part(0);
    for (int t = served; t < count; ++t) part(t);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  // Worker `index` takes part `index` of every run that has that many parts.
  void serve(std::stop_token stop, int index) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [&] { return generation_ != seen; })) {
      seen = generation_;
      if (index >= parts_) continue;
      lock.unlock();
      call_(context_, index);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  void (*call_)(void*, int) = nullptr;
  void* context_ = nullptr;
  int parts_ = 0;
  int pending_ = 0;
  std::uint64_t generation_ = 0;
  std::vector<std::jthread> threads_;  // last: stopped and joined before the rest goes
};

// Never destroyed: the workers end with the process. On Windows exit() runs the static
// destructors holding the C runtime's exit lock; joining the workers there deadlocked (seen
// under wine) when a worker's stop wait first set up the library's static waiter table, whose
// destructor it registers under that same lock.
Workers& workers() {
  static Workers& instance = *new Workers;
  return instance;
}

// The least work worth a thread of its own, in cells: a convolution cell costs some 80
// additions, a cell of the other filters little more than its memory traffic.
constexpr std::int64_t ConvolutionCellsPerThread = 1 << 15;
constexpr std::int64_t PassCellsPerThread = 1 << 18;

// The threads for `columns` columns of `rows` cells, in ranges of whole granules.
int threadsFor(int columns, int rows, int granule, std::int64_t cellsPerThread) {
  const std::int64_t worthwhile = std::int64_t{columns} * rows / cellsPerThread;
  const int granules = (columns + granule - 1) / granule;
  return int(std::clamp<std::int64_t>(worthwhile, 1, std::min(filterThreads(), granules)));
}

// Runs work(thread, xBegin, xEnd) for thread = 0..threads-1 on contiguous ranges of the
// columns first..last, cut at multiples of `granule` columns; returns when all are done.
template <typename Work>
void splitColumns(int first, int last, int granule, int threads, Work work) {
  const int granules = (last - first + granule) / granule;
  const auto boundary = [&](int t) {
    return std::min(first + granules * t / threads * granule, last + 1);
  };
  auto part = [&](int t) { work(t, boundary(t), boundary(t + 1)); };
  workers().run(threads, part);
}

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
  settings().isa = isa;
}

FilterIsa filterIsa() {
  return settings().isa;
}

void setFilterThreads(int count) {
  settings().threads = std::max(count, 0);
}

int filterThreads() {
  const int chosen = settings().threads;
  if (chosen > 0) return chosen;
  return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

void parallelRanges(int first, int last, int cellsEach,
                    const std::function<void(int part, int begin, int end)>& work, int maxParts) {
  if (first > last) return;
  const int threads =
      std::clamp(threadsFor(last - first + 1, cellsEach, 1, PassCellsPerThread), 1, maxParts);
  splitColumns(first, last, 1, threads, std::cref(work));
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
