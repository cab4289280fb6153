#include "fibres/grey_plane.hpp"

namespace merovac {

GreyPlane greenOfPicture(int width, int height, const std::uint8_t* bgr) {
  GreyPlane green(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) green(x, y) = bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + 1];
  return green;
}

}  // namespace merovac
