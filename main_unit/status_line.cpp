/*
 * Builds the status text by collecting the remarks that apply, in a fixed order, and joining them;
 * with nothing to report the result is empty.
 */
#include "main_unit/status_line.hpp"

#include <vector>

#include "main_unit/window_paths.hpp"

// The stage is used as an index without a check, so it must be 0 to 4; statusLine() asks only for
// stages from 0 up.
const char* stageCaption(int stage) {
  static const char* const captions[] = {"Low-pass filter 1", "Gradient", "Low-pass filter 2",
                                         "Prahování a identifikace", "Výsledek"};
  return captions[stage];
}

std::string statusLine(const ShownPicture& shown, const WindowFacts& window) {
  std::vector<std::string> parts;
  if (!window.batchSummary.empty()) parts.push_back(window.batchSummary);
  if (!shown.file.empty()) {
    const std::string name = fileNameOf(shown.file);
    const std::string folder = folderOf(shown.file);
    if (folder != window.listedFolder)
      parts.push_back("Zobrazený obrázek " + name + " je ze složky " + folder +
                      (window.listedFiles == 0 ? ", v této složce žádný obrázek není" : ""));
    const bool another = shown.file != window.selectedFile;
    // After a batch run the summary stands in for the row's status and the stage remark; the
    // folder and label remarks still apply.
    if (window.batchSummary.empty()) {
      if (!shown.rowStatus.empty())
        parts.push_back(another ? "Výsledek patří k obrázku " + name + " – " + shown.rowStatus : shown.rowStatus);
      else if (another && shown.stage >= 0)
        parts.push_back(std::string(shown.stage == 4 ? "Zobrazen výsledek" : "Zobrazen mezivýsledek") +
                        " obrázku " + name + " (" + stageCaption(shown.stage) + ")");
    }
    // The label names the stage last rendered, which need not be the picture loaded since.
    const bool labelIsPath = window.label.find_first_of("/\\") != std::string::npos;
    // A label without a slash, such as "Gradient", is a caption rather than a path and is not
    // compared.
    if (labelIsPath && window.label != shown.file)
      parts.push_back("zobrazen obrázek " + name + ", popisek patří k obrázku " + fileNameOf(window.label));
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " – ") + part;
  return text;
}
