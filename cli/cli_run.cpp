#include "cli/cli_run.hpp"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "cli/file_measurer.hpp"
#include "cli/log_escape.hpp"
#include "cli/options.hpp"
#include "cli/picture_folder.hpp"
#include "cli/progress_bar.hpp"
#include "kernels/filters.hpp"
#include "merovac_version.hpp"
#include "platform/available_memory.hpp"
#include "platform/error.hpp"
#include "platform/file_identity.hpp"
#include "platform/replacement_stream.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_table.hpp"
#include "report/html_report.hpp"
#include "report/summary.hpp"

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

// What each file of a run is to it, by identity: a file that the run writes must be none of
// those it reads, nor written twice.
class FileRoles {
 public:
  // The first role a file is given stays.
  void reads(const std::string& path, const std::string& role) {
    roles_.emplace(fileIdentity(path), role);
  }
  void writes(const std::string& option, const std::string& path, const std::string& role) {
    const auto [held, isNew] = roles_.emplace(fileIdentity(path), role);
    if (!isNew) throw UsageError(option + ": " + path + " would overwrite " + held->second);
  }

 private:
  std::map<FileIdentity, std::string> roles_;
};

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
    if (!fs::is_directory(pathFromUtf8(input), error)) {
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

  // Refused before any work: outputs that are an input, the settings file, or each other.
  FileRoles roles;
  for (const std::string& file : plan.files) roles.reads(file, "the picture " + file);
  if (options.settingsFile) roles.reads(*options.settingsFile, "the settings file");
  if (options.csv && *options.csv != "-") roles.writes("--csv", *options.csv, "the table of --csv");
  if (options.report) roles.writes("--report", *options.report, "the report of --report");
  if (!options.overlayFolder) return plan;

  // Each overlay belongs to one input; a file given twice saves its overlay once.
  std::set<FileIdentity> withOverlay;
  for (const std::string& file : plan.files) {
    if (!withOverlay.insert(fileIdentity(file)).second) {
      plan.overlays.emplace_back();
      continue;
    }
    const std::string overlay = utf8FromPath(pathFromUtf8(*options.overlayFolder) /
                                             pathFromUtf8(file).stem() += ".png");
    roles.writes("--overlay", overlay, "the overlay of " + file);
    plan.overlays.push_back(overlay);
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

  // Each worker's pipeline is made before the threads start: a worker that cannot have its
  // memory is not started, and the run goes on with those that could.
  std::vector<std::unique_ptr<FileMeasurer>> measurers;
  for (int t = 0; t < workers; ++t) {
    try {
      measurers.push_back(
          std::make_unique<FileMeasurer>(parameters, decimalSeparator, log, thumbnails));
    } catch (const std::bad_alloc&) {
      if (measurers.empty()) throw;
      break;
    }
  }

  const auto measureOne = [&](FileMeasurer& measurer, std::size_t index) {
    Outcome outcome;
    try {
      outcome.report = measurer.measure(plan.files[index]);
      const bool wantsOverlay = !plan.overlays.empty() && !plan.overlays[index].empty();
      if (wantsOverlay && outcome.report.status == FileStatus::Measured)
        measurer.writeResultView(plan.overlays[index]);
    } catch (const std::exception& e) {
      const std::string message =
          dynamic_cast<const std::bad_alloc*>(&e) ? OutOfMemoryMessage : e.what();
      // The report is complete when only the overlay failed.
      if (outcome.report.path.empty()) {
        outcome.report.path = plan.files[index];
        outcome.report.reasons = {message};
      } else {
        outcome.overlayError = message;
      }
    }
    return outcome;
  };
  const auto work = [&](FileMeasurer& measurer) {
    for (;;) {
      std::size_t index;
      {
        const std::lock_guard lock(mutex);
        if (next >= count) return;
        index = next++;
      }
      Outcome outcome = measureOne(measurer, index);
      {
        const std::lock_guard lock(mutex);
        outcomes[index] = std::move(outcome);
      }
      ready.notify_all();
    }
  };

  std::vector<std::jthread> threads;
  for (const auto& measurer : measurers) {
    try {
      threads.emplace_back(work, std::ref(*measurer));
    } catch (const std::system_error&) {
      break;
    }
  }
  // The pipelines no thread got are given back.
  measurers.resize(std::max<std::size_t>(threads.size(), 1));
  if (threads.empty()) {
    // Not even one thread could be started: this one measures every file.
    for (std::size_t i = 0; i < count; ++i) {
      Outcome outcome = measureOne(*measurers.front(), i);
      emit(i, outcome);
    }
    return;
  }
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

int run(const std::vector<std::string>& args, const NumberSeparators& locale, std::ostream& out,
        std::ostream& err, bool errIsTerminal) {
  Options options;
  Parameters parameters;
  Plan plan;
  std::optional<ReplacementStream> csvFile;
  // Made before any picture is measured, so that a report that cannot be written is told at once.
  std::optional<FileReplacement> reportFile;
  try {
    options = parseOptions(args, locale);
    if (options.help) {
      out << helpText;
      return 0;
    }
    if (options.version) {
      out << "merovac-cli " << versionText() << '\n';
      return 0;
    }
    parameters = resolveParameters(options, locale);
    plan = planFiles(options);
    if (options.overlayFolder) {
      std::error_code error;
      const fs::path folder = pathFromUtf8(*options.overlayFolder);
      fs::create_directories(folder, error);
      if (!fs::is_directory(folder, error))
        throw UsageError("--overlay: cannot create the folder " + *options.overlayFolder);
    }
    if (options.csv && *options.csv != "-") {
      // The table goes to a temporary file, put in place only once the run is complete.
      try {
        csvFile.emplace(*options.csv);
      } catch (const Error& e) {
        throw UsageError(std::string("--csv: ") + e.what());
      }
    }
    if (options.report) {
      try {
        reportFile.emplace(*options.report);
      } catch (const Error& e) {
        throw UsageError(std::string("--report: ") + e.what());
      }
    }
  } catch (const UsageError& e) {
    err << "merovac-cli: " << escapeControls(e.what()) << '\n' << usageLine << '\n';
    return 2;
  } catch (const Error& e) {
    err << "merovac-cli: " << escapeControls(e.what()) << '\n';
    return 2;
  }

  bool allMeasured = plan.listingErrors.empty();
  for (const std::string& message : plan.listingErrors)
    err << "merovac-cli: " << escapeControls(message) << '\n';
  if (plan.files.empty()) {
    err << "merovac-cli: no pictures to measure\n";
    return 1;
  }
  const bool csvToOut = options.csv && *options.csv == "-";
  std::ostream* csv = csvToOut ? &out : csvFile ? &*csvFile : nullptr;
  if (csv) writeCsvHeader(*csv);

  const std::string separator = decimalSeparator(options, locale);
  const int workers = std::clamp(options.jobs.value_or(defaultJobs(processorCount(), availableMemoryBytes())), 1,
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
                     for (const std::string& line : report.lines) out << escapeControls(line) << '\n';
                   if (csvToOut) {
                     // On the terminal, a name's controls are escaped as in the log.
                     std::ostringstream row;
                     writeCsvRow(row, report, options.scale);
                     const std::string text = row.str();
                     out << escapeControls(std::string_view(text).substr(0, text.size() - 1)) << '\n';
                   } else if (csv) {
                     writeCsvRow(*csv, report, options.scale);
                   }
                   if (progress.enabled()) out.flush();
                   const std::string name = escapeControls(report.path);
                   if (report.status == FileStatus::Failed)
                     err << name << ": " << escapeControls(report.reasons.front()) << '\n';
                   if (!outcome.overlayError.empty())
                     err << name << ": " << escapeControls(outcome.overlayError) << '\n';
                   progress.show(int(index) + 1);
                   allMeasured = allMeasured && report.status == FileStatus::Measured &&
                                 outcome.overlayError.empty();
                   summary.add(report);
                   if (options.report) reportRows.push_back(std::move(outcome.report));
                 });
  progress.erase();
  out.flush();
  if (csvFile) {
    try {
      csvFile->commit();
    } catch (const Error& e) {
      err << "merovac-cli: --csv: " << escapeControls(e.what()) << '\n';
      allMeasured = false;
    }
  }
  if (options.report) {
    try {
      reportFile->write(reportHtml({parameters, options.scale, separator}, reportRows));
      reportFile->commit();
    } catch (const Error& e) {
      err << "merovac-cli: --report: " << escapeControls(e.what()) << '\n';
      allMeasured = false;
    }
  }
  if (options.summary) summary.write(err, options.scale, separator);
  return allMeasured ? 0 : 1;
}

}  // namespace

int runCli(const std::vector<std::string>& args, const NumberSeparators& locale,
           std::ostream& out, std::ostream& err, bool errIsTerminal) {
  // Whatever the run could not get, it ends with a message, never with an abort.
  try {
    return run(args, locale, out, err, errIsTerminal);
  } catch (const std::bad_alloc&) {
    err << "merovac-cli: " << OutOfMemoryMessage << '\n';
  } catch (const std::system_error& e) {
    err << "merovac-cli: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace merovac::cli
