#include "fibres/distance_map.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace merovac {
namespace {

constexpr std::int64_t Far = std::numeric_limits<std::int32_t>::max();

// Where the parabola of q starts to lie below that of p (p < q), as the fraction
// ((f[q] + q^2) - (f[p] + p^2)) / (2 (q - p)), compared by cross-multiplying: exact.
struct Fraction {
  std::int64_t numerator = 0, denominator = 1;  // denominator > 0
  bool belowAll = false;                        // minus infinity
  bool atMost(const Fraction& other) const {
    if (belowAll) return true;
    if (other.belowAll) return false;
    return numerator * other.denominator <= other.numerator * denominator;
  }
};

// The lower envelope of the parabolas (i - q)^2 + f[q] over one line (Felzenszwalb and
// Huttenlocher); cells of f at Far take no part. f must hold a finite cell.
void envelope(const std::vector<std::int64_t>& f, std::vector<std::int64_t>& out, std::vector<int>& vertex,
              std::vector<Fraction>& start) {
  const int n = int(f.size());
  const auto crossing = [&](int p, int q) {
    return Fraction{(f[std::size_t(q)] + std::int64_t(q) * q) - (f[std::size_t(p)] + std::int64_t(p) * p),
                    2 * std::int64_t(q - p)};
  };
  int k = -1;
  for (int q = 0; q < n; ++q) {
    if (f[std::size_t(q)] >= Far) continue;
    Fraction s{0, 1, true};
    while (k >= 0) {
      s = crossing(vertex[std::size_t(k)], q);
      if (!s.atMost(start[std::size_t(k)])) break;
      --k;
      s = Fraction{0, 1, true};
    }
    ++k;
    vertex[std::size_t(k)] = q;
    start[std::size_t(k)] = s;
  }
  int j = 0;
  for (int i = 0; i < n; ++i) {
    while (j < k && start[std::size_t(j + 1)].atMost(Fraction{i, 1})) ++j;
    const std::int64_t d = i - vertex[std::size_t(j)];
    out[std::size_t(i)] = d * d + f[std::size_t(vertex[std::size_t(j)])];
  }
}

}  // namespace

ColumnPlane<std::int32_t> squaredDistanceMap(const GreyPlane& mask) {
  const int W = mask.width, H = mask.height;
  ColumnPlane<std::int32_t> result(W, H, 0);
  // The border counts as background: each line gets one background cell beyond either end.
  std::vector<std::int64_t> f, out;
  std::vector<int> vertex;
  std::vector<Fraction> start;
  const auto prepare = [&](int n) {
    f.assign(std::size_t(n + 2), 0);
    out.assign(std::size_t(n + 2), 0);
    vertex.assign(std::size_t(n + 2), 0);
    start.assign(std::size_t(n + 2), Fraction{});
  };
  ColumnPlane<std::int64_t> rows(W, H, 0);
  prepare(W);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) f[std::size_t(x + 1)] = mask(x, y) ? Far : 0;
    f[0] = f[std::size_t(W + 1)] = 0;
    envelope(f, out, vertex, start);
    for (int x = 0; x < W; ++x) rows(x, y) = out[std::size_t(x + 1)];
  }
  prepare(H);
  for (int x = 0; x < W; ++x) {
    for (int y = 0; y < H; ++y) f[std::size_t(y + 1)] = rows(x, y);
    f[0] = f[std::size_t(H + 1)] = 0;
    envelope(f, out, vertex, start);
    for (int y = 0; y < H; ++y) result(x, y) = std::int32_t(out[std::size_t(y + 1)]);
  }
  return result;
}

}  // namespace merovac
