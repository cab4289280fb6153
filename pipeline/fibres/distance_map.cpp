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
  // Along each column (contiguous) the distance to the nearest background cell, the cells
  // beyond either end counting as background: two scans.
  ColumnPlane<std::int32_t> result(W, H, 0);
  for (int x = 0; x < W; ++x) {
    const std::uint8_t* in = mask.cells.data() + mask.index(x, 0);
    std::int32_t* out = result.cells.data() + result.index(x, 0);
    std::int32_t run = 0;
    for (int y = 0; y < H; ++y) out[y] = run = in[y] ? run + 1 : 0;
    run = 0;
    for (int y = H - 1; y >= 0; --y) {
      run = in[y] ? run + 1 : 0;
      out[y] = std::min(out[y], run);
    }
    for (int y = 0; y < H; ++y) out[y] *= out[y];
  }
  // Along each row the lower envelope of the columns' parabolas, the cells beyond either end
  // background again; rows a block at a time, so that the columns are read in cache lines.
  constexpr int Block = 16;
  std::vector<std::int64_t> f(std::size_t(W + 2)), out(std::size_t(W + 2));
  std::vector<int> vertex(std::size_t(W + 2));
  std::vector<Fraction> start(std::size_t(W + 2));
  std::vector<std::int32_t> block(std::size_t(W) * Block);
  for (int y0 = 0; y0 < H; y0 += Block) {
    const int rows = std::min(Block, H - y0);
    for (int x = 0; x < W; ++x)
      for (int r = 0; r < rows; ++r) block[std::size_t(r) * std::size_t(W) + std::size_t(x)] = result(x, y0 + r);
    for (int r = 0; r < rows; ++r) {
      std::int32_t* row = block.data() + std::size_t(r) * std::size_t(W);
      f[0] = f[std::size_t(W + 1)] = 0;
      for (int x = 0; x < W; ++x) f[std::size_t(x + 1)] = row[x];
      envelope(f, out, vertex, start);
      for (int x = 0; x < W; ++x) row[x] = std::int32_t(out[std::size_t(x + 1)]);
    }
    for (int x = 0; x < W; ++x)
      for (int r = 0; r < rows; ++r) result(x, y0 + r) = block[std::size_t(r) * std::size_t(W) + std::size_t(x)];
  }
  return result;
}

}  // namespace merovac
