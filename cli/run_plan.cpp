#include "cli/run_plan.hpp"

#include <filesystem>
#include <map>
#include <set>

#include "formats/picture_folder.hpp"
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

Plan planFiles(const Options& options) {
  Plan plan;
  for (const std::string& input : options.inputs) {
    if (!isFolder(input)) {
      plan.files.push_back(input);
      continue;
    }
    try {
      const std::vector<std::string> pictures = picturesInFolder(input);
      plan.files.insert(plan.files.end(), pictures.begin(), pictures.end());
    } catch (const Error& e) {
      plan.listingErrors.push_back(e.what());
    }
  }

  // Refused before any work: outputs that are an input, the settings file, or each other.
  FileRoles roles;
  for (const std::string& file : plan.files) roles.reads(file, "the picture " + file);
  if (options.settingsFile) roles.reads(*options.settingsFile, "the settings file");
  if (options.csv && *options.csv != "-") roles.writes("--csv", *options.csv, "the table of --csv");
  if (options.report) roles.writes("--report", *options.report, "the report of --report");
  if (options.xlsx) roles.writes("--xlsx", *options.xlsx, "the workbook of --xlsx");
  if (!options.overlayFolder) return plan;

  // Each overlay belongs to one input; a file given twice saves its overlay once.
  std::set<FileIdentity> withOverlay;
  for (const std::string& file : plan.files) {
    if (!withOverlay.insert(fileIdentity(file)).second) {
      plan.overlays.emplace_back();
      continue;
    }
    const std::string overlay = utf8FromPath(pathFromUtf8(*options.overlayFolder) /
                                             pathFromUtf8(file).stem() += ".png");
    roles.writes("--overlay", overlay, "the overlay of " + file);
    plan.overlays.push_back(overlay);
  }
  return plan;
}

}  // namespace merovac::cli
