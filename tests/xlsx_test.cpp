#include "report/xlsx_table.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "report/csv_table.hpp"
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

std::map<std::string, Cell> cellsOf(const std::map<std::string, std::string>& book) {
  std::vector<std::string> strings;
  const std::string& shared = book.at("xl/sharedStrings.xml");
  const std::regex text("<t[^>]*>([^<]*)</t>");
  for (auto it = std::sregex_iterator(shared.begin(), shared.end(), text); it != std::sregex_iterator(); ++it)
    strings.push_back((*it)[1]);
  std::map<std::string, Cell> cells;
  const std::string& sheet = book.at("xl/worksheets/sheet1.xml");
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"( s=\"([0-9]+)\")?( t=\"([a-z]+)\")?>(<f>)?<v>([^<]*)</v></c>");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    EXPECT_FALSE(m[6].matched) << "a formula in " << m[1];
    const bool isString = m[5] == "s";
    cells[m[1]] = {isString ? strings.at(std::stoul(m[7])) : std::string(m[7]), !isString,
                   m[3].matched ? std::stoi(m[3]) : 0};
  }
  return cells;
}

// Read back: the CSV's header and columns, numbers as numbers equal to the CSV's, texts as
// they are (no formula, no guarding apostrophe), the verdict and a refusal coloured, the
// header row frozen.
TEST(XlsxTable, HoldsTheCsvTableWithNumbersAsNumbers) {
  if (!xlsxAvailable()) GTEST_SKIP() << "this build writes no workbooks";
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

  std::ostringstream csv;
  writeCsvHeader(csv);
  std::string header = csv.str();
  header.pop_back();
  std::vector<std::string> names;
  for (std::size_t at = 0, comma; at <= header.size(); at = comma + 1) {
    comma = std::min(header.find(',', at), header.size());
    names.push_back(header.substr(at, comma - at));
  }
  // A, B, ..., Z, AA, AB, ...
  const auto letters = [](std::size_t k) {
    return k < 26 ? std::string(1, char('A' + k)) : std::string{char('A' + k / 26 - 1), char('A' + k % 26)};
  };
  const auto column = [&](const std::string& name) {
    return letters(std::size_t(std::find(names.begin(), names.end(), name) - names.begin()));
  };
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(cells.at(letters(k) + "1").value, names[k]);

  EXPECT_EQ(cells.at("A2").value, "/data/a, \"b\".bmp");
  EXPECT_EQ(cells.at("A3").value, "/data/=HYPERLINK(1).bmp");
  EXPECT_FALSE(cells.at("A3").number);
  const Cell width = cells.at(column("width_px") + "2");
  EXPECT_TRUE(width.number);
  // The float figures read back to the same float, as the CSV's do; a double to the 15
  // digits a spreadsheet keeps.
  EXPECT_EQ(float(std::stod(width.value)), 60.00411606f);
  EXPECT_NEAR(std::stod(cells.at(column("width_um") + "2").value), double(60.00411606f) * 0.5, 30.0 * 1e-15);
  EXPECT_EQ(float(std::stod(cells.at(column("upper_slope") + "2").value)), -0.05f);
  EXPECT_EQ(cells.at(column("upper_points") + "2").value, "120");
  EXPECT_EQ(cells.at(column("message") + "4").value, "Příliš malá šířka!; Příliš malá výška!");
  EXPECT_EQ(cells.count(column("width_px") + "4"), 0u);

  const int ok = cells.at(column("quality") + "2").style, suspect = cells.at(column("quality") + "3").style;
  const int refused = cells.at(column("status") + "4").style;
  EXPECT_TRUE(ok != 0 && suspect != 0 && refused != 0);
  EXPECT_TRUE(ok != suspect && suspect != refused && ok != refused);
  EXPECT_EQ(cells.at(column("status") + "2").style, 0);
  const std::string sheet = test::unzipped(xlsxTable(reports)).at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos);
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
  if (!xlsxAvailable()) GTEST_SKIP() << "this build writes no workbooks";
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
  if (!xlsxAvailable()) GTEST_SKIP() << "this build writes no workbooks";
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
