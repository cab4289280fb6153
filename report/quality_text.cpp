/*
 * Builds the Czech sentences that explain a width's verdict, offer another setting, and name
 * segment reasons and polarities. `widthStatusLine` is the outer function for a width: it writes
 * the figure, its margin and the verdict, then appends `qualityExplanation` and, when there is
 * advice, `adviceSentence`. Fractional figures go through `formatFixed` with the caller's decimal
 * separator and no grouping of digits. The functions keep no state between calls.
 */
#include "report/quality_text.hpp"

#include <cmath>
#include <vector>

#include "settings/number_text.hpp"
#include "quality/verdict.hpp"

namespace merovac {

// Only the first of the reasons is explained, so the order in which `suspectReasons` lists them
// decides what the user reads. The text comes back without a closing full stop, which
// `widthStatusLine` adds.
std::string qualityExplanation(const Measurement& m, const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  const auto decimals = [&](double value, int places) {
    return formatFixed(value, places, separators);
  };
  const FitQuality& q = m.quality;
  const EdgeMeasurement& e = m.edges;
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  // Begins with its own colon, so it attaches directly to the finding before it; the suggested
  // remedy then follows after a semicolon.
  const std::string unreliable = ": šířka je nespolehlivá";
  const std::vector<SuspectReason> reasons = suspectReasons(m);
  // An empty list is mapped to None, which leaves the switch for the sentence about a reliable
  // width at the end.
  switch (reasons.empty() ? SuspectReason::None : reasons.front()) {
    case SuspectReason::EdgesNotFound:
      // The share is a fraction and the text a percentage: 0.425 is shown as 42,5 with a comma as
      // separator. The two spans further down are scaled the same way.
      return "Okraje vlákna se v zeleném kanálu našly jen v " + decimals(100.0 * e.foundShare, 1) +
             " % úseků (edge_found_share)" + unreliable +
             "; snímek je příliš zašuměný nebo přímky neleží na okrajích vlákna, zkuste větší LPF1 "
             "nebo jiný práh";
    case SuspectReason::EdgesUncertain:
      // The margin shown is twice `edgePx`, so 0.4 reads ±0,80, while the scatter along the fibre
      // is printed as it is.
      return "Nezávislé měření z okrajů je nejisté (±" + decimals(2.0 * u->edgePx, 2) +
             " px, rozptyl podél vlákna " + decimals(e.widthSdPx, 2) + " px, edge_width_sd_px)" +
             unreliable + "; okraje nejsou rovné nebo je snímek zašuměný, změřte ostřejší snímek";
    case SuspectReason::Disagree:
      // The sign of the difference is dropped: the sentence says how far the two widths lie apart,
      // and the reader sees the direction by comparing the edge width with the one from the lines.
      return "Nezávislé měření z okrajů dává " + decimals(e.widthPx, 2) + " px, o " +
             decimals(std::abs(u->differencePx), 2) +
             " px jinak než přímky (edge_width_px, povoleno " + decimals(u->marginPx, 2) + " px)" +
             unreliable +
             "; okraj má zřejmě dva stupně (lem, halo), zkuste větší LPF1 nebo jiný práh";
    case SuspectReason::NotOnePlateau:
      return "Mezi přímkami není jedno vlákno (nejhlubší pokles " + decimals(e.plateauDip, 2) +
             ", plateau_dip)" + unreliable +
             "; přímky zřejmě zabraly sousední vlákno nebo mezeru, změřte snímek s vláknem "
             "samotným";
    case SuspectReason::NeighbourTouching:
      return "Mezi přímkami je jediný úzký zářez (" + decimals(e.plateauNotch, 2) +
             ", plateau_notch)" + unreliable +
             "; k vláknu zřejmě přiléhá sousední vlákno a přímky zabraly obě, změřte snímek s "
             "vláknem samotným";
    case SuspectReason::OuterLayer:
      // The outer width is optional. Without it the sentence says that the layer's edges are out
      // of reach and gives no figure, but the advice to lower the threshold is the same.
      return (e.outerWidthPx ? "Vně okrajů leží další vrstva vlákna, vnější šířka je " +
                                   decimals(*e.outerWidthPx, 2) + " px (outer_width_px)"
                             : std::string("Vně okrajů leží další vrstva vlákna, její okraje jsou "
                                           "mimo dosah (layers)")) +
             unreliable + "; přímky zřejmě zabraly jen vnitřní vrstvu, zkuste nižší práh";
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
         decimals(std::abs(u->differencePx), 2) +
         " px jinak než přímky (edge_width_px): šířka je spolehlivá";
}

std::string widthStatusLine(const Measurement& m, const std::optional<Advice>& advice,
                            const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  const auto twoDecimals = [&](double value) { return formatFixed(value, 2, separators); };
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  std::string line = twoDecimals(m.width);
  // The margin is left out when no uncertainty can be given, so the line then goes straight from
  // the width to the verdict.
  if (u) line += " ± " + twoDecimals(u->expandedPx);
  // Every verdict other than Ok reads as suspect here, the same split that `qualityExplanation`
  // makes through its list of reasons only as long as both rules agree.
  line += verdictOf(m) == Verdict::Ok ? " px (ok): " : " px (podezřelá): ";
  line += qualityExplanation(m, decimalSeparator) + ".";
  // The advice brings its own full stop, so only a space is put before it.
  if (advice) line += " " + adviceSentence(*advice, decimalSeparator);
  return line;
}

std::string adviceSentence(const Advice& advice, const std::string& decimalSeparator) {
  const NumberSeparators separators{decimalSeparator, ""};
  // LPF1 is shown without decimals, so a fractional setting would appear rounded. The threshold is
  // named only when the advice carries one: LPF1 8, threshold 30 and width 40 give "S LPF1 = 8 a
  // prahem 30 vychází 40,00 px (ok)."
  std::string sentence = "S LPF1 = " + formatFixed(advice.lpf1, 0, separators);
  if (advice.prah) sentence += " a prahem " + std::to_string(*advice.prah);
  return sentence + " vychází " + formatFixed(advice.widthPx, 2, separators) + " px (ok).";
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new reason lacking a text; until it gets one, the final return yields an empty string, which
// reads like an ok segment.
std::string segmentReasonText(SegmentReason reason) {
  switch (reason) {
    case SegmentReason::None: return "";
    case SegmentReason::TooShort: return "příliš krátký úsek";
    case SegmentReason::NeighbourInProfile: return "v profilu je sousední vlákno nebo křížení";
    case SegmentReason::EdgesNotFound: return "okraje nenalezeny";
    case SegmentReason::NotOnePlateau: return "mezi okraji není jedna plošina (dvě vlákna nebo žádné)";
    case SegmentReason::CurvatureTooHigh: return "vlákno je příliš zakřivené";
    case SegmentReason::EdgesNotParallel: return "okraje nejsou rovnoběžné (dvě vlákna pod malým úhlem)";
    case SegmentReason::EdgesUncertain: return "šířky podél úseku příliš kolísají";
    case SegmentReason::FibresOverlap: return "úsek je širší než vlákna, na která se v uzlech dělí (překrývající se vlákna)";
  }
  return "";
}

std::string polarityText(Polarity polarity) {
  switch (polarity) {
    case Polarity::Dark: return "tmavá";
    case Polarity::Bright: return "světlá";
    // Auto shares the final return with values outside the enumeration.
    case Polarity::Auto: break;
  }
  return "zvolí se ze snímku";
}

}  // namespace merovac
