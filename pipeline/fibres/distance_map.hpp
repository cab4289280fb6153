#pragma once

#include <cstdint>

#include "fibres/grey_plane.hpp"

namespace merovac {

// Each cell's squared Euclidean distance, in pixels squared, to the nearest cell of `mask`
// that is 0; the cells beyond the picture's border count as 0. Exact, in integers (the
// separable lower envelope of parabolas, row scans then a column pass).
ColumnPlane<std::int32_t> squaredDistanceMap(const GreyPlane& mask);

// The same distances at the cells set in `where` only (0 at the others): for a few cells, such
// as a skeleton's, at a fraction of the cost.
ColumnPlane<std::int32_t> squaredDistanceMapAt(const GreyPlane& mask, const GreyPlane& where);

}  // namespace merovac
