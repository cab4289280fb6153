#pragma once

#include <string>
#include <vector>

#include "chain/front_end.hpp"

namespace merovac {

class Pipeline;

// A front end without a screen, for the command line and the tests: a file list held in
// memory, fixed parameters, a log kept as lines and a selector that renders through the
// attached pipeline exactly as the window's does.
class HeadlessFrontEnd : public FrontEnd {
 public:
  struct Entry {
    std::string name;
    bool selected = false;
  };

  void attach(Pipeline& pipeline) { pipeline_ = &pipeline; }

  std::string folder;
  std::vector<Entry> entries;
  double lpf1 = 1.0;
  double lpf2 = 1.0;
  int prah = 42;
  // The log, one element per visible line (a text holding CR LF gives two).
  std::vector<std::string> lines;
  int scrolls = 0;
  std::string label;
  int renders = 0;
  bool pictureShown = true;

  std::string directory() const override { return folder; }
  int fileCount() const override { return int(entries.size()); }
  std::string fileText(int index) const override { return entries[std::size_t(index)].name; }
  bool isFileSelected(int index) const override { return entries[std::size_t(index)].selected; }
  double lpf1Value() const override { return lpf1; }
  double lpf2Value() const override { return lpf2; }
  int prahValue() const override { return prah; }
  void appendLog(const std::string& text) override;
  void scrollLog() override { ++scrolls; }
  void clearLog() override { lines.clear(); }
  int itemIndex() const override { return itemIndex_; }
  void setItemIndex(int index) override;
  void setLabelCaption(const std::string& text) override { label = text; }
  void pictureRendered() override { ++renders; }
  bool showsPicture() const override { return pictureShown; }

  // Replaces the file list by one entry per name, all selected.
  void setSelectedFiles(const std::vector<std::string>& names);

 private:
  Pipeline* pipeline_ = nullptr;
  int itemIndex_ = -1;
};

}  // namespace merovac
