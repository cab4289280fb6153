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

// A file the run writes: the option that asks for it, its path, and what it is to the run
// for the message of another output that would overwrite it.
struct Output {
  std::string option;
  std::string path;
  std::string role;
};

// A file the run reads (a picture, the settings file) and what it is to the run.
struct Input {
  std::string path;
  std::string role;
};

// The one check of a run's outputs, before any work: refuses with a UsageError an output
// that is one of the inputs or another output by any name (links, hard links, "." and ".."
// also below folders still to be made), and one that the safe writer would refuse to write
// (a read-only file or folder, another user's link in a shared sticky folder anywhere along
// its path, a device name such as NUL on Windows).
void checkOutputs(const std::vector<Input>& inputs, const std::vector<Output>& outputs);

// The files of the inputs (a folder stands for its pictures) and their overlays, with the
// run's outputs checked by checkOutputs.
Plan planFiles(const Options& options);

}  // namespace merovac::cli
