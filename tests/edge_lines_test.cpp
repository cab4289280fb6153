/*
 * Exercises the pipeline stage that fits a straight line to each of two bands of marked cells and
 * takes the distance between the lines as the width. Each stage test builds its bands as point
 * lists, and the fixture writes them into the threshold plane, runs that one stage and leaves the
 * log, the marks plane and the last measurement to be compared. The refusal tests first make a
 * good run, then a bad one on the same state, so what must survive a failure can be told from what
 * must change. The last test calls the line fit directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "chain/fit_line.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

using Points = std::vector<std::pair<int, int>>;

// Both ends are included, so row(10, 0, 48) holds 49 points.
Points row(int y, int x0, int x1) {
  Points points;
  for (int x = x0; x <= x1; ++x) points.push_back({x, y});
  return points;
}

// A column has a single x, so however many points it holds, no slope can be fitted to it.
Points column(int x, int y0, int y1) {
  Points points;
  for (int y = y0; y <= y1; ++y) points.push_back({x, y});
  return points;
}

// The cells of y = x / 10 + offset at x = 0, 10, ... up to lastX: exactly on a line of slope 0.1.
Points tenthSlope(int offset, int lastX) {
  Points points;
  for (int x = 0; x <= lastX; x += 10) points.push_back({x, x / 10 + offset});
  return points;
}

// The bands are written straight into the threshold plane; the steps before are not run. The
// stage's picture file is a black picture of its size, which the result display loads.
class EdgeLines : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Built from dir and the source of the two references below, so the order of these members
  // matters.
  test::HeadlessRig rig{dir.path().string()};
  PipelineState& state = rig.pipeline.state();
  const std::vector<std::string>& lines = rig.ui.lines;

  void run(int W, int H, const Points& upper, const Points& lower, const std::string& name = "now.bmp") {
    const std::string path = dir.writeBmp(name, test::TestPicture(W, H));
    // The state outlives a run, so cells of an earlier band would otherwise be fitted together
    // with the new ones.
    state.Data_Prah.zero();
    for (const auto& [x, y] : upper) state.Data_Prah(x, y) = CodeUpper;
    for (const auto& [x, y] : lower) state.Data_Prah(x, y) = CodeLower;
    test::presetStage(state, StagePrah, W, H, path);
    // Cleared just before the stage, so the log holds this run's lines only; the scroll count is
    // not reset and keeps adding up.
    rig.ui.lines.clear();
    rig.pipeline.edgeLinesAndWidth();
  }
  bool marked(int x, int y) const { return state.Data_Marks(x, y) != 0; }
};

// Parallel lines 100 rows apart with slope 0.1: the width is 100 / sqrt(1.01) in float. The
// lower band holds exactly 50 points; H = 250 cuts the lower line off at the bottom.
TEST_F(EdgeLines, ParallelLinesGiveTheirDistanceAndTheSegmentBetweenThem) {
  run(1000, 250, tenthSlope(100, 990), tenthSlope(200, 490));
  const std::vector<std::string> expected{
      "----------",        dir.file("now.bmp"),          "poc pixlů: 100", "smernice: 0.1000000015",
      "posunuti: 100",     "poc pixlů: 50",    "smernice: 0.1000000015",
      "posunuti: 200",     "prumer vlakna: 99.50371552"};
  EXPECT_EQ(lines, expected);
  const Measurement m = rig.pipeline.lastMeasurement();
  EXPECT_EQ(m.upperSlope, 0.1f);
  EXPECT_EQ(m.upperOffset, 100.0f);
  EXPECT_EQ(m.lowerOffset, 200.0f);
  EXPECT_NEAR(m.width, 99.50372, 1e-5);
  EXPECT_EQ(m.quality.angleDeg, 0.0);
  EXPECT_FALSE(state.StepFailed);
  EXPECT_EQ(state.File_MNC, dir.file("now.bmp"));
  EXPECT_EQ(state.StageSize[StageMNC], (TStageSize{1000, 250}));
  EXPECT_EQ(rig.ui.scrolls, 1);

  // The segment: one mark per row between the lines, from (500, 150) to (490, 249).
  EXPECT_TRUE(marked(500, 150));
  EXPECT_TRUE(marked(490, 249));
  // The segment is perpendicular to slope 0.1, so x falls by one in ten rows. Rows 160 to 240 keep
  // both fitted lines out of the window: at row 160 the upper one is near x = 600, at row 240 the
  // lower one near x = 400.
  int previous = 500;
  for (int y = 160; y <= 240; ++y) {
    std::vector<int> xs;
    for (int x = 470; x <= 530; ++x)
      if (marked(x, y)) xs.push_back(x);
    ASSERT_EQ(xs.size(), 1u) << y;
    ASSERT_LE(xs[0], previous) << y;
    previous = xs[0];
  }
  // The lines, the lower one only where its row is inside the picture.
  EXPECT_TRUE(marked(0, 100));
  EXPECT_TRUE(marked(999, 200));
  EXPECT_TRUE(marked(0, 200));
  EXPECT_TRUE(marked(494, 249));
  // At x = 494 the lower line is at 249.4 and rounds to row 249; from x = 495 it rounds to 250,
  // just outside the height.
  for (int x = 495; x < 1000; ++x) ASSERT_FALSE(marked(x, 249)) << x;

  const std::vector<std::uint8_t> marks(state.Data_Marks.data(), state.Data_Marks.data() + PlaneCells);
  // A repeat on the same state must give the same log and marks, so nothing from the first run may
  // add up.
  run(1000, 250, tenthSlope(100, 990), tenthSlope(200, 490));
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(std::equal(marks.begin(), marks.end(), state.Data_Marks.data()));
}

// A horizontal fibre has P = 0: the perpendicular is the middle column, nearest(150.5) = 150.
TEST_F(EdgeLines, HorizontalFibreIsMeasuredDownTheMiddleColumn) {
  run(301, 200, row(100, 0, 300), row(150, 0, 300));
  EXPECT_EQ(lines.back(), "prumer vlakna: 50");
  EXPECT_EQ(rig.pipeline.lastMeasurement().width, 50.0f);
  for (int y = 0; y < 200; ++y) {
    ASSERT_EQ(marked(150, y), y >= 100 && y <= 150) << y;
    ASSERT_EQ(marked(151, y), y == 100 || y == 150) << y;
  }
  EXPECT_EQ(rig.ui.itemIndex(), StageMNC);
}

TEST_F(EdgeLines, UpperLineBelowTheLowerGivesAWidthButNoSegment) {
  // The width is a distance without sign, still 50, while the segment running down from row 150 to
  // row 100 is empty. Column 150 then holds only the marks of the two lines.
  run(301, 200, row(150, 0, 300), row(100, 0, 300));
  EXPECT_EQ(lines.back(), "prumer vlakna: 50");
  for (int y = 0; y < 200; ++y) ASSERT_EQ(marked(150, y), y == 100 || y == 150) << y;
}

TEST_F(EdgeLines, BatchModeWritesOnlyTheWidthAndKeepsTheSelector) {
  state.BatchMode = true;
  run(301, 200, row(100, 0, 300), row(150, 0, 300));
  EXPECT_EQ(lines, std::vector<std::string>{"prumer vlakna: 50"});
  EXPECT_EQ(rig.ui.itemIndex(), -1);
}

struct BandCase {
  const char* name;
  Points upper, lower;
  // Empty when the upper band is refused; the lower band's fit is then not expected in the log
  // either, even where that band is good.
  std::vector<std::string> upperFit;  // the upper band's lines, when it is fitted
  std::vector<std::string> messages;
  friend void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
};

class BandFailure : public EdgeLines,
                    public ::testing::WithParamInterface<std::tuple<BandCase, bool>> {};

TEST_P(BandFailure, ReportsTheBandsRestoresTheResultAndShowsTheThreshold) {
  const auto& [c, batch] = GetParam();
  // Leaves marks, a file name and a width of 50 behind, for the failing run to restore or clear.
  run(301, 200, row(100, 0, 300), row(150, 0, 300), "earlier.bmp");
  const std::vector<std::uint8_t> marks(state.Data_Marks.data(), state.Data_Marks.data() + PlaneCells);
  const int scrolls = rig.ui.scrolls;

  EXPECT_TRUE(rig.pipeline.refusals().empty());
  state.BatchMode = batch;
  run(120, 100, c.upper, c.lower);
  // The refusals, as the reports take them, are the log's lines.
  std::vector<std::string> refused;
  for (const Refusal refusal : rig.pipeline.refusals()) refused.push_back(refusalLine(refusal));
  EXPECT_EQ(refused, c.messages);
  std::vector<std::string> expected;
  if (!batch) {
    expected = {"----------", dir.file("now.bmp")};
    expected.insert(expected.end(), c.upperFit.begin(), c.upperFit.end());
  }
  expected.insert(expected.end(), c.messages.begin(), c.messages.end());
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(state.StepFailed);
  EXPECT_EQ(state.File_MNC, dir.file("earlier.bmp"));
  // The size stays that of the failed picture, although the file name and marks go back to the
  // earlier one.
  EXPECT_EQ(state.StageSize[StageMNC], (TStageSize{120, 100}));
  EXPECT_TRUE(std::equal(marks.begin(), marks.end(), state.Data_Marks.data()));
  EXPECT_EQ(rig.ui.itemIndex(), StagePrah);
  EXPECT_EQ(rig.pipeline.picture().width(), 120);
  // One scroll for each refusal, in batch mode too; the other log lines add none.
  EXPECT_EQ(rig.ui.scrolls, scrolls + int(c.messages.size()));
  EXPECT_EQ(rig.pipeline.lastMeasurement().width, 0.0f);
  EXPECT_EQ(rig.pipeline.lastMeasurement().upperCount, 0);
}

const std::vector<std::string> upperFit50{"poc pixlů: 50", "smernice: 0", "posunuti: 10"};

// The counts sit on either side of the limit: 49 points are refused, 50 are fitted. The column
// cases hold 60 points, so they pass the count and fail on the slope. Each case runs with batch
// mode off and on.
INSTANTIATE_TEST_SUITE_P(
    Table, BandFailure,
    ::testing::Combine(
        ::testing::Values(
            BandCase{"upper49", row(10, 0, 48), row(80, 0, 99), {}, {"Málo bodů pro MNČ! (horni)"}},
            BandCase{"lower49", row(10, 0, 49), row(80, 0, 48), upperFit50, {"Málo bodů pro MNČ! (dolni)"}},
            BandCase{"both",
                     row(10, 0, 9),
                     {},
                     {},
                     {"Málo bodů pro MNČ! (horni)", "Málo bodů pro MNČ! (dolni)"}},
            BandCase{"upperColumn", column(30, 5, 64), row(80, 0, 99), {}, {"Nelze proložit přímku MNČ! (horni)"}},
            BandCase{"lowerColumn", row(10, 0, 49), column(30, 40, 99), upperFit50,
                     {"Nelze proložit přímku MNČ! (dolni)"}}),
        ::testing::Bool()));

TEST(FitLine, PointsOnALineGiveItsSlopeAndOffset) {
  const std::vector<std::int32_t> xs{0, 10, 20, 30}, ys{7, 4, 1, -2};
  const std::optional<FittedLine> line = FitLine(xs, ys);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->a, -0.3f);
  EXPECT_EQ(line->b, 7.0f);
  // With x = 5 four times, the least-squares denominator is 4 * 100 - 20 * 20 = 0, so there is no
  // slope to return.
  const std::vector<std::int32_t> oneColumn{5, 5, 5, 5};
  EXPECT_FALSE(FitLine(oneColumn, ys).has_value());
}

}  // namespace
}  // namespace merovac
