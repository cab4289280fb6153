#include "report/imagej_roi.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "report/zip_archive.hpp"

namespace merovac {
namespace {

void putBig16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = std::uint8_t(v >> 8);
  out[at + 1] = std::uint8_t(v);
}
void putBig32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

std::int16_t clampedShort(double v) { return std::int16_t(std::clamp(v, -32768.0, 32767.0)); }

// One line selection from (x1, y1) to (x2, y2).
std::vector<std::uint8_t> lineRoi(float x1, float y1, float x2, float y2) {
  constexpr std::uint16_t version = 228;
  constexpr std::uint8_t lineType = 3;
  std::vector<std::uint8_t> roi(64, 0);
  std::memcpy(roi.data(), "Iout", 4);
  putBig16(roi, 4, version);
  roi[6] = lineType;
  // The bounding rectangle: top, left, bottom, right.
  putBig16(roi, 8, std::uint16_t(clampedShort(std::floor(std::min(y1, y2)))));
  putBig16(roi, 10, std::uint16_t(clampedShort(std::floor(std::min(x1, x2)))));
  putBig16(roi, 12, std::uint16_t(clampedShort(std::ceil(std::max(y1, y2)))));
  putBig16(roi, 14, std::uint16_t(clampedShort(std::ceil(std::max(x1, x2)))));
  const float ends[] = {x1, y1, x2, y2};
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &ends[i], 4);
    putBig32(roi, 18 + 4 * i, bits);
  }
  putBig16(roi, 34, 1);             // stroke width
  putBig32(roi, 40, 0xFFFF0000u);   // stroke colour, opaque red
  return roi;
}

}  // namespace

std::vector<std::uint8_t> lineRoisZip(const Measurement& m, int bin) {
  // Pixel centres of the chain in the file's pixels; double, then the ROI's float.
  const auto file = [bin](double chain) { return float(double(bin) * (chain + 0.5)); };
  const double lastColumn = double(m.pictureWidth - 1);
  const auto line = [&](float slope, float offset) {
    return lineRoi(file(0.0), file(double(offset)), file(lastColumn),
                   file(double(slope) * lastColumn + double(offset)));
  };
  const WidthSegment& s = m.segment;
  return zipArchive({{"upper.roi", line(m.upperSlope, m.upperOffset)},
                     {"lower.roi", line(m.lowerSlope, m.lowerOffset)},
                     {"width.roi", lineRoi(file(s.x0), file(s.y0), file(s.x1), file(s.y1))}});
}

}  // namespace merovac
