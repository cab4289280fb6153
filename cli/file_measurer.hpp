#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chain/pipeline.hpp"
#include "cli/options.hpp"
#include "quality/advice.hpp"
#include "report/file_report.hpp"

namespace merovac::cli {

// A pipeline of its own behind a headless front end; measures one file at a time, the
// file's folder standing for the file list's folder. Measuring files one by one gives the
// same blocks as one batch run over all of them. With `thumbnails` each measured file's
// report carries the thumbnail of its result view. A suspect or refused picture's report
// carries the advice, when a setting measures it well.
class FileMeasurer {
 public:
  FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator, LogMode log,
               bool thumbnails = false);
  ~FileMeasurer();

  FileReport measure(const std::string& path);

  // After a Measured report: saves the result view (the picture with its red marks, as
  // stage 4 shows it) as a PNG file; below a suspect width's view a caption strip says so.
  void writeResultView(const std::string& pngPath) const;

 private:
  struct Rig;
  // The batch run's block for the file; keeps the message of an Error that ended it.
  std::vector<std::string> runBatch(std::optional<std::string>& error);
  // The single steps' lines in chain order; a refusal or an Error ends them.
  std::vector<std::string> runSteps(std::optional<std::string>& error);

  std::unique_ptr<Rig> rig_;
  AdviceFinder advice_;
  LogMode log_;
  bool thumbnails_;
};

}  // namespace merovac::cli
