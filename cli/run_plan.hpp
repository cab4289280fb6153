#pragma once

#include <string>
#include <vector>

#include "cli/options.hpp"

namespace merovac::cli {

// What the run works on: the files in argument order, where each one's overlay goes (empty:
// none) and the messages of folders that could not be listed.
struct Plan {
  std::vector<std::string> files;
  std::vector<std::string> overlays;
  std::vector<std::string> listingErrors;
};

// The files of the inputs (a folder stands for its pictures) and their overlays. Refuses
// with a UsageError, before any work, an output that is an input, the settings file or
// another output.
Plan planFiles(const Options& options);

}  // namespace merovac::cli
