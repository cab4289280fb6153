#include "fibres/distance_map.hpp"

#include <algorithm>
#include <vector>

namespace merovac {
namespace {

// Along each row the squared distance to the nearest background cell, the cells beyond either
// end counting as background: a scan rightwards and one leftwards, each over whole columns at
// a time (contiguous, so that the loops run over many rows at once).
ColumnPlane<std::int32_t> squaredRowDistances(const GreyPlane& mask) {
  const int W = mask.width, H = mask.height;
  ColumnPlane<std::int32_t> result(W, H, 0);
  for (int x = 0; x < W; ++x) {
    const std::uint8_t* in = mask.cells.data() + mask.index(x, 0);
    const std::int32_t* left = x > 0 ? result.cells.data() + result.index(x - 1, 0) : nullptr;
    std::int32_t* out = result.cells.data() + result.index(x, 0);
    if (left)
      for (int y = 0; y < H; ++y) out[y] = std::int32_t(in[y] != 0) * (left[y] + 1);  // no branch: vectorised
    else
      for (int y = 0; y < H; ++y) out[y] = in[y] ? 1 : 0;
  }
  std::vector<std::int32_t> right(std::size_t(H), 0);
  for (int x = W - 1; x >= 0; --x) {
    const std::uint8_t* in = mask.cells.data() + mask.index(x, 0);
    std::int32_t* out = result.cells.data() + result.index(x, 0);
    for (int y = 0; y < H; ++y) {
      right[std::size_t(y)] = in[y] ? right[std::size_t(y)] + 1 : 0;
      const std::int32_t d = std::min(out[y], right[std::size_t(y)]);
      out[y] = d * d;
    }
  }
  return result;
}

// The squared distance of the cell at row y of a column whose rows' squared row distances
// rowAt(q) gives (0 for background, and beyond the column's ends): outwards from the cell, a
// row d away adds d^2 to its own distance, none at d or beyond can beat a distance of at most
// d^2, and a background cell ends that way. As many steps as the distance is long.
template <typename RowAt>
std::int32_t outwardsAlongColumn(int y, RowAt rowAt) {
  std::int64_t best = rowAt(y);
  bool up = true, down = true;
  for (int d = 1; (up || down) && std::int64_t(d) * d < best; ++d) {
    if (up) {
      const std::int64_t row = rowAt(y - d);
      best = std::min(best, std::int64_t(d) * d + row);
      up = row != 0;
    }
    if (down) {
      const std::int64_t row = rowAt(y + d);
      best = std::min(best, std::int64_t(d) * d + row);
      down = row != 0;
    }
  }
  return std::int32_t(best);
}

}  // namespace

ColumnPlane<std::int32_t> squaredDistanceMap(const GreyPlane& mask) {
  const int W = mask.width, H = mask.height;
  ColumnPlane<std::int32_t> result = squaredRowDistances(mask);
  // Along each column the lower envelope of the rows' parabolas (y - q)^2 + f[q] (Felzenszwalb
  // and Huttenlocher). A background cell (f 0) is nearer to every cell beyond it than any cell
  // behind it, so each run of fibre cells between two background cells (or the border, beyond
  // which is background) is an envelope of its own; in a run of at most ShortRun cells, whose
  // distances are at most half as long, each cell's is found outwards from it in fewer steps.
  constexpr int ShortRun = 32;
  std::vector<std::int64_t> f(std::size_t(H) + 2);
  std::vector<int> vertex(std::size_t(H) + 2);
  // Where each vertex's parabola starts to lie lowest: numerator over denominator (> 0),
  // compared by cross-multiplying: exact.
  std::vector<std::int64_t> startNumerator(std::size_t(H) + 2), startDenominator(std::size_t(H) + 2);
  for (int x = 0; x < W; ++x) {
    std::int32_t* column = result.cells.data() + result.index(x, 0);
    for (int y = 0; y < H;) {
      if (column[y] == 0) {
        ++y;
        continue;
      }
      // The run's cells first..last, with the background at first - 1 and last + 1, as
      // positions 1..n of f, 0 and n + 1 its ends.
      const int first = y;
      while (y < H && column[y] != 0) ++y;
      const int n = y - first;
      f[0] = f[std::size_t(n) + 1] = 0;
      for (int i = 1; i <= n; ++i) f[std::size_t(i)] = column[first + i - 1];
      if (n <= ShortRun) {
        for (int i = 1; i <= n; ++i) column[first + i - 1] = outwardsAlongColumn(i, [&](int q) { return f[std::size_t(q)]; });
        continue;
      }
      int k = 0;
      vertex[0] = 0;
      for (int q = 1; q <= n + 1; ++q) {
        std::int64_t numerator = 0, denominator = 1;
        for (;; --k) {
          const int p = vertex[std::size_t(k)];
          numerator = (f[std::size_t(q)] + std::int64_t(q) * q) - (f[std::size_t(p)] + std::int64_t(p) * p);
          denominator = 2 * std::int64_t(q - p);
          // The first vertex lies lowest from minus infinity on: never passed over.
          if (k == 0 || numerator * startDenominator[std::size_t(k)] > startNumerator[std::size_t(k)] * denominator)
            break;
        }
        ++k;
        vertex[std::size_t(k)] = q;
        startNumerator[std::size_t(k)] = numerator;
        startDenominator[std::size_t(k)] = denominator;
      }
      int j = 0;
      for (int i = 1; i <= n; ++i) {
        while (j < k && startNumerator[std::size_t(j) + 1] <= std::int64_t(i) * startDenominator[std::size_t(j) + 1]) ++j;
        const std::int64_t d = i - vertex[std::size_t(j)];
        column[first + i - 1] = std::int32_t(d * d + f[std::size_t(vertex[std::size_t(j)])]);
      }
    }
  }
  return result;
}

ColumnPlane<std::int32_t> squaredDistanceMapAt(const GreyPlane& mask, const GreyPlane& where) {
  const int W = mask.width, H = mask.height;
  // Column by column, the wanted cells' distances found from the column's row distances, then
  // written over them.
  ColumnPlane<std::int32_t> result = squaredRowDistances(mask);
  std::vector<std::pair<int, std::int32_t>> found;
  for (int x = 0; x < W; ++x) {
    const std::uint8_t* wanted = where.cells.data() + where.index(x, 0);
    std::int32_t* column = result.cells.data() + result.index(x, 0);
    found.clear();
    for (int y = nextCell(wanted, 0, H, 0, false); y < H; y = nextCell(wanted, y + 1, H, 0, false))
      found.push_back({y, outwardsAlongColumn(y, [&](int q) { return q < 0 || q >= H ? 0 : column[q]; })});
    std::fill_n(column, H, 0);
    for (const auto& [y, distance] : found) column[y] = distance;
  }
  return result;
}

}  // namespace merovac
