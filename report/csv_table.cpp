#include "report/csv_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

#include "formats/number_text.hpp"
#include "platform/safe_write.hpp"
#include "report/fibre_tables.hpp"
#include "report/spreadsheet_cell.hpp"

namespace merovac {
namespace {

// The figures before the verdict's column.
constexpr std::size_t leadingQualityFigures = 3;

// The quality columns in table order: `column` gives a figure's field, or the verdict's for
// nullptr.
template <typename Column>
void writeQualityColumns(std::ostream& out, const FitQuality& quality, Column column) {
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

// The picture's scale, its source and the bin factor, which end the row.
void writeScaleColumns(std::ostream& out, const FileReport& report) {
  out << ',' << (report.scale ? roundTripText(report.scale->micrometresPerPixel) : std::string()) << ','
      << scaleSourceName(report.scale ? report.scale->source : ScaleSource::None) << ',' << report.bin;
}

// The per-picture figures of every fibre, which end the row.
void writeFibreColumns(std::ostream& out, const FileReport& report) {
  for (const FibreCell& cell : fibreFigures(report.fibres ? &*report.fibres : nullptr)) out << ',' << csvCell(cell);
  out << '\n';
}

}  // namespace

std::string csvField(std::string_view text) {
  const std::string cell = spreadsheetText(text);
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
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
  for (const TrustFigure& figure : trustFigures(Measurement{})) out << ',' << figure.name;
  out << ",width_uncertainty_um,suspect_reason,advice,advice_width_px,scale_um_per_px,scale_source,bin";
  for (const std::string& name : fibreFigureNames()) out << ',' << name;
  out << '\n';
}

void writeCsvRow(std::ostream& out, const FileReport& report) {
  out << csvField(report.path) << ',' << statusName(report.status) << ','
      << csvField(reasonsText(report));
  // Every fibre's figures leave the chain's columns empty.
  if (report.status != FileStatus::Measured || report.fibres) {
    out << ",,,,,,,,";
    writeQualityColumns(out, FitQuality{}, [](const QualityFigure*) { return ""; });
    out << std::string(trustFigures(Measurement{}).size() + 2, ',');
    writeAdvice(out, report);
    writeScaleColumns(out, report);
    writeFibreColumns(out, report);
    return;
  }
  const Measurement& m = report.measurement;
  const std::optional<double> scale = chainPixelScale(report);
  out << ',' << roundTripText(m.width) << ','
      << (scale ? roundTripText(double(m.width) * *scale) : std::string()) << ','
      << m.upperCount << ',' << m.lowerCount << ',' << roundTripText(m.upperSlope) << ','
      << roundTripText(m.upperOffset) << ',' << roundTripText(m.lowerSlope) << ','
      << roundTripText(m.lowerOffset);
  writeQualityColumns(out, m.quality, [&](const QualityFigure* figure) {
    return figure ? roundTripText(figure->value) : std::string(verdictName(verdictOf(m)));
  });
  for (const TrustFigure& figure : trustFigures(m))
    out << ',' << (figure.value ? roundTripText(*figure.value) : std::string());
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  out << ',' << (u && scale ? roundTripText(u->expandedPx * *scale) : std::string());
  const std::vector<SuspectReason> reasons = suspectReasons(m);
  out << ',' << (reasons.empty() ? "" : reasonName(reasons.front()));
  writeAdvice(out, report);
  writeScaleColumns(out, report);
  writeFibreColumns(out, report);
}

void writeCsvFile(const std::string& path, const std::vector<FileReport>& reports) {
  std::ostringstream table;
  writeCsvHeader(table);
  for (const FileReport& report : reports) writeCsvRow(table, report);
  writeFileText(path, table.str());
}

}  // namespace merovac
