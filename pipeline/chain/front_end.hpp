#pragma once

#include <string>

namespace merovac {

// What the steps need of the program around them: the file list, the three parameters,
// the log, the stage selector and the label over the picture. The main window implements
// it with its controls; HeadlessFrontEnd implements it for the command line and tests.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The file list: its folder, its entries (bare file names, in list order) and which of
  // them are selected.
  virtual std::string directory() const = 0;
  virtual int fileCount() const = 0;
  virtual std::string fileText(int index) const = 0;
  virtual bool isFileSelected(int index) const = 0;

  // The parameters of the two low-pass filters (0.01..999) and the threshold (0..255).
  virtual double lpf1Value() const = 0;
  virtual double lpf2Value() const = 0;
  virtual int prahValue() const = 0;

  // The log. A text holding CR LF shows as two lines.
  virtual void appendLog(const std::string& text) = 0;
  virtual void scrollLog() = 0;
  virtual void clearLog() = 0;

  // The stage selector: -1 (none) or a stage 0..4. Assigning a value that differs from the
  // current one must run Pipeline::displayStage once before returning; assigning the
  // current value does nothing.
  virtual int itemIndex() const = 0;
  virtual void setItemIndex(int index) = 0;

  // Whether anyone sees the view picture the steps and the stage display draw (the window
  // does; the command line draws what it saves on its own). When no one does, nothing is
  // drawn into it, and the threshold step fills its plane instead of its drawing.
  virtual bool showsPicture() const { return true; }

  // The text over the picture.
  virtual void setLabelCaption(const std::string& text) = 0;

  // The stage display has written the picture: show it as it now is.
  virtual void pictureRendered() = 0;

  // A batch run is about to measure file `done + 1` of `total`.
  virtual void batchProgress(int done, int total) {
    (void)done;
    (void)total;
  }

  // An Error ended the steps of entry `index` in a batch run; its message is also the last
  // line of that entry's block. The run goes on with the next entry.
  virtual void batchError(int index, const std::string& message) {
    (void)index;
    (void)message;
  }

  // Asked before each entry of a batch run: true ends the run there, after the entry whose
  // steps ran last, as if no further entry were selected.
  virtual bool batchStopRequested() const { return false; }

  // The steps of entry `index` in a batch run are over: measured, refused or ended by an
  // Error. The pipeline still holds that file's results.
  virtual void batchFileDone(int index) { (void)index; }

  int selectedFileCount() const;
  // The text of the first selected entry; empty when none is selected.
  std::string firstSelectedFileText() const;
};

}  // namespace merovac
