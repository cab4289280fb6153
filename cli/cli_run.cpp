#include "cli/cli_run.hpp"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "cli/log_escape.hpp"
#include "cli/measure_in_order.hpp"
#include "cli/options.hpp"
#include "cli/progress_bar.hpp"
#include "cli/run_plan.hpp"
#include "cli/table_join.hpp"
#include "merovac_version.hpp"
#include "platform/error.hpp"
#include "platform/replacement_stream.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_read.hpp"
#include "report/csv_table.hpp"
#include "report/fibre_tables.hpp"
#include "report/html_report.hpp"
#include "report/summary.hpp"
#include "report/xlsx_table.hpp"

namespace merovac::cli {
namespace {

namespace fs = std::filesystem;

// The tables of --csv and --segments, which go to a temporary file made before any picture is measured (so
// that one that cannot be written is told at once) and put in place only once the run is
// complete. The report and the workbook are made whole at the end: they are only tried before,
// so that a run stopped in between, even by SIGKILL, leaves nothing of them.
struct OutputFiles {
  std::optional<ReplacementStream> csv;
  std::optional<ReplacementStream> segments;
};

// Makes the missing folders of `folder`, outermost first; returns those it made, and in
// `failure` the first error.
std::vector<fs::path> createFolders(const fs::path& folder, std::error_code& failure) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path f = folder; !f.empty() && !fs::exists(f, error); f = f.parent_path()) {
    missing.push_back(f);
    if (!f.has_relative_path() || f.parent_path() == f) break;
  }
  std::vector<fs::path> made;
  for (auto f = missing.rbegin(); f != missing.rend(); ++f) {
    if (fs::create_directory(*f, error)) made.push_back(*f);
    else if (error && !failure) failure = error;
  }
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
    std::error_code failure;
    const fs::path folder = pathFromUtf8(*name);
    const std::vector<fs::path> madeHere = createFolders(folder, failure);
    made.insert(made.end(), madeHere.begin(), madeHere.end());
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      undo();
      if (!failure) failure = error ? error : std::make_error_code(std::errc::not_a_directory);
      throw UsageError(std::string(option) + ": cannot create the folder " + *name + ": " +
                       failure.message());
    }
  }
  try {
    if (options.csv && *options.csv != "-") {
      try {
        files.csv.emplace(*options.csv);
      } catch (const Error& e) {
        throw UsageError(std::string("--csv: ") + withCause(e));
      }
    }
    for (const auto& [option, name] :
         {std::pair{"--report", options.report}, std::pair{"--xlsx", options.xlsx}}) {
      if (!name || *name == "-") continue;
      try {
        const FileReplacement tried(*name);  // its temporary file goes again at once
      } catch (const Error& e) {
        throw UsageError(std::string(option) + ": " + withCause(e));
      }
    }
    if (options.segments) {
      try {
        files.segments.emplace(*options.segments);
      } catch (const Error& e) {
        throw UsageError(std::string("--segments: ") + withCause(e));
      }
    }
  } catch (...) {
    files.csv.reset();
    files.segments.reset();
    undo();
    throw;
  }
}

// A picture of --fibres all kept from --skip-done's tables: its segments read back, and their
// rows' bytes, as --segments wrote them.
struct KeptFibres {
  FileReport report;
  std::string segmentRows;
};

// With --fibres all and --segments, the segments of the kept pictures from the segments table
// as it stands before the run (that of the run resumed). A kept picture whose segments the
// table does not hold whole, one by one from 1 to its fibre_segments (the run that wrote
// it was stopped between the two tables' writes), is measured again.
std::vector<std::optional<KeptFibres>> keptSegments(const Options& options, const CsvTableRead* table,
                                                    std::vector<const CsvRow*>& kept) {
  std::vector<std::optional<KeptFibres>> fibres(kept.size());
  if (!table || !options.allFibres || !options.segments) return fibres;
  std::optional<CsvTableRead> segments;
  std::map<std::string, std::vector<const CsvRow*>> byPath;
  try {
    segments = readSegmentsTable(*options.segments);
    if (segments)
      for (const CsvRow& row : segments->rows)
        byPath[unguardedText(row.fields[segments->column("path")], CsvStyle{})].push_back(&row);
  } catch (const Error& e) {
    throw UsageError("--skip-done: " + withCause(e));
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i] || statusOfRow(*table, *kept[i]) != FileStatus::Measured) continue;
    FileReport report;
    report.path = unguardedText(kept[i]->fields[table->column("path")], table->style);
    report.status = FileStatus::Measured;
    const std::vector<const CsvRow*>& rows = byPath[report.path];
    try {
      if (segments) report.fibres = surveyOfRows(*table, *kept[i], *segments, rows);
    } catch (const Error& e) {
      throw UsageError("--skip-done: " + *options.segments + ": " + report.path + ": " + e.what());
    }
    if (!report.fibres) {
      kept[i] = nullptr;
      continue;
    }
    std::string bytes;
    for (const CsvRow* row : rows) bytes += row->bytes;
    fibres[i] = KeptFibres{std::move(report), std::move(bytes)};
  }
  return fibres;
}

