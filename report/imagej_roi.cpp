#include "report/imagej_roi.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace merovac {
namespace {

void putBig16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = std::uint8_t(v >> 8);
  out[at + 1] = std::uint8_t(v);
}
void putBig32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}
void appendLittle(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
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

struct Entry {
  std::string name;
  std::vector<std::uint8_t> data;
};

// A ZIP archive whose entries are stored as they are.
std::vector<std::uint8_t> storedZip(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> zip, directory;
  for (const Entry& entry : entries) {
    const auto crc = std::uint32_t(crc32(0, entry.data.data(), uInt(entry.data.size())));
    const auto offset = std::uint32_t(zip.size());
    const auto header = [&](std::vector<std::uint8_t>& out, bool central) {
      appendLittle(out, central ? 0x02014b50u : 0x04034b50u, 4);
      if (central) appendLittle(out, 20, 2);  // made by: version 2.0
      appendLittle(out, 20, 2);               // needed to extract: 2.0
      appendLittle(out, 0, 2);                // flags
      appendLittle(out, 0, 2);                // stored
      appendLittle(out, 0, 2);                // time
      appendLittle(out, 0x21, 2);             // date: 1980-01-01
      appendLittle(out, crc, 4);
      appendLittle(out, std::uint32_t(entry.data.size()), 4);
      appendLittle(out, std::uint32_t(entry.data.size()), 4);
      appendLittle(out, std::uint32_t(entry.name.size()), 2);
      appendLittle(out, 0, 2);  // extra field
      if (central) {
        appendLittle(out, 0, 2);  // comment
        appendLittle(out, 0, 2);  // disk
        appendLittle(out, 0, 2);  // internal attributes
        appendLittle(out, 0, 4);  // external attributes
        appendLittle(out, offset, 4);
      }
      out.insert(out.end(), entry.name.begin(), entry.name.end());
    };
    header(zip, false);
    zip.insert(zip.end(), entry.data.begin(), entry.data.end());
    header(directory, true);
  }
  const auto directoryOffset = std::uint32_t(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  appendLittle(zip, 0x06054b50u, 4);
  appendLittle(zip, 0, 4);  // this disk, the directory's disk
  appendLittle(zip, std::uint32_t(entries.size()), 2);
  appendLittle(zip, std::uint32_t(entries.size()), 2);
  appendLittle(zip, std::uint32_t(directory.size()), 4);
  appendLittle(zip, directoryOffset, 4);
  appendLittle(zip, 0, 2);  // comment
  return zip;
}

// Pixel centres of the chain in the file's pixels; double, then the ROI's float.
float filePixel(double chain, int bin) { return float(double(bin) * (chain + 0.5)); }

}  // namespace

std::vector<std::uint8_t> segmentEdgeRoisZip(const FibreSurvey& survey, int bin) {
  std::vector<Entry> entries;
  for (const FibreSegment& s : survey.segments)
    for (const auto& [edge, side] : {std::pair{&s.firstEdge, "-a.roi"}, std::pair{&s.secondEdge, "-b.roi"}}) {
      if (edge->empty()) continue;
      const EdgePoint& a = edge->front();
      const EdgePoint& b = edge->back();
      entries.push_back({std::to_string(s.id) + side,
                         lineRoi(filePixel(a.x, bin), filePixel(a.y, bin), filePixel(b.x, bin), filePixel(b.y, bin))});
    }
  return storedZip(entries);
}

std::vector<std::uint8_t> lineRoisZip(const Measurement& m, int bin) {
  const auto file = [bin](double chain) { return filePixel(chain, bin); };
  const double lastColumn = double(m.pictureWidth - 1);
  const auto line = [&](float slope, float offset) {
    return lineRoi(file(0.0), file(double(offset)), file(lastColumn),
                   file(double(slope) * lastColumn + double(offset)));
  };
  const WidthSegment& s = m.segment;
  return storedZip({{"upper.roi", line(m.upperSlope, m.upperOffset)},
                    {"lower.roi", line(m.lowerSlope, m.lowerOffset)},
                    {"width.roi", lineRoi(file(s.x0), file(s.y0), file(s.x1), file(s.y1))}});
}

}  // namespace merovac
