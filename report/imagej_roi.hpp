#pragma once

#include <cstdint>
#include <vector>

#include "fibres/all_fibres.hpp"
#include "measurement/measurement.hpp"

namespace merovac {

// A measurement as ImageJ line selections in one ZIP archive, as ImageJ's ROI Manager opens
// it: "upper.roi" and "lower.roi", the fitted lines across the picture's width, and
// "width.roi", the width segment; red, one pixel wide. Coordinates are those of the file's
// own pixels, in which pixel (i, j) covers [i, i + 1) x [j, j + 1), so that the lines lie on
// the picture's edges: a chain pixel x of a picture binned by `bin` has its centre at
// bin * (x + 0.5), and the edges the chain fits, found between pixels x and x + 1, lie at
// bin * (x + 1). The ROIs are stored whole (no compression), each in the 64-byte big-endian
// format of ImageJ's line selections with float coordinates. For page `page` of a file of
// several pages (0 for a file of one), each ROI is set on that slice of the stack, where
// ImageJ shows it, and named with the page as the table names the picture ("upper#2.roi").
std::vector<std::uint8_t> lineRoisZip(const Measurement& measurement, int bin, int page);

// Every measured segment's two edges as line selections, from its first group's edge point
// to its last one's, in the same archive form and on page `page`'s slice: "<id>-a.roi" and
// "<id>-b.roi" ("<id>-a#2.roi" for page 2).
std::vector<std::uint8_t> segmentEdgeRoisZip(const FibreSurvey& survey, int bin, int page);

}  // namespace merovac
