/*
 * Builds an Office Open XML workbook as strings of XML and packs them into a ZIP archive in
 * memory. Values pass through a Sheet, which appends row markup and registers formats and texts in
 * the Styles and SharedStrings common to the sheets, so that markup refers to both by index. Their
 * own XML can therefore be made only after the last cell of the last sheet. Row limits are checked
 * before the rows concerned are written, and the archive's entries merely view the strings, which
 * have to live until it is packed.
 */
#include "report/xlsx_table.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/error.hpp"
#include "platform/safe_write.hpp"
#include "report/fibre_tables.hpp"
#include "report/table_columns.hpp"
#include "report/unicode_text.hpp"
#include "report/zip_archive.hpp"

namespace merovac {
namespace {

constexpr char xmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char mainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char relationships[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The characters a cell holds at most, in UTF-16 units.
constexpr std::size_t maxCellUnits = 32767;
// The widest column, in characters.
constexpr std::size_t maxColumnWidth = 80;

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_x" and four hex digits and "_": a spreadsheet reads it as the character of that code.
bool looksEscaped(std::string_view text) {
  // The length test comes first, since the positions up to 6 are then read unchecked. `_x0041_`
  // matches; `_x41_` is too short.
  return text.size() >= 7 && text[0] == '_' && text[1] == 'x' &&
         std::all_of(text.begin() + 2, text.begin() + 6, isHex) && text[6] == '_';
}

// Four digits, highest first, zeros kept: a CR, 0x0D, gives `_x000D_`. Higher bits would be lost,
// but cellText passes just control characters and the underscore.
std::string escapedCode(unsigned code) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string escaped = "_x";
  for (int shift = 12; shift >= 0; shift -= 4) escaped += digits[(code >> shift) & 0xF];
  return escaped + '_';
}

// A text as the workbook's XML holds it, and its length in characters.
struct CellText {
  std::string xml;
  // Counted before escaping, so an ampersand is one character although `xml` holds five for it;
  // column widths rest on this.
  std::size_t characters = 0;
};

// Valid UTF-8 whatever the text's bytes (a stray byte and a non-character become U+FFFD), the
// markup characters as references, the controls XML cannot hold (and CR, which XML turns into
// LF) as _xHHHH_, a text that looks like that form kept as it is; cut to what a cell holds.
CellText cellText(std::string_view text) {
  CellText cell;
  std::size_t units = 0;
  while (!text.empty()) {
    const auto [length, code] = firstUtf8Character(text);
    // An invalid start is passed one byte at a time, which keeps the loop moving and gives one
    // replacement character per bad byte.
    const std::size_t taken = length == 0 ? 1 : length;
    // A character above U+FFFF is a surrogate pair in UTF-16 and counts twice. With a single unit
    // left the text ends before it instead of splitting it.
    const std::size_t unitsHere = code >= 0x10000 ? 2 : 1;
    if (units + unitsHere > maxCellUnits) break;
    units += unitsHere;
    ++cell.characters;
    if (length == 0 || code == 0xFFFE || code == 0xFFFF) {
      cell.xml += "\xEF\xBF\xBD";
    } else if ((code < 0x20 && code != '\t' && code != '\n') || looksEscaped(text)) {
      // Of a text that looks escaped just the underscore is replaced: `_x0041_` becomes
      // `_x005F_x0041_`, which a spreadsheet reads back as the seven characters it was.
      cell.xml += escapedCode(unsigned(code));
    } else if (code == '&') {
      cell.xml += "&amp;";
    } else if (code == '<') {
      cell.xml += "&lt;";
    } else if (code == '>') {
      cell.xml += "&gt;";
    } else {
      // Quotation marks can stay as they are, because this text goes into the content of an
      // element and not into an attribute.
      cell.xml.append(text.substr(0, length));
    }
    text.remove_prefix(taken);
  }
  return cell;
}

// "A", "B", ..., "Z", "AA", ...
std::string columnLetters(std::size_t column) {
  // Columns count from 0, and the letters are a base 26 without a zero, hence the minus one in
  // each step: column 26 starts with k = 27, gives 'A', goes on with k = 1 and gives 'A' again.
  std::string letters;
  for (std::size_t k = column + 1; k > 0; k = (k - 1) / 26)
    letters.insert(letters.begin(), char('A' + (k - 1) % 26));
  return letters;
}

// The number format that shows a number with the digits of its text (roundTripText's): its
// decimals, with an exponent where the text has one; at most the 15 significant digits a
// spreadsheet shows.
std::string numberFormatOf(std::string_view number) {
  // "1.25e-07" splits into the mantissa "1.25" with two decimals and an exponent, and gives
  // "0.00E+00".
  const std::size_t exponent = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponent);
  const std::size_t point = mantissa.find('.');
  std::size_t decimals = point == std::string_view::npos ? 0 : mantissa.size() - point - 1;
  std::size_t significant = 0;
  bool leading = true;
  for (char c : mantissa) {
    if (c < '0' || c > '9') continue;
    // Zeros before the first other digit are not significant, so 0.05 has one significant digit;
    // zeros after it do count.
    leading = leading && c == '0';
    if (!leading) ++significant;
  }
  // The surplus comes off the decimals, at most down to none, as an unsigned count would wrap
  // below zero. 0.12345678901234567 has 17 of both and is shown with 15 decimals.
  if (significant > 15) decimals -= std::min(decimals, significant - 15);
  std::string format = decimals == 0 ? "0" : "0." + std::string(decimals, '0');
  if (exponent != std::string_view::npos) format += "E+00";
  return format;
}

// The workbook's cell styles: a number format, bold or not, a fill.
class Styles {
 public:
  // The plain style is registered first and so gets index 0, which Sheet::cell leaves out of the
  // markup: a cell without a style attribute has that one.
  Styles() { index({"", false, TableCell::Mark::None}); }

