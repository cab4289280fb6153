#include "quality/verdict.hpp"

#include <algorithm>
#include <cmath>

#include "settings/number_text.hpp"
#include "chain/measurement.hpp"

namespace merovac {

const char* verdictName(Verdict verdict) {
  return verdict == Verdict::Ok ? "ok" : "suspect";
}

const char* reasonName(SuspectReason reason) {
  switch (reason) {
    case SuspectReason::None: return "";
    case SuspectReason::EdgesNotFound: return "edges_not_found";
    case SuspectReason::EdgesUncertain: return "edges_uncertain";
    case SuspectReason::Disagree: return "disagree";
    case SuspectReason::NotOnePlateau: return "not_one_plateau";
    case SuspectReason::NotParallel: return "not_parallel";
    case SuspectReason::UpperShort: return "upper_short";
    case SuspectReason::LowerShort: return "lower_short";
  }
  return "";
}

std::optional<WidthUncertainty> uncertaintyOf(const Measurement& m) {
  const EdgeMeasurement& e = m.edges;
  if (!e.measured) return std::nullopt;
  WidthUncertainty u;
  const double scatter = 1.2533 * e.widthSdPx / std::sqrt(double(e.foundGroups));
  const double bias = SharedBiasPx + (SharedBiasPerRise + SharedBiasPerTwoStep * e.twoStepShare) * e.edgeRisePx;
  u.edgePx = std::sqrt(scatter * scatter + bias * bias);
  const double hiddenInEdge = HiddenBiasPerRise * std::max(0.0, e.edgeRisePx - HiddenFreeRisePx);
  u.hiddenPx = std::sqrt(hiddenInEdge * hiddenInEdge + e.widthDriftPx * e.widthDriftPx);
  u.differencePx = double(m.width) - e.widthPx;
  u.marginPx = AgreementFloorPx + AgreementPerUncertainty * u.edgePx;
  u.expandedPx = 2.0 * std::sqrt(u.edgePx * u.edgePx + u.hiddenPx * u.hiddenPx + u.differencePx * u.differencePx);
  return u;
}

std::vector<SuspectReason> suspectReasons(const Measurement& m) {
  std::vector<SuspectReason> reasons;
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  if (!u || m.edges.foundShare < MinEdgeFoundShare) reasons.push_back(SuspectReason::EdgesNotFound);
  if (u && 2.0 * u->edgePx > MaxEdgeUncertaintyPx) reasons.push_back(SuspectReason::EdgesUncertain);
  if (u && std::abs(u->differencePx) > u->marginPx) reasons.push_back(SuspectReason::Disagree);
  if (u && m.edges.plateauMin < MinPlateau) reasons.push_back(SuspectReason::NotOnePlateau);
  const FitQuality& q = m.quality;
  if (q.angleDeg > MaxParallelAngleDeg) reasons.push_back(SuspectReason::NotParallel);
  if (q.upperSpan < MinBandSpan) reasons.push_back(SuspectReason::UpperShort);
  if (q.lowerSpan < MinBandSpan) reasons.push_back(SuspectReason::LowerShort);
  return reasons;
}

Verdict verdictOf(const Measurement& m) {
  return suspectReasons(m).empty() ? Verdict::Ok : Verdict::Suspect;
}

std::string qualityExplanation(const Measurement& m, const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  const auto decimals = [&](double value, int places) { return formatFixed(value, places, separators); };
  const FitQuality& q = m.quality;
  const EdgeMeasurement& e = m.edges;
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  const std::string unreliable = ": šířka je nespolehlivá";
  const std::vector<SuspectReason> reasons = suspectReasons(m);
  switch (reasons.empty() ? SuspectReason::None : reasons.front()) {
    case SuspectReason::EdgesNotFound:
      return "Okraje vlákna se v zeleném kanálu našly jen v " + decimals(100.0 * e.foundShare, 1) +
             " % úseků (edge_found_share)" + unreliable +
             "; snímek je příliš zašuměný nebo přímky neleží na okrajích vlákna, zkuste větší LPF1 "
             "nebo jiný práh";
    case SuspectReason::EdgesUncertain:
      return "Nezávislé měření z okrajů je nejisté (±" + decimals(2.0 * u->edgePx, 2) +
             " px, rozptyl podél vlákna " + decimals(e.widthSdPx, 2) + " px, edge_width_sd_px)" +
             unreliable + "; okraje nejsou rovné nebo je snímek zašuměný, změřte ostřejší snímek";
    case SuspectReason::Disagree:
      return "Nezávislé měření z okrajů dává " + decimals(e.widthPx, 2) + " px, o " +
             decimals(std::abs(u->differencePx), 2) + " px jinak než přímky (edge_width_px, povoleno " +
             decimals(u->marginPx, 2) + " px)" + unreliable +
             "; okraj má zřejmě dva stupně (lem, halo), zkuste větší LPF1 nebo jiný práh";
    case SuspectReason::NotOnePlateau:
      return "Mezi přímkami není jedno vlákno (nejnižší úroveň " + decimals(e.plateauMin, 2) +
             ", plateau_min)" + unreliable +
             "; přímky zřejmě zabraly sousední vlákno nebo mezeru, změřte snímek s vláknem samotným";
    case SuspectReason::NotParallel:
      return "Přímky nejsou rovnoběžné (" + decimals(q.angleDeg, 1) + "°, angle_deg)" + unreliable +
             "; zkuste větší LPF1";
    case SuspectReason::UpperShort:
      return "Horní okraj sahá jen přes " + decimals(100.0 * q.upperSpan, 1) +
             " % šířky snímku (upper_span)" + unreliable + "; zkuste větší LPF1 nebo vyšší práh";
    case SuspectReason::LowerShort:
      return "Dolní okraj sahá jen přes " + decimals(100.0 * q.lowerSpan, 1) +
             " % šířky snímku (lower_span)" + unreliable + "; zkuste větší LPF1 nebo vyšší práh";
    case SuspectReason::None:
      break;
  }
  return "Nezávislé měření z okrajů dává " + decimals(e.widthPx, 2) + " px, o " +
         decimals(std::abs(u->differencePx), 2) + " px jinak než přímky (edge_width_px): šířka je spolehlivá";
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

std::string adviceText(const Advice& advice) {
  std::string text = "lpf1=" + formatFixed(advice.lpf1, 0, NumberSeparators{".", ""});
  if (advice.prah) text += ";prah=" + std::to_string(*advice.prah);
  return text;
}

std::string widthStatusLine(const Measurement& m, const std::optional<Advice>& advice,
                            const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  const auto twoDecimals = [&](double value) { return formatFixed(value, 2, separators); };
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  std::string line = twoDecimals(m.width);
  if (u) line += " ± " + twoDecimals(u->expandedPx);
  line += verdictOf(m) == Verdict::Ok ? " px (ok): " : " px (podezřelá): ";
  line += qualityExplanation(m, decimalSeparator) + ".";
  if (advice) line += " " + adviceSentence(*advice, decimalSeparator);
  return line;
}

std::string adviceSentence(const Advice& advice, const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  std::string sentence = "S LPF1 = " + formatFixed(advice.lpf1, 0, separators);
  if (advice.prah) sentence += " a prahem " + std::to_string(*advice.prah);
  return sentence + " vychází " + formatFixed(advice.widthPx, 2, separators) + " px (ok).";
}

}  // namespace merovac
