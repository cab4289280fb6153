#include "cli_run.hpp"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "csv_table.hpp"
#include "error.hpp"
#include "file_measurer.hpp"
#include "filters.hpp"
#include "html_report.hpp"
#include "log_escape.hpp"
#include "options.hpp"
#include "picture_file.hpp"
#include "picture_folder.hpp"
#include "platform/available_memory.hpp"
#include "platform/file_identity.hpp"
#include "platform/replacement_stream.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"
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

// The name of a picture's own output file: its file's stem, its page number when it has one
// (`name.tif#2` gives `name#2`), then `extension`.
std::string outputName(const std::string& picture, const std::string& extension) {
  const PagedFile paged = pagedFile(picture);
  std::string name = utf8FromPath(pathFromUtf8(paged.file).stem());
  if (paged.file != picture) name += "#" + std::to_string(paged.page);
  return name + extension;
}

Plan planFiles(const Options& options) {
  Plan plan;
  for (const std::string& input : options.inputs) {
    std::error_code error;
    std::vector<std::string> files = {input};
    if (fs::is_directory(pathFromUtf8(input), error)) {
      try {
        files = picturesInFolder(input);
      } catch (const Error& e) {
        plan.listingErrors.push_back(e.what());
        continue;
      }
    }
    // Each page of a multi-page file is a picture of its own.
    for (const std::string& file : files) {
      const int pages = picturePages(file);
      for (int page = 1; page <= pages; ++page) plan.files.push_back(pageName(file, page, pages));
    }
  }

  // Refused before any work: outputs that are an input, the settings file, or each other.
  FileRoles roles;
  for (const std::string& file : plan.files) roles.reads(pagedFile(file).file, "the picture " + file);
  if (options.settingsFile) roles.reads(*options.settingsFile, "the settings file");
  if (options.csv && *options.csv != "-") roles.writes("--csv", *options.csv, "the table of --csv");
  if (options.report) roles.writes("--report", *options.report, "the report of --report");
  if (!options.overlayFolder) return plan;

  // Each overlay belongs to one picture; a picture given twice saves its overlay once.
  std::set<std::pair<FileIdentity, int>> withOverlay;
  for (const std::string& file : plan.files) {
    const PagedFile paged = pagedFile(file);
    if (!withOverlay.insert({fileIdentity(paged.file), paged.page}).second) {
      plan.overlays.emplace_back();
      continue;
    }
    const std::string overlay =
        utf8FromPath(pathFromUtf8(*options.overlayFolder) /
                     pathFromUtf8(outputName(file, ".png")));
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
                    const std::string& decimalSeparator, LogMode log, bool thumbnails,
                    const PictureIntake& intake, int workers, Emit emit) {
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
          std::make_unique<FileMeasurer>(parameters, decimalSeparator, log, thumbnails, intake));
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
      out << "merovac-cli " << MEROVAC_VERSION << '\n';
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
  measureInOrder(plan, parameters, separator, options.log, options.report.has_value(),
                 {options.scale, options.bin}, workers,
                 [&](std::size_t index, Outcome& outcome) {
                   const FileReport& report = outcome.report;
                   // The bar shares the terminal with stdout: nothing may land behind it.
                   progress.erase();
                   if (!csvToOut)
                     for (const std::string& line : report.lines) out << escapeControls(line) << '\n';
                   if (csv) writeCsvRow(*csv, report);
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
      reportFile->write(reportHtml({parameters, separator}, reportRows));
      reportFile->commit();
    } catch (const Error& e) {
      err << "merovac-cli: --report: " << escapeControls(e.what()) << '\n';
      allMeasured = false;
    }
  }
  if (options.summary) summary.write(err, separator);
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