  struct Style {
    std::string numberFormat;  // empty: General
    bool bold = false;
    TableCell::Mark mark = TableCell::Mark::None;
    // The ordering lets a Style be the key of `indices_`.
    auto operator<=>(const Style&) const = default;
  };

  int index(const Style& style) {
    // The size is read before the style is added, so the index is its position in `styles_`. A
    // style met again returns its earlier index.
    const auto [at, added] = indices_.emplace(style, int(styles_.size()));
    if (added) styles_.push_back(style);
    return at->second;
  }

  std::string xml() const {
    std::map<std::string, int> formats;  // custom ones from 164 on, as the format defines
    // General and "0" are built in, with ids 0 and 1, and need no entry. Styles that differ in
    // mark alone share a format; `emplace` leaves the known one untouched, so the ids run on
    // without gaps.
    for (const Style& style : styles_)
      if (!style.numberFormat.empty() && style.numberFormat != "0")
        formats.emplace(style.numberFormat, 164 + int(formats.size()));
    std::string xml = xmlHead;
    xml += "<styleSheet xmlns=\"" + std::string(mainNamespace) + "\">";
    if (!formats.empty()) {
      xml += "<numFmts count=\"" + std::to_string(formats.size()) + "\">";
      for (const auto& [code, id] : formats)
        xml += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + code + "\"/>";
      xml += "</numFmts>";
    }
    xml +=
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>";
    // The two fills every workbook begins with, then good, doubtful, bad.
    xml +=
        "<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill>";
    // The colours stand in the order of TableCell::Mark, on which the fill index below relies.
    for (const char* colour : {"FFC6EFCE", "FFFFEB9C", "FFFFC7CE"})
      xml += std::string("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"") + colour +
             "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    xml +=
        "</fills><borders "
        "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>";
    xml += "<cellXfs count=\"" + std::to_string(styles_.size()) + "\">";
    // Cells name a style by its position in this list, so it has to be written in the order of
    // `styles_`.
    for (const Style& style : styles_) {
      const int format = style.numberFormat.empty()  ? 0
                         : style.numberFormat == "0" ? 1
                                                     : formats.at(style.numberFormat);
      // Good is 1 and takes fill 2, the first after the two fixed ones; Bad is 3 and takes fill 4.
      const int fill = style.mark == TableCell::Mark::None ? 0 : 1 + int(style.mark);
      xml += "<xf numFmtId=\"" + std::to_string(format) + "\" fontId=\"" +
             (style.bold ? "1" : "0") + "\" fillId=\"" + std::to_string(fill) +
             "\" borderId=\"0\" xfId=\"0\"";
      if (format != 0) xml += " applyNumberFormat=\"1\"";
      if (style.bold) xml += " applyFont=\"1\"";
      if (fill != 0) xml += " applyFill=\"1\"";
      xml += "/>";
    }
    xml +=
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
        "builtinId=\"0\"/></cellStyles>"
        "</styleSheet>";
    return xml;
  }

 private:
  std::vector<Style> styles_;
  std::map<Style, int> indices_;
};

// The texts of every sheet, each once.
class SharedStrings {
 public:
  // `xml` has to be escaped already, as cellText returns it, because it is written out verbatim.
  int index(const std::string& xml) {
    const auto [at, added] = indices_.emplace(xml, int(order_.size()));
    // Points at the key inside the map. Nodes of an unordered_map stay in place when it rehashes
    // and none is erased here, so the pointer holds; a copy of this object would still point into
    // the first one.
    if (added) order_.push_back(&at->first);
    ++uses_;
    return at->second;
  }

