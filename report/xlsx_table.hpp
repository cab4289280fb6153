#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/file_report.hpp"
#include "report/table_columns.hpp"

namespace merovac {

// The results table as an Excel workbook, made in memory (no temporary file, whatever the
// system's temporary folder), for a spreadsheet of any locale. Sheet "Výsledky": the table's
// columns (table_columns.hpp), row 1 their names as in the CSV, one row per picture; numbers as
// numbers equal to the CSV's, each shown with the CSV's digits (at most the 15 a spreadsheet
// shows); the texts as they are (never a formula), invalid UTF-8 as U+FFFD and controls in
// the spreadsheet's _xHHHH_ form; the header row bold, frozen and filtered, the columns as
// wide as their content; the status of a refused or failed picture and the verdict coloured.
// Sheet "Popis": each column's name, Czech name, unit and meaning. With every fibre's segments
// (--fibres all) sheet "Segmenty" holds the segments table (fibre_tables.hpp). Error for more
// pictures, or segments, than a sheet has rows below its header.
std::vector<std::uint8_t> xlsxTable(const std::vector<FileReport>& reports);
// The same workbook of `rows` rows whose cells `cellAt` gives (a table read back), its sheet
// Segmenty holding the segments of `surveyed`, the pictures whose segments are at hand.
std::vector<std::uint8_t> xlsxTable(
    std::size_t rows, const std::function<TableCell(std::size_t row, const TableColumn& column)>& cellAt,
    const std::vector<const FileReport*>& surveyed);

// A sheet's rows, the header's included (a spreadsheet opens no larger one).
inline constexpr std::size_t xlsxMaxRows = 1048576;
// Error when a workbook cannot hold `pictures` rows, which a run can tell before measuring.
void checkXlsxRows(std::size_t pictures);

// The workbook, written to `path` through the safe replacement of the file.
void writeXlsxFile(const std::string& path, const std::vector<FileReport>& reports);

}  // namespace merovac
