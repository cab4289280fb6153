#pragma once

#include <cstdint>
#include <vector>

#include "chain/fit_line.hpp"

namespace merovac {

// The fibre's width measured a second time, from the picture itself and independently of the
// threshold: along the normal of the two fitted lines' mean direction, in groups of
// EdgeGroupColumns adjacent columns, each edge is located where the green level steps from
// background to fibre level. The fibre's side of an edge is known (between the lines), so the
// step's sign is too: of the derivative's peaks with that sign, the outermost one at least
// EdgeStrengthShare (edge_location.hpp) of the strongest is the edge, to a fraction of a pixel, so that a rim or a
// halo (a second step of the opposite sign) does not move it.
inline constexpr int EdgeGroupColumns = 8;
// How far each side of a fitted line an edge is looked for, in pixels along the normal; where a
// bent fibre's edge has left the line, each side of where the neighbouring group found it.
inline constexpr int EdgeReachPx = 10;
// A group's edge counts as found when its step is at least this share of the fibre's contrast
// per pixel: weaker ones are noise.
inline constexpr double MinEdgeSlopeShare = 0.05;

// One group's width, at the group's middle column.
struct ColumnWidth {
  float x = 0.0f;
  float widthPx = 0.0f;
};

struct EdgeMeasurement {
  // False when no group had both edges inside the picture, or the picture shows no contrast
  // across the lines; the figures below are then 0.
  bool measured = false;
  // The median of the groups' widths (edge_width_px) and their robust spread along the fibre,
  // 1.4826 times their median absolute deviation (edge_width_sd_px).
  double widthPx = 0.0;
  double widthSdPx = 0.0;
  // The part of edge_width_sd_px that drifts along the fibre rather than scattering from group
  // to group (a bent fibre, a width that changes): the median cannot average it away.
  double widthDriftPx = 0.0;
  // Of the groups whose profiles lie inside the picture, the share where both edges were found.
  double foundShare = 0.0;
  int foundGroups = 0;
  // Where each fitted line sits against its located edge, the groups' median in pixels:
  // positive when the line lies inside the fibre.
  double upperLineOffsetPx = 0.0;
  double lowerLineOffsetPx = 0.0;
  // The lowest level between the edges (their rise left out), 0 at the background's level and
  // 1 at the fibre's: well below 1 when the lines enclose something that is not one fibre.
  double plateauMin = 1.0;
  // The edges' contrast over their steepest slope, in pixels: how far an edge takes to rise.
  double edgeRisePx = 0.0;
  // The strongest further step of either sign within an edge's reach, as a share of the
  // edge's own step, the median over both edges of every group: a rim or a halo makes an edge
  // of two steps (near 1), a plain edge leaves only its noise.
  double twoStepShare = 0.0;
  // The found groups' widths along the fibre, left to right ({}: an initializer list may
  // leave it out without a warning).
  std::vector<ColumnWidth> alongFibre{};
};

// `green`: the picture's green levels, column by column with a stride of PlaneSize (as the
// stage planes); W x H pixels. The lines as the edge-lines step fitted them, the upper one
// above the lower one. Plain double arithmetic in a fixed order: the same figures on every build.
EdgeMeasurement measureEdges(const std::uint8_t* green, int W, int H, FittedLine upper,
                             FittedLine lower);

}  // namespace merovac
