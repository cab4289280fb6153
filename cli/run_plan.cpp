/*
 * Turns the command line's names into the pictures of a run and the paths of their outputs, and
 * refuses a clash among the files before the plan is handed back. planFiles appends the listed
 * names to the inputs, picturesOf expands them into pages, and the files read and written go
 * through checkOutputs at the end. The plan's vectors run in parallel: index i is the same picture
 * in each, and overlays and rois stay empty without their options. A folder that cannot be listed
 * leaves only a message, while an ambiguous name or a clash throws UsageError.
 */
#include "cli/run_plan.hpp"

#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "cli/file_list.hpp"
#include "picture_files/picture_folder.hpp"
#include "picture_files/picture_file.hpp"
#include "platform/error.hpp"
#include "platform/file_identity.hpp"
#include "platform/folders.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"

namespace merovac::cli {

// The stem loses the old extension, so `a.png` and `a.tif` both give `a.png` for an overlay, and
// checkOutputs then refuses the second.
std::string outputName(const PagedFile& picture, const std::string& extension) {
  std::string name = utf8FromPath(pathFromUtf8(picture.file).stem());
  if (!picture.pageText.empty()) name += "#" + picture.pageText;
  return name + extension;
}

std::vector<std::string> listedNames(const Options& options) {
  std::vector<std::string> names;
  for (const std::string& list : options.filesFrom)
    for (std::string& listed : readFileList(list, options.nullSeparated, std::cin))
      names.push_back(withSystemSeparators(std::move(listed)));
  return names;
}

Plan picturesOf(const std::vector<std::string>& names) {
  Plan plan;
  // Each page of a multi-page file is a picture of its own.
  const auto addPages = [&](const std::string& file) {
    const int pages = picturePages(file);
    for (int page = 1; page <= pages; ++page) {
      plan.files.push_back(pageName(file, page, pages));
      plan.pages.push_back(pageOf(file, page, pages));
    }
  };
  for (const std::string& name : names) {
    if (isFolder(name)) {
      try {
        for (const std::string& file : picturesInFolder(name)) addPages(file);
      } catch (const Error& e) {
        // The loop goes on with the next name, so one unreadable folder does not end the run.
        plan.listingErrors.push_back(e.what());
      }
      continue;
    }
    PagedFile paged;
    try {
      paged = pagedFile(name);
    } catch (const Error& e) {
      throw UsageError(e.what());
    }
    // Without a page in the name the whole file is expanded; with one, only that page is added,
    // under the name as given.
    if (paged.pageText.empty()) {
      addPages(paged.file);
    } else {
      plan.files.push_back(name);
      plan.pages.push_back(std::move(paged));
    }
  }
  return plan;
}

Plan planFiles(const Options& options) {
  std::vector<std::string> inputNames = options.inputs;
  for (std::string& listed : listedNames(options)) inputNames.push_back(std::move(listed));
  Plan plan = picturesOf(inputNames);

  std::vector<Input> inputs;
  for (std::size_t i = 0; i < plan.files.size(); ++i)
    inputs.push_back({plan.pages[i].file, "the picture " + plan.files[i]});
  if (options.settingsFile) inputs.push_back({*options.settingsFile, "the settings file"});
  if (options.skipDone) inputs.push_back({*options.skipDone, "the table of --skip-done", "--csv"});
  // Standard input redirected from a file can have an identity too, so `--files-from - --csv
  // list.txt < list.txt` is refused instead of writing over the list.
  for (const std::string& list : options.filesFrom) {
    if (list != "-")
      inputs.push_back({list, "the list of --files-from " + list});
    else if (const std::optional<FileIdentity> input = standardInputIdentity())
      inputs.push_back({list, "the list of --files-from - (standard input)", {}, input});
  }
  std::vector<Output> outputs;
  if (options.csv && *options.csv != "-") outputs.push_back({"--csv", *options.csv, "the table of --csv"});
  if (options.report && *options.report != "-")
    outputs.push_back({"--report", *options.report, "the report of --report"});
  if (options.xlsx && *options.xlsx != "-") outputs.push_back({"--xlsx", *options.xlsx, "the workbook of --xlsx"});
  if (options.segments) outputs.push_back({"--segments", *options.segments, "the segments table of --segments"});
  // Each picture's own file in a folder; a picture given twice saves it once.
  const auto perPicture = [&](const std::string& option, const std::string& folder,
                              const std::string& extension, const std::string& role) {
    std::vector<std::string> paths;
    std::set<std::pair<FileIdentity, int>> done;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
      const PagedFile& paged = plan.pages[i];
      // The same file and page under another name gets an empty path, which keeps the indexes in
      // step: `a.png` and `./a.png` give "out/a.png" and "".
      if (!done.insert({fileIdentity(paged.file), paged.page}).second) {
        paths.emplace_back();
        continue;
      }
      const std::string path = utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(outputName(paged, extension)));
      outputs.push_back({option, path, role + plan.files[i]});
      paths.push_back(path);
    }
    return paths;
  };
  if (options.overlayFolder)
    plan.overlays = perPicture("--overlay", *options.overlayFolder, ".png", "the overlay of ");
  if (options.roiFolder) plan.rois = perPicture("--roi", *options.roiFolder, ".zip", "the ROIs of ");
  checkOutputs(inputs, outputs);
  return plan;
}

void checkOutputs(const std::vector<Input>& inputs, const std::vector<Output>& outputs) {
  // Each file's first role stays: a file that the run writes must be none of those it reads,
  // nor written twice. An input that its own output may rewrite becomes that output's.
  std::map<FileIdentity, Input> held;
  for (const Input& input : inputs)
    held.emplace(input.identity ? *input.identity : fileIdentity(input.path), input);
  for (const Output& output : outputs) {
    const auto [file, isNew] = held.emplace(fileIdentity(output.path), Input{output.path, output.role, {}});
    if (isNew) continue;
    // Handing the file to the output also ends the permission: with `--skip-done t.csv --csv
    // t.csv` the first match passes, and a `--report t.csv` after it is refused as overwriting the
    // table of --csv.
    if (file->second.mayBeRewrittenBy == output.option)
      file->second = {output.path, output.role, {}};
    else
      throw UsageError(output.option + ": " + output.path + " would overwrite " + file->second.role);
  }
  // Runs only once no two roles clash, and puts the option's name before the cause.
  for (const Output& output : outputs) {
    try {
      checkReplaceable(output.path);
    } catch (const Error& e) {
      throw UsageError(output.option + ": " + withCause(e));
    }
  }
}

}  // namespace merovac::cli
