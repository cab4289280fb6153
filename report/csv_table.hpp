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

// The table of the --csv option, one row per picture after the header. The width in
// micrometres is the float width times the picture's chain pixel scale (chainPixelScale), in
// double; it and the measured figures are empty where there are none. The quality figures
// follow the fit's columns: the first three, the verdict (`quality`), then any further
// figure, so that a figure added later moves no column. Then the trust figures, the width's
// uncertainty in micrometres, the first suspect reason and the advice. Last, for every row: the size of the
// file's pixel (`scale_um_per_px`, empty without one), where it came from (`scale_source`:
// option, tiff, imagej, ome, bmp or none) and the bin factor (`bin`). After them, added later:
// the whole profile's figures (`outer_width_px`, `layers`), the advice's own verdict and
// uncertainty (`advice_quality`, `advice_uncertainty_px`) and the edges' shape
// (`edge_misfit_px`, `plateau_dip`).
void writeCsvHeader(std::ostream& out);
void writeCsvRow(std::ostream& out, const FileReport& report);

// The whole table, written to `path` through the safe replacement of the file.
void writeCsvFile(const std::string& path, const std::vector<FileReport>& reports);

}  // namespace merovac
