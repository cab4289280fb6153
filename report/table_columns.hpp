#pragma once

#include <span>
#include <string>
#include <string_view>

#include "report/file_report.hpp"

namespace merovac {

// One cell of the results table, as every table writer (the CSV, the workbook) takes it.
struct TableCell {
  enum class Kind {
    Empty,
    Text,    // from outside the program (a path, a message): guarded where a spreadsheet reads it
    Word,    // one of the program's own names or codes: "measured", "ok", "lpf1=4;prah=30"
    Number,  // `text` is the shortest decimal that reads back to the value, with a point
  };
  Kind kind = Kind::Empty;
  std::string text;
  // How a spreadsheet colours it: a refusal, a doubtful and a good verdict.
  enum class Mark { None, Good, Doubtful, Bad };
  Mark mark = Mark::None;
  // A Number that is a count or a setting, never a fraction: a script reads it as an integer.
  bool whole = false;
};

// A column of the results table. `name` heads it in row 1 of every table and never changes;
// `caption` and `unit` are its Czech heading ("Šířka", "px"), `meaning` one Czech sentence for
// the workbook's sheet of descriptions. `cell` gives a picture's cell.
struct TableColumn {
  std::string_view name;
  std::string_view caption;
  std::string_view unit;
  std::string_view meaning;
  TableCell (*cell)(const FileReport& report);
};

// The columns in table order; a new one is appended at the end.
std::span<const TableColumn> tableColumns();

// The column of that name; Error when there is none.
const TableColumn& tableColumn(std::string_view name);

// A cell of `column` read back from a table: `text` as the cell had it (a number with a point),
// of the kind the column writes and marked as it marks it; empty for an empty text.
TableCell cellFromText(const TableColumn& column, std::string text);

// "Šířka [px]", or the caption alone for a column without a unit.
std::string columnHeading(const TableColumn& column);

}  // namespace merovac
