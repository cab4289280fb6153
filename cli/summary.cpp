/*
 * Tallies the outcome of each picture and prints the totals with statistics of the measured
 * widths. add() only counts and stores; the statistics are computed afresh in write(), which can
 * therefore be called at any point. Widths are kept in pixels, and the scale is applied just for
 * the second line of statistics.
 */
#include "summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace merovac::cli {
namespace {

std::string fixed4(double value, const std::string& separator) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string result(text);
  // Text without a point, such as "inf" or "nan", is returned unchanged.
  if (const std::size_t point = result.find('.'); point != std::string::npos)
    result.replace(point, 1, separator);
  return result;
}

void writeStatistics(std::ostream& out, const char* unit, const WidthStatistics& s,
                     const std::string& separator) {
  out << "width in " << unit << ": mean " << fixed4(s.mean, separator) << ", median "
      << fixed4(s.median, separator) << ", standard deviation "
      << (s.standardDeviation ? fixed4(*s.standardDeviation, separator) : "n/a") << ", minimum "
      << fixed4(s.minimum, separator) << ", maximum " << fixed4(s.maximum, separator) << '\n';
}

}  // namespace

// Taken by value because the sort reorders it; the median, minimum and maximum all rely on that
// order.
WidthStatistics statisticsOf(std::vector<double> widths) {
  std::sort(widths.begin(), widths.end());
  WidthStatistics s;
  s.count = widths.size();
  double sum = 0.0;
  for (double w : widths) sum += w;
  s.mean = sum / double(s.count);
  const std::size_t middle = s.count / 2;
  // For 1, 2, 3, 4 `middle` is 2, so the median is (2 + 3) / 2 = 2.5.
  s.median = s.count % 2 == 1 ? widths[middle] : (widths[middle - 1] + widths[middle]) / 2.0;
  if (s.count >= 2) {
    double squares = 0.0;
    for (double w : widths) squares += (w - s.mean) * (w - s.mean);
    // For 1, 2, 3, 4 the squares add up to 5, and the root of 5 / 3 gives 1.2910.
    s.standardDeviation = std::sqrt(squares / double(s.count - 1));
  }
  s.minimum = widths.front();
  s.maximum = widths.back();
  return s;
}

void RunSummary::add(const FileReport& report) {
  switch (report.status) {
    case FileStatus::Measured:
      ++measured_;
      // Only measured pictures add a width, so `widths_` is empty exactly when `measured_` is
      // zero.
      widths_.push_back(double(report.measurement.width));
      break;
    case FileStatus::Refused:
      ++refused_;
      break;
    case FileStatus::Failed:
      ++failed_;
      break;
  }
}

void RunSummary::write(std::ostream& out, std::optional<double> scale,
                       const std::string& decimalSeparator) const {
  out << "pictures: " << measured_ + refused_ + failed_ << ", measured " << measured_
      << ", refused " << refused_ << ", failed " << failed_ << '\n';
  // statisticsOf needs at least one width, so a run without any ends after the counts.
  if (widths_.empty()) return;
  writeStatistics(out, "pixels", statisticsOf(widths_), decimalSeparator);
  if (!scale) return;
  std::vector<double> micrometres;
  for (double w : widths_) micrometres.push_back(w * *scale);
  writeStatistics(out, "micrometres", statisticsOf(micrometres), decimalSeparator);
}

}  // namespace merovac::cli
