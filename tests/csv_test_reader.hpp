#pragma once

// CSV text read back by the tests, its columns found by name.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace merovac {

// Reads CSV text by the standard quoting rules: rows of fields, split at `separator`; a CR
// before a line's end is dropped.
inline std::vector<std::vector<std::string>> parseCsv(const std::string& text, char separator = ',') {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = rows.back().back();
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      field += c;
    }
  }
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

// The field of rows[row] in the column that rows[0] names `name`; throws when there is none.
inline const std::string& fieldOf(const std::vector<std::vector<std::string>>& rows, std::size_t row,
                                  const std::string& name) {
  const std::vector<std::string>& header = rows.at(0);
  const auto column = std::find(header.begin(), header.end(), name);
  if (column == header.end()) throw std::runtime_error("no column " + name);
  return rows.at(row).at(std::size_t(column - header.begin()));
}

// The field of `row` under the header's column `name`, so that a column added later moves no
// test; empty when there is none.
inline std::string fieldOf(const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& row,
                           std::string_view name) {
  const auto column = std::find(rows[0].begin(), rows[0].end(), name);
  const std::size_t index = std::size_t(column - rows[0].begin());
  return index < row.size() ? row[index] : std::string();
}

}  // namespace merovac
