#include "cli/run_plan.hpp"

#include <filesystem>
#include <map>
#include <set>

#include "formats/picture_folder.hpp"
#include "platform/error.hpp"
#include "platform/file_identity.hpp"
#include "platform/folders.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"

namespace merovac::cli {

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

  std::vector<Input> inputs;
  for (const std::string& file : plan.files) inputs.push_back({file, "the picture " + file});
  if (options.settingsFile) inputs.push_back({*options.settingsFile, "the settings file"});
  std::vector<Output> outputs;
  if (options.csv && *options.csv != "-") outputs.push_back({"--csv", *options.csv, "the table of --csv"});
  if (options.report) outputs.push_back({"--report", *options.report, "the report of --report"});
  if (options.xlsx) outputs.push_back({"--xlsx", *options.xlsx, "the workbook of --xlsx"});
  if (options.overlayFolder) {
    // Each overlay belongs to one input; a file given twice saves its overlay once.
    std::set<FileIdentity> withOverlay;
    for (const std::string& file : plan.files) {
      if (!withOverlay.insert(fileIdentity(file)).second) {
        plan.overlays.emplace_back();
        continue;
      }
      const std::string overlay = utf8FromPath(pathFromUtf8(*options.overlayFolder) /
                                               pathFromUtf8(file).stem() += ".png");
      outputs.push_back({"--overlay", overlay, "the overlay of " + file});
      plan.overlays.push_back(overlay);
    }
  }
  checkOutputs(inputs, outputs);
  return plan;
}

void checkOutputs(const std::vector<Input>& inputs, const std::vector<Output>& outputs) {
  // Each file's first role stays: a file that the run writes must be none of those it reads,
  // nor written twice.
  std::map<FileIdentity, std::string> roles;
  for (const Input& input : inputs) roles.emplace(fileIdentity(input.path), input.role);
  for (const Output& output : outputs) {
    const auto [held, isNew] = roles.emplace(fileIdentity(output.path), output.role);
    if (!isNew)
      throw UsageError(output.option + ": " + output.path + " would overwrite " + held->second);
  }
  for (const Output& output : outputs) {
    try {
      checkReplaceable(output.path);
    } catch (const Error& e) {
      throw UsageError(output.option + ": " + e.what());
    }
  }
}

}  // namespace merovac::cli
