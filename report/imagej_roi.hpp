#pragma once

#include <cstdint>
#include <vector>

#include "measurement/measurement.hpp"

namespace merovac {

// A measurement as ImageJ line selections in one ZIP archive, as ImageJ's ROI Manager opens
// it: "upper.roi" and "lower.roi", the fitted lines across the picture's width, and
// "width.roi", the width segment; red, one pixel wide. Coordinates are those of the file's
// own pixels, in which pixel (i, j) covers [i, i + 1) x [j, j + 1): a chain pixel x of a
// picture binned by `bin` has its centre at bin * (x + 0.5). The ROIs are stored whole
// (no compression), each in the 64-byte big-endian format of ImageJ's line selections with
// float coordinates.
std::vector<std::uint8_t> lineRoisZip(const Measurement& measurement, int bin);

}  // namespace merovac
