#include "cli/cli_run.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "cli/log_escape.hpp"
#include "cli/measure_in_order.hpp"
#include "cli/options.hpp"
#include "cli/progress_bar.hpp"
#include "cli/run_plan.hpp"
#include "merovac_version.hpp"
#include "parallel/parallel_ranges.hpp"
#include "platform/available_memory.hpp"
#include "platform/error.hpp"
#include "platform/processor_count.hpp"
#include "platform/replacement_stream.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_table.hpp"
#include "report/fibre_tables.hpp"
#include "report/html_report.hpp"
#include "report/summary.hpp"
#include "report/xlsx_table.hpp"

namespace merovac::cli {
namespace {

namespace fs = std::filesystem;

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

// The files of --csv, --report and --xlsx, made before any picture is measured so that one that
// cannot be written is told at once. The table goes to a temporary file, put in place only once
// the run is complete.
struct OutputFiles {
  std::optional<ReplacementStream> csv;
  std::optional<FileReplacement> report;
  std::optional<FileReplacement> xlsx;
  std::optional<ReplacementStream> segments;
};

// Makes the missing folders of `folder`, outermost first; returns those it made.
std::vector<fs::path> createFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path f = folder; !f.empty() && !fs::exists(f, error); f = f.parent_path()) {
    missing.push_back(f);
    if (!f.has_relative_path() || f.parent_path() == f) break;
  }
  std::vector<fs::path> made;
  for (auto f = missing.rbegin(); f != missing.rend(); ++f)
    if (fs::create_directory(*f, error)) made.push_back(*f);
  return made;
}

// Makes the folders of --overlay and --roi and the output files; a UsageError when one
// cannot be had, and then the folders it made are gone again.
void openOutputs(const Options& options, OutputFiles& files) {
  std::vector<fs::path> made;
  const auto undo = [&] {
    std::error_code error;
    for (auto f = made.rbegin(); f != made.rend(); ++f) fs::remove(*f, error);
  };
  for (const auto& [option, name] : {std::pair{"--overlay", options.overlayFolder}, std::pair{"--roi", options.roiFolder}}) {
    if (!name) continue;
    std::error_code error;
    const fs::path folder = pathFromUtf8(*name);
    const std::vector<fs::path> madeHere = createFolders(folder);
    made.insert(made.end(), madeHere.begin(), madeHere.end());
    if (!fs::is_directory(folder, error)) {
      undo();
      throw UsageError(std::string(option) + ": cannot create the folder " + *name);
    }
  }
  try {
    if (options.csv && *options.csv != "-") {
      try {
        files.csv.emplace(*options.csv);
      } catch (const Error& e) {
        throw UsageError(std::string("--csv: ") + e.what());
      }
    }
    if (options.report) {
      try {
        files.report.emplace(*options.report);
      } catch (const Error& e) {
        throw UsageError(std::string("--report: ") + e.what());
      }
    }
    if (options.xlsx) {
      try {
        files.xlsx.emplace(*options.xlsx);
      } catch (const Error& e) {
        throw UsageError(std::string("--xlsx: ") + e.what());
      }
    }
    if (options.segments) {
      try {
        files.segments.emplace(*options.segments);
      } catch (const Error& e) {
        throw UsageError(std::string("--segments: ") + e.what());
      }
    }
  } catch (...) {
    files.csv.reset();
    files.segments.reset();
    files.report.reset();
    files.xlsx.reset();
    undo();
    throw;
  }
}

// What a run writes as its files are measured and at its end: the log (or the CSV with
// --csv -) on `out`; the failures, the bar and the summary on `err`; the files of --csv and
// --report.
class RunOutput {
 public:
  RunOutput(const Options& options, OutputFiles& files, std::ostream& out, std::ostream& err,
            ProgressBar& progress)
      : options_(options), files_(files), out_(out), err_(err), progress_(progress) {
    csvToOut_ = options.csv && *options.csv == "-";
    csv_ = csvToOut_ ? &out : files.csv ? &*files.csv : nullptr;
    if (csv_ && !options.noHeader) writeCsvHeader(*csv_);
    if (files.segments) writeSegmentsCsvHeader(*files.segments);
    progress_.show(0);
  }

