#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/file_report.hpp"

namespace merovac {

// Whether this build writes workbooks (it needs libxlsxwriter, MEROVAC_XLSX).
bool xlsxAvailable();

// The CSV's table (csv_table.hpp) as an Excel workbook, for a spreadsheet of any locale: the
// same header and columns, one sheet, numbers as numbers, the texts as they are (a text
// cell is never a formula), the header row bold and frozen, the status of a refused or
// failed picture and the verdict coloured; with every fibre's segments (--fibres all) a second
// sheet, "Segmenty", holds the segments table (fibre_tables.hpp). Error when this build has no
// workbook writer.
std::vector<std::uint8_t> xlsxTable(const std::vector<FileReport>& reports);

// The workbook, written to `path` through the safe replacement of the file.
void writeXlsxFile(const std::string& path, const std::vector<FileReport>& reports);

}  // namespace merovac
