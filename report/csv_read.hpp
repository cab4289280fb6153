#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/csv_table.hpp"
#include "report/summary.hpp"
#include "report/table_columns.hpp"

namespace merovac {

// A results table read back from the CSV this program writes: its style, told by the header
// (a byte-order mark and ";" for ExcelCs), and each row's bytes as they were written (its
// line end included) beside its fields without their quotes.
struct CsvRow {
  std::string bytes;
  std::vector<std::string> fields;
};
struct CsvTableRead {
  CsvStyle style;
  std::string header;  // the header line's bytes, the byte-order mark and line end included
  std::vector<std::string> columns;  // the header's names
  std::vector<CsvRow> rows;

  // The index of the column `name`; Error when the table has none.
  std::size_t column(std::string_view name) const;
};

// The largest table read back: far beyond any archive's, and an endless file ends here.
inline constexpr std::size_t maxCsvReadBytes = std::size_t(1) << 30;

// The table in `bytes`, named `name` in messages. Error when its first line is not this
// version's header in either style (another program's table, a table without its header,
// or one of another version with other columns), or when a row is cut short or does not have
// the header's fields.
CsvTableRead parseCsvTable(std::string_view bytes, const std::string& name);

// The table in the file `path`; none when `whenMissing` and the file does not exist. Error
// when it cannot be read, is not a regular file or is larger than maxCsvReadBytes.
std::optional<CsvTableRead> readCsvTable(const std::string& path, bool whenMissing = false);

// The segments table of --segments in `bytes` (fibre_tables.hpp), as parseCsvTable reads the
// pictures' table; in the file `path`, none when it does not exist.
CsvTableRead parseSegmentsTable(std::string_view bytes, const std::string& name);
std::optional<CsvTableRead> readSegmentsTable(const std::string& path);
// The file `path` read as the pictures' table, or as the segments table when its first line is
// that table's header (`segments` then true).
CsvTableRead readEitherTable(const std::string& path, bool& segments);
// A segment as its row was written from, but for its edge points, which the table does not
// hold. Error for a field that is not what this program writes there.
FibreSegment segmentOfRow(const CsvTableRead& table, const CsvRow& row);
// The survey of the pictures' table's row `row` (of --fibres all) from its segments' rows, when
// they are whole: as many as its fibre_segments, numbered from 1 in order; none otherwise.
std::optional<FibreSurvey> surveyOfRows(const CsvTableRead& pictures, const CsvRow& row,
                                        const CsvTableRead& segments, const std::vector<const CsvRow*>& segmentRows);

// A text cell's text as the writer was given it: one leading apostrophe of the formula guard
// dropped (none with `style.rawText`).
std::string unguardedText(std::string_view field, const CsvStyle& style);

// The row's status; Error for a word that is none.
FileStatus statusOfRow(const CsvTableRead& table, const CsvRow& row);

// What the summary takes of a row, its numbers read back to the values they were written from
// (of a row of --fibres all only that it is one). Error for a field that is not what this
// program writes there.
RunSummary::Picture summaryPictureOf(const CsvTableRead& table, const CsvRow& row);

// The picture of a row as the report shows it from the table alone, with `note` before its
// message: its status, width, the fit's figures, verdict, uncertainty, edge width, scale, bin and
// parameters (FileReport::fromTable). Error for a field that is not what this program writes.
FileReport reportOfRow(const CsvTableRead& table, const CsvRow& row, const std::string& note);

// The parameters of a row.
Parameters parametersOfRow(const CsvTableRead& table, const CsvRow& row);

// The version and the parameters (lpf1, lpf2, prah, bin) of a row, as "version 0.2.0, lpf1
// 1, ...": equal for every row of one run.
std::string provenanceOf(const CsvTableRead& table, const std::vector<std::string>& fields);

// The row's cell of `column` as the table's writer had it (table_columns.hpp): a text without
// its guard, a number with a point.
TableCell cellOfRow(const CsvTableRead& table, const CsvRow& row, const TableColumn& column);

// The fields of a row that `report` makes in `style`, as parseCsvTable splits them.
std::vector<std::string> csvFieldsOf(const FileReport& report, const CsvStyle& style);

}  // namespace merovac
