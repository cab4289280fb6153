#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace merovac {

// What a measured picture yields: the chain's fitted lines and width, how well the bands fit
// them, and the width measured again from the picture. Plain figures only, shared by the chain
// that fills them and the quality rule that judges them.

// The line y = a * x + b.
struct FittedLine {
  float a = 0.0f;
  float b = 0.0f;
};

// The points of one edge band. The lists keep their capacity when cleared.
struct BandPoints {
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> ys;
  int count() const { return int(xs.size()); }
};

// How well the two edge bands fit their lines, computed in double from the bands' points and
// the fitted lines (slopes and offsets as the edge-lines step rounded them).
struct FitQuality {
  // The angle between the two lines, 0..90 degrees.
  double angleDeg = 0.0;
  // Root mean square perpendicular distance of each band's points from its own line.
  double upperRmsPx = 0.0;
  double lowerRmsPx = 0.0;
  // The smaller band's point count over the larger one's, 0..1.
  double countRatio = 0.0;
  // The share of the picture's columns each band reaches across, from its first column to its
  // last, 0..1.
  double upperSpan = 0.0;
  double lowerSpan = 0.0;
  // The root mean square distance of each band's middle in a column (the mean row of its
  // points there) from its line, across the line: how far the edge wanders, however thick
  // the band (a blurred edge gives a thick band).
  double upperScatterPx = 0.0;
  double lowerScatterPx = 0.0;
};

// One group's width, at the group's middle column.
struct ColumnWidth {
  float x = 0.0f;
  float widthPx = 0.0f;
  bool operator==(const ColumnWidth&) const = default;
};

// The width measured from the picture's green levels along the fitted lines
// (quality/edge_measurement.hpp says how).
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
  // The deepest dip between the edges: each level against the lower of the median levels on
  // either side of it, both measured from the background's (plateau_dip). A layer's step
  // towards the middle is no dip; a gap between two fibres is one, down to 0.
  double plateauDip = 1.0;
  // How far that dip lies from the plateau's middle, 0 there to 1 at either end (dip_offset): a
  // medulla or a lens's line runs along the fibre's axis, a gap between two fibres of unequal
  // widths lies off it.
  double dipOffset = 0.0;
  // The deepest narrow notch between the edges (plateau_notch): each level against the highest
  // levels within an edge's rise on either side of it, the lower of the two, both measured from
  // the background's. Where two touching fibres meet, blurred shut, the gap leaves a notch as
  // narrow as the edges' rise; a medulla's band, wider than that, leaves none.
  double plateauNotch = 1.0;
  // The deepest other notch, further than twice that reach from it (second_notch; 0 where the
  // plateau is too short to tell): texture, a lens's borders and a medulla's edges leave several
  // notches, two fibres meeting one.
  double secondNotch = 1.0;
  // The deepest notch's width at half its depth, in pixels (notch_width_px): where two fibres
  // meet, as narrow as the edges' rise; a lens's line along its axis, wider.
  double notchWidthPx = 0.0;
  // The fibre's outermost steps, between background and background across the whole profile
  // (outer_width_px): the located edges, or where a layer lies outside them, that layer's
  // edges; none where they lie beyond reach.
  std::optional<double> outerWidthPx{};
  // 2 where a layer lies outside the located edges or inside them (a sheath and a core, a
  // medulla), else 1.
  int layers = 1;
  // The edges' contrast over their steepest slope, in pixels: how far an edge takes to rise.
  double edgeRisePx = 0.0;
  // The strongest further step of either sign within an edge's reach, as a share of the
  // edge's own step, the median over both edges of every group: a rim or a halo makes an edge
  // of two steps (near 1), a plain edge leaves only its noise.
  double twoStepShare = 0.0;
  // How far the edges' shape departs from one blurred step, in pixels (edge_misfit_px): what
  // a fit of a blurred step to each edge leaves beyond what the picture's noise explains, over
  // the step's steepest slope. A rim or halo blurred into its edge leaves it; a plain edge
  // leaves near 0.
  double misfitPx = 0.0;
  // The fits' residual over the noise (edge_residual_ratio, about 1.3 to 2 for a plain edge),
  // and how far the fitted step's centre lies from the located edge (edge_fit_offset_px): a
  // rim or a halo pulls the step's centre off the outermost peak.
  double residualRatio = 0.0;
  double fitOffsetPx = 0.0;
  // The found groups' widths along the fibre, left to right ({}: an initializer list may
  // leave it out without a warning).
  std::vector<ColumnWidth> alongFibre{};
  bool operator==(const EdgeMeasurement&) const = default;
};

// The width segment: from the upper line in the middle column to the lower line, in the
// chain's pixel coordinates (x the column, y the row, both counted from 0).
struct WidthSegment {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

// What the edge-lines step found for the last picture it ran on.
struct Measurement {
  int upperCount = 0;
  int lowerCount = 0;
  float upperSlope = 0.0f;   // aU
  float upperOffset = 0.0f;  // bU
  float lowerSlope = 0.0f;   // aL
  float lowerOffset = 0.0f;  // bL
  float width = 0.0f;
  FitQuality quality;
  // The width measured again from the picture's green levels along the fitted lines.
  EdgeMeasurement edges;
  WidthSegment segment;
  int pictureWidth = 0;  // W of the picture the lines were fitted in
};

}  // namespace merovac
