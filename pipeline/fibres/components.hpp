#pragma once

#include <cstdint>
#include <vector>

#include "fibres/grey_plane.hpp"

namespace merovac {

// The connected components of the cells equal to `value`, 8-connected (or 4-connected), in the
// order of their first cell column by column, labelled from 1; given as the runs of such cells
// down each column (rows first..last of column x), column by column and top to bottom, each
// with its component's label.
struct ComponentRun {
  int x = 0, first = 0, last = 0;
  int label = 0;
};
struct Components {
  std::vector<ComponentRun> runs;
  std::vector<int> areas;  // areas[label - 1]
  std::vector<bool> touchesBorder;
};
Components labelComponents(const GreyPlane& mask, std::uint8_t value, bool eightConnected);

}  // namespace merovac
