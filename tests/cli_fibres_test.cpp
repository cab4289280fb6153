#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "picture_files/bmp_writer.hpp"
#include "report/xlsx_table.hpp"
#include "tests/cli_support.hpp"
#include "tests/zip_test_reader.hpp"
#include "tools/fibre_mat.hpp"

namespace merovac::cli {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string cell(const std::vector<std::vector<std::string>>& table, std::size_t row, const std::string& column) {
  return fieldOf(table, row, column);
}

// Two dark fibres crossing on a light background, away from the middle column's reach.
std::string writeCrossing(const test::TempDir& dir, const std::string& name) {
  samples::MatLook look;
  look.width = 400;
  look.height = 300;
  look.blur = 1.0;
  look.noise = 2.0;
  const std::vector<samples::MatFibre> fibres{samples::straightFibre(120, 200, 10, 16, 500),
                                              samples::straightFibre(120, 200, 80, 24, 500)};
  const std::vector<std::uint8_t> bgr = samples::drawMat(fibres, look);
  writeBmp24File(dir.file(name), look.width, look.height, bgr.data());
  return dir.file(name);
}

TEST(CliFibres, MeasuresEveryFibreIntoThePicturesRowTheSegmentsTableAndTheLog) {
  test::TempDir dir;
  const std::string picture = writeCrossing(dir, "mat.bmp");
  const std::string small = dir.file("small.bmp");
  const std::vector<std::uint8_t> tiny(80 * 60 * 3, 200);
  writeBmp24File(small, 80, 60, tiny.data());
  const std::string table = dir.file("table.csv"), segments = dir.file("segments.csv");
  const CliResult result =
      runWith({"--fibres", "all", "--csv", table, "--segments", segments, "--summary", picture, small});
  EXPECT_EQ(result.status, 1) << result.err;
  // The log: the name, then the segments, the ok ones and their mean width to two decimals.
  const std::string prefix = "mat\nvlaken: 4 (ok: 4), prumer vlakna: ";
  ASSERT_TRUE(result.out.starts_with(prefix)) << result.out;
  EXPECT_NEAR(std::stod(result.out.substr(prefix.size(), 5)), 20.0, 0.05);
  EXPECT_EQ(result.out.substr(prefix.size() + 5), "\nsmall\nPříliš malá šířka!\nPříliš malá výška!\n");

  const auto rows = parseCsv(readText(table));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(cell(rows, 1, "status"), "measured");
  EXPECT_EQ(cell(rows, 1, "width_px"), "") << "the chain did not run";
  EXPECT_EQ(cell(rows, 1, "quality"), "");
  EXPECT_EQ(cell(rows, 1, "fibre_polarity"), "dark");
  EXPECT_EQ(cell(rows, 1, "fibre_segments"), "4");
  EXPECT_EQ(cell(rows, 1, "fibre_ok_segments"), "4");
  EXPECT_NEAR(std::stod(cell(rows, 1, "fibre_width_mean_px")), 20.0, 0.1);
  // Two segments of each width: 16, 16, 24, 24.
  EXPECT_NEAR(std::stod(cell(rows, 1, "fibre_width_p5_px")), 16.0, 0.1);
  EXPECT_NEAR(std::stod(cell(rows, 1, "fibre_width_p95_px")), 24.0, 0.1);
  EXPECT_EQ(cell(rows, 2, "status"), "refused");
  EXPECT_EQ(cell(rows, 2, "fibre_segments"), "");

  const auto segmentRows = parseCsv(readText(segments));
  EXPECT_EQ(segmentRows.front(),
            (std::vector<std::string>{"path", "segment", "length_px", "centre_x_px", "centre_y_px", "orientation_deg",
                                      "width_px", "width_sd_px", "width_uncertainty_px", "quality", "reason", "groups",
                                      "measured_groups"}));
  ASSERT_EQ(segmentRows.size(), 5u);
  for (std::size_t row = 1; row < segmentRows.size(); ++row) {
    EXPECT_EQ(cell(segmentRows, row, "path"), picture);
    EXPECT_EQ(cell(segmentRows, row, "quality"), "ok");
    EXPECT_EQ(cell(segmentRows, row, "reason"), "");
    const double width = std::stod(cell(segmentRows, row, "width_px"));
    const double angle = std::stod(cell(segmentRows, row, "orientation_deg"));
    // Each segment's width and direction are its own fibre's.
    const bool wide = width > 20.0;
    EXPECT_NEAR(width, wide ? 24.0 : 16.0, 0.2) << row;
    EXPECT_NEAR(angle, wide ? 80.0 : 10.0, 1.0) << row;
    EXPECT_GT(std::stod(cell(segmentRows, row, "width_uncertainty_px")), 0.0);
  }
  // The order parameter from the segments' own lengths and orientations.
  double c = 0.0, s = 0.0, total = 0.0;
  for (std::size_t row = 1; row < segmentRows.size(); ++row) {
    const double length = std::stod(cell(segmentRows, row, "length_px"));
    const double angle = std::stod(cell(segmentRows, row, "orientation_deg")) * 3.14159265358979 / 90.0;
    c += length * std::cos(angle);
    s += length * std::sin(angle);
    total += length;
  }
  EXPECT_NEAR(std::stod(cell(rows, 1, "fibre_order_s")), std::hypot(c, s) / total, 1e-6);
  EXPECT_NE(result.err.find("fibre segments: 4, ok 4"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("order parameter S: "), std::string::npos) << result.err;
}

TEST(CliFibres, DrawsTheSegmentsAndSavesTwoEdgesPerSegmentAsSelections) {
  test::TempDir dir;
  const std::string picture = writeCrossing(dir, "mat.bmp");
  const CliResult result = runWith({"--fibres", "all", "--overlay", dir.file("o"), "--roi", dir.file("r"), picture});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(readText(dir.file("o/mat.png")).empty());
  const std::string zip = readText(dir.file("r/mat.zip"));
  std::vector<std::string> names;
  for (const auto& [name, content] : test::unzipped({zip.begin(), zip.end()})) {
    names.push_back(name);
    EXPECT_EQ(content.size(), 64u) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"1-a.roi", "1-b.roi", "2-a.roi", "2-b.roi", "3-a.roi", "3-b.roi",
                                             "4-a.roi", "4-b.roi"}));
}

