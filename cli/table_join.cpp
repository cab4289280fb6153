/*
 * Joins the tables of earlier runs into one and makes the segments table, workbook, report and
 * summary from the joined rows. joinTables checks the outputs, reads the parts, indexes their rows
 * by picture path, puts them in part order or in that of the --files-from lists, and only then
 * writes, the joined table first. Rows are handled as pointers into the tables read, which
 * therefore must not change once indexing has begun. Status 2 is a refusal with nothing written, 3
 * an output that failed, 1 a join that does not match the list or whose listing had errors.
 */
#include "cli/table_join.hpp"

#include <algorithm>
#include <map>
#include <new>

#include "cli/log_escape.hpp"
#include "cli/measure_in_order.hpp"
#include "cli/run_plan.hpp"
#include "platform/error.hpp"
#include "platform/safe_write.hpp"
#include "report/csv_read.hpp"
#include "report/fibre_tables.hpp"
#include "report/html_report.hpp"
#include "report/xlsx_table.hpp"

namespace merovac::cli {
namespace {

// Where a picture's path was first met: `part` indexes both the tables and their names, and `row`
// points into that table.
struct Placed {
  std::size_t part;
  const CsvRow* row;
};

// Writes `content` to `path`, or to `out` for "-".
template <typename Content>
void writeOutput(const std::string& path, const Content& content, std::ostream& out) {
  if (path != "-") {
    // commit comes last, so an Error while writing leaves it uncalled.
    FileReplacement file(path);
    file.write(content);
    file.commit();
    return;
  }
  out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
  // Flushed before the check, so that a failure of buffered output is noticed here too.
  out.flush();
  if (!out) throw Error("Unable to write to standard output");
}

// The report's pictures: each measured again as its row says (its parameters, its bin, its
// scale when it came from --scale), which gives the row again, with the thumbnail, where the
// picture can still be read; else the row as the table has it, with a note.
std::vector<FileReport> reportsOfRows(const CsvTableRead& table, const std::vector<const CsvRow*>& rows,
                                      const std::string& decimalSeparator) {
  // Sized beforehand, because the callback below stores each report by its row's index.
  std::vector<FileReport> reports(rows.size());
  if (rows.empty()) return reports;
  // The first row speaks for all of them: joinTables has already refused rows whose provenance
  // differs.
  const Parameters parameters = parametersOfRow(table, *rows.front());
  const int bin = reportOfRow(table, *rows.front(), {}).bin;
  Plan plan;
  for (const CsvRow* row : rows) {
    plan.files.push_back(unguardedText(row->fields[table.column("path")], table.style));
    // A name that no longer tells its page is read whole, and its row then shown from the table.
    PagedFile paged{plan.files.back()};
    try {
      paged = pagedFile(plan.files.back());
    } catch (const Error&) {
    }
    plan.pages.push_back(std::move(paged));
  }
  const int workers = runWorkers(std::nullopt, bin, rows.size());
  const FilterThreadsForRun filterThreads(workers);
  measureInOrder(plan, parameters, decimalSeparator, LogMode::Batch, true, {std::nullopt, bin}, std::nullopt, workers,
                 [&](std::size_t index, Outcome& outcome) {
                   const CsvRow& row = *rows[index];
                   FileReport& report = outcome.report;
                   const std::string source = row.fields[table.column("scale_source")];
                   // A scale given by --scale is no property of the picture, so it is taken over
                   // from the row before the comparison; without it the fields could not match.
                   if (source == scaleSourceName(ScaleSource::Option))
                     report.scale = reportOfRow(table, row, {}).scale;
                   // All fields must agree for the new measurement to be shown. A single differing
                   // one, such as another width, brings back the table's own row with the note.
                   reports[index] = csvFieldsOf(report, table.style) == row.fields
                                        ? std::move(report)
                                        : reportOfRow(table, row,
                                                      "Obrázek už nelze přečíst nebo dnes dává "
                                                      "jiný výsledek: údaje jsou z tabulky");
                 });
  return reports;
}

}  // namespace

int joinTables(const Options& options, const std::string& decimalSeparator, std::ostream& out,
               std::ostream& err) {
  const auto refuse = [&](const std::string& message) {
    err << "merovac-cli: --join: " << escapeControls(message) << '\n';
    return 2;
  };
  // The pictures' tables, and the segments tables of --fibres all's parts, each with its name.
  std::vector<CsvTableRead> parts, segmentParts;
  std::vector<std::string> partNames, segmentPartNames;
  std::vector<std::string> listed;
  std::vector<std::string> listingErrors;
  try {
    std::vector<Input> inputs;
    // No input here names an option that may rewrite it, so `--join a.csv a.csv b.csv` is refused
    // before any part is read.
    for (const std::string& part : options.inputs) inputs.push_back({part, "the part " + part});
    for (const std::string& list : options.filesFrom)
      if (list != "-") inputs.push_back({list, "the list of --files-from " + list});
    std::vector<Output> outputs;
    if (*options.join != "-") outputs.push_back({"--join", *options.join, "the joined table"});
    if (options.xlsx && *options.xlsx != "-")
      outputs.push_back({"--xlsx", *options.xlsx, "the workbook of --xlsx"});
    if (options.report && *options.report != "-")
      outputs.push_back({"--report", *options.report, "the report of --report"});
    if (options.segments) outputs.push_back({"--segments", *options.segments, "the segments table of --segments"});
    checkOutputs(inputs, outputs);
    for (const std::string& part : options.inputs) {
      bool segments = false;
      // Table and name go to the same pair of vectors, so an index into one fits the other; the
      // messages below rely on that.
      CsvTableRead table = readEitherTable(part, segments);
      (segments ? segmentParts : parts).push_back(std::move(table));
      (segments ? segmentPartNames : partNames).push_back(part);
      if (!segments) parts.back().style.rawText = options.csvStyle.rawText;
    }
    // The first pictures' table is the reference for header, style and columns below, so there
    // must be one.
    if (parts.empty()) throw UsageError("--join: no pictures' table among the parts, only segments tables");
    if (!options.filesFrom.empty()) {
      // The lists are expanded as for a measuring run, folders into pictures and files into pages,
      // so that the names can be looked up among the tables' paths.
      Plan listedPlan = picturesOf(listedNames(options));
      listed = std::move(listedPlan.files);
      listingErrors = std::move(listedPlan.listingErrors);
    }
  } catch (const UsageError& e) {
    err << "merovac-cli: " << escapeControls(e.what()) << '\n' << usageLine << '\n';
    return 2;
  } catch (const Error& e) {
    return refuse(withCause(e));
  }

  const CsvTableRead& first = parts.front();
  std::optional<std::string> provenance;
  std::size_t provenancePart = 0;
  std::map<std::string, Placed> byPath;
  std::vector<const CsvRow*> inPartOrder;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const CsvTableRead& part = parts[p];
    const std::string& name = partNames[p];
    // Equal headers let the columns of the first table serve for the rows of every part later on.
    if (part.header != first.header)
      return refuse(name + ": its header differs from that of " + partNames.front());
    const std::size_t pathColumn = part.column("path");
    for (const CsvRow& row : part.rows) {
      const std::string rowProvenance = provenanceOf(part, row.fields);
      // The first row met in any part sets the provenance, so a part with only a header neither
      // sets nor breaks it.
      if (!provenance) {
        provenance = rowProvenance;
        provenancePart = p;
      } else if (rowProvenance != *provenance) {
        return refuse(name + ": measured with " + rowProvenance + ", but " +
                      partNames[provenancePart] + " with " + *provenance);
      }
      const std::string path = unguardedText(row.fields[pathColumn], part.style);
      const auto [placed, isNew] = byPath.emplace(path, Placed{p, &row});
      if (isNew) {
        inPartOrder.push_back(&row);
        continue;
      }
      const std::string where = path + ": in " + partNames[placed->second.part] +
                                (placed->second.part == p ? "" : " and in " + name);
      // A repeated path is accepted only with identical bytes. The same row in a.csv and b.csv is
      // kept once with a note; twice within a.csv, it is dropped without one.
      if (placed->second.row->bytes != row.bytes)
        return refuse(where + " with different rows");
      if (placed->second.part != p) err << "merovac-cli: --join: " << escapeControls(where) << ", kept once\n";
    }
  }

