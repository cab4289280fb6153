/*
 * Makes a small PNG in two steps: a block-wise shrink that averages colours, then the encoder. The
 * thumbnailPng overloads differ in how they tell a marked cell and hand that test to a shared
 * template; the fibre picture marks nothing and has its segments drawn on the shrunk pixels. An
 * empty picture has to be turned away before the shrink, where a size of zero gives a factor of
 * zero and a division by it.
 */
#include "report/thumbnail.hpp"

#include <algorithm>

#include "picture_files/png_writer.hpp"
#include "kernels/render.hpp"
#include "report/fibre_overlay.hpp"

namespace merovac {

namespace {

struct Shrunk {
  int factor = 1, width = 0, height = 0;
  std::vector<std::uint8_t> bgr;
};

// The view shrunk by a whole factor so that neither side exceeds `side`, each pixel the mean of
// its block, or MarkColour where `marked(x, y)` holds for one of its view's pixels.
template <typename Marked>
Shrunk shrunk(const Picture& view, int side, const Marked& marked) {
  const int W = view.width();
  const int H = view.height();
  // Rounded up so that the longer side fits: 301 pixels to a side of 128 give (301 + 127) / 128 =
  // 3, and a width of (301 + 2) / 3 = 101. A smaller view gets 1 and keeps its size.
  const int factor = (std::max(W, H) + side - 1) / side;
  const int tw = (W + factor - 1) / factor;
  const int th = (H + factor - 1) / factor;
  std::vector<std::uint8_t> small(std::size_t(tw) * std::size_t(th) * 3);
  for (int ty = 0; ty < th; ++ty) {
    for (int tx = 0; tx < tw; ++tx) {
      // The last block may be cut by the edge: at width 301 and factor 3 it starts at 300 and has
      // one column, so the mean divides by the pixels really summed.
      const int x0 = tx * factor, x1 = std::min(W, x0 + factor);
      const int y0 = ty * factor, y1 = std::min(H, y0 + factor);
      unsigned sum[3] = {0, 0, 0};
      bool anyMarked = false;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const Bgr p = pixelColour(view.buffer(), W, x, y);
          sum[0] += p.b;
          sum[1] += p.g;
          sum[2] += p.r;
          anyMarked = anyMarked || marked(x, y);
        }
      }
      const unsigned n = unsigned((x1 - x0) * (y1 - y0));
      const Bgr mean{std::uint8_t(sum[0] / n), std::uint8_t(sum[1] / n), std::uint8_t(sum[2] / n)};
      setPixel(small.data(), tw, tx, ty, anyMarked ? MarkColour : mean);
    }
  }
  return {factor, tw, th, std::move(small)};
}

template <typename Marked>
std::vector<std::uint8_t> shrunkPng(const Picture& view, const Marked& marked) {
  if (view.empty()) return {};
  const Shrunk small = shrunk(view, ThumbnailSide, marked);
  return encodePng24(small.width, small.height, small.bgr.data());
}

}  // namespace

std::vector<std::uint8_t> thumbnailPng(const Picture& view, const TMarkPlane& marks) {
  return shrunkPng(view, [&marks](int x, int y) { return x < PlaneSize && y < PlaneSize && marks(x, y) != 0; });
}

std::vector<std::uint8_t> thumbnailPng(const Picture& view, std::span<const std::uint32_t> marks) {
  const std::size_t W = std::size_t(view.width());
  std::vector<bool> marked(W * std::size_t(view.height()));
  // An index beyond the view is dropped here, so the lookup below needs no test.
  for (const std::uint32_t cell : marks)
    if (cell < marked.size()) marked[cell] = true;
  return shrunkPng(view, [&](int x, int y) { return bool(marked[std::size_t(y) * W + std::size_t(x)]); });
}

std::vector<std::uint8_t> fibreThumbnailPng(const Picture& picture, const FibreSurvey& survey) {
  if (picture.empty()) return {};
  Shrunk small = shrunk(picture, FibreThumbnailSide, [](int, int) { return false; });
  drawFibreSegments(small.bgr.data(), small.width, small.height, survey, small.factor, false);
  return encodePng24(small.width, small.height, small.bgr.data());
}

}  // namespace merovac
