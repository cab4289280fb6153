#include "flood_fill.hpp"

#include <vector>

namespace merovac {

// Scanline fill: each popped seed grows into the whole horizontal run of target pixels
// around it, which is painted at once; the rows above and below then get one seed per run of
// target pixels that touches it.
void floodFill(Picture& picture, int seedX, int seedY, Bgr fill) {
  const int W = picture.width();
  const int H = picture.height();
  if (seedX < 0 || seedX >= W || seedY < 0 || seedY >= H) return;
  std::uint8_t* bgr = picture.buffer();
  const Bgr target = pixelColour(bgr, W, seedX, seedY);
  if (target == fill) return;
  const auto isTarget = [&](int x, int y) { return pixelColour(bgr, W, x, y) == target; };

  struct Seed {
    int x, y;
  };
  std::vector<Seed> seeds{{seedX, seedY}};
  while (!seeds.empty()) {
    const Seed seed = seeds.back();
    seeds.pop_back();
    if (!isTarget(seed.x, seed.y)) continue;
    int left = seed.x;
    while (left > 0 && isTarget(left - 1, seed.y)) --left;
    int right = seed.x;
    while (right + 1 < W && isTarget(right + 1, seed.y)) ++right;
    for (int x = left; x <= right; ++x) setPixel(bgr, W, x, seed.y, fill);
    for (const int y : {seed.y - 1, seed.y + 1}) {
      if (y < 0 || y >= H) continue;
      for (int x = left; x <= right; ++x)
        if (isTarget(x, y) && (x == left || !isTarget(x - 1, y))) seeds.push_back({x, y});
    }
  }
}

}  // namespace merovac
