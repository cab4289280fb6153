/*
 * Keeps the log as separate lines and renders through the attached pipeline when the selector's
 * value changes.
 */
#include "chain/headless_front_end.hpp"

#include "chain/pipeline.hpp"

namespace merovac {

void HeadlessFrontEnd::appendLog(const std::string& text) {
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  // What follows the last CR LF, so an empty text still adds one empty line.
  lines.push_back(text.substr(start));
}

void HeadlessFrontEnd::setItemIndex(int index) {
  if (index == itemIndex_) return;
  // Stored before the call, because displayStage reads the selector back through itemIndex().
  itemIndex_ = index;
  if (pipeline_ != nullptr) pipeline_->displayStage();
}

void HeadlessFrontEnd::setSelectedFiles(const std::vector<std::string>& names) {
  entries.clear();
  for (const std::string& name : names) entries.push_back({name, true});
}

}  // namespace merovac
