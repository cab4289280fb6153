#include "report/table_columns.hpp"

#include <gtest/gtest.h>

#include <set>

#include "settings/number_text.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

// Every column has its own name and a Czech heading and meaning; the fit's and the edge
// measurement's named figures are columns that hold exactly those figures, so that the tables
// and the tools that list the figures cannot drift apart.
TEST(TableColumns, HoldTheNamedFiguresUnderTheirNames) {
  std::set<std::string_view> names;
  for (const TableColumn& column : tableColumns()) {
    EXPECT_TRUE(names.insert(column.name).second) << column.name;
    EXPECT_FALSE(column.caption.empty()) << column.name;
    EXPECT_FALSE(column.meaning.empty()) << column.name;
  }

  FileReport report;
  report.status = FileStatus::Measured;
  Measurement& m = report.measurement;
  m.quality = {0.25, 1.5, 1.75, 0.875, 0.9, 0.8, 0.125, 0.375};
  m.edges.measured = true;
  m.edges.widthPx = 41.25;
  m.edges.widthSdPx = 0.0625;
  m.edges.foundShare = 0.75;
  m.edges.foundGroups = 12;
  m.edges.upperLineOffsetPx = -0.5;
  m.edges.lowerLineOffsetPx = 0.5;
  m.edges.plateauMin = 0.96875;
  m.edges.edgeRisePx = 3.5;
  m.edges.twoStepShare = 0.03125;
  m.edges.plateauNotch = 0.8125;
  m.edges.secondNotch = 0.9375;
  m.edges.notchWidthPx = 2.75;
  m.width = 41.5f;
  const auto cellOf = [&](const char* name) { return tableColumn(name).cell(report); };
  for (const QualityFigure& figure : qualityFigures(m.quality))
    EXPECT_EQ(cellOf(figure.name).text, roundTripText(figure.value)) << figure.name;
  const auto holdsEach = [&](const auto& figures) {
    for (const TrustFigure& figure : figures) {
      ASSERT_TRUE(figure.value) << figure.name;
      EXPECT_EQ(cellOf(figure.name).text, roundTripText(*figure.value)) << figure.name;
      EXPECT_EQ(cellOf(figure.name).kind, TableCell::Kind::Number) << figure.name;
    }
  };
  holdsEach(trustFigures(m));
  holdsEach(shapeFigures(m));
  EXPECT_EQ(columnHeading(tableColumn("angle_deg")), "Úhel přímek [°]");
  EXPECT_EQ(columnHeading(tableColumn("count_ratio")), "Poměr počtu bodů");
  EXPECT_EQ(test::errorOf([] { tableColumn("no_such"); }), "no table column no_such");

  // Not measured: only the cells every row has.
  report.status = FileStatus::Failed;
  report.reasons = {"Unable to open file"};
  for (const TableColumn& column : tableColumns()) {
    const bool everyRow =
        std::set<std::string_view>{"path", "status", "message", "scale_source", "bin",
                                   "lpf1", "lpf2",   "prah",    "version"}
            .count(column.name) != 0;
    EXPECT_EQ(column.cell(report).kind != TableCell::Kind::Empty, everyRow) << column.name;
  }
  EXPECT_EQ(tableColumn("status").cell(report).mark, TableCell::Mark::Bad);
}

// A table read back gives each column's cells again from their text: the kind, the text and
// the mark, for a measured, a suspect and a failed picture.
TEST(TableColumns, GiveTheirCellsBackFromTheirText) {
  FileReport report;
  report.status = FileStatus::Measured;
  report.scale = PixelScale{0.25, ScaleSource::Tiff};
  report.advice = Advice{4.0, 30, 40.5f};
  Measurement& m = report.measurement;
  m.width = 41.5f;
  m.quality = {0.25, 1.5, 1.75, 0.875, 0.9, 0.8, 0.125, 0.375};
  m.edges = {.measured = true, .widthPx = 41.25, .widthSdPx = 0.0625, .foundShare = 0.75,
             .foundGroups = 12, .plateauMin = 0.96875, .edgeRisePx = 3.5};
  m.edges.outerWidthPx = 42.75;
  FileReport suspect = report;
  suspect.measurement.edges.foundShare = 0.125;
  FileReport failed;
  failed.reasons = {"=Unable to open file"};
  FileReport fibres = report;
  fibres.fibres = FibreSurvey{.polarity = Polarity::Bright,
                              .segments = {FibreSegment{.id = 1, .lengthPx = 30.5, .widthPx = 12.25},
                                           FibreSegment{.id = 2, .lengthPx = 20.0, .widthPx = 14.5}}};
  ASSERT_EQ(verdictOf(suspect.measurement), Verdict::Suspect);
  for (const FileReport& r : {report, suspect, failed, fibres})
    for (const TableColumn& column : tableColumns()) {
      const TableCell cell = column.cell(r);
      const TableCell back = cellFromText(column, cell.text);
      // An empty text is an empty cell, in the CSV as in the workbook.
      EXPECT_EQ(back.kind, cell.text.empty() ? TableCell::Kind::Empty : cell.kind) << column.name;
      EXPECT_EQ(back.text, cell.text) << column.name;
      EXPECT_EQ(back.mark, cell.mark) << column.name;
    }
}

}  // namespace
}  // namespace merovac
