#pragma once

#include <cstdint>
#include <vector>

#include "fibres/grey_plane.hpp"

namespace merovac {

// The connected components of the cells equal to `value`, 8-connected (or 4-connected), in the
// order of their first cell column by column; labels from 1, 0 for the other cells.
struct Components {
  ColumnPlane<std::int32_t> labels;
  std::vector<int> areas;  // areas[label - 1]
  std::vector<bool> touchesBorder;
};
Components labelComponents(const GreyPlane& mask, std::uint8_t value, bool eightConnected);

}  // namespace merovac
