#include "report/spreadsheet_cell.hpp"

namespace merovac {

std::string spreadsheetText(std::string_view text) {
  constexpr std::string_view formulaStarts = "=+-@\t\r'";
  if (!text.empty() && formulaStarts.find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

}  // namespace merovac
