#pragma once

#include <string>
#include <vector>

#include "fibres/fibre_mask.hpp"
#include "fibres/grey_plane.hpp"
#include "fibres/skeleton.hpp"

namespace merovac {

// Every fibre segment measured as the chain's width is measured a second time: along the
// segment, in groups of SegmentGroupPositions skeleton steps, the profiles across it (normal to
// its local direction, 1 px apart, from beyond one edge to beyond the other) are averaged and
// each edge is located by the signed-edge location of the edge measurement
// (quality/edge_location.hpp), the fibre's side known from the polarity.
inline constexpr int SegmentGroupPositions = 6;
// How far beyond the first estimate of each edge (the distance map's) a profile reaches.
inline constexpr int SegmentReachPx = 8;
// Left out next to a junction: its radius in the distance map; next to an end its own radius
// plus EndClearancePx. Nearer a junction, each group's profiles stop OtherFibreMarginPx short
// of another fibre's mask, and a group whose normal finds its own fibre's mask running on
// beyond OwnMaskReachPerRadius times the radius (plus 2 px) lies within the crossing and is
// left out; one with fewer than MinBackgroundPx beyond its edge has a neighbour in its profile.
inline constexpr double EndClearancePx = 3.0;
inline constexpr int OtherFibreMarginPx = 1;
inline constexpr double OwnMaskReachPerRadius = 1.25;
inline constexpr int MinBackgroundPx = 3;
// The verdict's limits: a segment needs MinSegmentGroups groups and at least MinGroupShare of
// them measured; a neighbour in more than MaxNeighbourShare of the groups' profiles, a plateau
// below MinSegmentPlateau or a step between its levels of more than MaxPlateauStep (the
// groups' median, shares of the contrast: a second plateau where two fibres overlap), a bend
// of more than MaxBendPerWidth radians per width, edges that diverge by more than
// MaxEdgeDivergence and an uncertainty (2 u_edge) above MaxSegmentUncertaintyPx make it
// suspect.
inline constexpr int MinSegmentGroups = 3;
inline constexpr double MinGroupShare = 0.5;
inline constexpr double MaxNeighbourShare = 0.5;
inline constexpr double MinSegmentPlateau = 0.7;
inline constexpr double MaxPlateauStep = 0.15;
inline constexpr double MaxBendPerWidth = 0.35;
inline constexpr double MaxSegmentUncertaintyPx = 0.8;
// The sine of the largest angle between the two edges' directions.
inline constexpr double MaxEdgeDivergence = 0.012;
// The part of the groups' spread that drifts along the segment (beyond what neighbouring groups
// differ by): a fibre keeps its width, two overlapping at a small angle widen and narrow.
inline constexpr double MaxWidthDriftPx = 0.8;

// Why a segment's width is not to be trusted, in the order they are tested.
enum class SegmentReason {
  None,
  TooShort,             // fewer than MinSegmentGroups groups outside junctions and borders
  NeighbourInProfile,   // another fibre too near in most of the profiles
  EdgesNotFound,        // both edges found in too few groups
  NotOnePlateau,        // the level dips or steps between the edges: two fibres, or none
  CurvatureTooHigh,     // bent too sharply for straight profiles
  EdgesNotParallel,     // the edges diverge: two fibres at a small angle, measured as one
  EdgesUncertain,       // the groups' widths scatter too much
  WidthVaries,          // the width drifts along the segment: fibres crossing at a small angle
  FibresOverlap,        // wider than the arms its junctions split it into: fibres overlapping
};
// "too_short", "neighbour_in_profile", ...; empty for None.
const char* segmentReasonName(SegmentReason reason);

// Where an edge was located: a point of the picture, in pixels.
struct EdgePoint {
  double x = 0.0, y = 0.0;
};

struct FibreSegment {
  int id = 0;  // from 1, in the order the skeleton was walked
  // The part measured, along the skeleton: its groups whose profiles lie inside the picture.
  double lengthPx = 0.0;
  // The middle of the measured groups (of the skeleton's measured part when fewer than two).
  double centreX = 0.0, centreY = 0.0;
  // Degrees counter-clockwise from the x axis as the picture is seen (rows grow downward),
  // in [0, 180); the unit vector of that direction as seen, for the order parameter.
  double orientationDeg = 0.0;
  double directionX = 1.0, directionY = 0.0;
  int groups = 0, measuredGroups = 0;
  double widthPx = 0.0;      // the groups' median; 0 when none was measured
  double widthSdPx = 0.0;    // 1.4826 x their median absolute deviation
  double uncertaintyPx = 0.0;  // 95 %
  double edgeRisePx = 0.0;
  double plateauMin = 1.0;
  SegmentReason reason = SegmentReason::None;
  bool ok() const { return reason == SegmentReason::None; }
  // Each measured group's two edges, for overlays and ROIs.
  std::vector<EdgePoint> firstEdge{}, secondEdge{};
};

// Measures one path of the skeleton of `mask`; the distance map gives the first estimate of
// its width.
FibreSegment measureSegment(const GreyPlane& green, const GreyPlane& mask,
                            const ColumnPlane<std::int32_t>& squaredDistance, const SkeletonPath& path,
                            Polarity polarity);

}  // namespace merovac
