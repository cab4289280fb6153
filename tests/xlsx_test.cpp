#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "report/csv_table.hpp"
#include "report/table_columns.hpp"
#include "report/unicode_text.hpp"
#include "report/xlsx_table.hpp"
#include "tests/test_support.hpp"
#include "tests/zip_test_reader.hpp"

namespace merovac {
namespace {

FileReport measured(const std::string& path, float width, Verdict verdict) {
  FileReport report;
  report.path = path;
  report.status = FileStatus::Measured;
  report.measurement.width = width;
  report.measurement.upperCount = 120;
  report.measurement.lowerCount = 130;
  report.measurement.upperSlope = -0.05f;
  test::giveVerdict(report.measurement, verdict);
  return report;
}

// The cells of a sheet by reference ("B2"), strings resolved: the value and whether it is
// a number, with its style index.
struct Cell {
  std::string value;
  bool number = false;
  int style = 0;
};

std::map<std::string, Cell> cellsOf(const std::map<std::string, std::string>& book,
                                    const std::string& sheetName = "xl/worksheets/sheet1.xml") {
  std::vector<std::string> strings;
  const std::string& shared = book.at("xl/sharedStrings.xml");
  // Found without a regex, which recurses per character on a long text.
  for (std::size_t at = shared.find("<t"); at != std::string::npos; at = shared.find("<t", at)) {
    const std::size_t begin = shared.find('>', at) + 1, end = shared.find("</t>", begin);
    strings.push_back(shared.substr(begin, end - begin));
    at = end;
  }
  std::map<std::string, Cell> cells;
  const std::string& sheet = book.at(sheetName);
  const std::regex cell(
      "<c r=\"([A-Z]+[0-9]+)\"( s=\"([0-9]+)\")?( t=\"([a-z]+)\")?>(<f>)?<v>([^<]*)</v></c>");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    EXPECT_FALSE(m[6].matched) << "a formula in " << m[1];
    const bool isString = m[5] == "s";
    cells[m[1]] = {isString ? strings.at(std::stoul(m[7])) : std::string(m[7]), !isString,
                   m[3].matched ? std::stoi(m[3]) : 0};
  }
  return cells;
}

// The number format of each cell style: its code ("0.000000"), "General" or the built-in "0".
std::vector<std::string> numberFormatsOf(const std::map<std::string, std::string>& book) {
  const std::string& styles = book.at("xl/styles.xml");
  std::map<int, std::string> codes{{0, "General"}, {1, "0"}};
  const std::regex format("<numFmt numFmtId=\"([0-9]+)\" formatCode=\"([^\"]*)\"/>");
  for (auto it = std::sregex_iterator(styles.begin(), styles.end(), format);
       it != std::sregex_iterator(); ++it)
    codes[std::stoi((*it)[1])] = (*it)[2];
  const std::string cellStyles = styles.substr(styles.find("<cellXfs"));
  std::vector<std::string> formats;
  const std::regex xf("<xf numFmtId=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(cellStyles.begin(), cellStyles.end(), xf);
       it != std::sregex_iterator(); ++it)
    formats.push_back(codes.at(std::stoi((*it)[1])));
  return formats;
}

// A, B, ..., Z, AA, AB, ...
std::string letters(std::size_t k) {
  return k < 26 ? std::string(1, char('A' + k))
                : std::string{char('A' + k / 26 - 1), char('A' + k % 26)};
}

std::string columnLetter(const std::string& name) {
  std::size_t k = 0;
  while (tableColumns()[k].name != name) ++k;
  return letters(k);
}

// Read back: the CSV's header and columns, numbers as numbers equal to the CSV's, texts as
// they are (no formula, no guarding apostrophe), the verdict and a refusal coloured, the
// header row frozen.
TEST(XlsxTable, HoldsTheCsvTableWithNumbersAsNumbers) {
  const std::vector<FileReport> reports{
      measured("/data/a, \"b\".bmp", 60.00411606f, Verdict::Ok),
      measured("/data/=HYPERLINK(1).bmp", 41.5f, Verdict::Suspect),
      [] {
        FileReport refused;
        refused.path = "/data/small.bmp";
        refused.status = FileStatus::Refused;
        refused.reasons = {"Příliš malá šířka!", "Příliš malá výška!"};
        return refused;
      }(),
  };
  std::vector<FileReport> scaled = reports;
  for (FileReport& report : scaled) report.scale = PixelScale{0.5, ScaleSource::Option};
  const std::map<std::string, Cell> cells = cellsOf(test::unzipped(xlsxTable(scaled)));
  ASSERT_FALSE(cells.empty());

  std::ostringstream csv;
  writeCsvHeader(csv);
  std::string header = csv.str();
  header.pop_back();
  std::vector<std::string> names;
  for (std::size_t at = 0, comma; at <= header.size(); at = comma + 1) {
    comma = std::min(header.find(',', at), header.size());
    names.push_back(header.substr(at, comma - at));
  }
  const auto column = columnLetter;
  for (std::size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(cells.at(letters(k) + "1").value, names[k]);

  EXPECT_EQ(cells.at("A2").value, "/data/a, \"b\".bmp");
  EXPECT_EQ(cells.at("A3").value, "/data/=HYPERLINK(1).bmp");
  EXPECT_FALSE(cells.at("A3").number);
  const Cell width = cells.at(column("width_px") + "2");
  EXPECT_TRUE(width.number);
  // The float figures read back to the same float, as the CSV's do; a double to the 15
  // digits a spreadsheet keeps.
  EXPECT_EQ(float(std::stod(width.value)), 60.00411606f);
  EXPECT_NEAR(std::stod(cells.at(column("width_um") + "2").value), double(60.00411606f) * 0.5,
              30.0 * 1e-15);
  EXPECT_EQ(float(std::stod(cells.at(column("upper_slope") + "2").value)), -0.05f);
  EXPECT_EQ(cells.at(column("upper_points") + "2").value, "120");
  EXPECT_EQ(cells.at(column("message") + "4").value, "Příliš malá šířka!; Příliš malá výška!");
  EXPECT_EQ(cells.count(column("width_px") + "4"), 0u);

  const int ok = cells.at(column("quality") + "2").style,
            suspect = cells.at(column("quality") + "3").style;
  const int refused = cells.at(column("status") + "4").style;
  EXPECT_TRUE(ok != 0 && suspect != 0 && refused != 0);
  EXPECT_TRUE(ok != suspect && suspect != refused && ok != refused);
  EXPECT_EQ(cells.at(column("status") + "2").style, 0);
  const std::map<std::string, std::string> book = test::unzipped(xlsxTable(reports));
  const std::string& sheet = book.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(
      sheet.find(
          "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
      std::string::npos);
  // The filter spans the header and every row; the workbook names its range as spreadsheets do.
  const std::string range = "A1:" + letters(names.size() - 1) + "4";
  EXPECT_NE(sheet.find("<autoFilter ref=\"" + range + "\"/>"), std::string::npos)
      << sheet.substr(sheet.size() - 200);
  EXPECT_NE(book.at("xl/workbook.xml")
                .find("'Výsledky'!$A$1:$" + letters(names.size() - 1) + "$4</definedName>"),
            std::string::npos);
  // Widths to content: the paths' column wider than the status's.
  const std::regex columnWidth("<col min=\"([0-9]+)\" max=\"[0-9]+\" width=\"([0-9]+)\"");
  std::map<int, int> widths;
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), columnWidth);
       it != std::sregex_iterator(); ++it)
    widths[std::stoi((*it)[1])] = std::stoi((*it)[2]);
  EXPECT_EQ(widths.size(), names.size());
  EXPECT_GT(widths.at(1), widths.at(2));
  EXPECT_GE(widths.at(2), int(std::string("status").size()));
}

