#pragma once

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_run.hpp"
#include "tests/csv_test_reader.hpp"
#include "tests/test_support.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac::cli {

inline const NumberSeparators point{".", ","};

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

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
