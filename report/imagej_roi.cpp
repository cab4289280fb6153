#include "report/imagej_roi.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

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

// Clamped before the cast, since converting a double outside the range of the type is undefined:
// 40000.0 becomes 32767.
std::int16_t clampedShort(double v) { return std::int16_t(std::clamp(v, -32768.0, 32767.0)); }

// One line selection from (x1, y1) to (x2, y2), on stack slice `slice` (0: every slice).
std::vector<std::uint8_t> lineRoi(float x1, float y1, float x2, float y2, int slice) {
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
  putBig32(roi, 56, std::uint32_t(slice));
  return roi;
}

}  // namespace

std::vector<std::uint8_t> segmentEdgeRoisZip(const FibreSurvey& survey, int bin, int page) {
  // The edges were located on levels sampled at pixel centres: chain pixel x's centre lies at
  // bin * (x + 0.5) in the file's pixels. Double, then the ROI's float.
  const auto file = [bin](double chain) { return float(double(bin) * (chain + 0.5)); };
  const std::string suffix = page > 0 ? "#" + std::to_string(page) + ".roi" : ".roi";
  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> rois;
  for (const FibreSegment& s : survey.segments)
    for (const auto& [edge, side] : {std::pair{&s.firstEdge, "-a"}, std::pair{&s.secondEdge, "-b"}}) {
      if (edge->empty()) continue;
      const EdgePoint& a = edge->front();
      const EdgePoint& b = edge->back();
      names.push_back(std::to_string(s.id) + side + suffix);
      rois.push_back(lineRoi(file(a.x), file(a.y), file(b.x), file(b.y), page));
    }
  std::vector<ZipEntry> entries;
  for (std::size_t i = 0; i < rois.size(); ++i) entries.push_back({names[i], rois[i]});
  return zipArchive(entries);
}

std::vector<std::uint8_t> lineRoisZip(const Measurement& m, int bin, int page) {
  // The lines and the segment are fitted to cells of the gradient, whose forward difference
  // cell (x, y) holds the rise between the centres of chain pixels x, x + 1 (y, y + 1): an
  // edge found there lies at x + 0.5 (y + 0.5), the corner between them, bin * (x + 1) in the
  // file's pixels. Double, then the ROI's float.
  const auto file = [bin](double chain) { return float(double(bin) * (chain + 1.0)); };
  const double lastColumn = double(m.pictureWidth - 1);
  const auto line = [&](float slope, float offset) {
    return lineRoi(file(0.0), file(double(offset)), file(lastColumn),
                   file(double(slope) * lastColumn + double(offset)), page);
  };
  const WidthSegment& s = m.segment;
  const std::string suffix = page > 0 ? "#" + std::to_string(page) + ".roi" : ".roi";
  return zipArchive({{"upper" + suffix, line(m.upperSlope, m.upperOffset)},
                     {"lower" + suffix, line(m.lowerSlope, m.lowerOffset)},
                     {"width" + suffix, lineRoi(file(s.x0), file(s.y0), file(s.x1), file(s.y1), page)}});
}

}  // namespace merovac
