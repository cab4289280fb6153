#include "chain/flood_fill.hpp"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace merovac {
namespace {

static_assert(sizeof(Bgr) == 3, "a Bgr is copied as a pixel's three bytes");

// Eight pixels of one colour: runs are compared and painted 24 bytes at a time.
class EightPixels {
 public:
  explicit EightPixels(Bgr colour) {
    for (int i = 0; i < 8; ++i) std::memcpy(bytes_.data() + 3 * i, &colour, 3);
  }

  // The number of pixels from row[0] on, at most n, that have the colour.
  int leadingRun(const std::uint8_t* row, int n) const {
    int i = 0;
    while (i + 8 <= n && std::memcmp(row + 3 * i, bytes_.data(), 24) == 0) i += 8;
    while (i < n && std::memcmp(row + 3 * i, bytes_.data(), 3) == 0) ++i;
    return i;
  }

  void paint(std::uint8_t* row, int n) const {
    int i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(row + 3 * i, bytes_.data(), 24);
    for (; i < n; ++i) std::memcpy(row + 3 * i, bytes_.data(), 3);
  }

  bool matches(const std::uint8_t* pixel) const {
    return std::memcmp(pixel, bytes_.data(), 3) == 0;
  }

 private:
  std::array<std::uint8_t, 24> bytes_;
};

}  // namespace

// Scanline fill by segments: a segment is a span of a row whose pixels touch a run just
// painted in the row before it (in the direction dy). Each run found in a segment is painted
// at once; the row beyond it becomes a segment, and so do the parts of the row behind it that
// stick out past the segment: under the segment itself that row is painted already.
void floodFill(Picture& picture, int seedX, int seedY, Bgr fill) {
  const int W = picture.width();
  const int H = picture.height();
  if (seedX < 0 || seedX >= W || seedY < 0 || seedY >= H) return;
  std::uint8_t* bgr = picture.buffer();
  const Bgr targetColour = pixelColour(bgr, W, seedX, seedY);
  if (targetColour == fill) return;
  const EightPixels target(targetColour);
  const EightPixels paint(fill);
  const auto row = [&](int y) { return bgr + std::size_t(y) * std::size_t(W) * 3; };

  // Paints the run of target pixels from x to the right and, when asked, to the left.
  const auto paintRun = [&](std::uint8_t* pixels, int x, bool reachLeft) {
    int left = x;
    if (reachLeft)
      while (left > 0 && target.matches(pixels + 3 * (left - 1))) --left;
    const int right = x + target.leadingRun(pixels + 3 * x, W - x) - 1;
    paint.paint(pixels + 3 * left, right - left + 1);
    return std::pair{left, right};
  };

  struct Segment {
    int y, left, right, dy;
  };
  const auto [seedLeft, seedRight] = paintRun(row(seedY), seedX, true);
  std::vector<Segment> open{{seedY - 1, seedLeft, seedRight, -1},
                            {seedY + 1, seedLeft, seedRight, 1}};
  while (!open.empty()) {
    const Segment s = open.back();
    open.pop_back();
    if (s.y < 0 || s.y >= H) continue;
    std::uint8_t* pixels = row(s.y);
    for (int x = s.left; x <= s.right;) {
      if (!target.matches(pixels + 3 * x)) {
        ++x;
        continue;
      }
      // Only a run that starts at the segment's left end can reach further left.
      const auto [left, right] = paintRun(pixels, x, x == s.left);
      open.push_back({s.y + s.dy, left, right, s.dy});
      if (left < s.left) open.push_back({s.y - s.dy, left, s.left - 1, -s.dy});
      if (right > s.right) open.push_back({s.y - s.dy, s.right + 1, right, -s.dy});
      x = right + 2;  // right + 1 is not of the target colour
    }
  }
}

}  // namespace merovac
