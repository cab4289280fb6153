#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/file_measurer.hpp"
#include "cli/options.hpp"
#include "cli/run_plan.hpp"
#include "report/file_report.hpp"

namespace merovac::cli {

// What measuring one file of the plan gave: its report, and the messages of its overlay and
// ROI archive when they could not be written, each after its option ("--roi: Unable to ...").
struct Outcome {
  FileReport report;
  std::vector<std::string> outputErrors;
  std::string binAdvice;  // FileMeasurer::binAdvice
};

// The workers of a run over `files` pictures: `jobs`, else defaultJobs for this machine's
// processors, memory and address space; at least one, at most one per picture.
int runWorkers(std::optional<int> jobs, int bin, std::size_t files);

// For a run's lifetime: shares the processors between the workers and the filters' threads,
// never giving the filters more threads than they had; puts the previous count back at the end.
class FilterThreadsForRun {
 public:
  explicit FilterThreadsForRun(int workers);
  ~FilterThreadsForRun();
  FilterThreadsForRun(const FilterThreadsForRun&) = delete;
  FilterThreadsForRun& operator=(const FilterThreadsForRun&) = delete;

 private:
  int previous_;
};

// Measures the plan's files on `workers` threads (with `allFibres`, every fibre of each file
// instead of the chain's one, FileMeasurer::measureFibres), each with its own pipeline, and hands the
// outcomes to `emit` on the calling thread in the files' order as soon as each is ready.
// Workers whose pipeline cannot have its memory, or whose thread cannot be started, are left
// out; with none, the calling thread measures every file.
void measureInOrder(const Plan& plan, const Parameters& parameters,
                    const std::string& decimalSeparator, LogMode log, bool thumbnails,
                    const PictureIntake& intake, std::optional<Polarity> allFibres, int workers,
                    const std::function<void(std::size_t index, Outcome& outcome)>& emit);

}  // namespace merovac::cli
