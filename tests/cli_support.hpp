#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_run.hpp"
#include "tests/test_support.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac::cli {

inline const NumberSeparators point{".", ","};

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// The field of `row` under the header's column `name`, so that a column added later moves no
// test; empty when there is none.
inline std::string fieldOf(const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& row,
                           std::string_view name) {
  const auto column = std::find(rows[0].begin(), rows[0].end(), name);
  const std::size_t index = std::size_t(column - rows[0].begin());
  return index < row.size() ? row[index] : std::string();
}

// Reads CSV text by the standard quoting rules: rows of fields.
inline std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = rows.back().back();
    if (quoted) {
      // Inside quotes a doubled quote stands for one literal quote, and both characters are
      // consumed. A lone quote ends the quoted part, after which a comma or line feed separates
      // again.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      field += c;
    }
  }
  // A final line feed has already opened a row of one empty field, which is dropped here.
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

// The command line run in this process, its output caught.
inline CliResult runWith(const std::vector<std::string>& args, const NumberSeparators& locale = point,
                         bool errIsTerminal = false) {
  std::ostringstream out;
  std::ostringstream err;
  CliResult result;
  result.status = runCli(args, locale, out, err, errIsTerminal);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// A small fibre picture, a different one for each seed.
inline std::string writeFibre(const test::TempDir& dir, const std::string& name, std::uint64_t seed) {
  // Seed 1 gives -2 degrees and a width of 41 pixels.
  samples::FibreLayout layout{.width = 200, .height = 150, .angleDegrees = double(seed % 7) - 3.0,
                              .fibreWidth = 40.0 + double(seed), .axisX = 100, .axisY = 75,
                              .edgeBlur = 3, .noise = 4, .seed = seed};
  const std::vector<std::uint8_t> bgr = samples::drawFibre(layout);
  writeBmp24File(dir.file(name), layout.width, layout.height, bgr.data());
  return dir.file(name);
}

}  // namespace merovac::cli