// Each number is shown with the digits the CSV gives it: its decimals, an exponent where the CSV
// has one, at most the 15 significant digits a spreadsheet shows.
TEST(XlsxTable, ShowsEachNumberWithTheCsvsDigits) {
  FileReport report = measured("a.bmp", 60.00411606f, Verdict::Ok);
  report.measurement.upperSlope = -1.2537749e-05f;
  report.measurement.quality.angleDeg = 0.0014367202241447336;
  report.measurement.quality.countRatio = 1.0;
  const std::map<std::string, std::string> book = test::unzipped(xlsxTable({report}));
  const std::map<std::string, Cell> cells = cellsOf(book);
  const std::vector<std::string> formats = numberFormatsOf(book);
  const struct {
    const char* column;
    const char* value;
    const char* format;
  } cases[] = {
      {"width_px", "60.004116", "0.000000"},
      {"upper_slope", "-1.2537749E-05", "0.0000000E+00"},
      {"upper_points", "120", "0"},
      {"count_ratio", "1", "0"},
      {"angle_deg", "0.0014367202241447336", "0.00000000000000000"},  // 17 decimals, 15 digits
      {"lpf1", "1", "0"},
  };
  for (const auto& c : cases) {
    const Cell& cell = cells.at(columnLetter(c.column) + "2");
    EXPECT_TRUE(cell.number) << c.column;
    EXPECT_EQ(cell.value, c.value) << c.column;
    EXPECT_EQ(formats.at(std::size_t(cell.style)), c.format) << c.column;
  }
}