// The rows of --skip-done's table that the run keeps, one for each picture of the plan
// (nullptr: measure it): a picture's first row that says measured or refused with this
// version and this run's parameters. A failed row, or one of other parameters, is measured
// again. A table that does not exist keeps nothing, so that the first run and a resumed one
// are the same command.
std::vector<const CsvRow*> keptRows(const Options& options, const Parameters& parameters,
                                    const Plan& plan, std::optional<CsvTableRead>& table) {
  std::vector<const CsvRow*> kept(plan.files.size(), nullptr);
  if (!options.skipDone) return kept;
  try {
    table = readCsvTable(*options.skipDone, true);
  } catch (const Error& e) {
    throw UsageError("--skip-done: " + withCause(e));
  }
  if (!table) return kept;
  table->style.rawText = options.csvStyle.rawText;
  if (table->style.dialect != options.csvStyle.dialect)
    throw UsageError("--skip-done: " + *options.skipDone + " is written in another --csv-style");
  FileReport thisRun;
  thisRun.parameters = parameters;
  thisRun.bin = options.bin;
  const std::string provenance = provenanceOf(*table, csvFieldsOf(thisRun, table->style));
  std::map<std::string, const CsvRow*> done;
  const std::size_t pathColumn = table->column("path");
  for (const CsvRow& row : table->rows) {
    RunSummary::Picture picture;
    try {
      picture = summaryPictureOf(*table, row);
    } catch (const Error& e) {
      throw UsageError("--skip-done: " + *options.skipDone + ": " + e.what());
    }
    // A picture measured the other way (one fibre or every fibre) is measured again.
    const bool sameWay = picture.status != FileStatus::Measured || picture.fibres == options.allFibres;
    if (picture.status != FileStatus::Failed && sameWay && provenanceOf(*table, row.fields) == provenance)
      done.emplace(unguardedText(row.fields[pathColumn], table->style), &row);
  }
  for (std::size_t i = 0; i < plan.files.size(); ++i)
    if (const auto row = done.find(plan.files[i]); row != done.end()) kept[i] = row->second;
  return kept;
}

// The plan's pictures that have no kept row, and for each its index in the plan.
Plan withoutKept(const Plan& plan, const std::vector<const CsvRow*>& kept,
                 std::vector<std::size_t>& planIndex) {
  Plan rest;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (kept[i]) continue;
    planIndex.push_back(i);
    rest.files.push_back(plan.files[i]);
    rest.pages.push_back(plan.pages[i]);
    if (!plan.overlays.empty()) rest.overlays.push_back(plan.overlays[i]);
    if (!plan.rois.empty()) rest.rois.push_back(plan.rois[i]);
  }
  return rest;
}

// With --skip-done, the table of the rows so far (those kept and those measured, in the plan's
// order) is put in place of --csv's file every few seconds as well as at the end, so that a run
// stopped part-way, even by SIGKILL, is resumed by the same command: it loses no row it kept and
// at most the last seconds of its work.
// The segments table of --segments is put in place the same way, each picture's segment rows
// in its place.
class TableCheckpoint {
 public:
  // The rows kept so far, one text for each of the plan's pictures.
  TableCheckpoint(const char* option, std::string path, std::string header, std::vector<std::string> kept)
      : option_(option), path_(std::move(path)), header_(std::move(header)), rows_(std::move(kept)) {}

  // The row (or rows) of the plan's picture `index`; writes the table when it is due. A failed
  // write is told once: the table's writing at the end gives the run's status.
  void set(std::size_t index, std::string row, std::ostream& err) {
    rows_[index] = std::move(row);
    const auto start = std::chrono::steady_clock::now();
    if (start - last_ < interval_) return;
    std::string table = header_;
    for (const std::string& text : rows_) table += text;
    try {
      writeFileText(path_, table);
    } catch (const Error& e) {
      if (!told_) err << "merovac-cli: " << option_ << ": " << escapeControls(withCause(e)) << '\n';
      told_ = true;
    }
    // A large table is written more seldom, so that writing it takes no more than a twentieth
    // of the run.
    last_ = std::chrono::steady_clock::now();
    interval_ = std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(2),
                                                               20 * (last_ - start));
  }

 private:
  std::chrono::steady_clock::duration interval_ = std::chrono::seconds(2);
  const char* option_;
  std::string path_;
  std::string header_;
  std::vector<std::string> rows_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  bool told_ = false;
};

