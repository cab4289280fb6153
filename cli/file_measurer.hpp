#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chain/pipeline.hpp"
#include "cli/options.hpp"
#include "advice/advice.hpp"
#include "report/file_report.hpp"

namespace merovac::cli {

// How the picture files are taken: the pixel size of --scale (else each file's own, when it
// states one) and the bin factor of --bin.
struct PictureIntake {
  std::optional<double> scale;
  int bin = 1;
};

// A pipeline of its own behind a headless front end; measures one file at a time, the
// file's folder standing for the file list's folder. Measuring files one by one gives the
// same blocks as one batch run over all of them. With `thumbnails` each measured file's
// report carries the thumbnail of its result view. Each report carries its picture's scale
// and the bin factor; a suspect or refused picture's report the advice, when a setting
// measures it well.
class FileMeasurer {
 public:
  FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator, LogMode log,
               bool thumbnails = false, PictureIntake intake = {});
  ~FileMeasurer();

  FileReport measure(const std::string& path);

  // After a Measured report: saves the result view (the picture with its red marks, as
  // stage 4 shows it) as a PNG file; below a suspect width's view a caption strip says so.
  void writeResultView(const std::string& pngPath) const;

  // After a picture refused as too large: its size and the smallest --bin above the run's
  // that would bring it within the chain's limits, "3200 x 2400 pixels: --bin 2 would fit
  // it", or that none does; empty after any other picture.
  std::string binAdvice() const;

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
  std::optional<double> scale_;
};

}  // namespace merovac::cli
