#pragma once

// The filters' inner loops, written once over a vector type and compiled once per
// instruction set (filters_portable.cpp, filters_avx2.cpp, filters_avx512.cpp). A vector
// holds `lanes` neighbouring cells of one column; each lane gets exactly the float
// operations of its own cell, so the lane count changes no result.
//
// A vector type Isa provides: V, lanes, load/store (unaligned), loadBytes (lanes bytes
// widened to float), set1, zero, add, sub, mul, div, sqrt (each one rounded IEEE
// operation), scaleByInverseSqrt2 (float(double(v) * InverseSqrt2)), maxGe (v >= m ? v : m),
// minLe (v <= m ? v : m), inRegister (v itself, held in a register: see convolveBlock), and
// Flags with noFlags, flagNaN and any.
//
// Every function here covers the columns [xBegin, xEnd) of a plane of PlaneSize x PlaneSize
// cells; the caller splits the columns between threads.
//
// The instruction-set files include this header after their target pragma, so that these
// templates are compiled for that instruction set. They include the standard headers below
// before the pragma: no standard function may be compiled for an instruction set that the
// rest of the program cannot assume.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/plane_scan.hpp"
#include "kernels/prefetch.hpp"

namespace merovac::filter_kernels {

inline constexpr std::size_t Stride = 1601;  // PlaneSize: cells per column

// The double nearest to 1 / sqrt(2). For every non-negative float m, float(double(m) *
// InverseSqrt2) equals float(double(m) / 1.4142135623730951) (checked for all of them),
// and a multiplication is many times cheaper than a division.
inline constexpr double InverseSqrt2 = 0.7071067811865476;

// Widest column block of the convolution; the byte convolution's strip holds its inputs.
inline constexpr int MaxBlockColumns = 8;
inline constexpr std::size_t StripCells = (MaxBlockColumns + 8) * Stride;

using ScanResult = PlaneScan;

// One instruction set's filters, for the dispatcher in filters.cpp.
struct Kernels {
  // Output columns [xBegin, xEnd), rows 4..H-5; weights are K[dx][dy] at (dx+4)*9 + dy+4.
  void (*convolveFloat)(const float* in, int H, const float* weights, int xBegin, int xEnd,
                        float* out);
  // As above for byte input; strip is scratch of StripCells floats for this call alone.
  void (*convolveBytes)(const std::uint8_t* in, int H, const float* weights, int xBegin, int xEnd,
                        float* out, float* strip);
  // Rows 4..H-6. Returns the scan of the cells written.
  ScanResult (*gradient)(const float* F, int H, int xBegin, int xEnd, float* G);
  // Rows 4..H-5.
  ScanResult (*scan)(const float* P, int H, int xBegin, int xEnd);
  // Rows 4..H-5: P := ((P - min) / range) * 255, for a range whose results are all finite.
  void (*rescale)(float* P, int H, int xBegin, int xEnd, float min, float range);
  // Columns per block of the convolution: thread ranges are cut at multiples of it.
  int blockColumns;
};

// The scan of the vectors it is shown (a cell shown twice changes nothing).
template <typename Isa>
class Scanner {
 public:
  Scanner() : max_(Isa::set1(0.0f)), min_(Isa::set1(255.0f)), nan_(Isa::noFlags()) {}
  void add(typename Isa::V v) {
    max_ = Isa::maxGe(max_, v);
    min_ = Isa::minLe(min_, v);
    nan_ = Isa::flagNaN(nan_, v);
  }
  ScanResult result() const {
    constexpr int L = Isa::lanes;
    float maxLanes[L], minLanes[L];
    Isa::store(maxLanes, max_);
    Isa::store(minLanes, min_);
    ScanResult result;
    for (int i = 0; i < L; ++i) result.merge({maxLanes[i], minLanes[i], false});
    result.nan = Isa::any(nan_);
    return result;
  }

 private:
  typename Isa::V max_;
  typename Isa::V min_;
  typename Isa::Flags nan_;
};

// Calls body(y) for vectors of L rows covering first..last. The last vector ends at `last`
// and may overlap the one before it: only for work that may visit a cell twice.
template <int L, typename Body>
inline void forEachRowVector(int first, int last, Body body) {
  int y = first;
  for (; y + L - 1 < last; y += L) body(y);
  body(last - L + 1);
}

// Calls body.template operator()<I>() for I = 0..N-1, unrolled at compile time: the
// accumulators below are then indexed by constants only and stay in registers.
template <int N, typename Body>
inline void unrolled(Body body) {
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (body.template operator()<I>(), ...);
  }
  (std::make_integer_sequence<int, N>{});
}

