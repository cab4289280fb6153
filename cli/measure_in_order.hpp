#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/file_measurer.hpp"
#include "cli/options.hpp"
#include "cli/run_plan.hpp"
#include "report/file_report.hpp"

namespace merovac::cli {

// Shares the processors between the workers and the filters' threads for the run, never
// giving the filters more threads than they had; puts the previous count back at the end.
class FilterThreadsForRun {
 public:
  explicit FilterThreadsForRun(int workers);
  FilterThreadsForRun(const FilterThreadsForRun&) = delete;
  FilterThreadsForRun& operator=(const FilterThreadsForRun&) = delete;
  ~FilterThreadsForRun();

 private:
  int previous_;
};

// What measuring one file of the plan gave: its report, and the messages of its overlay and
// ROI archive when they could not be written, each after its option ("--roi: Unable to ...").
struct Outcome {
  FileReport report;
  std::vector<std::string> outputErrors;
  std::string binAdvice;  // FileMeasurer::binAdvice
};

// Measures the plan's files on `workers` threads, each with its own pipeline, and hands the
// outcomes to `emit` on the calling thread in the files' order as soon as each is ready.
// Workers whose pipeline cannot have its memory, or whose thread cannot be started, are left
// out; with none, the calling thread measures every file.
void measureInOrder(const Plan& plan, const Parameters& parameters,
                    const std::string& decimalSeparator, LogMode log, bool thumbnails,
                    const PictureIntake& intake, int workers,
                    const std::function<void(std::size_t index, Outcome& outcome)>& emit);

}  // namespace merovac::cli
