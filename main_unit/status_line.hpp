#pragma once

#include <string>

// The name of stage 0..4 as its step button and the selector's entry give it.
const char* stageCaption(int stage);

// What the status line is told of the window when it says what the picture shown is. Paths
// are full; the line names pictures by their file names.
struct ShownPicture {
  std::string file;  // the picture file whose pixels or stage the view shows; empty: none
  int stage = -1;    // the stage shown (0..4), or -1: the file itself
  // The status of the result row that describes what is shown, empty when none does.
  std::string rowStatus;
};

struct WindowFacts {
  std::string selectedFile;  // the file chosen in the list (CurrentFile), empty when not one
  std::string label;         // the text over the picture
  std::string listedFolder;
  int listedFiles = 0;
  std::string batchSummary;  // after a batch run, until the picture changes
};

// The status line: the batch summary, or the row's status, then whatever would mislead
// without it: a picture of another folder than the listed one (or of a folder without
// pictures), a result or stage of another picture than the chosen one, a label that
// names another picture than the one shown. Parts are joined by " – ".
std::string statusLine(const ShownPicture& shown, const WindowFacts& window);
