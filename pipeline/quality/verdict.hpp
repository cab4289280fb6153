#pragma once

#include <array>
#include <optional>
#include <vector>

#include "measurement/measurement.hpp"

namespace merovac {

// Whether a measured width can be trusted, from the chain's fit and the independent edge
// measurement; the thresholds come from the accuracy study (docs/accuracy.md).
enum class Verdict { Ok, Suspect };

// The width's uncertainty (95 %, k = 2) is 2 * sqrt(u_edge^2 + u_hidden^2 + d^2): d is the
// chain's width minus the edge measurement's, u_edge the standard uncertainty of the edge
// measurement, sqrt(u_scatter^2 + u_bias^2), where u_scatter = 1.2533 * edge_width_sd_px /
// sqrt(groups found) is the standard error of the groups' median and u_bias = SharedBiasPx +
// SharedBiasPerTwoStep * edge_two_step * edge_rise_px the bias all groups share, which their
// scatter cannot show: an edge of two steps (a rim, a halo) most. u_hidden is what the edge
// measurement's median cannot show: sqrt((HiddenPerMisfit * edge_misfit_px)^2 +
// (HiddenPerFitOffset * edge_fit_offset_px)^2 + drift^2), where the first two say how far the
// edges' shape departs from one blurred step beyond what the picture's noise explains (a rim
// blurred into its edge moves both measurements alike, but not its shape), and drift is the
// part of edge_width_sd_px that changes slowly along the fibre (a bent fibre), which no number
// of groups averages away. A plain edge leaves u_hidden near 0.
inline constexpr double SharedBiasPx = 0.01;
inline constexpr double SharedBiasPerTwoStep = 0.15;
inline constexpr double HiddenPerMisfit = 4.0;
inline constexpr double HiddenPerFitOffset = 5.0;
// The two measurements disagree when |d| > AgreementFloorPx + AgreementPerUncertainty * u_edge.
inline constexpr double AgreementFloorPx = 0.6;
inline constexpr double AgreementPerUncertainty = 3.0;
// The edge measurement confirms nothing when its own 2 * u_edge is larger than this, or when
// it found both edges in fewer than MinEdgeFoundShare of the groups.
inline constexpr double MaxEdgeUncertaintyPx = 0.8;
inline constexpr double MinEdgeFoundShare = 0.5;
// Between the edges no level dips below MinPlateau of the levels on either side of it
// (plateau_dip; 0 background), unless the dip stays above GapPlateau, is broad (no notch below
// NarrowNotch, plateau_notch, as narrow as NarrowGapPerRise edge rises at half its depth,
// notch_width_px) and lies within MaxLayerDipOffset of the plateau's middle (dip_offset). A
// lens's line or a medulla's band is a layer of one fibre, along its axis (on the tuning seed
// at most 0.16 off it); a gap between two fibres falls to near the background, is about as
// narrow as the edges' rise, or lies off the axis where the two widths differ.
inline constexpr double MinPlateau = 0.7;
inline constexpr double GapPlateau = 0.15;
inline constexpr double NarrowNotch = 0.8;
inline constexpr double NarrowGapPerRise = 1.1;
inline constexpr double MaxLayerDipOffset = 0.25;
// A neighbour touching the fibre, blurred into one with it: one notch below TouchingNotch, as
// narrow as NarrowNotchPerRise edge rises, and no other below TouchingSecondNotch
// (second_notch).
inline constexpr double NarrowNotchPerRise = 1.0;
inline constexpr double TouchingNotch = 0.93;
inline constexpr double TouchingSecondNotch = 0.95;
// The geometric checks of the fit.
inline constexpr double MaxParallelAngleDeg = 0.5;
inline constexpr double MinBandSpan = 0.45;

// Which part of the rule made a width suspect, in the order they are tested.
enum class SuspectReason {
  None,
  EdgesNotFound,   // edge_found_share below MinEdgeFoundShare, or no edge measurement
  EdgesUncertain,  // the edge measurement's own uncertainty too large
  Disagree,        // |width_px - edge_width_px| beyond the margin
  NotOnePlateau,   // plateau_dip below MinPlateau, the dip narrow, deep or off the axis
  NeighbourTouching,  // one narrow notch: plateau_notch, second_notch and notch_width_px
  OuterLayer,      // the fibre's outer edges (outer_width_px) lie beyond the located ones
  NotParallel,     // angle_deg
  UpperShort,      // upper_span
  LowerShort,      // lower_span
};

// "ok" or "suspect".
const char* verdictName(Verdict verdict);
// A reason's name for tables: "edges_not_found", "disagree", ...; empty for None.
const char* reasonName(SuspectReason reason);

struct WidthUncertainty {
  double edgePx = 0.0;        // u_edge, standard
  double hiddenPx = 0.0;      // u_hidden, standard
  double differencePx = 0.0;  // d
  double marginPx = 0.0;      // the largest |d| still agreeing
  double expandedPx = 0.0;    // width_uncertainty_px
};
// u_edge and u_hidden of an edge measurement's figures, standard: what every measurement of
// edges along a fibre (the chain's second one, every fibre's segments) states of its median.
struct EdgeUncertainty {
  double edgePx = 0.0;
  double hiddenPx = 0.0;
};
EdgeUncertainty edgeUncertaintyOf(const EdgeMeasurement& edges);
// None without an edge measurement.
std::optional<WidthUncertainty> uncertaintyOf(const Measurement& measurement);

// Every part of the rule the measurement breaks, in the order of SuspectReason; empty for ok.
std::vector<SuspectReason> suspectReasons(const Measurement& measurement);
Verdict verdictOf(const Measurement& measurement);

// The figures of the edge measurement, the bands' scatter and the width's uncertainty as
// named columns, after the fit's (qualityFigures); empty where the edge measurement has none.
struct TrustFigure {
  const char* name;
  std::optional<double> value;
};
std::array<TrustFigure, 11> trustFigures(const Measurement& measurement);
// The whole profile's figures, after every earlier column: outer_width_px and layers.
std::array<TrustFigure, 2> profileFigures(const Measurement& measurement);
// The edges' shape, after the advice's figures: edge_misfit_px, edge_residual_ratio,
// edge_fit_offset_px, plateau_dip, plateau_notch, second_notch, notch_width_px and dip_offset.
std::array<TrustFigure, 8> shapeFigures(const Measurement& measurement);

}  // namespace merovac
