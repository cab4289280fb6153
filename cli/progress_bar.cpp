/*
 * Redraws a single terminal line from the number of pictures done and the time since construction,
 * and remembers whether a bar is on screen so that erasing without one writes nothing.
 */
#include "cli/progress_bar.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace merovac::cli {

ProgressBar::ProgressBar(std::ostream& terminal, int total, bool enabled)
    : terminal_(terminal), total_(total), enabled_(enabled && total > 0) {}

void ProgressBar::show(int done) {
  if (!enabled_) return;
  constexpr int barWidth = 30;
  const int filled = barWidth * done / total_;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The average since construction. With 10 of 40 done after 5 seconds it is 2.0, so 15 seconds
  // are left and 7 of the 30 cells are filled. At zero done the rate is 0 and no time is shown.
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  char figures[96];
  if (rate > 0.0) {
    const long left = std::lround((total_ - done) / rate);
    std::snprintf(figures, sizeof figures, " %d/%d  %.1f pictures/s  %ld:%02ld left", done, total_,
                  rate, left / 60, left % 60);
  } else {
    std::snprintf(figures, sizeof figures, " %d/%d", done, total_);
  }
  // "\r" returns to the line's start, "\033[K" erases what a longer text left behind.
  terminal_ << '\r' << '[' << std::string(std::size_t(filled), '#')
            << std::string(std::size_t(barWidth - filled), '.') << ']' << figures << "\033[K"
            << std::flush;
  shown_ = true;
}

void ProgressBar::erase() {
  if (!shown_) return;
  terminal_ << "\r\033[K" << std::flush;
  shown_ = false;
}

}  // namespace merovac::cli