// A run given only --files-from lists that name nothing: its table is the header alone.
bool emptyLists(const Options& options, const Plan& plan) {
  return plan.files.empty() && options.inputs.empty() && !options.filesFrom.empty() &&
         plan.listingErrors.empty();
}

// What a run writes as its files are measured and at its end: the log (or the output given
// as -) on `out`; the failures, the bar and the summary on `err`; the files of --csv,
// --report and --xlsx.
class RunOutput {
 public:
  RunOutput(const Options& options, OutputFiles& files, std::ostream& out, std::ostream& err,
            ProgressBar& progress)
      : options_(options), files_(files), out_(out), err_(err), progress_(progress),
        outOption_(standardOutputOption(options)) {
    csvToOut_ = options.csv && *options.csv == "-";
    csv_ = csvToOut_ ? &out : files.csv ? &*files.csv : nullptr;
    if (csv_ && !options.noHeader) toOut([&] { writeCsvHeader(*csv_, options.csvStyle); });
    if (files.segments) writeSegmentsCsvHeader(*files.segments);
    progress_.show(0);
  }

  // Puts the tables of the rows so far in place of --csv's and --segments' files now and then
  // (TableCheckpoint).
  void checkpointEvery(TableCheckpoint* csv, TableCheckpoint* segments) {
    checkpoint_ = csv;
    segmentsCheckpoint_ = segments;
  }

  // A row kept from --skip-done's table, written as it was, and the picture's segments kept
  // with it.
  void keep(const CsvTableRead& table, const CsvRow& row, const KeptFibres* fibres) {
    progress_.erase();
    if (csvToOut_) {
      const std::string_view lineEnd = csvLineEnd(table.style);
      toOut([&] {
        out_ << escapeControls(std::string_view(row.bytes).substr(0, row.bytes.size() - lineEnd.size()))
             << lineEnd;
      });
    } else if (csv_) {
      *csv_ << row.bytes;
    }
    const RunSummary::Picture picture = summaryPictureOf(table, row);
    allMeasured_ = allMeasured_ && picture.status == FileStatus::Measured;
    if (fibres) {
      if (files_.segments) *files_.segments << fibres->segmentRows;
      summary_.add(fibres->report);
    } else {
      summary_.add(picture);
    }
    if (options_.xlsx) workbookRows_.push_back({&table, &row, 0, fibres ? &fibres->report : nullptr});
  }

  // The outcome of the `index`th picture measured, the plan's picture `planIndex`.
  void add(std::size_t index, std::size_t planIndex, Outcome& outcome) {
    const FileReport& report = outcome.report;
    // The bar shares the terminal with stdout: nothing may land behind it.
    progress_.erase();
    toOut([&] {
      if (!outOption_)
        for (const std::string& line : report.lines) out_ << escapeControls(line) << '\n';
      if (csvToOut_) {
        // On the terminal, a name's controls are escaped as in the log.
        std::ostringstream row;
        writeCsvRow(row, report, options_.csvStyle);
        const std::string text = row.str();
        const std::string_view lineEnd = csvLineEnd(options_.csvStyle);
        out_ << escapeControls(std::string_view(text).substr(0, text.size() - lineEnd.size()))
             << lineEnd;
      }
      if (progress_.enabled()) out_.flush();
    });
    if (csv_ && !csvToOut_) {
      std::ostringstream row;
      writeCsvRow(row, report, options_.csvStyle);
      *csv_ << row.str();
      if (checkpoint_) checkpoint_->set(planIndex, row.str(), err_);
    }
    if (files_.segments && report.fibres) {
      std::ostringstream rows;
      writeSegmentsCsvRows(rows, report.path, *report.fibres);
      *files_.segments << rows.str();
      if (segmentsCheckpoint_) segmentsCheckpoint_->set(planIndex, rows.str(), err_);
    }
    const std::string name = escapeControls(report.path);
    if (report.status == FileStatus::Failed)
      err_ << name << ": " << escapeControls(report.reasons.front()) << '\n';
    for (const std::string& warning : report.warnings)
      err_ << name << ": warning: " << escapeControls(warning) << '\n';
    if (!outcome.binAdvice.empty()) err_ << name << ": " << outcome.binAdvice << '\n';
    for (const std::string& error : outcome.outputErrors) {
      err_ << name << ": " << escapeControls(error) << '\n';
      writeFailed_ = true;
    }
    progress_.show(int(index) + 1);
    allMeasured_ = allMeasured_ && report.status == FileStatus::Measured;
    summary_.add(report);
    if (options_.xlsx) workbookRows_.push_back({nullptr, nullptr, reportRows_.size()});
    if (options_.report || options_.xlsx) reportRows_.push_back(std::move(outcome.report));
  }