// The second sheet describes every column of the first, in its order.
TEST(XlsxTable, DescribesEachColumnOnASheetOfItsOwn) {
  const std::map<std::string, std::string> book = test::unzipped(xlsxTable({}));
  EXPECT_NE(book.at("xl/workbook.xml").find("<sheet name=\"Popis\""), std::string::npos);
  const std::map<std::string, Cell> cells = cellsOf(book, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(cells.at("A1").value, "Sloupec");
  EXPECT_EQ(cells.at("D1").value, "Význam");
  const std::span<const TableColumn> columns = tableColumns();
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::string row = std::to_string(k + 2);
    EXPECT_EQ(cells.at("A" + row).value, columns[k].name);
    EXPECT_EQ(cells.at("B" + row).value, columns[k].caption);
    EXPECT_EQ(cells.count("C" + row) != 0, !columns[k].unit.empty()) << columns[k].name;
    EXPECT_EQ(cells.at("D" + row).value, columns[k].meaning);
  }
  EXPECT_EQ(cells.count("A" + std::to_string(columns.size() + 2)), 0u);
}

// A name that is no valid UTF-8, or holds what XML cannot, spoils no cell: the stray byte
// becomes U+FFFD, a control the spreadsheet's _xHHHH_ form, a name that looks like that form is
// kept as it is; every other cell is what a plain name gives.
TEST(XlsxTable, regression_OneStrayByteInANameSpoilsNoOtherCell) {
  const struct {
    std::string path;
    std::string xml;  // as the shared strings hold it
  } cases[] = {
      {"/d/a\x9B.bmp", "/d/a\xEF\xBF\xBD.bmp"},
      {"/d/\xC3(\xE2\x82.bmp", "/d/\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD.bmp"},
      {"/d/b\x01\r.bmp", "/d/b_x0001__x000D_.bmp"},
      {"/d/_x0041_.bmp", "/d/_x005F_x0041_.bmp"},
      {"/d/<&>.bmp", "/d/&lt;&amp;&gt;.bmp"},
      // Cut to the 32767 characters a cell holds, a character of two UTF-16 units whole.
      {std::string(32766, 'a') + "\xF0\x9F\x98\x80.bmp", std::string(32766, 'a')},
      {std::string(32765, 'a') + "\xF0\x9F\x98\x80.bmp", std::string(32765, 'a') + "\xF0\x9F\x98\x80"},
  };
  std::vector<FileReport> odd, plain;
  for (const auto& c : cases) {
    odd.push_back(measured(c.path, 50.5f, Verdict::Suspect));
    plain.push_back(
        measured("/d/plain" + std::to_string(plain.size()) + ".bmp", 50.5f, Verdict::Suspect));
  }
  const std::map<std::string, std::string> book = test::unzipped(xlsxTable(odd));
  const std::string& strings = book.at("xl/sharedStrings.xml");
  for (std::string_view rest = strings; !rest.empty();) {
    const std::size_t length = firstUtf8Character(rest).length;
    ASSERT_NE(length, 0u) << "invalid UTF-8 at byte " << strings.size() - rest.size();
    rest.remove_prefix(length);
  }
  std::map<std::string, Cell> oddCells = cellsOf(book);
  std::map<std::string, Cell> plainCells = cellsOf(test::unzipped(xlsxTable(plain)));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::string at = "A" + std::to_string(k + 2);
    EXPECT_EQ(oddCells.at(at).value, cases[k].xml) << k;
    oddCells.erase(at);
    plainCells.erase(at);
  }
  EXPECT_EQ(oddCells.size(), plainCells.size());
  for (const auto& [at, cell] : plainCells) EXPECT_EQ(oddCells.at(at).value, cell.value) << at;
}