  std::string xml() const {
    std::string xml = xmlHead;
    // `count` is the number of cells that use a text, `uniqueCount` that of different texts: one
    // word in three cells adds 3 and 1.
    xml += "<sst xmlns=\"" + std::string(mainNamespace) + "\" count=\"" + std::to_string(uses_) +
           "\" uniqueCount=\"" + std::to_string(order_.size()) + "\">";
    // Without the attribute a reader may drop blanks at the ends of a text.
    for (const std::string* text : order_)
      xml += "<si><t xml:space=\"preserve\">" + *text + "</t></si>";
    return xml + "</sst>";
  }

 private:
  std::unordered_map<std::string, int> indices_;
  std::vector<const std::string*> order_;
  std::size_t uses_ = 0;
};

// One sheet, written row by row: its first row the bold header, frozen.
class Sheet {
 public:
  // The header fixes how many columns have a width and how far the filter reaches. `styles` and
  // `strings` are kept as references and have to outlive the sheet.
  Sheet(Styles& styles, SharedStrings& strings, const std::vector<std::string>& header)
      : styles_(styles), strings_(strings), widths_(header.size(), 0) {
    beginRow();
    const int bold = styles_.index({"", true, TableCell::Mark::None});
    for (const std::string& name : header) {
      const CellText cell = cellText(name);
      // Room for the filter's button beside the name.
      fit(cell.characters + 3);
      this->cell("s", bold, std::to_string(strings_.index(cell.xml)));
    }
    endRow();
  }

  void beginRow() {
    // Rows count from 1, so after this the number is both that of the current row and the total,
    // which xml() and filterRange() take as the last row.
    ++rows_;
    column_ = 0;
    data_ += "<row r=\"" + std::to_string(rows_) + "\">";
  }
  void endRow() { data_ += "</row>"; }

  void text(std::string_view value, TableCell::Mark mark = TableCell::Mark::None) {
    // An empty text writes no cell and just moves on a column. Written cells carry their own
    // address, so the gap shifts nothing.
    if (value.empty()) return skip();
    const CellText cell = cellText(value);
    // The width has to be noted before the cell is written, since writing it moves `column_` on.
    fit(cell.characters);
    this->cell("s", styles_.index({"", false, mark}), std::to_string(strings_.index(cell.xml)));
  }

  // `value` as roundTripText writes it.
  void number(const std::string& value, TableCell::Mark mark = TableCell::Mark::None) {
    fit(value.size());
    // The value keeps its digits in full, beyond the 15 shown; the format alone limits the
    // display.
    std::string v = value;
    std::replace(v.begin(), v.end(), 'e', 'E');
    cell(nullptr, styles_.index({numberFormatOf(value), false, mark}), v);
  }

  void skip() { ++column_; }

  void put(const TableCell& cell) {
    switch (cell.kind) {
      case TableCell::Kind::Number:
        number(cell.text, cell.mark);
        break;
      case TableCell::Kind::Text:
      case TableCell::Kind::Word:
        text(cell.text, cell.mark);
        break;
      case TableCell::Kind::Empty:
        skip();
    }
  }

  // With an autofilter on the header of the first `filtered` columns.
  std::string xml(bool filtered) const {
    // The last cell of the sheet: three columns and five rows give "C5". At least one column is
    // assumed, as zero minus one would wrap.
    const std::string last =
        columnLetters(std::max<std::size_t>(widths_.size(), 1) - 1) + std::to_string(rows_);
    std::string xml = xmlHead;
    xml += "<worksheet xmlns=\"" + std::string(mainNamespace) + "\" xmlns:r=\"" + relationships +
           "\">";
    xml += "<dimension ref=\"A1:" + last + "\"/>";
    xml +=
        "<sheetViews><sheetView workbookViewId=\"0\">"
        "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
        "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>";
    xml += "<sheetFormatPr defaultRowHeight=\"15\"/><cols>";
    for (std::size_t k = 0; k < widths_.size(); ++k) {
      // Two characters of room on top of the longest content; a long path stops at the cap and is
      // cut in display alone.
      const std::size_t width = std::min(widths_[k] + 2, maxColumnWidth);
      xml += "<col min=\"" + std::to_string(k + 1) + "\" max=\"" + std::to_string(k + 1) +
             "\" width=\"" + std::to_string(width) + "\" customWidth=\"1\"/>";
    }
    xml += "</cols><sheetData>" + data_ + "</sheetData>";
    if (filtered) xml += "<autoFilter ref=\"A1:" + last + "\"/>";
    return xml + "</worksheet>";
  }

