#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "platform/file_identity.hpp"
#include "picture_files/picture_file.hpp"

namespace merovac::cli {

// What the run works on: the files in argument order, where each one's overlay goes (empty:
// none) and the messages of folders that could not be listed.
struct Plan {
  std::vector<std::string> files;
  std::vector<PagedFile> pages;  // the file and page each of `files` reads
  std::vector<std::string> overlays;
  std::vector<std::string> rois;  // each picture's ImageJ ROI archive, the same way
  std::vector<std::string> listingErrors;
};

// A file the run writes: the option that asks for it, its path, and what it is to the run
// for the message of another output that would overwrite it.
struct Output {
  std::string option;
  std::string path;
  std::string role;
};

// A file the run reads (a picture, the settings file, a list of --files-from, standard input
// when a list comes from a file there) and what it is to the run. `mayBeRewrittenBy`: the
// one output option that may name the same file, for a table of earlier results that a
// resumed run reads and then rewrites with its rows kept; empty for every other input.
struct Input {
  std::string path;
  std::string role;
  std::string mayBeRewrittenBy = {};
  std::optional<FileIdentity> identity = {};  // when set, the file is this one whatever its path
};

// The one check of a run's outputs, before any work: refuses with a UsageError an output
// that is one of the inputs (but the one its input allows) or another output by any name (links, hard links, "." and ".."
// also below folders still to be made), and one that the safe writer would refuse to write
// (a read-only file or folder, another user's link anywhere along its path or file in a folder
// that others can change, a device name such as NUL on Windows).
void checkOutputs(const std::vector<Input>& inputs, const std::vector<Output>& outputs);

// The name of a picture's own output file: its file's stem, its page number when it has one
// (`name.tif#2` gives `name#2`), then `extension`.
std::string outputName(const PagedFile& picture, const std::string& extension);

// The names of the --files-from lists, in the lists' order.
std::vector<std::string> listedNames(const Options& options);

// The pictures that files and folders `names` stand for (a folder its picture files, a
// multi-page TIFF its pages, `name.tif#2`...) with the file and page each reads, and the
// messages of folders that could not be listed; no outputs. A name that means both a file
// and a page of another (pagedFile) is a UsageError.
Plan picturesOf(const std::vector<std::string>& names);

// The pictures of the inputs and of the --files-from lists, in that order (a folder stands
// for its picture files, a multi-page TIFF for its pages, `name.tif#2`...), their overlays
// and ROI archives, with the run's outputs checked by checkOutputs. A name that means both
// a file and a page of another (pagedFile) is a UsageError.
Plan planFiles(const Options& options);

}  // namespace merovac::cli
