#pragma once

#include "measurement/measurement.hpp"
#include "quality/edge_location.hpp"

namespace merovac {

// The fibre's width measured a second time, from the picture itself and independently of the
// threshold: along the normal of the two fitted lines' mean direction, in groups of
// EdgeGroupColumns adjacent columns, each edge is located where the green level steps from
// background to fibre level. The fibre's side of an edge is known (between the lines), so the
// step's sign is too: of the derivative's peaks with that sign, the outermost one at least
// EdgeStrengthShare (edge_location.hpp) of the strongest is the edge, to a fraction of a pixel,
// so that a rim or a halo (a second step of the opposite sign) does not move it.
inline constexpr int EdgeGroupColumns = 8;
// How far each side of a fitted line an edge is looked for, in pixels along the normal; where a
// bent fibre's edge has left the line, each side of where the neighbouring group found it.
inline constexpr int EdgeReachPx = 10;
// A group's edge counts as found when its step is at least this share of the fibre's contrast
// per pixel: weaker ones are noise.
inline constexpr double MinEdgeSlopeShare = 0.05;

// The whole profile across the fibre reaches this share of the width beyond each located edge,
// and its background lies beyond OuterBackgroundShare of it, so that a sheath up to three times
// its core's width shows its outer edges and the background beyond them.
inline constexpr double OuterReachShare = 1.25;
inline constexpr double OuterBackgroundShare = 1.0;
// A layer is a level standing at least this share of the way from the background to the fibre
// next to an edge (outside it, or inside against the highest level).
inline constexpr double LayerShare = 0.2;

// The lines as the edge-lines step fitted them, the upper one above the lower one. Plain
// double arithmetic in a fixed order: the same figures on every build.
EdgeMeasurement measureEdges(GreenLevels green, FittedLine upper, FittedLine lower);

}  // namespace merovac
