/*
 * Runs the command line with --fibres all on small drawn pictures of fibres and checks the outputs
 * against the geometry that was drawn, or one output against another. Each test makes its own
 * temporary folder, writes its pictures there, calls runWith, and then looks at the exit status,
 * the log, stderr and the files written. The CSV tables serve as the reference for the HTML
 * report, so a figure has to agree in both. Small helpers pick a cell out of a parsed table or a
 * piece of text out of the page.
 */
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
#include "settings/number_text.hpp"
#include "tests/cli_support.hpp"
#include "tests/zip_test_reader.hpp"
#include "tools/fibre_mat.hpp"

namespace merovac::cli {
namespace {

// A file that cannot be opened reads as an empty string, so a missing output shows up in the
// caller's checks and not here. Binary mode keeps the bytes of zip and PNG files as they are.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Row 0 is the header line, so the pictures or segments start at row 1.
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
  // Both fibres are placed at the same point (120, 200), one at 10 degrees and 16 px wide, the
  // other at 80 degrees and 24 px wide. The crossing parts each into two segments, hence the four
  // segments the tests expect, with a mean width of (16 + 16 + 24 + 24) / 4 = 20.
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
  // A plain grey picture, 3 bytes per pixel, that is readable but too small both ways: it brings
  // in a refused picture beside the measured one.
  const std::vector<std::uint8_t> tiny(80 * 60 * 3, 200);
  writeBmp24File(small, 80, 60, tiny.data());
  const std::string table = dir.file("table.csv"), segments = dir.file("segments.csv");
  const CliResult result =
      runWith({"--fibres", "all", "--csv", table, "--segments", segments, "--summary", "--scale", "0.2,0.3",
               picture, small});
  // The refused small picture makes the status 1 although the other was measured.
  EXPECT_EQ(result.status, 1) << result.err;
  // The log: the name, then the segments, the ok ones and their mean width to two decimals.
  const std::string prefix = "mat\nvlaken: 4 (ok: 4), prumer vlakna: ";
  // This has to stop the test on failure: substr below throws when the output is shorter than the
  // prefix.
  ASSERT_TRUE(result.out.starts_with(prefix)) << result.out;
  // The mean is taken as five characters, as in "20.00"; the next check starts right after them
  // and compares the rest of the log exactly.
  EXPECT_NEAR(std::stod(result.out.substr(prefix.size(), 5)), 20.0, 0.05);
  EXPECT_EQ(result.out.substr(prefix.size() + 5), "\nsmall\nPříliš malá šířka!\nPříliš malá výška!\n");

  const auto rows = parseCsv(readText(table));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(cell(rows, 1, "status"), "measured");
  EXPECT_EQ(cell(rows, 1, "width_px"), "") << "the chain did not run";
  EXPECT_EQ(cell(rows, 1, "width_um"), "");
  EXPECT_EQ(cell(rows, 1, "scale_um_per_px"), "0.2");
  EXPECT_EQ(cell(rows, 1, "scale_y_um_per_px"), "0.3");
  EXPECT_EQ(cell(rows, 1, "quality"), "");
  EXPECT_EQ(cell(rows, 1, "fibre_polarity"), "dark");
  EXPECT_EQ(cell(rows, 1, "fibre_segments"), "4");
  EXPECT_EQ(cell(rows, 1, "fibre_ok_segments"), "4");
  EXPECT_NEAR(std::stod(cell(rows, 1, "fibre_width_mean_px")), 20.0, 0.1);
  // Two segments of each width: 16, 16, 24, 24.
  EXPECT_NEAR(std::stod(cell(rows, 1, "fibre_width_p5_px")), 16.0, 0.1);
  EXPECT_NEAR(std::stod(cell(rows, 1, "fibre_width_p95_px")), 24.0, 0.1);
  // A refused picture keeps its row, but its fibre cells are empty and not 0, which would mean
  // that it was measured and nothing was found.
  EXPECT_EQ(cell(rows, 2, "status"), "refused");
  EXPECT_EQ(cell(rows, 2, "fibre_segments"), "");

