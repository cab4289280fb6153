#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace merovac::test {

inline int greenAt(const std::vector<std::uint8_t>& bytes, int width, int x, int y) {
  return bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + 1];
}

// Where an edge of a fibre lies on column x, from the area its rise encloses: the level, as
// a share of the way from background to fibre, summed from the axis at row `axis` outward
// (toward `side`, -1 up, +1 down) into the background. The band is symmetric about its axis
// and blur keeps areas, so for edges symmetric about their halfway points that sum is the
// distance from the axis to the halfway point, however sharp or blurred the edge.
inline double edgeFromArea(const std::vector<std::uint8_t>& bytes, int width, int x, double axis,
                           int side, int reach, double background, double fibre) {
  const auto share = [&](int y) {
    return (greenAt(bytes, width, x, y) - background) / (fibre - background);
  };
  const int centre = int(std::lround(axis));
  double area =
      share(centre) * (0.5 + side * (centre - axis));  // the part of the axis' row beyond it
  for (int k = 1; k <= reach; ++k) area += share(centre + side * k);
  return axis + side * area;
}

}  // namespace merovac::test
