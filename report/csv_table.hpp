#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report/file_report.hpp"
#include "report/table_columns.hpp"

namespace merovac {

// How the CSV is written. Plain: "," between fields, numbers with a point, LF. ExcelCs, for a
// spreadsheet in a Czech locale: ";" between fields, numbers with a decimal comma, CR LF and a
// UTF-8 byte-order mark before the header. Either way a text cell (a path, a message) is
// guarded as spreadsheetText guards it, unless `rawText`.
struct CsvStyle {
  enum class Dialect { Plain, ExcelCs };
  Dialect dialect = Dialect::Plain;
  bool rawText = false;
};

// A text field of the CSV: the text as spreadsheetText leaves it (as it is with `rawText`),
// enclosed in double quotes with its quotes doubled when it holds the dialect's separator, a
// double quote, CR or LF.
std::string csvField(std::string_view text, const CsvStyle& style = {});

// A cell of the table as a field: a text as csvField writes it, a number with the dialect's
// decimal mark, a word quoted where it needs to be.
std::string csvCell(const TableCell& cell, const CsvStyle& style = {});

// What ends each line: "\n", or "\r\n" for ExcelCs.
std::string_view csvLineEnd(const CsvStyle& style);

// The table of the --csv option: the header of the table's columns (table_columns.hpp), then
// one row per picture.
void writeCsvHeader(std::ostream& out, const CsvStyle& style = {});
void writeCsvRow(std::ostream& out, const FileReport& report, const CsvStyle& style = {});

// The whole table, written to `path` through the safe replacement of the file.
void writeCsvFile(const std::string& path, const std::vector<FileReport>& reports,
                  const CsvStyle& style = {});

}  // namespace merovac
