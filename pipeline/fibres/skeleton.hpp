#pragma once

#include <cstdint>
#include <vector>

#include "fibres/grey_plane.hpp"

namespace merovac {

// The mask thinned to lines one pixel wide and 8-connected: Zhang and Suen's two sub-passes
// until nothing changes, then every staircase corner whose removal keeps the line connected
// (its 8-connectivity number 1, at least two neighbours) taken out. Integer tests only.
GreyPlane thinToSkeleton(const GreyPlane& mask);

// The 8-neighbours of a skeleton cell that are set.
int skeletonNeighbours(const GreyPlane& skeleton, int x, int y);

struct Pixel {
  int x = 0, y = 0;
  bool operator==(const Pixel&) const = default;
};

// One piece of skeleton between two nodes (an end, a junction or, for a closed loop, its own
// start), its pixels in order; each end says whether it is a junction.
struct SkeletonPath {
  std::vector<Pixel> pixels;
  bool startsAtJunction = false;
  bool endsAtJunction = false;
};

// The skeleton split at its junctions (cells of three or more neighbours) and ends; branches
// from an end to a junction of at most `spurLength`(junction) pixels (bumps of the mask's edge)
// are taken off first, until none is left.
std::vector<SkeletonPath> skeletonPaths(GreyPlane skeleton, const ColumnPlane<std::int32_t>& squaredDistance);

}  // namespace merovac