  std::vector<const CsvRow*> joined = inPartOrder;
  int status = 0;
  // The list decides both order and selection. With a, b and c in the parts and c, a, d in the
  // list, the joined rows are c and a; d is reported as in no part, b as left out, and the status
  // becomes 1 while the outputs are still written.
  if (!options.filesFrom.empty()) {
    for (const std::string& message : listingErrors)
      err << "merovac-cli: --join: " << escapeControls(message) << '\n';
    if (!listingErrors.empty()) status = 1;
    joined.clear();
    std::map<std::string, bool> isListed;
    for (const std::string& picture : listed) {
      isListed[picture] = true;
      const auto placed = byPath.find(picture);
      if (placed == byPath.end()) {
        err << "merovac-cli: --join: " << escapeControls(picture) << ": in no part\n";
        status = 1;
      } else {
        joined.push_back(placed->second.row);
      }
    }
    for (const auto& [path, placed] : byPath)
      if (!isListed.contains(path)) {
        err << "merovac-cli: --join: " << escapeControls(path) << ": in "
            << escapeControls(partNames[placed.part]) << " but not in the list, left out\n";
        status = 1;
      }
  }

  // Each picture's segments from the segments parts, once; a picture's rows in two parts must
  // be equal.
  std::map<std::string, std::pair<std::size_t, std::vector<const CsvRow*>>> segmentsOf;
  for (std::size_t p = 0; p < segmentParts.size(); ++p) {
    // Rows are grouped by picture within one part first, since a picture's segments are compared
    // as a whole: two rows in one part and the same two plus a third in another are refused. Equal
    // groups are kept from the first part.
    std::map<std::string, std::vector<const CsvRow*>> here;
    for (const CsvRow& row : segmentParts[p].rows)
      here[unguardedText(row.fields[segmentParts[p].column("path")], CsvStyle{})].push_back(&row);
    for (auto& [path, rows] : here) {
      const auto [placed, isNew] = segmentsOf.emplace(path, std::pair{p, rows});
      const auto bytesOf = [](const std::vector<const CsvRow*>& of) {
        std::string bytes;
        for (const CsvRow* row : of) bytes += row->bytes;
        return bytes;
      };
      if (!isNew && bytesOf(placed->second.second) != bytesOf(rows))
        return refuse(path + ": in " + segmentPartNames[placed->second.first] + " and in " + segmentPartNames[p] +
                      " with different segments");
    }
  }
  // A plain join does not need the segments, so their absence is refused only for these options.
  const bool needsSegments = options.summary || options.xlsx || options.segments;
  RunSummary summary;
  // The pictures of --fibres all with their segments read back, in the joined order, and the
  // segments' rows.
  std::vector<FileReport> surveyed;
  std::string segmentRows;
  try {
    for (const CsvRow* row : joined) {
      const RunSummary::Picture picture = summaryPictureOf(first, *row);
      // A picture without a fibre survey needs nothing from the segments parts; its row is enough
      // for the summary.
      if (!picture.fibres) {
        summary.add(picture);
        continue;
      }
      const std::string path = unguardedText(row->fields[first.column("path")], first.style);
      if (options.report)
        return refuse(path + ": measured with --fibres all, which --report does not measure again: make "
                      "the report with a run of --fibres all over the pictures");
      const auto found = segmentsOf.find(path);
      FileReport report;
      report.path = path;
      report.status = FileStatus::Measured;
      if (found != segmentsOf.end()) {
        report.fibres = surveyOfRows(first, *row, segmentParts[found->second.first], found->second.second);
        // Gathered in joined order, so the segments table follows the pictures' table.
        for (const CsvRow* segment : found->second.second) segmentRows += segment->bytes;
      } else if (row->fields[first.column("fibre_segments")] == "0") {
        // A row that counts no segments needs no segments table; an empty list of rows stands for
        // them.
        report.fibres = surveyOfRows(first, *row, first, {});
      }
      // Still empty when no segments were found or surveyOfRows gave nothing; the picture then
      // stays in the joined table only.
      if (!report.fibres) {
        if (needsSegments)
          return refuse(path + ": measured with --fibres all, and no segments table among the parts holds its "
                        "segments whole, which --summary, --xlsx and --segments need: give the parts' --segments "
                        "tables too");
        continue;
      }
      summary.add(report);
      // Moved only after the summary has used it.
      surveyed.push_back(std::move(report));
    }
  } catch (const Error& e) {
    return refuse(std::string(e.what()));
  }
  try {
    if (*options.join == "-") {
      // On standard output a name's controls are escaped, as in a run's --csv -.
      out << first.header;
      // The line end is cut off before escaping and put back after it, or it would be escaped
      // along with the controls in the names.
      const std::string_view lineEnd = csvLineEnd(first.style);
      for (const CsvRow* row : joined)
        out << escapeControls(std::string_view(row->bytes).substr(0, row->bytes.size() - lineEnd.size()))
            << lineEnd;
      out.flush();
      if (!out) throw Error("Unable to write to standard output");
    } else {
      // A file gets the rows' bytes unchanged. If this table cannot be written, the other outputs
      // are not tried.
      std::string table = first.header;
      for (const CsvRow* row : joined) table += row->bytes;
      writeFileText(*options.join, table);
    }
  } catch (const Error& e) {
    err << "merovac-cli: --join: " << escapeControls(withCause(e)) << '\n';
    return 3;
  }
  // The workbook and the report, each tried whether or not the other could be written.
  bool written = true;
  const auto writeWhole = [&](const char* option, const std::optional<std::string>& path,
                              const auto& make) {
    if (!path) return;
    try {
      // make() runs inside the try, so running out of memory while building one output is reported
      // for that option and the next is still tried. Without the option nothing is built.
      writeOutput(*path, make(), out);
    } catch (const Error& e) {
      err << "merovac-cli: " << option << ": " << escapeControls(withCause(e)) << '\n';
      written = false;
    } catch (const std::bad_alloc&) {
      err << "merovac-cli: " << option << ": " << OutOfMemoryMessage << '\n';
      written = false;
    }
  };
  writeWhole("--segments", options.segments, [&] { return segmentsCsvHeader() + segmentRows; });
  writeWhole("--xlsx", options.xlsx, [&] {
    // Pointers into `surveyed`, which no longer grows at this point.
    std::vector<const FileReport*> fibres;
    for (const FileReport& report : surveyed) fibres.push_back(&report);
    return xlsxTable(
        joined.size(),
        [&](std::size_t row, const TableColumn& column) { return cellOfRow(first, *joined[row], column); }, fibres);
  });
  writeWhole("--report", options.report, [&] {
    const std::vector<FileReport> reports = reportsOfRows(first, joined, decimalSeparator);
    // With no rows joined there is none to read parameters from, so the defaults stand in.
    const Parameters parameters = joined.empty() ? Parameters{} : parametersOfRow(first, *joined.front());
    return reportHtml({parameters, decimalSeparator}, reports);
  });
  // A failed output outweighs the status 1 of an incomplete join, and the summary is then left
  // out.
  if (!written) return 3;
  if (options.summary) summary.write(err, decimalSeparator);
  return status;
}

}  // namespace merovac::cli
