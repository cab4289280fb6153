#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace merovac {

// The per-cell loops between the stage planes and the picture buffer: thresholding, the
// rendering of a stage, the read-back of the fill colours and the picture's green channel.
// Each gives exactly the result of visiting the cells one by one in reading order, however
// many filter threads (setFilterThreads) share its rows or columns and on whichever
// instruction set (setFilterIsa) it runs. The planes' layout is stated at Plane
// (chain/stage_state.hpp), the W x H picture buffer's at Picture (chain/picture.hpp).

// A pixel colour in picture-buffer order.
struct Bgr {
  std::uint8_t b = 0;
  std::uint8_t g = 0;
  std::uint8_t r = 0;
  bool operator==(const Bgr&) const = default;
};

inline constexpr Bgr UpperFill{255, 0, 0};  // blue: the upper edge band
inline constexpr Bgr LowerFill{0, 255, 0};  // green: the lower edge band
inline constexpr Bgr MarkColour{0, 0, 255};  // red: the measured lines and segment

inline Bgr pixelColour(const std::uint8_t* bgr, int W, int x, int y) {
  const std::uint8_t* p = bgr + (std::size_t(y) * std::size_t(W) + std::size_t(x)) * 3;
  return {p[0], p[1], p[2]};
}

inline void setPixel(std::uint8_t* bgr, int W, int x, int y, Bgr colour) {
  std::uint8_t* p = bgr + (std::size_t(y) * std::size_t(W) + std::size_t(x)) * 3;
  p[0] = colour.b;
  p[1] = colour.g;
  p[2] = colour.r;
}

// The grey byte of a cell: the value widened to double, rounded to the nearest integer
// (halves to even), of which the low eight bits are kept (256 gives 0, -1 gives 255).
// A float of magnitude 2^31 or more is a multiple of 256, so its low bits are 0.
inline std::uint8_t greyByte(float v) {
  const double rounded = std::nearbyint(double(v));
  if (!(std::fabs(rounded) < 2147483648.0)) return 0;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(rounded));
}

// out[x][y] := 255 where in[x][y] >= c, else 0, over x in 4..W-5, y in 4..H-5; the rest of
// out is left as it is.
void thresholdWindow(const float* in, int W, int H, float c, float* out);

// The rescaling of NormalizePlane and the rendering of its plane in one pass: P[x][y] :=
// ((P[x][y] - min) / range) * 255 in float, in this order, over x in 4..W-5, y in 4..H-5, for
// a range whose every result is finite; then every pixel drawn from P as renderGrey draws it.
void rescaleAndRenderGrey(float* P, int W, int H, float min, float range, std::uint8_t* bgr);

// Writes every pixel as the grey g(v) of its cell.
void renderGrey(const float* plane, int W, int H, std::uint8_t* bgr);

// Writes every pixel: CodeUpper blue, else CodeLower green, else the grey g(v).
void renderWithCodes(const float* plane, int W, int H, std::uint8_t* bgr);

// Paints red the pixels whose mark is not 0; pixels beyond the mark plane stay as they are.
void paintMarks(const std::uint8_t* marks, int W, int H, std::uint8_t* bgr);

// plane[x][y] := the green byte of pixel (x, y), for every pixel.
void readGreen(const std::uint8_t* bgr, int W, int H, std::uint8_t* plane);
// The same for the rows yBegin..yEnd-1 alone, row y's pixels at firstRow + y * rowStep, on
// the calling thread; fastest on bands of GreenBandRows rows that start at a multiple of it.
inline constexpr int GreenBandRows = 16;
void readGreenRows(const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int W, int yBegin,
                   int yEnd, std::uint8_t* plane);

// Exactly blue pixels set their cell to CodeUpper, exactly green ones to CodeLower; the
// other cells are left as they are.
void readBackCodes(const std::uint8_t* bgr, int W, int H, float* plane);

}  // namespace merovac
