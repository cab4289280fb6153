#include "cli/run_plan.hpp"

#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "cli/file_list.hpp"
#include "formats/picture_folder.hpp"
#include "picture_formats/picture_file.hpp"
#include "platform/error.hpp"
#include "platform/file_identity.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"

namespace merovac::cli {
namespace {

namespace fs = std::filesystem;

// What each file of a run is to it, by identity: a file that the run writes must be none of
// those it reads, nor written twice.
class FileRoles {
 public:
  // The first role a file is given stays.
  void reads(const std::string& path, const std::string& role) {
    roles_.emplace(fileIdentity(path), role);
  }
  void writes(const std::string& option, const std::string& path, const std::string& role) {
    const auto [held, isNew] = roles_.emplace(fileIdentity(path), role);
    if (!isNew) throw UsageError(option + ": " + path + " would overwrite " + held->second);
  }

 private:
  std::map<FileIdentity, std::string> roles_;
};

}  // namespace

std::string outputName(const std::string& picture, const std::string& extension) {
  const PagedFile paged = pagedFile(picture);
  std::string name = utf8FromPath(pathFromUtf8(paged.file).stem());
  if (paged.file != picture) name += "#" + std::to_string(paged.page);
  return name + extension;
}

Plan planFiles(const Options& options) {
  Plan plan;
  std::vector<std::string> inputs = options.inputs;
  if (options.filesFrom) {
    for (std::string& listed : readFileList(*options.filesFrom, options.nullSeparated, std::cin))
      inputs.push_back(withSystemSeparators(std::move(listed)));
  }
  for (const std::string& input : inputs) {
    std::vector<std::string> files = {input};
    if (isFolder(input)) {
      try {
        files = picturesInFolder(input, PictureKinds::CommandLine);
      } catch (const Error& e) {
        plan.listingErrors.push_back(e.what());
        continue;
      }
    }
    // Each page of a multi-page file is a picture of its own.
    for (const std::string& file : files) {
      const int pages = picturePages(file);
      for (int page = 1; page <= pages; ++page) plan.files.push_back(pageName(file, page, pages));
    }
  }

  // Refused before any work: outputs that are an input, the settings file, or each other.
  FileRoles roles;
  for (const std::string& file : plan.files) roles.reads(pagedFile(file).file, "the picture " + file);
  if (options.settingsFile) roles.reads(*options.settingsFile, "the settings file");
  if (options.csv && *options.csv != "-") roles.writes("--csv", *options.csv, "the table of --csv");
  if (options.report) roles.writes("--report", *options.report, "the report of --report");
  if (options.xlsx) roles.writes("--xlsx", *options.xlsx, "the workbook of --xlsx");

  // Each picture's own file in a folder; a picture given twice saves it once.
  const auto perPicture = [&](const std::string& option, const std::string& folder,
                              const std::string& extension, const std::string& role) {
    std::vector<std::string> outputs;
    std::set<std::pair<FileIdentity, int>> done;
    for (const std::string& file : plan.files) {
      const PagedFile paged = pagedFile(file);
      if (!done.insert({fileIdentity(paged.file), paged.page}).second) {
        outputs.emplace_back();
        continue;
      }
      const std::string output = utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(outputName(file, extension)));
      roles.writes(option, output, role + file);
      outputs.push_back(output);
    }
    return outputs;
  };
  if (options.overlayFolder)
    plan.overlays = perPicture("--overlay", *options.overlayFolder, ".png", "the overlay of ");
  if (options.roiFolder) plan.rois = perPicture("--roi", *options.roiFolder, ".zip", "the ROIs of ");
  return plan;
}

}  // namespace merovac::cli
