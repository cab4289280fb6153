#include "cli/table_join.hpp"

#include <map>
#include <new>

#include "cli/log_escape.hpp"
#include "cli/run_plan.hpp"
#include "platform/error.hpp"
#include "platform/safe_write.hpp"
#include "report/csv_read.hpp"
#include "report/xlsx_table.hpp"

namespace merovac::cli {
namespace {

struct Placed {
  std::size_t part;
  const CsvRow* row;
};

}  // namespace

int joinTables(const Options& options, const std::string& decimalSeparator, std::ostream& out,
               std::ostream& err) {
  const auto refuse = [&](const std::string& message) {
    err << "merovac-cli: --join: " << escapeControls(message) << '\n';
    return 2;
  };
  std::vector<CsvTableRead> parts;
  std::vector<std::string> listed;
  std::vector<std::string> listingErrors;
  try {
    std::vector<Input> inputs;
    for (const std::string& part : options.inputs) inputs.push_back({part, "the part " + part});
    for (const std::string& list : options.filesFrom)
      if (list != "-") inputs.push_back({list, "the list of --files-from " + list});
    std::vector<Output> outputs;
    if (*options.join != "-") outputs.push_back({"--join", *options.join, "the joined table"});
    if (options.xlsx && *options.xlsx != "-")
      outputs.push_back({"--xlsx", *options.xlsx, "the workbook of --xlsx"});
    checkOutputs(inputs, outputs);
    for (const std::string& part : options.inputs) parts.push_back(*readCsvTable(part));
    if (!options.filesFrom.empty()) listed = picturesOf(listedNames(options), listingErrors);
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
    const std::string& name = options.inputs[p];
    if (part.header != first.header)
      return refuse(name + ": its header differs from that of " + options.inputs.front());
    const std::size_t pathColumn = part.column("path");
    for (const CsvRow& row : part.rows) {
      const std::string rowProvenance = provenanceOf(part, row.fields);
      if (!provenance) {
        provenance = rowProvenance;
        provenancePart = p;
      } else if (rowProvenance != *provenance) {
        return refuse(name + ": measured with " + rowProvenance + ", but " +
                      options.inputs[provenancePart] + " with " + *provenance);
      }
      const std::string path = unguardedText(row.fields[pathColumn], options.csvStyle);
      const auto [placed, isNew] = byPath.emplace(path, Placed{p, &row});
      if (isNew) {
        inPartOrder.push_back(&row);
        continue;
      }
      const std::string where = path + ": in " + options.inputs[placed->second.part] +
                                (placed->second.part == p ? "" : " and in " + name);
      if (placed->second.row->bytes != row.bytes)
        return refuse(where + " with different rows");
      if (placed->second.part != p) err << "merovac-cli: --join: " << escapeControls(where) << ", kept once\n";
    }
  }

  std::vector<const CsvRow*> joined = inPartOrder;
  int status = 0;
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
            << escapeControls(options.inputs[placed.part]) << " but not in the list, left out\n";
        status = 1;
      }
  }

  RunSummary summary;
  try {
    for (const CsvRow* row : joined) summary.add(summaryPictureOf(first, *row));
  } catch (const Error& e) {
    return refuse(std::string(e.what()));
  }
  try {
    if (*options.join == "-") {
      // On standard output a name's controls are escaped, as in a run's --csv -.
      out << first.header;
      const std::string_view lineEnd = csvLineEnd(first.style);
      for (const CsvRow* row : joined)
        out << escapeControls(std::string_view(row->bytes).substr(0, row->bytes.size() - lineEnd.size()))
            << lineEnd;
      out.flush();
      if (!out) throw Error("Unable to write to standard output");
    } else {
      std::string table = first.header;
      for (const CsvRow* row : joined) table += row->bytes;
      writeFileText(*options.join, table);
    }
  } catch (const Error& e) {
    err << "merovac-cli: --join: " << escapeControls(withCause(e)) << '\n';
    return 3;
  }
  if (options.xlsx) {
    try {
      const std::vector<std::uint8_t> workbook =
          xlsxTable(joined.size(), [&](std::size_t row, const TableColumn& column) {
            return cellOfRow(first, *joined[row], column);
          });
      if (*options.xlsx == "-") {
        out.write(reinterpret_cast<const char*>(workbook.data()), std::streamsize(workbook.size()));
        out.flush();
        if (!out) throw Error("Unable to write to standard output");
      } else {
        writeFileBytes(*options.xlsx, workbook);
      }
    } catch (const Error& e) {
      err << "merovac-cli: --xlsx: " << escapeControls(withCause(e)) << '\n';
      return 3;
    } catch (const std::bad_alloc&) {
      err << "merovac-cli: --xlsx: " << OutOfMemoryMessage << '\n';
      return 3;
    }
  }
  if (options.summary) summary.write(err, decimalSeparator);
  return status;
}

}  // namespace merovac::cli