  void add(std::size_t index, Outcome& outcome) {
    const FileReport& report = outcome.report;
    // The bar shares the terminal with stdout: nothing may land behind it.
    progress_.erase();
    if (!csvToOut_)
      for (const std::string& line : report.lines) out_ << escapeControls(line) << '\n';
    if (csvToOut_) {
      // On the terminal, a name's controls are escaped as in the log.
      std::ostringstream row;
      writeCsvRow(row, report);
      const std::string text = row.str();
      out_ << escapeControls(std::string_view(text).substr(0, text.size() - 1)) << '\n';
    } else if (csv_) {
      writeCsvRow(*csv_, report);
    }
    if (files_.segments && report.fibres) writeSegmentsCsvRows(*files_.segments, report.path, *report.fibres);
    if (progress_.enabled()) out_.flush();
    const std::string name = escapeControls(report.path);
    if (report.status == FileStatus::Failed)
      err_ << name << ": " << escapeControls(report.reasons.front()) << '\n';
    if (!outcome.binAdvice.empty()) err_ << name << ": " << outcome.binAdvice << '\n';
    if (!outcome.outputError.empty()) {
      err_ << name << ": " << escapeControls(outcome.outputError) << '\n';
      writeFailed_ = true;
    }
    progress_.show(int(index) + 1);
    allMeasured_ = allMeasured_ && report.status == FileStatus::Measured;
    summary_.add(report);
    if (options_.report || options_.xlsx) reportRows_.push_back(std::move(outcome.report));
  }

  // Puts the files in place and writes the summary. The exit status: 3 when an output could
  // not be written, else 1 when a file got no width, else 0.
  int finish(const Parameters& parameters, const std::string& separator) {
    progress_.erase();
    out_.flush();
    if (files_.csv) {
      try {
        files_.csv->commit();
      } catch (const Error& e) {
        err_ << "merovac-cli: --csv: " << escapeControls(e.what()) << '\n';
        writeFailed_ = true;
      }
    }
    if (files_.segments) {
      try {
        files_.segments->commit();
      } catch (const Error& e) {
        err_ << "merovac-cli: --segments: " << escapeControls(e.what()) << '\n';
        writeFailed_ = true;
      }
    }
    if (options_.report) {
      try {
        files_.report->write(reportHtml({parameters, separator}, reportRows_));
        files_.report->commit();
      } catch (const Error& e) {
        err_ << "merovac-cli: --report: " << escapeControls(e.what()) << '\n';
        writeFailed_ = true;
      }
    }
    if (options_.xlsx) {
      try {
        files_.xlsx->write(xlsxTable(reportRows_));
        files_.xlsx->commit();
      } catch (const Error& e) {
        err_ << "merovac-cli: --xlsx: " << escapeControls(e.what()) << '\n';
        writeFailed_ = true;
      }
    }
    if (options_.summary) summary_.write(err_, separator);
    if (!out_) {
      err_ << "merovac-cli: Unable to write to standard output\n";
      writeFailed_ = true;
    }
    return writeFailed_ ? 3 : allMeasured_ ? 0 : 1;
  }

 private:
  const Options& options_;
  OutputFiles& files_;
  std::ostream& out_;
  std::ostream& err_;
  ProgressBar& progress_;
  bool csvToOut_ = false;
  std::ostream* csv_ = nullptr;
  bool allMeasured_ = true;
  bool writeFailed_ = false;
  RunSummary summary_;
  std::vector<FileReport> reportRows_;
};

int run(const std::vector<std::string>& args, const NumberSeparators& locale, std::ostream& out,
        std::ostream& err, bool errIsTerminal) {
  Options options;
  Parameters parameters;
  Plan plan;
  OutputFiles files;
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
    openOutputs(options, files);
  } catch (const UsageError& e) {
    err << "merovac-cli: " << escapeControls(e.what()) << '\n' << usageLine << '\n';
    return 2;
  } catch (const Error& e) {
    err << "merovac-cli: " << escapeControls(e.what()) << '\n';
    return 2;
  }

  for (const std::string& message : plan.listingErrors)
    err << "merovac-cli: " << escapeControls(message) << '\n';
  if (plan.files.empty()) {
    err << "merovac-cli: no pictures to measure\n";
    return 1;
  }

  const std::string separator = decimalSeparator(options, locale);
  const int workers =
      std::clamp(options.jobs.value_or(defaultJobs(processorCount(), availableMemoryBytes(),
                                                   addressSpaceRoom(), options.bin)),
                 1, std::max(1, int(plan.files.size())));
  const FilterThreadsForRun filterThreads(workers);
  ProgressBar progress(err, int(plan.files.size()), errIsTerminal && !options.quiet);
  RunOutput output(options, files, out, err, progress);
  measureInOrder(plan, parameters, separator, options.log, options.report.has_value(),
                 {options.scale, options.bin},
                 options.allFibres ? std::optional(options.polarity) : std::nullopt, workers,
                 [&](std::size_t index, Outcome& outcome) { output.add(index, outcome); });
  const int status = output.finish(parameters, separator);
  return status == 0 && !plan.listingErrors.empty() ? 1 : status;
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
