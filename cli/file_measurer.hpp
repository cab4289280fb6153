#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chain/pipeline.hpp"
#include "cli/options.hpp"
#include "advice/advice.hpp"
#include "picture_files/picture_file.hpp"
#include "report/file_report.hpp"
#include "report/measurement_results.hpp"

namespace merovac::cli {

// How the picture files are taken: the pixel size of --scale, else each file's own when it
// states one, else the settings file's; and the bin factor of --bin.
struct PictureIntake {
  std::optional<double> scale;
  int bin = 1;
  std::optional<double> settingsScale{};
};

// A pipeline of its own behind a headless front end; measures one file at a time, the
// file's folder standing for the file list's folder. Measuring files one by one gives the
// same blocks as one batch run over all of them. With `thumbnails` each measured file's
// report carries the thumbnail of its result view. Each report carries its picture's scale
// (and a warning when the file states one that is not usable) and the bin factor; a suspect or refused picture's report the advice, when a setting
// measures it well.
class FileMeasurer {
 public:
  FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator, LogMode log,
               bool thumbnails = false, PictureIntake intake = {});
  ~FileMeasurer();

  // The picture `path`, which reads `paged`.
  FileReport measure(const std::string& path, const PagedFile& paged);
  // A picture named by the user, its file and page as pagedFile takes them.
  FileReport measure(const std::string& path);
  // A picture decoded already, named `name` in its report (PictureFileReader::holdPicture);
  // one with a side above largestDecodedSide needs no pixels: its size is refused.
  FileReport measure(const std::string& name, DecodedPicture picture);
  std::int64_t largestDecodedSide() const;

  // Every fibre of the file instead of the chain's one (fibres/all_fibres.hpp), for
  // --fibres all: the report's `fibres` holds the segments, its lines the file's name
  // without the extension and "vlaken: N (ok: K), prumer vlakna: W" (the ok segments' mean
  // width, two decimals), or the intake's refusal.
  FileReport measureFibres(const std::string& path, const PagedFile& paged, Polarity polarity);

  // After a Measured report of measureFibres: the picture with every segment's edges and id
  // as a PNG file.
  void writeFibreView(const std::string& pngPath, const FibreSurvey& survey) const;

  // After a Measured report: saves the result view (the picture with its red marks, as
  // stage 4 shows it) as a PNG file; below a suspect width's view a caption strip says so.
  void writeResultView(const std::string& pngPath) const;

  // After a picture refused as too large: its size and the smallest --bin above the run's
  // that would bring it within the chain's limits, "3200 x 2400 pixels: --bin 2 would fit
  // it", or that none does; empty after any other picture.
  std::string binAdvice() const;

 private:
  struct Rig;
  // The picture the reader gives for `path`, which it has been told of.
  FileReport measureRead(const std::string& path);
  // The batch run's block for the file; keeps the message of an Error that ended it.
  std::vector<std::string> runBatch(std::optional<std::string>& error);
  // The single steps' lines in chain order; a refusal or an Error ends them.
  std::vector<std::string> runSteps(std::optional<std::string>& error);
  // The report's scale (--scale's, the file's, the settings file's) and a warning for a scale
  // the file states but that is unusable; `read`: the file was read.
  void takeScale(FileReport& report, bool read) const;

  std::unique_ptr<Rig> rig_;
  std::string decimalSeparator_;
  Picture fibrePicture_;  // the picture measureFibres last read
  MeasurementResults results_;  // advises the reports; the caller keeps them
  LogMode log_;
  bool thumbnails_;
  std::optional<double> scale_;
  std::optional<double> settingsScale_;
};

}  // namespace merovac::cli
