/*
 * Turns the bytes of a results table back into rows, and rows back into segments, summary
 * pictures, reports and cells. Reading goes from the file's bytes through a byte-for-byte
 * comparison with the header this build writes, and then record by record through one splitter.
 * The resulting CsvTableRead holds copies, so it outlives the buffer it was parsed from. The row
 * functions then look cells up by column name and convert them on demand, which means that a
 * malformed cell shows up as an Error when it is asked for, not while the table is parsed. Pass
 * each row with the table it came from, since that table gives the column positions and the
 * dialect.
 */
#include "report/csv_read.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/bounded_read.hpp"
#include "platform/error.hpp"
#include "report/fibre_tables.hpp"
#include "report/spreadsheet_cell.hpp"
#include "report/table_columns.hpp"

namespace merovac {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The expected header comes from the writer itself, so a change to the written columns changes
// what is accepted here too.
std::string headerOf(const CsvStyle& style) {
  std::ostringstream header;
  writeCsvHeader(header, style);
  return header.str();
}

// Splits the record that starts `text` into its fields; returns the record's length, its line
// end included, or npos when a quoted field or the line is not ended.
std::size_t splitRecord(std::string_view text, char separator, std::string_view lineEnd,
                        std::vector<std::string>& fields) {
  // Starts with one empty field, so a record always has one field more than it has separators. For
  // example, the record 1,"a,""b""" gives the two fields 1 and a,"b".
  fields.assign(1, {});
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Two quotes in a row inside a quoted field stand for one literal quote; a single one
        // closes the field. Separators and line ends met before that are plain content.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        fields.back() += c;
      }
      ++i;
    } else if (c == '"' && fields.back().empty()) {
      // A quote opens a quoted field only while the field is still empty. Later in an unquoted
      // field it is kept as an ordinary character.
      quoted = true;
      ++i;
    } else if (c == separator) {
      fields.emplace_back();
      ++i;
    } else if (text.substr(i).starts_with(lineEnd)) {
      return i + lineEnd.size();
    } else {
      fields.back() += c;
      ++i;
    }
  }
  // The text ran out before a line end was met. This also covers a last line without its line end,
  // which readRows reports as cut short.
  return std::string_view::npos;
}

// The number a Number cell was written from; `Value` the type it had (a float's shortest
// digits read as a double would be another value).
template <typename Value>
std::optional<Value> numberOf(const CsvTableRead& table, const CsvRow& row, std::string_view column) {
  std::string text = row.fields[table.column(column)];
  // An empty cell means that no value was written, which the callers must tell apart from zero.
  if (text.empty()) return std::nullopt;
  // ExcelCs cells have a decimal comma, which std::from_chars does not take: 12,5 becomes 12.5
  // before parsing.
  if (table.style.dialect == CsvStyle::Dialect::ExcelCs) std::ranges::replace(text, ',', '.');
  Value value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole cell must be used up. Without the check on the end, 12px would pass as 12, and 1.5
  // read as an int would pass as 1.
  if (error != std::errc() || end != text.data() + text.size())
    throw Error("the " + std::string(column) + " '" + text + "' is not a number");
  return value;
}

}  // namespace

std::size_t CsvTableRead::column(std::string_view name) const {
  const auto found = std::ranges::find(columns, name);
  if (found == columns.end()) throw Error("the table has no column " + std::string(name));
  return std::size_t(found - columns.begin());
}