  const auto segmentRows = parseCsv(readText(segments));
  EXPECT_EQ(segmentRows.front(),
            (std::vector<std::string>{"path", "segment", "length_px", "centre_x_px", "centre_y_px", "orientation_deg",
                                      "width_px", "width_sd_px", "width_uncertainty_px", "quality", "reason", "groups",
                                      "measured_groups", "direction_x", "direction_y"}));
  // The header and the four segments of the crossing; the refused picture adds no row.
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
    // The direction's unit vector (y upward as seen) lies along the orientation.
    const double dx = std::stod(cell(segmentRows, row, "direction_x")), dy = std::stod(cell(segmentRows, row, "direction_y"));
    const double radians = angle * 3.14159265358979 / 180.0;
    // So tight a tolerance also requires the table to write the components with nearly all digits
    // of a double; rounding them to six decimals would fail here.
    EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-12);
    // The cross product of the direction and the orientation's unit vector is zero when they are
    // parallel, whichever of the two opposite ways the direction points.
    EXPECT_NEAR(dx * std::sin(radians) - dy * std::cos(radians), 0.0, 1e-9) << row;
  }
  // The order parameter from the segments' own lengths and orientations.
  double c = 0.0, s = 0.0, total = 0.0;
  for (std::size_t row = 1; row < segmentRows.size(); ++row) {
    const double length = std::stod(cell(segmentRows, row, "length_px"));
    // Dividing by 90 and not 180 doubles the angle, so that 10 and 190 degrees, the same axis,
    // count as one. With equal lengths, 10 and 80 degrees become 20 and 160: the cosines cancel,
    // the sines are 0.342 each, and S is 0.342. Parallel segments would give 1.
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
  // The test does not make the folders "o" and "r"; the run has to.
  EXPECT_FALSE(readText(dir.file("o/mat.png")).empty());
  const std::string zip = readText(dir.file("r/mat.zip"));
  std::vector<std::string> names;
  // The members come sorted by name, so the comparison below does not depend on their order in the
  // archive.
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
  // The checks below read the workbook, so there is no point in going on without it.
  ASSERT_EQ(runWith({"--fibres", "all", "--xlsx", book, picture}).status, 0);
  const std::string bytes = readText(book);
  const std::map<std::string, std::string> members = test::unzipped({bytes.begin(), bytes.end()});
  EXPECT_NE(members.at("xl/workbook.xml").find("name=\"Segmenty\""), std::string::npos);
  const std::string& strings = members.at("xl/sharedStrings.xml");
  // The angle brackets make the whole text of a string match: "ok" inside a longer word does not
  // count.
  for (const char* text : {">measured_groups<", ">fibre_order_s<", ">ok<"}) EXPECT_NE(strings.find(text), std::string::npos) << text;
  // After the results and their descriptions; four segments and the header: five rows.
  const std::string& sheet = members.at("xl/worksheets/sheet3.xml");
  EXPECT_NE(sheet.find("<row r=\"5\""), std::string::npos);
  EXPECT_EQ(sheet.find("<row r=\"6\""), std::string::npos);
}

