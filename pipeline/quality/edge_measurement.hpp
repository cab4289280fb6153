#pragma once

#include <cstdint>

#include "measurement/measurement.hpp"

namespace merovac {

// The fibre's width measured a second time, from the picture itself and independently of the
// threshold: along the normal of the two fitted lines' mean direction, in groups of
// EdgeGroupColumns adjacent columns, each edge is located where the green level steps from
// background to fibre level. The fibre's side of an edge is known (between the lines), so the
// step's sign is too: of the derivative's peaks with that sign, the outermost one at least
// EdgeStrengthShare of the strongest is the edge, to a fraction of a pixel, so that a rim or a
// halo (a second step of the opposite sign) does not move it.
inline constexpr int EdgeGroupColumns = 8;
// How far each side of a fitted line an edge is looked for, in pixels along the normal; where a
// bent fibre's edge has left the line, each side of where the neighbouring group found it.
inline constexpr int EdgeReachPx = 10;
inline constexpr double EdgeStrengthShare = 0.5;
// A group's edge counts as found when its step is at least this share of the fibre's contrast
// per pixel: weaker ones are noise.
inline constexpr double MinEdgeSlopeShare = 0.05;

// The picture's green levels: W x H pixels stored column by column, cell (x, y) at
// x * columnStride + y (the stage planes' layout, with a stride of PlaneSize).
struct GreenLevels {
  const std::uint8_t* cells = nullptr;
  int columnStride = 0;
  int W = 0;
  int H = 0;
};

// The lines as the edge-lines step fitted them, the upper one above the lower one. Plain
// double arithmetic in a fixed order: the same figures on every build.
EdgeMeasurement measureEdges(GreenLevels green, FittedLine upper, FittedLine lower);

}  // namespace merovac