// Chains scans side by side, the row vectors of a column dealt to them in turn: a vector's
// comparisons then wait for those of the vector Chains back, not of the one before it (one
// chain of comparisons set the pace of the scan's pass, measured). The maximum and the
// minimum of a set of cells do not depend on the order in which they are met.
template <typename Isa, int Chains>
class ScanChains {
 public:
  // As forEachRowVector, with the scanner each vector goes to: body(y, scanner).
  template <typename Body>
  void forEachRowVector(int first, int last, Body body) {
    constexpr int L = Isa::lanes;
    int y = first;
    for (; y + Chains * L - 1 < last; y += Chains * L)
      unrolled<Chains>([&]<int I>() { body(y + I * L, scanners_[I]); });
    filter_kernels::forEachRowVector<L>(y, last, [&](int row) { body(row, scanners_[0]); });
  }
  ScanResult result() const {
    ScanResult all = scanners_[0].result();
    for (int i = 1; i < Chains; ++i) all.merge(scanners_[i].result());
    return all;
  }

 private:
  Scanner<Isa> scanners_[Chains];
};

// B adjacent output columns, starting at `out`, from the input columns 4 left of them
// (`in`, a plane or a strip with the plane's column stride). Per dy (outer) the input
// columns are visited from left to right, so each output cell receives its terms in the
// defined order (dx inner, ascending). A loaded input vector is multiplied once per |dx|: the
// product serves the output columns on both sides, as the kernel is mirror-symmetric. The
// loaded vector is held in a register for its multiplications: folded into each of them as a
// memory operand it would be loaded up to five times, often across two cache lines, and the
// loads rather than the additions would set the pace (measured).
// (Scanning the sums as they are stored slows the block by more than a scan's own pass costs:
// measured.)
template <typename Isa, int B>
inline void convolveBlock(const float* in, int H, const float* weights, float* out) {
  using V = typename Isa::V;
  forEachRowVector<Isa::lanes>(4, H - 5, [&](int y) {
    V acc[B];
    unrolled<B>([&]<int J>() { acc[J] = Isa::zero(); });
    for (int dy = -4; dy <= 4; ++dy) {
      V w[5];
      unrolled<5>([&]<int K>() { w[K] = Isa::set1(weights[(K + 4) * 9 + dy + 4]); });
      const float* rows = in + y + dy;
      unrolled<B + 8>([&]<int C>() {
        const V v = Isa::inRegister(Isa::load(rows + std::size_t(C) * Stride));
        unrolled<5>([&]<int K>() {
          constexpr int left = C - 4 - K;   // the output column that sees this input at dx = +K
          constexpr int right = C - 4 + K;  // ... and at dx = -K
          constexpr bool leftUses = left >= 0 && left < B;
          constexpr bool rightUses = K != 0 && right >= 0 && right < B;
          if constexpr (leftUses || rightUses) {
            const V p = Isa::mul(w[K], v);
            if constexpr (leftUses) acc[left] = Isa::add(p, acc[left]);
            if constexpr (rightUses) acc[right] = Isa::add(p, acc[right]);
          }
        });
      });
    }
    unrolled<B>([&]<int J>() { Isa::store(out + std::size_t(J) * Stride + y, acc[J]); });
  });
}

// The next block of B output columns from x reads B input columns that this one does not.
template <int B, typename Cell>
inline void prefetchNextBlock(const Cell* in, int x) {
  for (int c = x + B + 4; c < x + 2 * B + 4 && c < int(Stride); ++c)
    prefetchColumnStart(in + std::size_t(c) * Stride);
}

// Columns [xBegin, xEnd) in blocks of B, then the rest in halving blocks.
template <typename Isa, int B, typename Block>
inline void forEachColumnBlock(int xBegin, int xEnd, Block block) {
  int x = xBegin;
  for (; x + B <= xEnd; x += B) block.template operator()<B>(x);
  if constexpr (B > 1) forEachColumnBlock<Isa, B / 2>(x, xEnd, block);
}

