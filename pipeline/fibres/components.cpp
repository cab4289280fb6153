#include "fibres/components.hpp"

namespace merovac {

Components labelComponents(const GreyPlane& mask, std::uint8_t value, bool eightConnected) {
  const int W = mask.width, H = mask.height;
  Components result;
  result.labels = ColumnPlane<std::int32_t>(W, H, 0);
  struct Pixel2 {
    int x, y;
  };
  std::vector<Pixel2> stack;
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      if (mask(x, y) != value || result.labels(x, y) != 0) continue;
      const int label = int(result.areas.size()) + 1;
      int area = 0;
      bool border = false;
      result.labels(x, y) = label;
      stack.push_back({x, y});
      while (!stack.empty()) {
        const Pixel2 p = stack.back();
        stack.pop_back();
        ++area;
        border = border || p.x == 0 || p.y == 0 || p.x == W - 1 || p.y == H - 1;
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy) {
            if ((dx == 0 && dy == 0) || (!eightConnected && dx != 0 && dy != 0)) continue;
            const int nx = p.x + dx, ny = p.y + dy;
            if (!mask.inside(nx, ny) || mask(nx, ny) != value || result.labels(nx, ny) != 0) continue;
            result.labels(nx, ny) = label;
            stack.push_back({nx, ny});
          }
      }
      result.areas.push_back(area);
      result.touchesBorder.push_back(border);
    }
  return result;
}

}  // namespace merovac
