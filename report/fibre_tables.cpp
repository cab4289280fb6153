/*
 * Turns a fibre survey into table cells: one fixed-length group of figures per picture, and one
 * row per segment for a table of its own. The segments' CSV is the header from segmentColumnNames
 * followed by the cells of segmentRow, each passed through csvCell. Names and cells are matched by
 * position alone, so a column has to be added at the same place in both.
 */
#include "report/fibre_tables.hpp"

#include "report/csv_table.hpp"
#include "settings/number_text.hpp"

namespace merovac {
namespace {

TableCell number(double value) { return {TableCell::Kind::Number, roundTripText(value), {}}; }
// An empty text becomes a default cell, which drops the mark too.
TableCell word(std::string value, TableCell::Mark mark = TableCell::Mark::None) {
  return value.empty() ? TableCell{} : TableCell{TableCell::Kind::Word, std::move(value), mark};
}

}  // namespace

std::vector<TableCell> fibreFigures(const FibreSurvey* survey) {
  // Without a survey the row still gets its full number of cells, so later columns keep their
  // place.
  if (!survey) return std::vector<TableCell>(FibreFigureCount);
  const FibreWidthStatistics plain = fibreWidthStatistics(survey->segments, false);
  const FibreWidthStatistics weighted = fibreWidthStatistics(survey->segments, true);
  double okLength = 0.0;
  for (const FibreSegment& s : survey->segments)
    if (s.ok()) okLength += s.lengthPx;
  // The cells must add up to FibreFigureCount: 3 here, 5 plain and 5 weighted statistics, then the
  // order parameter and the ok length, 15 in all.
  std::vector<TableCell> cells{word(polarityName(survey->polarity)), number(double(survey->segments.size())),
                               number(double(plain.count))};
  for (const FibreWidthStatistics* w : {&plain, &weighted}) {
    if (w->count == 0) {
      // Five default cells stand for mean, sd, median and the two percentiles.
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
          "reason",   "groups",         "measured_groups", "direction_x", "direction_y"};
}

std::vector<TableCell> segmentRow(const std::string& path, const FibreSegment& s) {
  // With no measured group the three width figures are left empty, so that they can't be read as
  // widths of zero.
  const bool measured = s.measuredGroups > 0;
  const auto ifMeasured = [&](double v) { return measured ? number(v) : TableCell{}; };
  return {{TableCell::Kind::Text, path, {}},
          number(s.id),
          number(s.lengthPx),
          number(s.centreX),
          number(s.centreY),
          number(s.orientationDeg),
          ifMeasured(s.widthPx),
          ifMeasured(s.widthSdPx),
          ifMeasured(s.uncertaintyPx),
          s.ok() ? word("ok", TableCell::Mark::Good) : word("suspect", TableCell::Mark::Doubtful),
          word(segmentReasonName(s.reason)),
          number(s.groups),
          number(s.measuredGroups),
          number(s.directionX),
          number(s.directionY)};
}

std::string segmentsCsvHeader() {
  std::string header;
  const std::vector<std::string> names = segmentColumnNames();
  // The names are joined without quoting, so a new name must hold no comma, quote or line break.
  for (std::size_t i = 0; i < names.size(); ++i) header += (i ? "," : "") + names[i];
  return header + '\n';
}

void writeSegmentsCsvHeader(std::ostream& out) { out << segmentsCsvHeader(); }

void writeSegmentsCsvRows(std::ostream& out, const std::string& path, const FibreSurvey& survey) {
  for (const FibreSegment& s : survey.segments) {
    const std::vector<TableCell> cells = segmentRow(path, s);
    for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << csvCell(cells[i]);
    out << '\n';
  }
}

}  // namespace merovac
