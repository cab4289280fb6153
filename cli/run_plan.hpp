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
  std::vector<std::string> rois;  // each picture's ImageJ ROI archive, the same way
  std::vector<std::string> listingErrors;
};

// The name of a picture's own output file: its file's stem, its page number when it has one
// (`name.tif#2` gives `name#2`), then `extension`.
std::string outputName(const std::string& picture, const std::string& extension);

// The pictures of the inputs and of the --files-from list, in that order (a folder stands for its picture files, a multi-page TIFF for
// its pages, `name.tif#2`...), their overlays and ROI archives. Refuses
// with a UsageError, before any work, an output that is an input, the settings file or
// another output.
Plan planFiles(const Options& options);

}  // namespace merovac::cli