  // The range the autofilter covers, as the workbook's hidden name for it refers to it.
  std::string filterRange() const {
    // The same range as the autofilter's in xml(), in absolute form: "$A$1:$C$5" for three columns
    // and five rows. The two have to agree.
    return "$A$1:$" + columnLetters(std::max<std::size_t>(widths_.size(), 1) - 1) + "$" +
           std::to_string(rows_);
  }

 private:
  void fit(std::size_t characters) {
    // A cell to the right of the header's last column has no width to update and is ignored here.
    if (column_ < widths_.size()) widths_[column_] = std::max(widths_[column_], characters);
  }

  // With type "s" the value is an index into the shared strings, with a null type it is the number
  // itself. `value` goes in unescaped.
  void cell(const char* type, int style, const std::string& value) {
    data_ += "<c r=\"" + columnLetters(column_) + std::to_string(rows_) + "\"";
    if (style != 0) data_ += " s=\"" + std::to_string(style) + "\"";
    if (type) data_ += std::string(" t=\"") + type + "\"";
    data_ += "><v>" + value + "</v></c>";
    ++column_;
  }

  Styles& styles_;
  SharedStrings& strings_;
  std::vector<std::size_t> widths_;
  std::size_t rows_ = 0;
  std::size_t column_ = 0;
  std::string data_;
};

// A view without a copy: `text` has to outlive the result and stay unchanged, so a temporary must
// not be passed.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void checkXlsxRows(std::size_t pictures) {
  // The header takes one row, so 1048575 pictures still fit and 1048576 are refused.
  if (pictures >= xlsxMaxRows)
    throw Error("A workbook holds at most " + std::to_string(xlsxMaxRows - 1) + " pictures, not " +
                std::to_string(pictures));
}

std::vector<std::uint8_t> xlsxTable(const std::vector<FileReport>& reports) {
  // Each report is passed on; those without a fibre survey are left out where the segments are
  // written.
  std::vector<const FileReport*> surveyed;
  for (const FileReport& report : reports) surveyed.push_back(&report);
  return xlsxTable(
      reports.size(), [&](std::size_t row, const TableColumn& column) { return column.cell(reports[row]); },
      surveyed);
}

std::vector<std::uint8_t> xlsxTable(
    std::size_t rows, const std::function<TableCell(std::size_t row, const TableColumn& column)>& cellAt,
    const std::vector<const FileReport*>& surveyed) {
  // Comes before the first call of `cellAt`, so an oversized table costs no work.
  checkXlsxRows(rows);
  Styles styles;
  SharedStrings strings;
  const std::span<const TableColumn> columns = tableColumns();

  std::vector<std::string> names;
  for (const TableColumn& column : columns) names.emplace_back(column.name);
  Sheet results(styles, strings, names);
  for (std::size_t row = 0; row < rows; ++row) {
    results.beginRow();
    // Cells find their column by position alone, so header and rows have to run through the same
    // `columns` in the same order.
    for (const TableColumn& column : columns) results.put(cellAt(row, column));
    results.endRow();
  }

  Sheet descriptions(styles, strings, {"Sloupec", "Název", "Jednotka", "Význam"});
  for (const TableColumn& column : columns) {
    descriptions.beginRow();
    for (const std::string_view text : {column.name, column.caption, column.unit, column.meaning})
      descriptions.text(text);
    descriptions.endRow();
  }

  // Every fibre's segments, a sheet of their own.
  std::optional<Sheet> segments;
  // One report with a survey is enough for the sheet. If the surveys hold no segments, it has just
  // its header.
  if (std::any_of(surveyed.begin(), surveyed.end(), [](const FileReport* r) { return r->fibres.has_value(); })) {
    std::size_t segmentRows = 0;
    for (const FileReport* report : surveyed)
      if (report->fibres) segmentRows += report->fibres->segments.size();
    if (segmentRows >= xlsxMaxRows)
      throw Error("A workbook's sheet Segmenty holds at most " + std::to_string(xlsxMaxRows - 1) +
                  " segments, not " + std::to_string(segmentRows));
    segments.emplace(styles, strings, segmentColumnNames());
    for (const FileReport* report : surveyed) {
      if (!report->fibres) continue;
      for (const FibreSegment& segment : report->fibres->segments) {
        segments->beginRow();
        // segmentRow has to give its cells in the order of segmentColumnNames; skipped cells keep
        // their place.
        for (const TableCell& cell : segmentRow(report->path, segment)) segments->put(cell);
        segments->endRow();
      }
    }
  }

  struct SheetPart {
    std::string name;
    std::string xml;
  };
  // The results have to stay first, because the filter's defined name below refers to the sheet
  // with local id 0. The XML is taken here, so rows added later would be lost.
  std::vector<SheetPart> sheets{{"Výsledky", results.xml(true)}, {"Popis", descriptions.xml(false)}};
  if (segments) sheets.push_back({"Segmenty", segments->xml(false)});

  const std::string officeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  std::string sheetList, sheetRelationships, sheetTypes;
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    // One number ties together the sheet's entry in the workbook, its relationship, its content
    // type and its file name, which is formed again for the archive below.
    const std::string number = std::to_string(k + 1);
    sheetList += "<sheet name=\"" + sheets[k].name + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    sheetRelationships += "<Relationship Id=\"rId" + number + "\" Type=\"" + relationships +
                          "/worksheet\" Target=\"worksheets/sheet" + number + ".xml\"/>";
    sheetTypes += "<Override PartName=\"/xl/worksheets/sheet" + number + ".xml\" ContentType=\"" + officeType +
                  "worksheet+xml\"/>";
  }
  // The ids after the sheets' own: rId3 and rId4 with two sheets, rId4 and rId5 with three.
  const std::string styleId = std::to_string(sheets.size() + 1);
  const std::string stringsId = std::to_string(sheets.size() + 2);
  const std::string workbook = std::string(xmlHead) + "<workbook xmlns=\"" + mainNamespace +
                               "\" xmlns:r=\"" + relationships +
                               "\"><bookViews><workbookView/></bookViews><sheets>" + sheetList +
                               "</sheets><definedNames><definedName name=\"_xlnm._FilterDatabase\" "
                               "localSheetId=\"0\" hidden=\"1\">"
                               "'Výsledky'!" +
                               results.filterRange() + "</definedName></definedNames></workbook>";
  // The targets are relative to the folder of the workbook, xl/, whereas the package's
  // relationships below start at the root of the archive.
  const std::string workbookRelationships =
      std::string(xmlHead) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      sheetRelationships + "<Relationship Id=\"rId" + styleId + "\" Type=\"" + relationships +
      "/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId" +
      stringsId + "\" Type=\"" + relationships +
      "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
      "</Relationships>";
  const std::string packageRelationships =
      std::string(xmlHead) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      relationships +
      "/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  const std::string contentTypes =
      std::string(xmlHead) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
      officeType + "sheet.main+xml\"/>" + sheetTypes +
      "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + officeType +
      "styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" +
      officeType +
      "sharedStrings+xml\"/>"
      "</Types>";
  // By now the sheets have registered their styles and texts; taken earlier, these lists could
  // lack entries that cells refer to.
  const std::string stylesXml = styles.xml();
  const std::string stringsXml = strings.xml();
  // The entries view the strings above, which therefore have names of their own. The paths have to
  // match the relationship targets and the content types.
  std::vector<ZipEntry> entries{{"[Content_Types].xml", bytesOf(contentTypes), true},
                                {"_rels/.rels", bytesOf(packageRelationships), true},
                                {"xl/workbook.xml", bytesOf(workbook), true},
                                {"xl/_rels/workbook.xml.rels", bytesOf(workbookRelationships), true},
                                {"xl/styles.xml", bytesOf(stylesXml), true},
                                {"xl/sharedStrings.xml", bytesOf(stringsXml), true}};
  for (std::size_t k = 0; k < sheets.size(); ++k)
    entries.push_back({"xl/worksheets/sheet" + std::to_string(k + 1) + ".xml", bytesOf(sheets[k].xml), true});
  return zipArchive(entries);
}

void writeXlsxFile(const std::string& path, const std::vector<FileReport>& reports) {
  // The workbook is complete before the writing starts, so an Error while it is built leaves
  // `path` untouched.
  writeFileBytes(path, xlsxTable(reports));
}

}  // namespace merovac
