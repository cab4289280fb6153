#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "advice/advice.hpp"
#include "chain/pipeline.hpp"
#include "formats/pixel_scale.hpp"
#include "quality/fit_quality.hpp"
#include "quality/verdict.hpp"

namespace merovac {

// The parameters of a run: the two low-pass filters and the threshold.
struct Parameters {
  double lpf1 = 1.0;
  double lpf2 = 1.0;
  int prah = 42;
};

enum class FileStatus {
  Measured,  // a width was written
  Refused,   // the chain refused the picture: its size, or its edge bands
  Failed,    // an Error ended its steps (unreadable, not BMP, damaged, arithmetic)
};

// "measured", "refused" or "failed".
const char* statusName(FileStatus status);

// What a run found for one picture file; the command line's tables and the report are made
// from these, whichever front end ran the chain.
struct FileReport {
  std::string path;  // as the run was given it
  FileStatus status = FileStatus::Failed;
  // Why no width: the refusal lines of the batch log, or the Error's message.
  std::vector<std::string> reasons;
  Measurement measurement;         // the fit, the width and its quality, when Measured
  // For a suspect or refused picture, the first setting that measures it well, when asked for.
  std::optional<Advice> advice;
  std::vector<std::string> lines;  // the file's block of the log
  // A small PNG of the result view (the picture with its red marks); empty when not wanted
  // or when the picture file could not be read again.
  std::vector<std::uint8_t> thumbnailPng;
  // The size of one of the file's pixels (the command line's --scale, or the file's own), and
  // the bin factor by which its pixels were averaged before the chain.
  std::optional<PixelScale> scale;
  int bin = 1;
};

// Micrometres per pixel of the chain, bin * the file's scale; none without a scale. A width
// in micrometres is the width in pixels times this.
std::optional<double> chainPixelScale(const FileReport& report);

// The reasons as one line, "; " between them.
std::string reasonsText(const FileReport& report);

// The report of a file whose steps have just run in `pipeline`: Failed with `error` when an
// Error ended them; else Refused, with the lines of `batchBlock` (the file's block of the
// batch log, its name line first) as the reasons, when the chain refused the picture; else
// Measured with the pipeline's measurement and, when `withThumbnail`, the result view's
// thumbnail. `lines` is left empty.
FileReport reportOfFile(const std::string& path, const Pipeline& pipeline,
                        const std::vector<std::string>& batchBlock,
                        const std::optional<std::string>& error, bool withThumbnail);

// Error when `path` names the file of one of the reports (by any name or link to it), so
// that saving a run's results never replaces one of its pictures.
void refuseAPictureAsOutput(const std::string& path, const std::vector<FileReport>& reports);

}  // namespace merovac
