#pragma once

#include <memory>
#include <string>
#include <vector>

#include "options.hpp"
#include "pipeline.hpp"

namespace merovac::cli {

enum class FileStatus {
  Measured,  // a width was written
  Refused,   // the chain refused the picture: its size, or its edge bands
  Failed,    // an Error ended its steps (unreadable, not BMP, damaged, arithmetic)
};

// "measured", "refused" or "failed".
const char* statusName(FileStatus status);

struct FileReport {
  std::string path;  // as given on the command line
  FileStatus status = FileStatus::Failed;
  // Why no width: the refusal lines of the batch log, or the Error's message.
  std::vector<std::string> reasons;
  Measurement measurement;         // the fit and the width, when Measured
  std::vector<std::string> lines;  // the file's block of the log
};

// A pipeline of its own behind a headless front end; measures one file at a time, the
// file's folder standing for the file list's folder. Measuring files one by one gives the
// same blocks as one batch run over all of them.
class FileMeasurer {
 public:
  FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator, LogMode log);
  ~FileMeasurer();

  FileReport measure(const std::string& path);

  // After a Measured report: saves the result view (the picture with its red marks, as
  // stage 4 shows it) as a PNG file.
  void writeResultView(const std::string& pngPath) const;

 private:
  struct Rig;
  // The batch run's block for the file; records its error, if any, in `report`.
  std::vector<std::string> runBatch(FileReport& report);
  // The single steps in chain order; a refusal or an Error ends them.
  void runSteps(FileReport& report);

  std::unique_ptr<Rig> rig_;
  LogMode log_;
};

}  // namespace merovac::cli
