/*
 * Writes reports as comma-separated text, one header line and then one line per report. Header and
 * rows are put together from the same figure lists in the same order, and a picture without a
 * measurement gets empty fields in place of its figures, so that columns line up throughout. Free
 * text such as paths and messages goes through a spreadsheet guard and then CSV quoting. A column
 * added or moved in the header needs the same change in both branches of the row writer.
 */
#include "report/csv_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

#include "formats/number_text.hpp"
#include "platform/safe_write.hpp"
#include "report/spreadsheet_cell.hpp"

namespace merovac {
namespace {

// The figures before the verdict's column.
constexpr std::size_t leadingQualityFigures = 3;

// The quality columns in table order: `column` gives a figure's field, or the verdict's for
// nullptr.
template <typename Column>
void writeQualityColumns(std::ostream& out, const FitQuality& quality, Column column) {
  // The header, the empty row and the measured row all pass through here, which keeps the verdict
  // in the same place for each. With five figures the order would be 1, 2, 3, verdict, 4, 5.
  const auto figures = qualityFigures(quality);
  const std::size_t leading = std::min(leadingQualityFigures, figures.size());
  for (std::size_t i = 0; i < leading; ++i) out << ',' << column(&figures[i]);
  out << ',' << column(nullptr);
  for (std::size_t i = leading; i < figures.size(); ++i) out << ',' << column(&figures[i]);
}

// The advice's two columns.
void writeAdvice(std::ostream& out, const FileReport& report) {
  if (report.advice)
    out << ',' << adviceText(*report.advice) << ',' << roundTripText(report.advice->widthPx);
  else
    out << ",,";
}

// The picture's scale, its source and the bin factor.
void writeScaleColumns(std::ostream& out, const FileReport& report) {
  out << ',' << (report.scale ? roundTripText(report.scale->micrometresPerPixel) : std::string()) << ','
      << scaleSourceName(report.scale ? report.scale->source : ScaleSource::None) << ',' << report.bin;
}

void writeFigures(std::ostream& out, const auto& figures) {
  for (const TrustFigure& figure : figures) out << ',' << (figure.value ? roundTripText(*figure.value) : std::string());
}

// The whole profile's figures, the advice's verdict and uncertainty and the edges' shape, which
// end the row; `m` is empty for a picture without a measurement.
void writeLaterColumns(std::ostream& out, const FileReport& report, const Measurement& m) {
  writeFigures(out, profileFigures(m));
  // The advice's verdict and uncertainty stand apart from its text and width, which writeAdvice
  // puts further left; without advice both pairs still take up their two fields.
  if (report.advice)
    out << ',' << verdictName(report.advice->verdict) << ',' << roundTripText(report.advice->uncertaintyPx);
  else
    out << ",,";
  writeFigures(out, shapeFigures(m));
  out << '\n';
}

}  // namespace

std::string csvField(std::string_view text) {
  // The guard comes first, so that anything it adds ends up inside the quotes and the test below
  // sees the final text.
  const std::string cell = spreadsheetText(text);
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    // A quote inside the field is doubled: a "b" is written as "a ""b""".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void writeCsvHeader(std::ostream& out) {
  out << "path,status,message,width_px,width_um,upper_points,lower_points,upper_slope,"
         "upper_offset,lower_slope,lower_offset";
  writeQualityColumns(out, FitQuality{}, [](const QualityFigure* figure) {
    return std::string(figure ? figure->name : "quality");
  });
  // Default measurements serve here just to list the names. This relies on the lists having the
  // same length and order for a real measurement.
  for (const TrustFigure& figure : trustFigures(Measurement{})) out << ',' << figure.name;
  out << ",width_uncertainty_um,suspect_reason,advice,advice_width_px,scale_um_per_px,scale_source,bin";
  for (const TrustFigure& figure : profileFigures(Measurement{})) out << ',' << figure.name;
  out << ",advice_quality,advice_uncertainty_px";
  for (const TrustFigure& figure : shapeFigures(Measurement{})) out << ',' << figure.name;
  out << '\n';
}

void writeCsvRow(std::ostream& out, const FileReport& report) {
  out << csvField(report.path) << ',' << statusName(report.status) << ','
      << csvField(reasonsText(report));
  if (report.status != FileStatus::Measured) {
    // Eight empty fields, from width_px to lower_offset.
    out << ",,,,,,,,";
    writeQualityColumns(out, FitQuality{}, [](const QualityFigure*) { return ""; });
    // One comma per trust figure, and two more for width_uncertainty_um and suspect_reason.
    out << std::string(trustFigures(Measurement{}).size() + 2, ',');
    writeAdvice(out, report);
    writeScaleColumns(out, report);
    writeLaterColumns(out, report, Measurement{});
    return;
  }
  const Measurement& m = report.measurement;
  // Widths in micrometres use this scale of the measured pixels, while writeScaleColumns writes
  // the report's scale as it stands, with the bin factor beside it.
  const std::optional<double> scale = chainPixelScale(report);
  out << ',' << roundTripText(m.width) << ','
      << (scale ? roundTripText(double(m.width) * *scale) : std::string()) << ','
      << m.upperCount << ',' << m.lowerCount << ',' << roundTripText(m.upperSlope) << ','
      << roundTripText(m.upperOffset) << ',' << roundTripText(m.lowerSlope) << ','
      << roundTripText(m.lowerOffset);
  writeQualityColumns(out, m.quality, [&](const QualityFigure* figure) {
    return figure ? roundTripText(figure->value) : std::string(verdictName(verdictOf(m)));
  });
  writeFigures(out, trustFigures(m));
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  // Needs both an uncertainty and a scale; if either is absent the field stays empty.
  out << ',' << (u && scale ? roundTripText(u->expandedPx * *scale) : std::string());
  const std::vector<SuspectReason> reasons = suspectReasons(m);
  // One reason fits the column, so the first in the list is taken.
  out << ',' << (reasons.empty() ? "" : reasonName(reasons.front()));
  writeAdvice(out, report);
  writeScaleColumns(out, report);
  writeLaterColumns(out, report, m);
}

void writeCsvFile(const std::string& path, const std::vector<FileReport>& reports) {
  // The whole table is built in memory first, so an exception while formatting a row comes before
  // the file is touched.
  std::ostringstream table;
  writeCsvHeader(table);
  for (const FileReport& report : reports) writeCsvRow(table, report);
  writeFileText(path, table.str());
}

}  // namespace merovac