namespace {

// The rows after `table.header`, which `bytes` starts with.
void readRows(CsvTableRead& table, std::string_view bytes, const std::string& name) {
  // Precondition: the caller has checked that the bytes start with the header, so this cuts
  // exactly at the first row.
  bytes.remove_prefix(table.header.size());
  const char separator = table.style.dialect == CsvStyle::Dialect::ExcelCs ? ';' : ',';
  const std::string_view lineEnd = csvLineEnd(table.style);
  // The byte-order mark has to go before the split, or the first column's name would carry its
  // three bytes and a lookup of that column would fail.
  splitRecord(std::string_view(table.header).substr(table.style.dialect == CsvStyle::Dialect::ExcelCs ? byteOrderMark.size() : 0),
              separator, lineEnd, table.columns);
  const std::size_t columns = table.columns.size();
  // The header counts as row 1, so the first data row is 2. Records are counted, not lines of
  // text: a quoted line break makes these numbers smaller than an editor's line numbers.
  for (std::size_t line = 2; !bytes.empty(); ++line) {
    CsvRow row;
    const std::size_t length = splitRecord(bytes, separator, lineEnd, row.fields);
    if (length == std::string_view::npos)
      throw Error(name + ": row " + std::to_string(line) + " is cut short");
    // With this check passed, an index from CsvTableRead::column is valid in the fields of each
    // row, and the row functions index without a check of their own.
    if (row.fields.size() != columns)
      throw Error(name + ": row " + std::to_string(line) + " has " +
                  std::to_string(row.fields.size()) + " fields, the header " +
                  std::to_string(columns));
    row.bytes = bytes.substr(0, length);
    bytes.remove_prefix(length);
    table.rows.push_back(std::move(row));
  }
}

// An empty result is possible only with `whenMissing` set; otherwise the InputFile is constructed
// directly and the optional holds a value.
std::optional<std::vector<std::uint8_t>> fileBytes(const std::string& path, bool whenMissing) {
  std::optional<InputFile> file =
      whenMissing ? InputFile::openIfPresent(path) : std::optional(InputFile(path));
  if (!file) return std::nullopt;
  if (file->size() > maxCsvReadBytes)
    throw Error(path + ": larger than " + std::to_string(maxCsvReadBytes >> 20) + " MiB");
  std::vector<std::uint8_t> bytes;
  // The size is checked again as the data comes in, because a file can grow after its size was
  // asked. Reading in steps of 1 MiB keeps the overshoot past the limit small.
  while (file->read(bytes, 1 << 20) > 0)
    if (bytes.size() > maxCsvReadBytes)
      throw Error(path + ": larger than " + std::to_string(maxCsvReadBytes >> 20) + " MiB");
  return bytes;
}

// The view does not own the bytes: the vector must stay alive while it is used.
std::string_view textOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

CsvTableRead parseCsvTable(std::string_view bytes, const std::string& name) {
  CsvTableRead table;
  // The mark alone selects ExcelCs, and it must be looked at before the header is built, since
  // separator and header bytes depend on the dialect. The other style settings keep their
  // defaults.
  if (bytes.starts_with(byteOrderMark)) table.style.dialect = CsvStyle::Dialect::ExcelCs;
  table.header = headerOf(table.style);
  if (!bytes.starts_with(table.header))
    throw Error(name + ": the first line is not the header of merovac-cli's table (" +
                "a part written with --no-header, or by another version)");
  readRows(table, bytes, name);
  return table;
}

// There is no dialect to detect here: the style keeps its defaults, and readRows takes the
// separator and line end from it.
CsvTableRead parseSegmentsTable(std::string_view bytes, const std::string& name) {
  CsvTableRead table;
  table.header = segmentsCsvHeader();
  if (!bytes.starts_with(table.header))
    throw Error(name + ": the first line is not the header of merovac-cli's segments table (one of "
                "another version)");
  readRows(table, bytes, name);
  return table;
}

std::optional<CsvTableRead> readCsvTable(const std::string& path, bool whenMissing) {
  const std::optional<std::vector<std::uint8_t>> bytes = fileBytes(path, whenMissing);
  if (!bytes) return std::nullopt;
  return parseCsvTable(textOf(*bytes), path);
}

std::optional<CsvTableRead> readSegmentsTable(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> bytes = fileBytes(path, true);
  if (!bytes) return std::nullopt;
  return parseSegmentsTable(textOf(*bytes), path);
}

// Reads the file once and uses the same bytes for the choice and the parse. A file with neither
// header goes to parseCsvTable, whose Error then speaks of the pictures' table.
CsvTableRead readEitherTable(const std::string& path, bool& segments) {
  const std::vector<std::uint8_t> bytes = *fileBytes(path, false);
  segments = textOf(bytes).starts_with(segmentsCsvHeader());
  return segments ? parseSegmentsTable(textOf(bytes), path) : parseCsvTable(textOf(bytes), path);
}

FibreSegment segmentOfRow(const CsvTableRead& table, const CsvRow& row) {
  FibreSegment s;
  // Cells that a segment cannot do without: an empty one is an Error here, where numberOf alone
  // would return none.
  const auto required = [&](std::string_view column) {
    const std::optional<double> value = numberOf<double>(table, row, column);
    if (!value) throw Error("a segment without its " + std::string(column));
    return *value;
  };
  s.id = int(required("segment"));
  s.lengthPx = required("length_px");
  s.centreX = required("centre_x_px");
  s.centreY = required("centre_y_px");
  s.orientationDeg = required("orientation_deg");
  s.directionX = required("direction_x");
  s.directionY = required("direction_y");
  s.groups = int(required("groups"));
  s.measuredGroups = int(required("measured_groups"));
  // The width cells are asked for only when some group was measured. With measured_groups at 0
  // they may be empty, and the segment keeps its default widths.
  if (s.measuredGroups > 0) {
    s.widthPx = required("width_px");
    s.widthSdPx = required("width_sd_px");
    s.uncertaintyPx = required("width_uncertainty_px");
  }
  const std::string& quality = row.fields[table.column("quality")];
  const std::string& reason = row.fields[table.column("reason")];
  s.reason = SegmentReason::None;
  // A quality other than ok must be suspect together with a reason whose name is known. An unknown
  // reason leaves None in place and so ends in the Error.
  if (quality != "ok") {
    // Every reason after None has a name; the first value without one ends them.
    for (int r = int(SegmentReason::None) + 1; *segmentReasonName(SegmentReason(r)) != '\0'; ++r)
      if (reason == segmentReasonName(SegmentReason(r))) s.reason = SegmentReason(r);
    if (quality != "suspect" || s.reason == SegmentReason::None)
      throw Error("the segment's quality '" + quality + "' and reason '" + reason + "' are not what this program writes");
  }
  return s;
}

std::string unguardedText(std::string_view field, const CsvStyle& style) {
  return style.rawText ? std::string(field) : textOfSpreadsheetText(field);
}

// Formats through the real row writer and splits the result again, so guards and decimal signs
// match those of a row read from a file, and the two can be compared field by field.
std::vector<std::string> csvFieldsOf(const FileReport& report, const CsvStyle& style) {
  std::ostringstream row;
  writeCsvRow(row, report, style);
  std::vector<std::string> fields;
  splitRecord(row.str(), style.dialect == CsvStyle::Dialect::ExcelCs ? ';' : ',',
              csvLineEnd(style), fields);
  return fields;
}

FileStatus statusOfRow(const CsvTableRead& table, const CsvRow& row) {
  const std::string& word = row.fields[table.column("status")];
  for (const FileStatus status : {FileStatus::Measured, FileStatus::Refused, FileStatus::Failed})
    if (word == statusName(status)) return status;
  throw Error("the status '" + word + "' is none of measured, refused and failed");
}

// Fills the picture in stages and returns early: a refused or failed row gives its status alone,
// and a fibre row adds just the flag. The later cells are not read for those rows, so they cannot
// raise an Error there.
RunSummary::Picture summaryPictureOf(const CsvTableRead& table, const CsvRow& row) {
  RunSummary::Picture picture{.status = statusOfRow(table, row)};
  if (picture.status != FileStatus::Measured) return picture;
  picture.fibres = !row.fields[table.column("fibre_polarity")].empty();
  if (picture.fibres) return picture;
  // Read as float and widened afterwards, to get back the very value that was measured. A float
  // 0.1 is written as 0.1 but widens to about 0.1000000015, which differs from the double 0.1.
  const std::optional<float> width = numberOf<float>(table, row, "width_px");
  if (!width) throw Error("a measured picture without its width_px");
  picture.widthPx = double(*width);
  picture.ok = row.fields[table.column("quality")] == verdictName(Verdict::Ok);
  picture.uncertaintyPx = numberOf<double>(table, row, "width_uncertainty_px");
  const std::string& source = row.fields[table.column("scale_source")];
  for (const ScaleSource s : {ScaleSource::None, ScaleSource::Option, ScaleSource::Tiff,
                              ScaleSource::ImageJ, ScaleSource::Ome, ScaleSource::Bmp,
                              ScaleSource::Settings})
    if (source == scaleSourceName(s)) picture.scale.source = s;
  // The column holds the scale before binning, so it is multiplied by the bin factor: 0.5 with bin
  // 2 gives a chain pixel 1.0 wide. The height is also 1.0 when its own cell is empty, and 0.5
  // when that cell says 0.25.
  if (const std::optional<double> scale = numberOf<double>(table, row, "scale_um_per_px")) {
    const double bin = double(numberOf<int>(table, row, "bin").value_or(1));
    const double height = numberOf<double>(table, row, "scale_y_um_per_px").value_or(*scale);
    picture.scale.pixel = ChainPixel{bin * *scale, bin * height};
  }
  picture.widthUm = numberOf<double>(table, row, "width_um");
  picture.uncertaintyUm = numberOf<double>(table, row, "width_uncertainty_um");
  return picture;
}

TableCell cellOfRow(const CsvTableRead& table, const CsvRow& row, const TableColumn& column) {
  const std::string& field = row.fields[table.column(column.name)];
  // The kind is settled from the cell as it stands in the file. The guard and the decimal comma
  // are undone afterwards, each for its own kind only.
  TableCell cell = cellFromText(column, field);
  if (cell.kind == TableCell::Kind::Text) cell.text = unguardedText(field, table.style);
  if (cell.kind == TableCell::Kind::Number && table.style.dialect == CsvStyle::Dialect::ExcelCs)
    std::ranges::replace(cell.text, ',', '.');
  return cell;
}

// An empty cell leaves the default of Parameters in place.
Parameters parametersOfRow(const CsvTableRead& table, const CsvRow& row) {
  Parameters parameters;
  parameters.lpf1 = numberOf<double>(table, row, "lpf1").value_or(parameters.lpf1);
  parameters.lpf2 = numberOf<double>(table, row, "lpf2").value_or(parameters.lpf2);
  parameters.prah = numberOf<int>(table, row, "prah").value_or(parameters.prah);
  return parameters;
}

FileReport reportOfRow(const CsvTableRead& table, const CsvRow& row, const std::string& note) {
  const RunSummary::Picture picture = summaryPictureOf(table, row);
  FileReport report;
  report.path = unguardedText(row.fields[table.column("path")], table.style);
  report.status = picture.status;
  std::string message = note;
  // Empty cells add no separator: a note N with the message M and no advice gives "N; M".
  for (const char* column : {"message", "advice"})
    if (const std::string text = unguardedText(row.fields[table.column(column)], table.style); !text.empty())
      message += "; " + text;
  report.reasons = {message};
  report.bin = numberOf<int>(table, row, "bin").value_or(1);
  report.parameters = parametersOfRow(table, row);
  if (const std::optional<double> scale = numberOf<double>(table, row, "scale_um_per_px"))
    report.scale = PixelScale{*scale, picture.scale.source};
  if (picture.status != FileStatus::Measured) return report;
  report.measurement.width = float(picture.widthPx);
  FitQuality& q = report.measurement.quality;
  // The first pair fixes the element type, and the braces after it convert to that type. Each
  // pointer leads into the report's own quality figures, so the loop fills them in place; an empty
  // cell becomes 0.
  for (const auto& [column, figure] :
       {std::pair{"angle_deg", &q.angleDeg}, {"upper_rms_px", &q.upperRmsPx},
        {"lower_rms_px", &q.lowerRmsPx}, {"count_ratio", &q.countRatio},
        {"upper_span", &q.upperSpan}, {"lower_span", &q.lowerSpan},
        {"upper_scatter_px", &q.upperScatterPx}, {"lower_scatter_px", &q.lowerScatterPx}})
    *figure = numberOf<double>(table, row, column).value_or(0.0);
  // The measurement rebuilt here has just its width and the eight figures above, so verdict,
  // uncertainty and edge width are carried over as the table states them instead of being derived
  // again.
  report.fromTable = TableFigures{picture.ok, picture.uncertaintyPx,
                                  numberOf<double>(table, row, "edge_width_px")};
  return report;
}

// Joins the cells as text, without parsing numbers. Strings are therefore comparable only between
// tables of one dialect, as ExcelCs would give 0,5 where the other gives 0.5.
std::string provenanceOf(const CsvTableRead& table, const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string_view column : {"version", "lpf1", "lpf2", "prah", "bin"}) {
    if (!text.empty()) text += ", ";
    text += std::string(column) + " " + fields[table.column(column)];
  }
  return text;
}

std::optional<FibreSurvey> surveyOfRows(const CsvTableRead& pictures, const CsvRow& row,
                                        const CsvTableRead& segments, const std::vector<const CsvRow*>& segmentRows) {
  // Compared as text, so an empty count cell does not match, not even when there are no segment
  // rows.
  if (std::to_string(segmentRows.size()) != row.fields[pictures.column("fibre_segments")]) return std::nullopt;
  FibreSurvey survey;
  survey.polarity = polarityNamed(row.fields[pictures.column("fibre_polarity")]).value_or(Polarity::Dark);
  for (const CsvRow* segment : segmentRows) {
    survey.segments.push_back(segmentOfRow(segments, *segment));
    // The segment is already in the list, so the list's size is the number it should bear. Rows
    // numbered 1 and 3 fail at the second, where 3 is not 2. A malformed cell, by contrast, raises
    // the Error of segmentOfRow.
    if (survey.segments.back().id != int(survey.segments.size())) return std::nullopt;
  }
  return survey;
}

}  // namespace merovac
