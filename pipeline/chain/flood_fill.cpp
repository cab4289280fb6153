#include "chain/flood_fill.hpp"

#include <algorithm>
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

// Scanline fill by segments over `lines` (rows of a picture, columns of a plane), each of
// `lines.length` elements: a segment is a span of a line whose elements touch a run just
// painted in the line before it (in the direction step). Each run found in a segment is
// painted at once; the line beyond it becomes a segment, and so do the parts of the line
// behind it that stick out past the segment: beside the segment itself that line is painted
// already. Lines provides matches(line, i), leadingRun(line, i, n) (how many of the elements
// i.. up to n match) and paint(line, i, n).
template <typename Lines>
void scanlineFill(Lines& lines, int count, int seedLine, int seedAt) {
  const int length = lines.length;
  // Paints the run of target elements from i on and, when asked, before it.
  const auto paintRun = [&](int line, int i, bool reachBack) {
    int first = i;
    if (reachBack)
      while (first > 0 && lines.matches(line, first - 1)) --first;
    const int last = i + lines.leadingRun(line, i, length - i) - 1;
    lines.paint(line, first, last - first + 1);
    return std::pair{first, last};
  };

  struct Segment {
    int line, first, last, step;
  };
  const auto [seedFirst, seedLast] = paintRun(seedLine, seedAt, true);
  std::vector<Segment> open{{seedLine - 1, seedFirst, seedLast, -1},
                            {seedLine + 1, seedFirst, seedLast, 1}};
  while (!open.empty()) {
    const Segment s = open.back();
    open.pop_back();
    if (s.line < 0 || s.line >= count) continue;
    for (int i = s.first; i <= s.last;) {
      if (!lines.matches(s.line, i)) {
        ++i;
        continue;
      }
      // Only a run that starts at the segment's first element can reach further back.
      const auto [first, last] = paintRun(s.line, i, i == s.first);
      open.push_back({s.line + s.step, first, last, s.step});
      if (first < s.first) open.push_back({s.line - s.step, first, s.first - 1, -s.step});
      if (last > s.last) open.push_back({s.line - s.step, s.last + 1, last, -s.step});
      i = last + 2;  // last + 1 does not match
    }
  }
}

void floodFill(Picture& picture, int seedX, int seedY, Bgr fill) {
  const int W = picture.width();
  const int H = picture.height();
  if (seedX < 0 || seedX >= W || seedY < 0 || seedY >= H) return;
  std::uint8_t* bgr = picture.buffer();
  const Bgr targetColour = pixelColour(bgr, W, seedX, seedY);
  if (targetColour == fill) return;
  struct Rows {
    int length;
    std::uint8_t* bgr;
    EightPixels target, colour;
    std::uint8_t* at(int y, int x) const { return bgr + (std::size_t(y) * length + x) * 3; }
    bool matches(int y, int x) const { return target.matches(at(y, x)); }
    int leadingRun(int y, int x, int n) const { return target.leadingRun(at(y, x), n); }
    void paint(int y, int x, int n) const { colour.paint(at(y, x), n); }
  } rows{W, bgr, EightPixels(targetColour), EightPixels(fill)};
  scanlineFill(rows, H, seedY, seedX);
}

void floodFill(float* plane, int W, int H, int seedX, int seedY, float fill, RowSpans* painted) {
  if (seedX < 0 || seedX >= W || seedY < 0 || seedY >= H) return;
  const float target = plane[TStagePlane::index(seedX, seedY)];
  if (target == fill) return;
  struct Columns {
    int length;
    float* plane;
    float target, fill;
    RowSpans* painted;
    float* at(int x, int y) const { return plane + TStagePlane::index(x, y); }
    bool matches(int x, int y) const { return *at(x, y) == target; }
    int leadingRun(int x, int y, int n) const {
      const float* cells = at(x, y);
      int i = 0;
      while (i < n && cells[i] == target) ++i;
      return i;
    }
    void paint(int x, int y, int n) const {
      std::fill_n(at(x, y), n, fill);
      if (painted == nullptr) return;
      auto& [first, last] = (*painted)[std::size_t(x)];
      first = std::min(first, y);
      last = std::max(last, y + n - 1);
    }
  } columns{H, plane, target, fill, painted};
  scanlineFill(columns, W, seedX, seedY);
}

}  // namespace merovac
