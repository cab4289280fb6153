#include "fibres/grey_plane.hpp"

#include <algorithm>

namespace merovac {

GreyPlane greenOfPicture(int width, int height, const std::uint8_t* bgr) {
  GreyPlane green(width, height);
  // Rows a block at a time, so that each column's cells are written a cache line at once.
  constexpr int Block = 32;
  for (int y0 = 0; y0 < height; y0 += Block) {
    const int rows = std::min(Block, height - y0);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* out = green.cells.data() + green.index(x, y0);
      const std::uint8_t* in = bgr + (std::size_t(y0) * std::size_t(width) + std::size_t(x)) * 3 + 1;
      for (int r = 0; r < rows; ++r) out[r] = in[std::size_t(r) * std::size_t(width) * 3];
    }
  }
  return green;
}

}  // namespace merovac
