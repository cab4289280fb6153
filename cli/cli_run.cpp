#include "cli_run.hpp"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "csv_table.hpp"
#include "error.hpp"
#include "file_measurer.hpp"
#include "filters.hpp"
#include "html_report.hpp"
#include "options.hpp"
#include "picture_folder.hpp"
#include "progress_bar.hpp"
#include "summary.hpp"

#ifndef MEROVAC_VERSION
#define MEROVAC_VERSION "unknown"
#endif

namespace merovac::cli {
namespace {

namespace fs = std::filesystem;

// The processors this process may run on.
int processorCount() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, int(std::thread::hardware_concurrency()));
}

// The path compared with others to tell whether two names are one file.
fs::path identity(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return error ? fs::absolute(path).lexically_normal() : canonical;
}

// What the run works on: the files in argument order, where each one's overlay goes (empty:
// none) and the messages of folders that could not be listed.
struct Plan {
  std::vector<std::string> files;
  std::vector<std::string> overlays;
  std::vector<std::string> listingErrors;
};

Plan planFiles(const Options& options) {
  Plan plan;
  for (const std::string& input : options.inputs) {
    std::error_code error;
    if (!fs::is_directory(input, error)) {
      plan.files.push_back(input);
      continue;
    }
    try {
      const std::vector<std::string> pictures = picturesInFolder(input);
      plan.files.insert(plan.files.end(), pictures.begin(), pictures.end());
    } catch (const Error& e) {
      plan.listingErrors.push_back(e.what());
    }
  }

  std::map<fs::path, std::string> inputs;
  for (const std::string& file : plan.files) inputs.emplace(identity(file), file);
  if (options.csv && *options.csv != "-" && inputs.count(identity(*options.csv)))
    throw UsageError("--csv: " + *options.csv + " is one of the pictures");
  if (options.report && inputs.count(identity(*options.report)))
    throw UsageError("--report: " + *options.report + " is one of the pictures");
  if (!options.overlayFolder) return plan;

  // Each overlay belongs to one input; a file given twice saves its overlay once.
  std::map<fs::path, std::string> owners;
  for (const std::string& file : plan.files) {
    const fs::path overlay = fs::path(*options.overlayFolder) / fs::path(file).stem() += ".png";
    const fs::path target = identity(overlay.string());
    if (const auto input = inputs.find(target); input != inputs.end())
      throw UsageError("--overlay: " + overlay.string() + " would overwrite the picture " +
                       input->second);
    const auto [owner, isNew] = owners.emplace(target, file);
    if (!isNew && identity(owner->second) != identity(file))
      throw UsageError("--overlay: " + owner->second + " and " + file +
                       " would both be saved as " + overlay.string());
    plan.overlays.push_back(isNew ? overlay.string() : std::string());
  }
  return plan;
}

struct Outcome {
  FileReport report;
  std::string overlayError;
};

// Measures the plan's files on `workers` threads, each with its own pipeline, and hands the
// outcomes to `emit` on the calling thread in the files' order as soon as each is ready.
template <typename Emit>
void measureInOrder(const Plan& plan, const Parameters& parameters,
                    const std::string& decimalSeparator, LogMode log, bool thumbnails, int workers,
                    Emit emit) {
  const std::size_t count = plan.files.size();
  std::vector<std::optional<Outcome>> outcomes(count);
  std::mutex mutex;
  std::condition_variable ready;
  std::size_t next = 0;

  const auto work = [&] {
    FileMeasurer measurer(parameters, decimalSeparator, log, thumbnails);
    for (;;) {
      std::size_t index;
      {
        const std::lock_guard lock(mutex);
        if (next >= count) return;
        index = next++;
      }
      Outcome outcome;
      try {
        outcome.report = measurer.measure(plan.files[index]);
        const bool wantsOverlay = !plan.overlays.empty() && !plan.overlays[index].empty();
        if (wantsOverlay && outcome.report.status == FileStatus::Measured)
          measurer.writeResultView(plan.overlays[index]);
      } catch (const std::exception& e) {
        // The report is complete when only the overlay failed.
        if (outcome.report.path.empty()) {
          outcome.report.path = plan.files[index];
          outcome.report.reasons = {e.what()};
        } else {
          outcome.overlayError = e.what();
        }
      }
      {
        const std::lock_guard lock(mutex);
        outcomes[index] = std::move(outcome);
      }
      ready.notify_all();
    }
  };

  std::vector<std::jthread> threads;
  for (int t = 0; t < workers; ++t) threads.emplace_back(work);
  for (std::size_t i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return outcomes[i].has_value(); });
    Outcome outcome = std::move(*outcomes[i]);
    outcomes[i].reset();
    lock.unlock();
    emit(i, outcome);
  }
}