  // Puts the files in place and writes the summary. The exit status: 3 when an output could
  // not be written, else 1 when a file got no width, else 0.
  int finish(const Parameters& parameters, const std::string& separator) {
    progress_.erase();
    toOut([&] { out_.flush(); });
    for (const auto& [option, table] :
         {std::pair{"--csv", &files_.csv}, std::pair{"--segments", &files_.segments}}) {
      if (!*table) continue;
      try {
        (*table)->commit();
      } catch (const Error& e) {
        err_ << "merovac-cli: " << option << ": " << escapeControls(withCause(e)) << '\n';
        writeFailed_ = true;
      }
    }
    writeWhole("--report", options_.report,
               [&] { return reportHtml({parameters, separator}, reportRows_); });
    writeWhole("--xlsx", options_.xlsx, [&] {
      // Every picture's segments in the table's order, the kept ones' read back.
      std::vector<const FileReport*> surveyed;
      for (const WorkbookRow& source : workbookRows_)
        if (const FileReport* report = source.kept ? source.keptFibres : &reportRows_[source.measured])
          surveyed.push_back(report);
      return xlsxTable(
          workbookRows_.size(),
          [&](std::size_t row, const TableColumn& column) {
            const WorkbookRow& source = workbookRows_[row];
            return source.kept ? cellOfRow(*source.table, *source.kept, column)
                               : column.cell(reportRows_[source.measured]);
          },
          surveyed);
    });
    if (options_.summary) summary_.write(err_, separator);
    if (!out_) {
      err_ << "merovac-cli: " << (outOption_ ? std::string(outOption_) + " -: " : std::string())
           << "Unable to write to standard output"
           << (stdoutError_ > 0 ? ": " + writeErrorCause(stdoutError_) : std::string()) << '\n';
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
  const char* outOption_;  // the output on stdout, or nullptr for the log
  bool csvToOut_ = false;
  TableCheckpoint* checkpoint_ = nullptr;
  TableCheckpoint* segmentsCheckpoint_ = nullptr;
  std::ostream* csv_ = nullptr;
  int stdoutError_ = 0;  // the cause of the first failed write to stdout, -1 unknown
  bool allMeasured_ = true;
  bool writeFailed_ = false;
  RunSummary summary_;
  std::vector<FileReport> reportRows_;
  // The workbook's rows in the table's order: a row kept from --skip-done's table (with its
  // segments read back, for --fibres all), or the measured picture reportRows_[measured].
  struct WorkbookRow {
    const CsvTableRead* table = nullptr;
    const CsvRow* kept = nullptr;
    std::size_t measured = 0;
    const FileReport* keptFibres = nullptr;
  };
  std::vector<WorkbookRow> workbookRows_;

  // Runs `write`, which writes to stdout, keeping the cause of its first failure.
  void toOut(const std::function<void()>& write) {
    errno = 0;
    write();
    if (!out_ && stdoutError_ == 0) stdoutError_ = errno != 0 ? errno : -1;
  }

  // The report or the workbook, made whole from every row at the end, into its file or onto
  // stdout. One too large for the memory left is a file not written, as on a full disk.
  template <typename Make>
  void writeWhole(const char* option, const std::optional<std::string>& path, const Make& make) {
    if (!path) return;
    try {
      const auto content = make();
      if (*path == "-") {
        toOut([&] {
          out_.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
          out_.flush();
        });
      } else {
        FileReplacement file(*path);
        file.write(content);
        file.commit();
      }
    } catch (const Error& e) {
      err_ << "merovac-cli: " << option << ": " << escapeControls(withCause(e)) << '\n';
      writeFailed_ = true;
    } catch (const std::bad_alloc&) {
      err_ << "merovac-cli: " << option << ": " << OutOfMemoryMessage << '\n';
      writeFailed_ = true;
    }
  }
};

int run(const std::vector<std::string>& args, const NumberSeparators& locale, std::ostream& out,
        std::ostream& err, bool errIsTerminal, bool outIsTerminal) {
  Options options;
  Parameters parameters;
  std::optional<double> settingsScale;
  Plan plan;
  std::optional<CsvTableRead> doneTable;
  std::vector<const CsvRow*> kept;
  std::vector<std::optional<KeptFibres>> keptFibres;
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
    if (options.join) return joinTables(options, decimalSeparator(options, locale), out, err);
    if (outIsTerminal && options.xlsx == "-")
      throw UsageError("--xlsx -: a workbook is not written to a terminal; redirect standard output");
    parameters = resolveParameters(options, locale, &settingsScale);
    plan = planFiles(options);
    kept = keptRows(options, parameters, plan, doneTable);
    keptFibres = keptSegments(options, doneTable ? &*doneTable : nullptr, kept);
    if (options.xlsx) {
      try {
        checkXlsxRows(plan.files.size());
      } catch (const Error& e) {
        throw UsageError(std::string("--xlsx: ") + e.what());
      }
    }
    // Without a picture there is nothing to write, and no folder is made; but a run over lists
    // alone writes its table's header for an empty list, as a part of an archive may be.
    if (!plan.files.empty() || emptyLists(options, plan)) openOutputs(options, files);
  } catch (const UsageError& e) {
    err << "merovac-cli: " << escapeControls(e.what()) << '\n' << usageLine << '\n';
    return 2;
  } catch (const Error& e) {
    err << "merovac-cli: " << escapeControls(withCause(e)) << '\n';
    return 2;
  }

  for (const std::string& message : plan.listingErrors)
    err << "merovac-cli: " << escapeControls(message) << '\n';
  if (plan.files.empty() && !emptyLists(options, plan)) {
    err << "merovac-cli: no pictures to measure\n";
    return 1;
  }

  const std::string separator = decimalSeparator(options, locale);
  std::vector<std::size_t> planIndex;
  const Plan toMeasure = withoutKept(plan, kept, planIndex);
  const int workers = runWorkers(options.jobs, options.bin, toMeasure.files.size());
  const FilterThreadsForRun filterThreads(workers);
  ProgressBar progress(err, int(toMeasure.files.size()), errIsTerminal && !options.quiet);
  RunOutput output(options, files, out, err, progress);
  std::optional<TableCheckpoint> checkpoint, segmentsCheckpoint;
  if (options.skipDone && files.csv) {
    std::ostringstream header;
    writeCsvHeader(header, options.csvStyle);
    std::vector<std::string> rows(kept.size()), segmentRows(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i]) rows[i] = kept[i]->bytes;
      if (keptFibres[i]) segmentRows[i] = keptFibres[i]->segmentRows;
    }
    checkpoint.emplace("--csv", *options.csv, header.str(), std::move(rows));
    if (files.segments)
      segmentsCheckpoint.emplace("--segments", *options.segments, segmentsCsvHeader(), std::move(segmentRows));
    output.checkpointEvery(&*checkpoint, segmentsCheckpoint ? &*segmentsCheckpoint : nullptr);
  }
  // The kept rows take their places between the measured ones, in the plan's order.
  std::size_t written = 0;
  const auto keepUpTo = [&](std::size_t end) {
    for (; written < end; ++written)
      if (kept[written]) output.keep(*doneTable, *kept[written], keptFibres[written] ? &*keptFibres[written] : nullptr);
  };
  measureInOrder(toMeasure, parameters, separator, options.log, options.report.has_value(),
                 {options.scale, options.bin, settingsScale, options.scaleY, options.bits},
                 options.allFibres ? std::optional(options.polarity) : std::nullopt, workers,
                 [&](std::size_t index, Outcome& outcome) {
                   keepUpTo(planIndex[index]);
                   output.add(index, planIndex[index], outcome);
                   written = planIndex[index] + 1;
                 });
  keepUpTo(plan.files.size());
  const int status = output.finish(parameters, separator);
  return status == 0 && !plan.listingErrors.empty() ? 1 : status;
}

}  // namespace

int runCli(const std::vector<std::string>& args, const NumberSeparators& locale,
           std::ostream& out, std::ostream& err, bool errIsTerminal, bool outIsTerminal) {
  // Whatever the run could not get, it ends with a message, never with an abort.
  try {
    return run(args, locale, out, err, errIsTerminal, outIsTerminal);
  } catch (const std::bad_alloc&) {
    err << "merovac-cli: " << OutOfMemoryMessage << '\n';
  } catch (const std::system_error& e) {
    err << "merovac-cli: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace merovac::cli
