#pragma once

#include <string>
#include <string_view>

namespace merovac {

// A text cell for any table a spreadsheet may open (the CSV, the clipboard, a workbook):
// a text that begins with "=", "+", "-", "@", a tab or a carriage return gets a leading
// apostrophe, so that a spreadsheet shows it as text instead of evaluating it as a formula
// (a file named "=HYPERLINK(...)" would otherwise become a live link). A text that begins with
// an apostrophe gets one too, so that a reader gets the text back unambiguously: it strips one
// leading apostrophe when the next character is one of = + - @ tab CR '. Numbers are not text
// cells: a negative slope is written as it is.
std::string spreadsheetText(std::string_view text);
// The text back from spreadsheetText's cell.
std::string textOfSpreadsheetText(std::string_view cell);

}  // namespace merovac
