#pragma once

#include <chrono>
#include <ostream>

namespace merovac::cli {

// A one-line bar on a terminal, redrawn in place: count, pictures per second, time left.
// Disabled, it writes nothing.
class ProgressBar {
 public:
  ProgressBar(std::ostream& terminal, int total, bool enabled);

  bool enabled() const { return enabled_; }
  void show(int done);
  // Erases the bar, before other text goes to the terminal and at the end of the run.
  void erase();

 private:
  std::ostream& terminal_;
  int total_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace merovac::cli
