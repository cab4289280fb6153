#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "advice/advice.hpp"
#include "chain/pipeline.hpp"
#include "fibres/all_fibres.hpp"
#include "picture_files/pixel_scale.hpp"
#include "quality/fit_quality.hpp"
#include "quality/verdict.hpp"

namespace merovac {

enum class FileStatus {
  Measured,  // a width was written
  Refused,   // the chain refused the picture: its size, or its edge bands
  Failed,    // an Error ended its steps (unreadable, not BMP, damaged, arithmetic)
};

// "measured", "refused" or "failed".
const char* statusName(FileStatus status);

// What a table says of a measured picture that could not be measured again to the same row
// (its file gone or changed since): the figures that the summary and the report take from the
// table in place of those the measurement would give.
struct TableFigures {
  bool ok = false;
  std::optional<double> uncertaintyPx;
  std::optional<double> edgeWidthPx;
};

// What a run found for one picture file; the command line's tables and the report are made
// from these, whichever front end ran the chain.
struct FileReport {
  std::string path;  // as the run was given it
  FileStatus status = FileStatus::Failed;
  // Why no width: the refusals' log lines, or the Error's message.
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
  Parameters parameters;  // those its steps ran with
  // Read back from a table: `measurement` holds only the width and the fit's figures.
  std::optional<TableFigures> fromTable;
  int exifOrientation = 0;  // the EXIF orientation (1..8) by which a JPEG was turned; 0 without
  // What the user should know of the file though it was measured (a scale it states that
  // was not taken), one line each.
  std::vector<std::string> warnings;
  // With --fibres all, every fibre's segments instead of the chain's measurement (which then
  // stays empty).
  std::optional<FibreSurvey> fibres;
};

// A chain pixel's width and height in micrometres: bin * the file's pixel's; none without a
// scale.
struct ChainPixel {
  double width = 0.0;
  double height = 0.0;
  bool square() const { return width == height; }
  bool operator==(const ChainPixel&) const = default;
};
std::optional<ChainPixel> chainPixel(const FileReport& report);

// A measured picture's width in micrometres: for square pixels the width in pixels times a
// chain pixel's size; else the distance between the two fitted lines in micrometres (x times
// a pixel's width, y times its height), measured as the chain measures it in pixels: from the
// upper line in the middle column, along the perpendicular to the lines' mean direction, to
// the lower line. None without a scale, for a picture not measured by the chain (every
// fibre's survey included), or where that geometry has no finite result.
std::optional<double> widthMicrometres(const FileReport& report);

// Micrometres per chain pixel across the fibre: the width in micrometres over the width in
// pixels (a chain pixel's size for square pixels), by which lengths across the fibre (the
// width's uncertainty) are given in micrometres.
std::optional<double> micrometresAcross(const FileReport& report);

// Whether a measured picture's verdict is ok, and its width's uncertainty (95 %) in pixels.
bool verdictIsOk(const FileReport& report);
std::optional<double> widthUncertaintyPx(const FileReport& report);

// The reasons as one line, "; " between them.
std::string reasonsText(const FileReport& report);

// The report of a file whose steps have just run in `pipeline`: Failed with `error` when an
// Error ended them; else Refused, with the log lines of the pipeline's refusals as the
// reasons, when the chain refused the picture; else Measured with the pipeline's measurement
// and, when `withThumbnail`, the result view's thumbnail. `lines` is left empty.
FileReport reportOfFile(const std::string& path, const Pipeline& pipeline,
                        const std::optional<std::string>& error, bool withThumbnail);

// Error when `path` names the file of one of the reports (by any name or link to it), so
// that saving a run's results never replaces one of its pictures.
void refuseAPictureAsOutput(const std::string& path, const std::vector<FileReport>& reports);

}  // namespace merovac