template <typename Isa, int B>
void convolveFloat(const float* in, int H, const float* weights, int xBegin, int xEnd, float* out) {
  forEachColumnBlock<Isa, B>(xBegin, xEnd, [&]<int Columns>(int x) {
    prefetchNextBlock<Columns>(in, x);
    convolveBlock<Isa, Columns>(in + std::size_t(x - 4) * Stride, H, weights,
                                out + std::size_t(x) * Stride);
  });
}

// Widens the block's input columns to floats in `strip` (same column stride as a plane),
// then convolves them as floats: the widening is exact, so the products are the same.
template <typename Isa, int B>
void convolveBytes(const std::uint8_t* in, int H, const float* weights, int xBegin, int xEnd,
                   float* out, float* strip) {
  constexpr int L = Isa::lanes;
  forEachColumnBlock<Isa, B>(xBegin, xEnd, [&]<int Columns>(int x) {
    prefetchNextBlock<Columns>(in, x);
    for (int c = 0; c < Columns + 8; ++c) {
      const std::uint8_t* column = in + std::size_t(x - 4 + c) * Stride;
      float* wide = strip + std::size_t(c) * Stride;
      int y = 0;
      for (; y + L <= H; y += L) Isa::store(wide + y, Isa::loadBytes(column + y));
      for (; y < H; ++y) wide[y] = float(column[y]);
    }
    convolveBlock<Isa, Columns>(strip, H, weights, out + std::size_t(x) * Stride);
  });
}

template <typename Isa>
ScanResult gradient(const float* F, int H, int xBegin, int xEnd, float* G) {
  ScanChains<Isa, 2> scanners;
  for (int x = xBegin; x < xEnd; ++x) {
    const float* column = F + std::size_t(x) * Stride;
    const float* right = column + Stride;
    float* target = G + std::size_t(x) * Stride;
    prefetchColumnStart(right + Stride + 4);
    scanners.forEachRowVector(4, H - 6, [&](int y, Scanner<Isa>& scanner) {
      const auto a = Isa::load(column + y);
      const auto dx = Isa::sub(Isa::load(right + y), a);
      const auto dy = Isa::sub(Isa::load(column + y + 1), a);
      const auto s = Isa::add(Isa::mul(dy, dy), Isa::mul(dx, dx));
      const auto g = Isa::scaleByInverseSqrt2(Isa::sqrt(s));
      Isa::store(target + y, g);
      scanner.add(g);
    });
  }
  return scanners.result();
}

template <typename Isa>
ScanResult scan(const float* P, int H, int xBegin, int xEnd) {
  ScanChains<Isa, 4> scanners;
  for (int x = xBegin; x < xEnd; ++x) {
    const float* column = P + std::size_t(x) * Stride;
    prefetchColumnStart(column + Stride + 4);
    scanners.forEachRowVector(4, H - 5, [&](int y, Scanner<Isa>& scanner) {
      scanner.add(Isa::load(column + y));
    });
  }
  return scanners.result();
}

template <typename Isa>
void rescale(float* P, int H, int xBegin, int xEnd, float min, float range) {
  constexpr int L = Isa::lanes;
  const auto minV = Isa::set1(min);
  const auto rangeV = Isa::set1(range);
  const auto top = Isa::set1(255.0f);
  for (int x = xBegin; x < xEnd; ++x) {
    float* column = P + std::size_t(x) * Stride;
    prefetchColumnStart(column + Stride + 4);
    int y = 4;
    for (; y + L - 1 <= H - 5; y += L) {
      const auto v = Isa::load(column + y);
      Isa::store(column + y, Isa::mul(Isa::div(Isa::sub(v, minV), rangeV), top));
    }
    for (; y <= H - 5; ++y) column[y] = ((column[y] - min) / range) * 255.0f;
  }
}

template <typename Isa, int B>
constexpr Kernels kernelsFor() {
  static_assert(B <= MaxBlockColumns);
  return {
      &convolveFloat<Isa, B>, &convolveBytes<Isa, B>, &gradient<Isa>, &scan<Isa>, &rescale<Isa>, B};
}

}  // namespace merovac::filter_kernels

namespace merovac {

// The instruction sets' filters; the x86-64 ones only on x86-64, run only where present.
extern const filter_kernels::Kernels portableKernels;
#if defined(__x86_64__)
extern const filter_kernels::Kernels avx2Kernels;
extern const filter_kernels::Kernels avx512Kernels;
#endif

}  // namespace merovac