TEST(CliFibres, TheWorkbookHoldsTheSegmentsInASheetOfTheirOwn) {
  test::TempDir dir;
  const std::string picture = writeCrossing(dir, "mat.bmp");
  const std::string book = dir.file("r.xlsx");
  ASSERT_EQ(runWith({"--fibres", "all", "--xlsx", book, picture}).status, 0);
  const std::string bytes = readText(book);
  const std::map<std::string, std::string> members = test::unzipped({bytes.begin(), bytes.end()});
  EXPECT_NE(members.at("xl/workbook.xml").find("name=\"Segmenty\""), std::string::npos);
  const std::string& strings = members.at("xl/sharedStrings.xml");
  for (const char* text : {">measured_groups<", ">fibre_order_s<", ">ok<"}) EXPECT_NE(strings.find(text), std::string::npos) << text;
  // After the results and their descriptions; four segments and the header: five rows.
  const std::string& sheet = members.at("xl/worksheets/sheet3.xml");
  EXPECT_NE(sheet.find("<row r=\"5\""), std::string::npos);
  EXPECT_EQ(sheet.find("<row r=\"6\""), std::string::npos);
}

TEST(CliFibres, RefusesItsOptionsWithoutAllFibresAndTheReport) {
  test::TempDir dir;
  const std::string picture = writeCrossing(dir, "mat.bmp");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--fibres", "some", picture}, "--fibres: 'some' is neither centre nor all"},
      {{"--polarity", "dark", picture}, "--polarity needs --fibres all"},
      {{"--fibres", "all", "--polarity", "grey", picture}, "--polarity: 'grey' is not auto, dark or bright"},
      {{"--segments", dir.file("s.csv"), picture}, "--segments needs --fibres all"},
      {{"--fibres", "all", "--segments", "-", picture}, "--segments: standard output holds the log or the table"},
      {{"--fibres", "all", "--report", dir.file("r.html"), picture}, "--report does not take --fibres all yet"},
      {{"--fibres", "all", "--segments", picture, picture}, "would overwrite the picture"},
  };
  for (const auto& c : cases) {
    const CliResult result = runWith(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Bright fibres looked for on a picture of dark ones: the background's gaps are no fibres.
  const CliResult bright = runWith({"--fibres", "all", "--polarity", "bright", "--csv", "-", picture});
  const auto rows = parseCsv(bright.out);
  EXPECT_EQ(cell(rows, 1, "fibre_polarity"), "bright");
  EXPECT_EQ(cell(rows, 1, "fibre_ok_segments"), "0");
}

}  // namespace
}  // namespace merovac::cli
