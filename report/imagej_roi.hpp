#pragma once

#include <cstdint>
#include <vector>

#include "chain/measurement.hpp"
#include "fibres/all_fibres.hpp"

namespace merovac {

// A measurement as ImageJ line selections in one ZIP archive, as ImageJ's ROI Manager opens
// it: "upper.roi" and "lower.roi", the fitted lines across the picture's width, and
// "width.roi", the width segment; red, one pixel wide. Coordinates are those of the file's
// own pixels, in which pixel (i, j) covers [i, i + 1) x [j, j + 1): a chain pixel x of a
// picture binned by `bin` has its centre at bin * (x + 0.5). The ROIs are stored whole
// (no compression), each in the 64-byte big-endian format of ImageJ's line selections with
// float coordinates.
std::vector<std::uint8_t> lineRoisZip(const Measurement& measurement, int bin);

// Every measured segment's two edges as line selections, from its first group's edge point
// to its last one's, in the same archive form: "<id>-a.roi" and "<id>-b.roi".
std::vector<std::uint8_t> segmentEdgeRoisZip(const FibreSurvey& survey, int bin);

}  // namespace merovac
