#include "render.hpp"

#include <algorithm>

#include "stage_state.hpp"

namespace merovac {
namespace {

Bgr grey(float v) {
  const std::uint8_t g = greyByte(v);
  return {g, g, g};
}

template <typename CellColour>
void renderCells(const float* plane, int W, int H, std::uint8_t* bgr, CellColour colourOf) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPixel(bgr, W, x, y, colourOf(plane[TStagePlane::index(x, y)]));
}

}  // namespace

void thresholdWindow(const float* in, int W, int H, float c, float* out) {
  for (int y = 4; y <= H - 5; ++y)
    for (int x = 4; x <= W - 5; ++x) {
      const std::size_t i = TStagePlane::index(x, y);
      out[i] = in[i] >= c ? 255.0f : 0.0f;
    }
}

void renderGrey(const float* plane, int W, int H, std::uint8_t* bgr) {
  renderCells(plane, W, H, bgr, grey);
}

void renderWithCodes(const float* plane, int W, int H, std::uint8_t* bgr) {
  renderCells(plane, W, H, bgr, [](float v) {
    if (v == CodeUpper) return UpperFill;
    if (v == CodeLower) return LowerFill;
    return grey(v);
  });
}

void paintMarks(const std::uint8_t* marks, int W, int H, std::uint8_t* bgr) {
  const int markedWidth = std::min(W, PlaneSize);
  const int markedHeight = std::min(H, PlaneSize);
  for (int y = 0; y < markedHeight; ++y)
    for (int x = 0; x < markedWidth; ++x)
      if (marks[TMarkPlane::index(x, y)] != 0) setPixel(bgr, W, x, y, MarkColour);
}

void readBackCodes(const std::uint8_t* bgr, int W, int H, float* plane) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Bgr colour = pixelColour(bgr, W, x, y);
      if (colour == UpperFill)
        plane[TStagePlane::index(x, y)] = CodeUpper;
      else if (colour == LowerFill)
        plane[TStagePlane::index(x, y)] = CodeLower;
    }
}

}  // namespace merovac
