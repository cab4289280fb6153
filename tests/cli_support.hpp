#pragma once

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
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

// Reads CSV text by the standard quoting rules: rows of fields, split at `separator`; a CR
// before a line's end is dropped.
inline std::vector<std::vector<std::string>> parseCsv(const std::string& text, char separator = ',') {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = rows.back().back();
    if (quoted) {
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
    } else if (c == separator) {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      field += c;
    }
  }
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

// The field of rows[row] in the column that rows[0] names `name`; throws when there is none.
inline const std::string& fieldOf(const std::vector<std::vector<std::string>>& rows, std::size_t row,
                                  const std::string& name) {
  const std::vector<std::string>& header = rows.at(0);
  const auto column = std::find(header.begin(), header.end(), name);
  if (column == header.end()) throw std::runtime_error("no column " + name);
  return rows.at(row).at(std::size_t(column - header.begin()));
}

// The command line run in this process, its output caught.
inline CliResult runWith(const std::vector<std::string>& args,
                         const NumberSeparators& locale = point, bool errIsTerminal = false,
                         bool outIsTerminal = false) {
  std::ostringstream out;
  std::ostringstream err;
  CliResult result;
  result.status = runCli(args, locale, out, err, errIsTerminal, outIsTerminal);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// A small fibre picture, a different one for each seed.
inline std::string writeFibre(const test::TempDir& dir, const std::string& name, std::uint64_t seed) {
  samples::FibreLayout layout{.width = 200, .height = 150, .angleDegrees = double(seed % 7) - 3.0,
                              .fibreWidth = 40.0 + double(seed), .axisX = 100, .axisY = 75,
                              .edgeBlur = 3, .noise = 4, .seed = seed};
  const std::vector<std::uint8_t> bgr = samples::drawFibre(layout);
  writeBmp24File(dir.file(name), layout.width, layout.height, bgr.data());
  return dir.file(name);
}

}  // namespace merovac::cli
