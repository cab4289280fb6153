/*
 * Gathers a run's results picture by picture and prints them as a text report. Both add overloads
 * feed the same vectors: the one for a FileReport reduces it to a Picture and passes that on,
 * except for a picture with every fibre surveyed, whose segments it stores itself. From the scales
 * collected on the way, commonScale decides whether write may print micrometres, and mixedScales
 * gives the text of its warning. The statistics are computed only when write runs, through
 * statisticsOf, which needs at least one width, so the functions that print them test for an empty
 * list first.
 */
#include "report/summary.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "settings/number_text.hpp"
#include "merovac_version.hpp"
#include "report/csv_table.hpp"

namespace merovac {
namespace {

void writeStatistics(std::ostream& out, const std::string& what, const std::vector<double>& widths,
                     const std::string& separator) {
  out << what << ": ";
  // An empty list has no minimum, maximum or mean, so it must stop here before statisticsOf. The
  // "ok only" lines get here when every measured picture is suspect.
  if (widths.empty()) {
    out << "none\n";
    return;
  }
  const WidthStatistics s = statisticsOf(widths);
  out << "mean " << formatFixed(s.mean, 4, separator) << ", median "
      << formatFixed(s.median, 4, separator) << ", standard deviation "
      << (s.standardDeviation ? formatFixed(*s.standardDeviation, 4, separator) : "n/a")
      << ", minimum " << formatFixed(s.minimum, 4, separator) << ", maximum "
      << formatFixed(s.maximum, 4, separator) << '\n';
}

// The pictures' uncertainties: their median and the largest.
void writeUncertainties(std::ostream& out, const std::string& what, const std::vector<double>& values,
                        const std::string& separator) {
  // Unlike writeStatistics, this leaves the whole line out when no picture gave an uncertainty.
  if (values.empty()) return;
  const WidthStatistics s = statisticsOf(values);
  out << what << ": median " << formatFixed(s.median, 4, separator) << ", largest "
      << formatFixed(s.maximum, 4, separator) << '\n';
}

void writeFibres(std::ostream& out, const std::vector<FibreSegment>& segments, const std::string& separator) {
  const FibreWidthStatistics plain = fibreWidthStatistics(segments, false);
  out << "fibre segments: " << segments.size() << ", ok " << plain.count << '\n';
  if (plain.count == 0) return;
  const auto figures = [&](const char* what, const FibreWidthStatistics& s) {
    out << what << ": mean " << formatFixed(s.mean, 4, separator) << ", standard deviation "
        << formatFixed(s.sd, 4, separator) << ", median " << formatFixed(s.median, 4, separator) << ", 5th percentile "
        << formatFixed(s.p5, 4, separator) << ", 95th percentile " << formatFixed(s.p95, 4, separator) << '\n';
  };
  figures("ok segments' width in pixels", plain);
  figures("ok segments' width in pixels, weighted by length", fibreWidthStatistics(segments, true));
  out << "order parameter S: " << formatFixed(orderParameter(segments), 4, separator) << '\n';
  // Whole pixels from the narrowest ok width's to the widest's.
  std::vector<int> bins;
  int first = 0;
  // The bins grow at either end as widths arrive, with bins[0] standing for pixel `first`. Widths
  // 5.2, 3.7 and 6.1 go like this: 5 sets first and gives [1]; 3 lies below it, so two zeros go in
  // front, first becomes 3 and the bins are [1, 0, 1]; 6 extends the end to [1, 0, 1, 1]. The
  // order of the two tests matters: once first is lowered, the index bin - first cannot be
  // negative.
  for (const FibreSegment& s : segments) {
    if (!s.ok()) continue;
    const int bin = int(std::floor(s.widthPx));
    if (bins.empty()) first = bin;
    if (bin < first) {
      bins.insert(bins.begin(), std::size_t(first - bin), 0);
      first = bin;
    }
    if (bin - first >= int(bins.size())) bins.resize(std::size_t(bin - first + 1), 0);
    ++bins[std::size_t(bin - first)];
  }
  out << "width histogram (px: ok segments):";
  // Empty pixel ranges are skipped here, so the bins above print as "3..4: 1 5..6: 1 6..7: 1"; the
  // orientation line below prints its zeros too.
  for (std::size_t k = 0; k < bins.size(); ++k)
    if (bins[k] > 0) out << ' ' << first + int(k) << ".." << first + int(k) + 1 << ": " << bins[k];
  out << "\norientation histogram (degrees: ok segments):";
  const std::array<int, OrientationBins> orientations = orientationHistogram(segments);
  for (std::size_t k = 0; k < orientations.size(); ++k) out << ' ' << 10 * k << ": " << orientations[k];
  out << '\n';
}

}  // namespace

WidthStatistics statisticsOf(std::vector<double> widths) {
  // Sorts the function's own copy, so the caller's widths stay in the run's order. The median and
  // the two extremes are read from the sorted positions: for 1, 2, 4, 10 the middle is 2 and the
  // median (2 + 4) / 2 = 3.
  std::sort(widths.begin(), widths.end());
  const std::size_t count = widths.size();
  WidthStatistics s;
  double sum = 0.0;
  for (double w : widths) sum += w;
  s.mean = sum / double(count);
  const std::size_t middle = count / 2;
  s.median = count % 2 == 1 ? widths[middle] : (widths[middle - 1] + widths[middle]) / 2.0;
  // One width would divide by zero below; the deviation stays absent instead and writeStatistics
  // prints "n/a".
  if (count >= 2) {
    double squares = 0.0;
    for (double w : widths) squares += (w - s.mean) * (w - s.mean);
    s.standardDeviation = std::sqrt(squares / double(count - 1));
  }
  s.minimum = widths.front();
  s.maximum = widths.back();
  return s;
}

std::string chainPixelText(ChainPixel pixel, const std::string& decimalSeparator) {
  const auto text = [&](double value) {
    std::string digits = roundTripText(value);
    // Only the first point is replaced; a whole number without one passes unchanged.
    if (const std::size_t point = digits.find('.'); point != std::string::npos)
      digits.replace(point, 1, decimalSeparator);
    return digits;
  };
  return pixel.square() ? text(pixel.width) : text(pixel.width) + " × " + text(pixel.height);
}

void RunSummary::add(const FileReport& report) {
  // This has to come before the Picture is built: a Picture has no room for segments, and passing
  // it on as well would count the picture twice.
  if (report.status == FileStatus::Measured && report.fibres) {
    ++fibrePictures_;
    segments_.insert(segments_.end(), report.fibres->segments.begin(), report.fibres->segments.end());
    return;
  }
  Picture picture{.status = report.status};
  if (report.status == FileStatus::Measured) {
    picture.widthPx = double(report.measurement.width);
    picture.ok = verdictIsOk(report);
    picture.uncertaintyPx = widthUncertaintyPx(report);
    picture.widthUm = widthMicrometres(report);
    // The uncertainty needs both a scale and a value in pixels; with either missing it stays
    // absent and add skips it.
    if (const std::optional<double> across = micrometresAcross(report); across && picture.uncertaintyPx)
      picture.uncertaintyUm = *picture.uncertaintyPx * *across;
    picture.scale = {chainPixel(report), report.scale ? report.scale->source : ScaleSource::None};
  }
  add(picture);
}

void RunSummary::add(const Picture& picture) {
  switch (picture.status) {
    case FileStatus::Measured: {
      // A surveyed picture is counted but adds no width and no scale, so commonScale compares only
      // pictures that have a single width.
      if (picture.fibres) {
        ++fibrePictures_;
        break;
      }
      if (std::find(scales_.begin(), scales_.end(), picture.scale) == scales_.end())
        scales_.push_back(picture.scale);
      widths_.push_back(picture.widthPx);
      if (picture.ok) okWidths_.push_back(widths_.back());
      if (picture.widthUm) {
        micrometreWidths_.push_back(*picture.widthUm);
        if (picture.ok) okMicrometreWidths_.push_back(*picture.widthUm);
      }
      if (picture.uncertaintyPx) uncertainties_.push_back(*picture.uncertaintyPx);
      if (picture.uncertaintyUm) micrometreUncertainties_.push_back(*picture.uncertaintyUm);
      break;
    }
    case FileStatus::Refused:
      ++refused_;
      break;
    case FileStatus::Failed:
      ++failed_;
      break;
  }
}

std::optional<ChainPixel> RunSummary::commonScale() const {
  // Equal sizes mean that each measured width also has one in micrometres; a single picture
  // without it rules out a common scale.
  if (scales_.empty() || !scales_.front().pixel || micrometreWidths_.size() != widths_.size()) return std::nullopt;
  const ChainPixel first = *scales_.front().pixel;
  for (const ScaleSeen& scale : scales_)
    if (scale.pixel != first) return std::nullopt;
  return first;
}

std::string RunSummary::mixedScales(const std::string& decimalSeparator, const std::string& none) const {
  if (scales_.size() < 2) return {};
  std::string text;
  for (const ScaleSeen& scale : scales_) {
    if (!text.empty()) text += ", ";
    text += scale.pixel ? chainPixelText(*scale.pixel, decimalSeparator) + " µm/px (" +
                              scaleSourceName(scale.source) + ")"
                        : none;
  }
  return text;
}

void RunSummary::write(std::ostream& out, const std::string& decimalSeparator) const {
  const std::optional<ChainPixel> scale = commonScale();
  out << "Merovac " << versionText() << '\n';
  // measured() counts only pictures with a width, so the surveyed ones are added here to agree
  // with pictures().
  out << "pictures: " << pictures() << ", measured " << measured() + fibrePictures_ << " (suspect " << suspect()
      << "), refused " << refused_ << ", failed " << failed_ << '\n';
  if (fibrePictures_ > 0) writeFibres(out, segments_, decimalSeparator);
  if (widths_.empty()) return;
  writeStatistics(out, "width in pixels", widths_, decimalSeparator);
  writeStatistics(out, "width in pixels, ok only", okWidths_, decimalSeparator);
  writeUncertainties(out, "width uncertainty (95 %) in pixels", uncertainties_, decimalSeparator);
  if (scale) {
    writeStatistics(out, "width in micrometres", micrometreWidths_, decimalSeparator);
    writeStatistics(out, "width in micrometres, ok only", okMicrometreWidths_, decimalSeparator);
    writeUncertainties(out, "width uncertainty (95 %) in micrometres", micrometreUncertainties_,
                       decimalSeparator);
  }
  const std::string mixed = mixedScales(decimalSeparator);
  // Scales that differ only in their source still share a chain pixel. The warning then appears
  // although micrometres were printed above, and so ends without the remark about missing widths.
  if (!mixed.empty())
    out << "warning: the measured pictures' scales differ: " << mixed
        << (scale ? "\n" : "; no widths in micrometres\n");
}

}  // namespace merovac
