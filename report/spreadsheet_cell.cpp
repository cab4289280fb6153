/*
 * Puts one apostrophe in front of a text cell and takes it off again; both directions test the
 * same set of first characters, so they must change together.
 */
#include "report/spreadsheet_cell.hpp"

namespace merovac {

namespace {
constexpr std::string_view formulaStarts = "=+-@\t\r'";
}  // namespace

std::string spreadsheetText(std::string_view text) {
  if (!text.empty() && formulaStarts.find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

std::string textOfSpreadsheetText(std::string_view cell) {
  // "'5" keeps its apostrophe, since 5 is not in the set.
  if (cell.size() >= 2 && cell[0] == '\'' && formulaStarts.find(cell[1]) != std::string_view::npos)
    cell.remove_prefix(1);
  return std::string(cell);
}

}  // namespace merovac
