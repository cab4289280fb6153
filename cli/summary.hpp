#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "file_measurer.hpp"

namespace merovac::cli {

struct WidthStatistics {
  std::size_t count = 0;
  double mean = 0.0;
  double median = 0.0;  // the mean of the two middle widths for an even count
  // With n - 1 in the denominator; absent for fewer than two widths.
  std::optional<double> standardDeviation;
  double minimum = 0.0;
  double maximum = 0.0;
};

// At least one width.
WidthStatistics statisticsOf(std::vector<double> widths);

// The --summary report: how many pictures were measured, refused and failed, and the
// statistics of the widths in pixels (and in micrometres with a scale), the numbers with
// four decimals and the given separator.
class RunSummary {
 public:
  void add(const FileReport& report);
  void write(std::ostream& out, std::optional<double> scale, const std::string& decimalSeparator) const;

 private:
  std::size_t measured_ = 0;
  std::size_t refused_ = 0;
  std::size_t failed_ = 0;
  std::vector<double> widths_;
};

}  // namespace merovac::cli
