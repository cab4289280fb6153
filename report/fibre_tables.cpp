#include "report/fibre_tables.hpp"

#include "formats/number_text.hpp"
#include "report/csv_table.hpp"

namespace merovac {
namespace {

FibreCell number(double value) { return {value, {}}; }
FibreCell text(std::string value) { return {std::nullopt, std::move(value)}; }

}  // namespace

std::string csvCell(const FibreCell& cell) { return cell.number ? roundTripText(*cell.number) : csvField(cell.text); }

std::vector<std::string> fibreFigureNames() {
  return {"fibre_polarity",        "fibre_segments",       "fibre_ok_segments",     "fibre_width_mean_px",
          "fibre_width_sd_px",     "fibre_width_median_px", "fibre_width_p5_px",    "fibre_width_p95_px",
          "fibre_weighted_mean_px", "fibre_weighted_sd_px", "fibre_weighted_median_px", "fibre_weighted_p5_px",
          "fibre_weighted_p95_px", "fibre_order_s",        "fibre_ok_length_px"};
}

std::vector<FibreCell> fibreFigures(const FibreSurvey* survey) {
  if (!survey) return std::vector<FibreCell>(fibreFigureNames().size());
  const FibreWidthStatistics plain = fibreWidthStatistics(survey->segments, false);
  const FibreWidthStatistics weighted = fibreWidthStatistics(survey->segments, true);
  double okLength = 0.0;
  for (const FibreSegment& s : survey->segments)
    if (s.ok()) okLength += s.lengthPx;
  std::vector<FibreCell> cells{text(polarityName(survey->polarity)), number(double(survey->segments.size())),
                               number(double(plain.count))};
  for (const FibreWidthStatistics* w : {&plain, &weighted}) {
    if (w->count == 0) {
      cells.resize(cells.size() + 5);
      continue;
    }
    for (double v : {w->mean, w->sd, w->median, w->p5, w->p95}) cells.push_back(number(v));
  }
  cells.push_back(number(orderParameter(survey->segments)));
  cells.push_back(number(okLength));
  return cells;
}

std::vector<std::string> segmentColumnNames() {
  return {"path",     "segment",        "length_px",            "centre_x_px", "centre_y_px",
          "orientation_deg", "width_px", "width_sd_px", "width_uncertainty_px", "quality",
          "reason",   "groups",         "measured_groups"};
}

std::vector<FibreCell> segmentRow(const std::string& path, const FibreSegment& s) {
  const bool measured = s.measuredGroups > 0;
  const auto ifMeasured = [&](double v) { return measured ? number(v) : FibreCell{}; };
  return {text(path),
          number(s.id),
          number(s.lengthPx),
          number(s.centreX),
          number(s.centreY),
          number(s.orientationDeg),
          ifMeasured(s.widthPx),
          ifMeasured(s.widthSdPx),
          ifMeasured(s.uncertaintyPx),
          text(s.ok() ? "ok" : "suspect"),
          text(segmentReasonName(s.reason)),
          number(s.groups),
          number(s.measuredGroups)};
}

void writeSegmentsCsvHeader(std::ostream& out) {
  const std::vector<std::string> names = segmentColumnNames();
  for (std::size_t i = 0; i < names.size(); ++i) out << (i ? "," : "") << names[i];
  out << '\n';
}

void writeSegmentsCsvRows(std::ostream& out, const std::string& path, const FibreSurvey& survey) {
  for (const FibreSegment& s : survey.segments) {
    const std::vector<FibreCell> cells = segmentRow(path, s);
    for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << csvCell(cells[i]);
    out << '\n';
  }
}

}  // namespace merovac
