#pragma once

// The loops between the planes and the picture buffer written out plainly, pixel by pixel in
// reading order: the oracle that the tiled code is compared with byte for byte, and the plain
// side of the benchmarks.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "chain/stage_state.hpp"
#include "kernels/render.hpp"

namespace merovac::reference {

inline void thresholdWindow(const float* in, int W, int H, float c, float* out) {
  for (int y = 4; y <= H - 5; ++y)
    for (int x = 4; x <= W - 5; ++x) {
      const std::size_t i = TStagePlane::index(x, y);
      out[i] = in[i] >= c ? 255.0f : 0.0f;
    }
}

inline Bgr cellColour(float v, bool codes) {
  if (codes && v == CodeUpper) return UpperFill;
  if (codes && v == CodeLower) return LowerFill;
  const std::uint8_t g = greyByte(v);
  return {g, g, g};
}

inline void renderCells(const float* plane, int W, int H, std::uint8_t* bgr, bool codes) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      setPixel(bgr, W, x, y, cellColour(plane[TStagePlane::index(x, y)], codes));
}

inline void renderGrey(const float* plane, int W, int H, std::uint8_t* bgr) {
  renderCells(plane, W, H, bgr, false);
}

inline void renderWithCodes(const float* plane, int W, int H, std::uint8_t* bgr) {
  renderCells(plane, W, H, bgr, true);
}

inline void paintMarks(const std::uint8_t* marks, int W, int H, std::uint8_t* bgr) {
  for (int y = 0; y < std::min(H, PlaneSize); ++y)
    for (int x = 0; x < std::min(W, PlaneSize); ++x)
      if (marks[TMarkPlane::index(x, y)] != 0) setPixel(bgr, W, x, y, MarkColour);
}

inline void readBackCodes(const std::uint8_t* bgr, int W, int H, float* plane) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Bgr colour = pixelColour(bgr, W, x, y);
      if (colour == UpperFill)
        plane[TStagePlane::index(x, y)] = CodeUpper;
      else if (colour == LowerFill)
        plane[TStagePlane::index(x, y)] = CodeLower;
    }
}

inline void readGreen(const std::uint8_t* bgr, int W, int H, std::uint8_t* plane) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) plane[TMarkPlane::index(x, y)] = pixelColour(bgr, W, x, y).g;
}

// The cells equal to `code` in reading order: top row first, left to right.
inline void collectBand(const float* prah, int W, int H, float code, std::vector<std::int32_t>& xs,
                        std::vector<std::int32_t>& ys) {
  xs.clear();
  ys.clear();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (prah[TStagePlane::index(x, y)] == code) {
        xs.push_back(x);
        ys.push_back(y);
      }
}

}  // namespace merovac::reference
