#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report/file_report.hpp"

namespace merovac {

struct WidthStatistics {
  double mean = 0.0;
  double median = 0.0;  // the mean of the two middle widths for an even count
  // With n - 1 in the denominator; absent for fewer than two widths.
  std::optional<double> standardDeviation;
  double minimum = 0.0;
  double maximum = 0.0;
};

// At least one width.
WidthStatistics statisticsOf(std::vector<double> widths);


// The counts of a run and its widths, as pictures are added in the run's order.
class RunSummary {
 public:
  // What the summary takes of one picture: its status and, when measured, its width in
  // pixels and in micrometres, whether its verdict is ok, its uncertainty (both ways) and its
  // scale.
  struct Picture;
  void add(const FileReport& report);
  void add(const Picture& picture);

  std::size_t pictures() const { return measured() + fibrePictures_ + refused_ + failed_; }
  std::size_t measured() const { return widths_.size(); }
  std::size_t suspect() const { return widths_.size() - okWidths_.size(); }
  std::size_t refused() const { return refused_; }
  std::size_t failed() const { return failed_; }
  // Measured with --fibres all, and every segment of theirs in the run's order.
  std::size_t fibrePictures() const { return fibrePictures_; }
  const std::vector<FibreSegment>& segments() const { return segments_; }
  // In pixels: every measured width, and those whose verdict is ok.
  const std::vector<double>& widths() const { return widths_; }
  const std::vector<double>& okWidths() const { return okWidths_; }

  // A measured picture's scale: a chain pixel's width and height in micrometres (none
  // without a scale) and where its file's scale came from.
  struct ScaleSeen {
    std::optional<ChainPixel> pixel;
    ScaleSource source = ScaleSource::None;
    bool operator==(const ScaleSeen&) const = default;
  };
  struct Picture {
    FileStatus status = FileStatus::Failed;
    double widthPx = 0.0;
    bool ok = false;
    std::optional<double> uncertaintyPx{};
    std::optional<double> widthUm{};        // widthMicrometres
    std::optional<double> uncertaintyUm{};  // across the fibre, micrometresAcross
    ScaleSeen scale{};
    bool fibres = false;  // measured with --fibres all, whose segments are not at hand
  };

  // Each distinct scale of the measured pictures once, in the order first met.
  const std::vector<ScaleSeen>& scales() const { return scales_; }
  // The chain pixel that every measured picture has; none when some have another or none.
  // Only with it are widths given in micrometres.
  std::optional<ChainPixel> commonScale() const;
  // The measured widths in micrometres (widthMicrometres) and the ok ones among them; with a
  // common scale, one for each width.
  const std::vector<double>& micrometreWidths() const { return micrometreWidths_; }
  const std::vector<double>& okMicrometreWidths() const { return okMicrometreWidths_; }
  // The scales as text when the measured pictures' differ in value or source, such as
  // "0,5 µm/px (tiff), 0,25 µm/px (option), none" (`none` for a picture without one, width ×
  // height for pixels that are not square, "0,2 × 0,3 µm/px (ome)"); empty when they are one.
  std::string mixedScales(const std::string& decimalSeparator, const std::string& none = "none") const;

  // The --summary report: the program's version, the counts, then the statistics of all measured widths and of the
  // ok ones in pixels (and in micrometres with a common scale), each followed by the median
  // and the largest of the pictures' uncertainties, four decimals with the separator; a
  // warning line when the scales are mixed. With every fibre's segments, their counts, the ok
  // widths' statistics over the run, plain and weighted by length, the order parameter and the
  // histograms of width (1 px bins) and orientation (10 degree bins) instead of the widths'.
  void write(std::ostream& out, const std::string& decimalSeparator) const;

 private:
  std::size_t refused_ = 0;
  std::size_t failed_ = 0;
  std::vector<double> widths_;
  std::vector<double> okWidths_;
  std::vector<ScaleSeen> scales_;
  std::vector<double> uncertainties_;  // of the widths that have one, in pixels
  std::vector<double> micrometreWidths_;
  std::vector<double> okMicrometreWidths_;
  std::vector<double> micrometreUncertainties_;
  // With --fibres all: the pictures surveyed and every segment of theirs.
  std::size_t fibrePictures_ = 0;
  std::vector<FibreSegment> segments_;
};

// A chain pixel's size as text: "0,5" for a square one, "0,2 × 0,3" (width × height) for
// one that is not.
std::string chainPixelText(ChainPixel pixel, const std::string& decimalSeparator);

}  // namespace merovac
