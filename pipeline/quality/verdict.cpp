/*
 * Decides whether a measured width holds up and lays out the figures behind that decision.
 * suspectReasons is the centre: it takes the uncertainty from uncertaintyOf, which builds on
 * edgeUncertaintyOf, and tests it and the raw figures against the header's thresholds, while
 * verdictOf only asks whether the list came out empty. The table functions read the same
 * measurement and leave blank what an absent edge measurement cannot supply. Nothing is kept
 * between calls, so they may run in any order.
 */
#include "quality/verdict.hpp"

#include <algorithm>
#include <cmath>

#include "settings/number_text.hpp"

namespace merovac {

const char* verdictName(Verdict verdict) {
  return verdict == Verdict::Ok ? "ok" : "suspect";
}

const char* reasonName(SuspectReason reason) {
  switch (reason) {
    case SuspectReason::None:
      return "";
    case SuspectReason::EdgesNotFound:
      return "edges_not_found";
    case SuspectReason::EdgesUncertain:
      return "edges_uncertain";
    case SuspectReason::Disagree:
      return "disagree";
    case SuspectReason::NotOnePlateau:
      return "not_one_plateau";
    case SuspectReason::NeighbourTouching:
      return "neighbour_touching";
    case SuspectReason::OuterLayer:
      return "outer_layer";
    case SuspectReason::NotParallel:
      return "not_parallel";
    case SuspectReason::UpperShort:
      return "upper_short";
    case SuspectReason::LowerShort:
      return "lower_short";
  }
  return "";
}

EdgeUncertainty edgeUncertaintyOf(const EdgeMeasurement& e) {
  EdgeUncertainty u;
  // Needs foundGroups above 0. With a deviation of 0.4 over 25 groups the scatter is 0.10; a
  // two-step share of 0.2 on a rise of 2 gives a bias of 0.07, together 0.12.
  const double scatter = 1.2533 * e.widthSdPx / std::sqrt(double(e.foundGroups));
  const double bias = SharedBiasPx + SharedBiasPerTwoStep * e.twoStepShare * e.edgeRisePx;
  u.edgePx = std::sqrt(scatter * scatter + bias * bias);
  const double misfit = HiddenPerMisfit * e.misfitPx;
  const double offset = HiddenPerFitOffset * e.fitOffsetPx;
  u.hiddenPx = std::sqrt(misfit * misfit + offset * offset + e.widthDriftPx * e.widthDriftPx);
  return u;
}

std::optional<WidthUncertainty> uncertaintyOf(const Measurement& m) {
  const EdgeMeasurement& e = m.edges;
  if (!e.measured) return std::nullopt;
  WidthUncertainty u;
  const EdgeUncertainty terms = edgeUncertaintyOf(e);
  u.edgePx = terms.edgePx;
  u.hiddenPx = terms.hiddenPx;
  u.differencePx = double(m.width) - e.widthPx;
  // The margin widens with edgePx alone: 0.1 allows a difference of 0.9. hiddenPx is left out here
  // and enters no reason, only the expanded figure.
  u.marginPx = AgreementFloorPx + AgreementPerUncertainty * u.edgePx;
  // The disagreement itself counts as an uncertainty: terms of 0.1, 0.2 and 0.2 give 2 * 0.3 =
  // 0.6.
  u.expandedPx = 2.0 * std::sqrt(u.edgePx * u.edgePx + u.hiddenPx * u.hiddenPx +
                                 u.differencePx * u.differencePx);
  return u;
}

std::vector<SuspectReason> suspectReasons(const Measurement& m) {
  std::vector<SuspectReason> reasons;
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  // Without an edge measurement this is the one edge reason given, as the other edge tests require
  // u. A low share with a measurement still lets them run, so reasons can add up.
  if (!u || m.edges.foundShare < MinEdgeFoundShare) reasons.push_back(SuspectReason::EdgesNotFound);
  if (u && 2.0 * u->edgePx > MaxEdgeUncertaintyPx) reasons.push_back(SuspectReason::EdgesUncertain);
  if (u && std::abs(u->differencePx) > u->marginPx) reasons.push_back(SuspectReason::Disagree);
  const EdgeMeasurement& e = m.edges;
  // Notch widths are judged relative to the blur of the edges: at a rise of 3 px, a factor of 1.1
  // accepts notches up to 3.3 px.
  const auto narrow = [&](double perRise) { return e.notchWidthPx <= perRise * e.edgeRisePx; };
  // A dip of 0.1 is enough alone; one of 0.5 also needs a narrow notch below 0.8 or an offset
  // above 0.25.
  if (u && e.plateauDip < MinPlateau &&
      (e.plateauDip < GapPlateau || (e.plateauNotch < NarrowNotch && narrow(NarrowGapPerRise)) ||
       e.dipOffset > MaxLayerDipOffset))
    reasons.push_back(SuspectReason::NotOnePlateau);
  // A second notch at or below the limit rules this reason out: notches of 0.90 and 0.97 can
  // report a neighbour, 0.90 and 0.93 cannot.
  if (u && narrow(NarrowNotchPerRise) && e.plateauNotch < TouchingNotch &&
      e.secondNotch > TouchingSecondNotch)
    reasons.push_back(SuspectReason::NeighbourTouching);
  // An outer width, when present, decides alone and is compared with the edge width, not the
  // chain's; the layer count matters only without it.
  if (u && (m.edges.outerWidthPx ? std::abs(*m.edges.outerWidthPx - m.edges.widthPx) > u->marginPx
                                 : m.edges.layers > 1))
    reasons.push_back(SuspectReason::OuterLayer);
  const FitQuality& q = m.quality;
  // These checks use the fit alone, so they run without an edge measurement too. A value exactly
  // on its limit passes.
  if (q.angleDeg > MaxParallelAngleDeg) reasons.push_back(SuspectReason::NotParallel);
  if (q.upperSpan < MinBandSpan) reasons.push_back(SuspectReason::UpperShort);
  if (q.lowerSpan < MinBandSpan) reasons.push_back(SuspectReason::LowerShort);
  return reasons;
}

Verdict verdictOf(const Measurement& m) {
  return suspectReasons(m).empty() ? Verdict::Ok : Verdict::Suspect;
}

std::array<TrustFigure, 11> trustFigures(const Measurement& m) {
  const EdgeMeasurement& e = m.edges;
  const auto edge = [&](double value) { return e.measured ? std::optional(value) : std::nullopt; };
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  return {{{"upper_scatter_px", m.quality.upperScatterPx},
           {"lower_scatter_px", m.quality.lowerScatterPx},
           {"edge_width_px", edge(e.widthPx)},
           {"edge_width_sd_px", edge(e.widthSdPx)},
           {"edge_found_share", e.foundShare},
           {"upper_line_offset_px", edge(e.upperLineOffsetPx)},
           {"lower_line_offset_px", edge(e.lowerLineOffsetPx)},
           {"plateau_min", edge(e.plateauMin)},
           {"edge_rise_px", edge(e.edgeRisePx)},
           {"edge_two_step", edge(e.twoStepShare)},
           {"width_uncertainty_px", u ? std::optional(u->expandedPx) : std::nullopt}}};
}

std::array<TrustFigure, 2> profileFigures(const Measurement& m) {
  const EdgeMeasurement& e = m.edges;
  // outerWidthPx is itself optional, so it can stay blank beside a filled layer count.
  return {{{"outer_width_px", e.measured ? e.outerWidthPx : std::nullopt},
           {"layers", e.measured ? std::optional(double(e.layers)) : std::nullopt}}};
}

std::array<TrustFigure, 8> shapeFigures(const Measurement& m) {
  const EdgeMeasurement& e = m.edges;
  const auto edge = [&](double value) { return e.measured ? std::optional(value) : std::nullopt; };
  return {{{"edge_misfit_px", edge(e.misfitPx)},
           {"edge_residual_ratio", edge(e.residualRatio)},
           {"edge_fit_offset_px", edge(e.fitOffsetPx)},
           {"plateau_dip", edge(e.plateauDip)},
           {"plateau_notch", edge(e.plateauNotch)},
           {"second_notch", edge(e.secondNotch)},
           {"notch_width_px", edge(e.notchWidthPx)},
           {"dip_offset", edge(e.dipOffset)}}};
}

}  // namespace merovac
