#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/file_report.hpp"

namespace merovac {

// What the page says about the run as a whole.
struct ReportRun {
  Parameters parameters;
  std::string decimalSeparator = ".";
};

// Text for HTML content and attribute values: & < > " ' as character references; control
// characters other than tab and line feed, the bidirectional controls and every byte that is
// not part of valid UTF-8 as U+FFFD, so that no name from the disk can become markup, break
// the page's encoding or show reordered (a name "x\u202Egnp.exe.bmp" read as "xpmb.exe.png").
std::string htmlEscaped(std::string_view text);

// The report of a run as one self-contained HTML page (Czech): the parameters, the scale
// (micrometres only with one that every measured picture shares; a warning where the
// pictures' scales differ in value or source),
// the counts, the statistics of all measured and of the ok widths, an inline SVG histogram
// of the widths (micrometres with a scale, else pixels; its bins span the ok widths, suspect
// widths beyond them are counted in a bar at either end; each bar's `data-count` holds its
// pictures, ok and suspect ones in bars of their own), and a table with one row per picture in
// the run's order: the embedded thumbnail, name, status, width, the quality figures, the
// verdict and the message, sortable by clicking a column's heading. Rows carry the class
// of their status and suspect rows the class "suspect". The page loads nothing: its
// content security policy allows only inline styles, the inline script and data: images.
std::string reportHtml(const ReportRun& run, const std::vector<FileReport>& reports);

// Writes reportHtml's page to `path` through the safe replacement of the file.
void writeReportFile(const std::string& path, const ReportRun& run,
                     const std::vector<FileReport>& reports);

}  // namespace merovac
