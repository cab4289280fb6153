#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report/file_report.hpp"

namespace merovac {

// A text field of the CSV: the text as spreadsheetText leaves it, enclosed in double quotes
// with its quotes doubled when it holds a comma, a double quote, CR or LF.
std::string csvField(std::string_view text);

// The shortest decimal text, with a point, that reads back to exactly the same value.
std::string roundTripText(float value);
std::string roundTripText(double value);

// The table of the --csv option, one row per picture after the header. The width in
// micrometres is the float width times the scale, in double; it and the measured figures
// are empty where there are none. The quality figures follow the fit's columns: the first
// three, the verdict (`quality`), then any further figure, so that a figure added later
// moves no column.
void writeCsvHeader(std::ostream& out);
void writeCsvRow(std::ostream& out, const FileReport& report, std::optional<double> scale);

// The whole table, written to `path` through the safe replacement of the file.
void writeCsvFile(const std::string& path, const std::vector<FileReport>& reports,
                  std::optional<double> scale);

}  // namespace merovac