// The text between the first `from` after `at` and the `to` after it.
std::string between(const std::string& text, const std::string& at, const std::string& from, const std::string& to) {
  // The search for `from` begins at the first character of `at`, so an empty `from` returns text
  // that starts with `at` itself. The result is empty when `at` or `from` is not found.
  const std::size_t place = text.find(at);
  if (place == std::string::npos) return {};
  const std::size_t start = text.find(from, place);
  if (start == std::string::npos) return {};
  // Without a `to`, end is npos and the length stays huge, so substr returns everything up to the
  // end of the text.
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

// The sum of the data-count of the bars in the SVG of that id.
int barsOf(const std::string& page, const std::string& id) {
  // The closing quote keeps an id from matching a longer one that starts with it. -1 tells a
  // missing SVG from one whose bars add up to 0.
  const std::size_t start = page.find("<svg id=\"" + id + "\"");
  if (start == std::string::npos) return -1;
  const std::size_t end = page.find("</svg>", start);
  int sum = 0;
  // The loop also ends when find returns npos, which is never below end. The 12 is the length of
  // data-count=" and stoi stops at the quote after the number.
  for (std::size_t at = page.find("data-count=\"", start); at < end; at = page.find("data-count=\"", at + 1))
    sum += std::stoi(page.substr(at + 12));
  return sum;
}

TEST(CliFibres, TheReportShowsTheSegmentsFiguresHistogramsAndThumbnailPerPictureAndForTheRun) {
  test::TempDir dir;
  const std::string mat = writeCrossing(dir, "mat.bmp");
  // Bright fibres, one of them bent: the run's figures are not one picture's.
  samples::MatLook look;
  look.width = 360;
  look.height = 260;
  // Fibres of 190 on a background of 60 are the reverse of mat.bmp, and the run is given no
  // --polarity.
  look.background = 60;
  look.fibre = 190;
  look.blur = 1.0;
  const std::vector<samples::MatFibre> fibres{samples::straightFibre(180, 70, 170, 14, 500),
                                              samples::straightFibre(180, 190, 5, 20, 500, 12)};
  writeBmp24File(dir.file("bright.bmp"), look.width, look.height, samples::drawMat(fibres, look).data());
  const std::vector<std::uint8_t> tiny(80 * 60 * 3, 200);
  writeBmp24File(dir.file("small.bmp"), 80, 60, tiny.data());
  const CliResult result = runWith({"--fibres", "all", "--csv", dir.file("t.csv"), "--segments", dir.file("s.csv"),
                                    "--report", dir.file("r.html"), mat, dir.file("bright.bmp"), dir.file("small.bmp")});
  ASSERT_EQ(result.status, 1) << result.err;
  const std::string page = readText(dir.file("r.html"));
  const auto rows = parseCsv(readText(dir.file("t.csv")));
  const auto segments = parseCsv(readText(dir.file("s.csv")));
  EXPECT_EQ(between(page, "id=\"count-measured\"", ">", "<"), "2");
  // No chain's widths in such a run: no section of theirs.
  EXPECT_EQ(page.find("id=\"histogram\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"statistics\""), std::string::npos);

  // Brings a table's figure to the page's four decimals: "20.01234" becomes "20.0123".
  const auto fixed4 = [](const std::string& text) { return formatFixed(std::stod(text), 4, "."); };
  int measuredSegments = 0, okSegments = 0;
  for (std::size_t row = 1; row < segments.size(); ++row) {
    // The run's width histogram counts each segment that has a width, ok or not, while the
    // orientation histogram counts the ok ones; hence two sums.
    measuredSegments += cell(segments, row, "width_px").empty() ? 0 : 1;
    okSegments += cell(segments, row, "quality") == "ok" ? 1 : 0;
  }
  EXPECT_EQ(barsOf(page, "fibres-run-widths"), measuredSegments);
  EXPECT_EQ(barsOf(page, "fibres-run-orientations"), okSegments);
  EXPECT_EQ(between(page, "id=\"fibres-run-figures\"", "data-name=\"segments\">", "<"),
            std::to_string(segments.size() - 1));
  // Per picture: its row's figures, its histograms and its thumbnail.
  for (std::size_t row = 1; row <= 2; ++row) {
    // The page numbers its sections from 0 and the table's pictures start at row 1, so row 1
    // belongs to "fibres-0".
    const std::string id = "fibres-" + std::to_string(row - 1);
    const std::string figures = between(page, "id=\"" + id + "-figures\"", "", "</table>");
    // Cutting out one table row at a time keeps a weighted figure from passing for a plain one.
    const std::string plain = between(figures, "data-name=\"plain\"", "", "</tr>");
    const std::string weighted = between(figures, "data-name=\"weighted\"", "", "</tr>");
    for (const auto& [text, column] : {std::pair{plain, "fibre_width_mean_px"}, {plain, "fibre_width_median_px"},
                                       {plain, "fibre_width_p95_px"}, {weighted, "fibre_weighted_mean_px"},
                                       {weighted, "fibre_weighted_p5_px"}})
      EXPECT_NE(text.find(">" + fixed4(cell(rows, row, column)) + "<"), std::string::npos) << column << " " << text;
    EXPECT_EQ(between(figures, "data-name=\"order\"", ">", "<"), fixed4(cell(rows, row, "fibre_order_s")));
    EXPECT_EQ(barsOf(page, id + "-orientations"), std::stoi(cell(rows, row, "fibre_ok_segments")));
    EXPECT_GT(barsOf(page, id + "-widths"), 0);
    EXPECT_NE(between(page, "id=\"" + id + "\"", "class=\"fibre-view\"", "</section>").find("data:image/png;base64,"),
              std::string::npos);
  }
  EXPECT_EQ(page.find("id=\"fibres-2\""), std::string::npos) << "the refused picture has no section";
  EXPECT_NE(page.find("<a href=\"#fibres-1\">úseků "), std::string::npos);
}

TEST(CliFibres, RefusesItsOptionsWithoutAllFibres) {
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
      {{"--fibres", "all", "--segments", picture, picture}, "would overwrite the picture"},
  };
  // Status 2 means that the options were refused, unlike the 1 of a run in which a picture was not
  // measured.
  for (const auto& c : cases) {
    const CliResult result = runWith(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Bright fibres looked for on a picture of dark ones: the background's gaps are no fibres.
  const CliResult bright = runWith({"--fibres", "all", "--polarity", "bright", "--csv", "-", picture});
  // With --csv - the table itself is on standard output. This run also reads the picture that the
  // last case named as its --segments file, so that refusal must have left it whole.
  const auto rows = parseCsv(bright.out);
  EXPECT_EQ(cell(rows, 1, "fibre_polarity"), "bright");
  // "0" and not an empty cell: the picture was measured, and no segment was ok.
  EXPECT_EQ(cell(rows, 1, "fibre_ok_segments"), "0");
}

}  // namespace
}  // namespace merovac::cli