// Shares the processors between the workers and the filters' threads for the run, never
// giving the filters more threads than they had; puts the previous count back at the end.
class FilterThreadsForRun {
 public:
  explicit FilterThreadsForRun(int workers) : previous_(filterThreads()) {
    setFilterThreads(std::clamp(processorCount() / workers, 1, previous_));
  }
  ~FilterThreadsForRun() { setFilterThreads(previous_); }

 private:
  int previous_;
};

}  // namespace

int runCli(const std::vector<std::string>& args, const NumberSeparators& locale,
           std::ostream& out, std::ostream& err, bool errIsTerminal) {
  Options options;
  Parameters parameters;
  Plan plan;
  std::ofstream csvFile;
  try {
    options = parseOptions(args, locale);
    if (options.help) {
      out << helpText;
      return 0;
    }
    if (options.version) {
      out << "merovac-cli " << MEROVAC_VERSION << '\n';
      return 0;
    }
    parameters = resolveParameters(options, locale);
    plan = planFiles(options);
    if (options.overlayFolder) {
      std::error_code error;
      fs::create_directories(*options.overlayFolder, error);
      if (!fs::is_directory(*options.overlayFolder))
        throw UsageError("--overlay: cannot create the folder " + *options.overlayFolder);
    }
    if (options.csv && *options.csv != "-") {
      csvFile.open(*options.csv, std::ios::binary | std::ios::trunc);
      if (!csvFile) throw UsageError("--csv: cannot create " + *options.csv);
    }
  } catch (const UsageError& e) {
    err << "merovac-cli: " << e.what() << '\n' << usageLine << '\n';
    return 2;
  } catch (const Error& e) {
    err << "merovac-cli: " << e.what() << '\n';
    return 2;
  }

  bool allMeasured = plan.listingErrors.empty();
  for (const std::string& message : plan.listingErrors) err << "merovac-cli: " << message << '\n';
  if (plan.files.empty()) {
    err << "merovac-cli: no pictures to measure\n";
    return 1;
  }
  const bool csvToOut = options.csv && *options.csv == "-";
  std::ostream* csv = csvToOut ? &out : options.csv ? &csvFile : nullptr;
  if (csv) writeCsvHeader(*csv);

  const std::string separator = decimalSeparator(options, locale);
  const int workers = std::clamp(options.jobs.value_or(processorCount()), 1,
                                 std::max(1, int(plan.files.size())));
  const FilterThreadsForRun filterThreads(workers);
  ProgressBar progress(err, int(plan.files.size()), errIsTerminal && !options.quiet);
  RunSummary summary;
  std::vector<FileReport> reportRows;
  progress.show(0);
  measureInOrder(plan, parameters, separator, options.log, options.report.has_value(), workers,
                 [&](std::size_t index, Outcome& outcome) {
                   const FileReport& report = outcome.report;
                   // The bar shares the terminal with stdout: nothing may land behind it.
                   progress.erase();
                   if (!csvToOut)
                     for (const std::string& line : report.lines) out << line << '\n';
                   if (csv) writeCsvRow(*csv, report, options.scale);
                   if (progress.enabled()) out.flush();
                   if (report.status == FileStatus::Failed)
                     err << report.path << ": " << report.reasons.front() << '\n';
                   if (!outcome.overlayError.empty())
                     err << report.path << ": " << outcome.overlayError << '\n';
                   progress.show(int(index) + 1);
                   allMeasured = allMeasured && report.status == FileStatus::Measured &&
                                 outcome.overlayError.empty();
                   summary.add(report);
                   if (options.report) reportRows.push_back(std::move(outcome.report));
                 });
  progress.erase();
  out.flush();
  if (csvFile.is_open() && !csvFile.flush()) {
    err << "merovac-cli: --csv: cannot write " << *options.csv << '\n';
    allMeasured = false;
  }
  if (options.report) {
    try {
      writeReportFile(*options.report, {parameters, options.scale, separator}, reportRows);
    } catch (const Error& e) {
      err << "merovac-cli: --report: " << e.what() << '\n';
      allMeasured = false;
    }
  }
  if (options.summary) summary.write(err, options.scale, separator);
  return allMeasured ? 0 : 1;
}

}  // namespace merovac::cli
