// The filters in plain C++ for every processor: 4 cells per vector, one operation per lane.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernels/filter_kernels.hpp"

namespace merovac {
namespace {

// Supplies the vector operations that the filter templates expect, as plain loops over an array of
// four floats. Operations returning a V go through map, which fills the lanes one by one, while
// one bool holds the NaN flag for all four lanes together.
struct Portable {
  static constexpr int lanes = 4;
  struct V {
    float lane[lanes];
  };
  using Flags = bool;

  // op gets the lane index rather than a value, so one helper serves loads, constants and
  // arithmetic.
  template <typename Op>
  static V map(Op op) {
    V r;
    for (int i = 0; i < lanes; ++i) r.lane[i] = op(i);
    return r;
  }
  static V load(const float* p) {
    return map([&](int i) { return p[i]; });
  }
  static void store(float* p, V v) {
    for (int i = 0; i < lanes; ++i) p[i] = v.lane[i];
  }
  static V inRegister(V v) { return v; }
  static V loadBytes(const std::uint8_t* p) {
    return map([&](int i) { return float(p[i]); });
  }
  static V set1(float f) {
    return map([&](int) { return f; });
  }
  static V zero() { return set1(0.0f); }
  static V add(V a, V b) {
    return map([&](int i) { return a.lane[i] + b.lane[i]; });
  }
  static V sub(V a, V b) {
    return map([&](int i) { return a.lane[i] - b.lane[i]; });
  }
  static V mul(V a, V b) {
    return map([&](int i) { return a.lane[i] * b.lane[i]; });
  }
  static V div(V a, V b) {
    return map([&](int i) { return a.lane[i] / b.lane[i]; });
  }
  static V sqrt(V a) {
    return map([&](int i) { return std::sqrt(a.lane[i]); });
  }
  // The product is formed in double and rounded to float once; a float factor could change the
  // last bit.
  static V scaleByInverseSqrt2(V m) {
    return map([&](int i) { return float(double(m.lane[i]) * filter_kernels::InverseSqrt2); });
  }
  // On a tie v wins: m = +0 and v = -0 give -0. A NaN in v fails the comparison, so m stays.
  static V maxGe(V m, V v) {
    return map([&](int i) { return v.lane[i] >= m.lane[i] ? v.lane[i] : m.lane[i]; });
  }
  static V minLe(V m, V v) {
    return map([&](int i) { return v.lane[i] <= m.lane[i] ? v.lane[i] : m.lane[i]; });
  }
  static Flags noFlags() { return false; }
  // Once set, the flag stays set; maxGe and minLe pass over NaN cells, so the extremes alone would
  // not reveal them.
  static Flags flagNaN(Flags f, V v) {
    for (float cell : v.lane) f = f || std::isnan(cell);
    return f;
  }
  static bool any(Flags f) { return f; }
};

}  // namespace

// 4 columns per block, the fastest on the 16 registers of x86-64's baseline (measured).
const filter_kernels::Kernels portableKernels = filter_kernels::kernelsFor<Portable, 4>();

}  // namespace merovac
