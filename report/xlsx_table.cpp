#include "report/xlsx_table.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/bounded_read.hpp"
#include "platform/error.hpp"
#include "platform/safe_write.hpp"
#include "platform/temporary_name.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_table.hpp"
#include "report/fibre_tables.hpp"

#if MEROVAC_HAS_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace merovac {

#if MEROVAC_HAS_XLSXWRITER
namespace {

// One line of the CSV table split into its fields, quotes undone.
std::vector<std::string> csvFields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<double> numberIn(const std::string& field) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// The CSV's lines, so that the workbook has exactly its columns, those added later included.
std::vector<std::vector<std::string>> csvTable(const std::vector<FileReport>& reports) {
  std::ostringstream table;
  writeCsvHeader(table);
  for (const FileReport& report : reports) writeCsvRow(table, report);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::istringstream lines(table.str());
  // A field's line break is quoted: a row ends where the quotes are balanced.
  for (std::string part; std::getline(lines, part);) {
    line += part;
    if (std::count(line.begin(), line.end(), '"') % 2 != 0) {
      line += '\n';
      continue;
    }
    rows.push_back(csvFields(line));
    line.clear();
  }
  return rows;
}

struct Workbook {
  lxw_workbook* book;
  ~Workbook() {
    if (book != nullptr) workbook_close(book);
  }
};

void check(lxw_error status) {
  if (status != LXW_NO_ERROR) throw Error(std::string("Unable to write the workbook: ") + lxw_strerror(status));
}

// A folder of its own for the library's files, removed with everything in it.
struct PrivateFolder {
  std::filesystem::path path;
  PrivateFolder()
      : path(std::filesystem::temp_directory_path() / pathFromUtf8(temporaryNameFor("merovac-xlsx"))) {
    std::filesystem::create_directory(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

bool xlsxAvailable() { return true; }

std::vector<std::uint8_t> xlsxTable(const std::vector<FileReport>& reports) {
  const std::vector<std::vector<std::string>> rows = csvTable(reports);
  const PrivateFolder folder;
  const std::string file = utf8FromPath(folder.path / "table.xlsx");
  const std::string tmpdir = utf8FromPath(folder.path);
  {
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    Workbook workbook{workbook_new_opt(file.c_str(), &options)};
    if (workbook.book == nullptr) throw Error("Unable to write the workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.book, "Výsledky");
    lxw_format* header = workbook_add_format(workbook.book);
    format_set_bold(header);
    const auto fill = [&](lxw_color_t colour) {
      lxw_format* format = workbook_add_format(workbook.book);
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, colour);
      return format;
    };
    lxw_format* good = fill(0xC6EFCE);
    lxw_format* doubtful = fill(0xFFEB9C);
    lxw_format* bad = fill(0xFFC7CE);
    const std::vector<std::string>& names = rows.front();
    for (std::size_t column = 0; column < names.size(); ++column)
      check(worksheet_write_string(sheet, 0, lxw_col_t(column), names[column].c_str(), header));
    for (std::size_t row = 1; row < rows.size(); ++row) {
      const FileReport& report = reports[row - 1];
      for (std::size_t column = 0; column < rows[row].size() && column < names.size(); ++column) {
        const std::string& name = names[column];
        // The texts as the report has them, not as the CSV guards them.
        const std::string text = name == "path"      ? report.path
                                 : name == "message" ? reasonsText(report)
                                                     : rows[row][column];
        lxw_format* format = nullptr;
        if (name == "status" && report.status != FileStatus::Measured) format = bad;
        if (name == "quality" && !text.empty()) format = text == "ok" ? good : doubtful;
        const lxw_row_t at = lxw_row_t(row);
        const std::optional<double> number = name == "path" || name == "message" ? std::nullopt : numberIn(text);
        if (number)
          check(worksheet_write_number(sheet, at, lxw_col_t(column), *number, format));
        else if (!text.empty())
          check(worksheet_write_string(sheet, at, lxw_col_t(column), text.c_str(), format));
      }
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, 0, 0, 40, nullptr);
    // Every fibre's segments, a sheet of their own.
    if (std::any_of(reports.begin(), reports.end(), [](const FileReport& r) { return r.fibres.has_value(); })) {
      lxw_worksheet* segments = workbook_add_worksheet(workbook.book, "Segmenty");
      const std::vector<std::string> columns = segmentColumnNames();
      for (std::size_t column = 0; column < columns.size(); ++column)
        check(worksheet_write_string(segments, 0, lxw_col_t(column), columns[column].c_str(), header));
      lxw_row_t at = 1;
      for (const FileReport& report : reports) {
        if (!report.fibres) continue;
        for (const FibreSegment& segment : report.fibres->segments) {
          const std::vector<FibreCell> cells = segmentRow(report.path, segment);
          for (std::size_t column = 0; column < cells.size(); ++column) {
            const FibreCell& cell = cells[column];
            lxw_format* format = columns[column] == "quality" ? (cell.text == "ok" ? good : doubtful) : nullptr;
            if (cell.number)
              check(worksheet_write_number(segments, at, lxw_col_t(column), *cell.number, format));
            else if (!cell.text.empty())
              check(worksheet_write_string(segments, at, lxw_col_t(column), cell.text.c_str(), format));
          }
          ++at;
        }
      }
      worksheet_freeze_panes(segments, 1, 0);
      worksheet_set_column(segments, 0, 0, 40, nullptr);
    }
    lxw_workbook* book = workbook.book;
    workbook.book = nullptr;
    check(workbook_close(book));
  }
  InputFile input(file);
  std::vector<std::uint8_t> bytes;
  input.read(bytes, std::size_t(input.size()));
  return bytes;
}

#else

bool xlsxAvailable() { return false; }

std::vector<std::uint8_t> xlsxTable(const std::vector<FileReport>&) {
  throw Error("This build writes no Excel workbooks");
}

#endif

void writeXlsxFile(const std::string& path, const std::vector<FileReport>& reports) {
  writeFileBytes(path, xlsxTable(reports));
}

}  // namespace merovac
