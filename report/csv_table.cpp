#include "report/csv_table.hpp"

#include <algorithm>
#include <sstream>

#include "settings/number_text.hpp"
#include "platform/safe_write.hpp"
#include "report/spreadsheet_cell.hpp"
#include "report/table_columns.hpp"

namespace merovac {
namespace {

bool excelCs(const CsvStyle& style) {
  return style.dialect == CsvStyle::Dialect::ExcelCs;
}
char separatorOf(const CsvStyle& style) {
  return excelCs(style) ? ';' : ',';
}

std::string quotedWhereNeeded(std::string_view text, const CsvStyle& style) {
  const char special[] = {separatorOf(style), '"', '\r', '\n'};
  if (text.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

template <typename Field>
void writeLine(std::ostream& out, const CsvStyle& style, Field field) {
  bool first = true;
  for (const TableColumn& column : tableColumns()) {
    if (!first) out << separatorOf(style);
    first = false;
    out << field(column);
  }
  out << csvLineEnd(style);
}

}  // namespace

std::string_view csvLineEnd(const CsvStyle& style) {
  return excelCs(style) ? "\r\n" : "\n";
}

std::string csvField(std::string_view text, const CsvStyle& style) {
  return quotedWhereNeeded(style.rawText ? std::string(text) : spreadsheetText(text), style);
}

std::string csvCell(const TableCell& cell, const CsvStyle& style) {
  switch (cell.kind) {
    case TableCell::Kind::Text:
      return csvField(cell.text, style);
    case TableCell::Kind::Number: {
      std::string number = cell.text;
      if (excelCs(style)) std::replace(number.begin(), number.end(), '.', ',');
      return number;
    }
    case TableCell::Kind::Word:
      return quotedWhereNeeded(cell.text, style);
    case TableCell::Kind::Empty:
      break;
  }
  return {};
}

void writeCsvHeader(std::ostream& out, const CsvStyle& style) {
  if (excelCs(style)) out << "\xEF\xBB\xBF";
  writeLine(out, style, [](const TableColumn& column) { return std::string(column.name); });
}

void writeCsvRow(std::ostream& out, const FileReport& report, const CsvStyle& style) {
  writeLine(out, style,
            [&](const TableColumn& column) { return csvCell(column.cell(report), style); });
}

void writeCsvFile(const std::string& path, const std::vector<FileReport>& reports,
                  const CsvStyle& style) {
  std::ostringstream table;
  writeCsvHeader(table, style);
  for (const FileReport& report : reports) writeCsvRow(table, report, style);
  writeFileText(path, table.str());
}

}  // namespace merovac