TEST(XlsxTable, RefusesMorePicturesThanASheetHasRows) {
  checkXlsxRows(xlsxMaxRows - 1);
  EXPECT_EQ(test::errorOf([] { checkXlsxRows(xlsxMaxRows); }),
            "A workbook holds at most 1048575 pictures, not 1048576");
}

// Puts the whole process's C number locale to a comma locale for its lifetime, as a window
// program's toolkit does with the user's locale; Czech, built into `folder` where the system
// has none. active() is false where no comma locale can be had.
class CommaLocale {
 public:
  explicit CommaLocale(const std::filesystem::path& folder) : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
#ifdef _WIN32
    (void)folder;
    std::setlocale(LC_NUMERIC, "cs-CZ");
#else
    if (std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8") == nullptr) {
      const std::string command =
          "localedef -i cs_CZ -f UTF-8 '" + (folder / "cs_CZ.UTF-8").string() + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0 && setenv("LOCPATH", folder.c_str(), 1) == 0) {
        std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8");
        unsetenv("LOCPATH");
      }
    }
#endif
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
  bool active() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    return std::string(text) == "0,5";
  }

 private:
  const std::string previous_;
};

// A spreadsheet reads numbers with a point only: under a comma locale the workbook is the
// same as under the C locale.
TEST(XlsxTable, IsTheSameUnderACommaLocale) {
  std::vector<FileReport> reports{measured("/data/a.bmp", 60.00411606f, Verdict::Ok),
                                  measured("/data/b.bmp", 0.35f, Verdict::Suspect)};
  for (FileReport& report : reports) report.scale = PixelScale{0.35, ScaleSource::Option};
  const std::string inC = test::unzipped(xlsxTable(reports)).at("xl/worksheets/sheet1.xml");
  EXPECT_NE(inC.find("<v>0.35"), std::string::npos);
  const test::TempDir folder;
  std::string inComma;
  {
    const CommaLocale comma(folder.path());
    if (!comma.active()) GTEST_SKIP() << "no comma locale here (cs_CZ.UTF-8, or localedef to build it)";
    inComma = test::unzipped(xlsxTable(reports)).at("xl/worksheets/sheet1.xml");
  }
  EXPECT_EQ(inComma, inC);
  EXPECT_EQ(cellsOf(test::unzipped(xlsxTable(reports))).at("A2").value, "/data/a.bmp");
}

TEST(XlsxTable, IsWrittenThroughTheSafeReplacement) {
  test::TempDir dir;
  const std::string path = dir.file("vysledky.xlsx");
  test::putFile(path, "old");
  writeXlsxFile(path, {measured("a.bmp", 50.0f, Verdict::Ok)});
  EXPECT_EQ(test::contentOf(path).substr(0, 2), "PK");
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"vysledky.xlsx"});
  EXPECT_EQ(test::errorOf([&] { writeXlsxFile(dir.file("missing/x.xlsx"), {}); }),
            "Unable to create file \"" + dir.file("missing/x.xlsx") + "\"");
}

}  // namespace
}  // namespace merovac
