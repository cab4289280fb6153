#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "tools/fibre_picture.hpp"

#include "settings/number_text.hpp"
#include "kernels/render.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

struct LaterStep {
  const char* name;
  void (Pipeline::*run)();
  int stage;
  friend void PrintTo(const LaterStep& s, std::ostream* os) { *os << s.name; }
};

const LaterStep laterSteps[] = {{"gradient", &Pipeline::gradient, StageGrad},
                                {"lowPassFilter2", &Pipeline::lowPassFilter2, StageLPF2},
                                {"threshold", &Pipeline::thresholdAndIdentify, StagePrah},
                                {"edgeLines", &Pipeline::edgeLinesAndWidth, StageMNC}};

class Chain : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::HeadlessRig rig{dir.path().string()};
  PipelineState& state = rig.pipeline.state();
};

class EachLaterStep : public Chain, public ::testing::WithParamInterface<LaterStep> {};

TEST_P(EachLaterStep, WithoutAPredecessorLogsTwoLinesAndChangesNothing) {
  const LaterStep step = GetParam();
  state.StageSize[step.stage] = {123, 45};
  // A mark in the step's own plane shows that the plane is not zeroed either.
  const bool marks = step.stage == StageMNC;
  if (marks)
    state.Data_Marks(7, 9) = 1;
  else
    state.stagePlane(step.stage)(7, 9) = 17.0f;
  (rig.pipeline.*step.run)();
  if (marks)
    EXPECT_EQ(state.Data_Marks(7, 9), 1);
  else
    EXPECT_EQ(state.stagePlane(step.stage)(7, 9), 17.0f);
  EXPECT_EQ(rig.ui.lines,
            (std::vector<std::string>{"Výsledek přdchozího kroku neexistuje", "=> není co dělat."}));
  EXPECT_TRUE(state.stagePath(step.stage).empty());
  EXPECT_EQ(state.StageSize[step.stage], (TStageSize{123, 45}));
  EXPECT_TRUE(rig.pipeline.picture().empty());
  EXPECT_EQ(rig.ui.itemIndex(), -1);
  EXPECT_EQ(rig.ui.renders, 0);
  EXPECT_FALSE(state.StepFailed);
}

INSTANTIATE_TEST_SUITE_P(Table, EachLaterStep, ::testing::ValuesIn(laterSteps));

// A flat plane stops the rescaling at its first cell: the stage is taken over, the plane holds
// the values before rescaling (all 0 here) and the selector is not touched.
class FlatPlane : public Chain, public ::testing::WithParamInterface<LaterStep> {};

TEST_P(FlatPlane, EndsTheStepWithTheArithmeticErrorBeforeAnyCellIsRescaled) {
  const LaterStep step = GetParam();
  test::presetStage(state, step.stage - 1, 100, 100, "flat.bmp");
  rig.ui.setItemIndex(StageLPF1);
  const int renders = rig.ui.renders;
  TStagePlane& plane = state.stagePlane(step.stage);
  plane(50, 50) = 17.0f;
  EXPECT_EQ(test::errorOf([&] { (rig.pipeline.*step.run)(); }), "Invalid floating point operation");
  EXPECT_EQ(state.stagePath(step.stage), "flat.bmp");
  EXPECT_EQ(state.StageSize[step.stage], (TStageSize{100, 100}));
  EXPECT_TRUE(std::all_of(plane.data(), plane.data() + PlaneCells, [](float v) { return v == 0.0f; }));
  EXPECT_EQ(rig.ui.itemIndex(), StageLPF1);
  EXPECT_EQ(rig.ui.renders, renders);
}

INSTANTIATE_TEST_SUITE_P(Table, FlatPlane, ::testing::Values(laterSteps[0], laterSteps[1]));

// A drawn fibre 80 pixels wide, tilted by 3 degrees, with blurred edges and noise, through all
// five steps: the measured width is the drawn one within a fraction of a pixel.
TEST_F(Chain, DrawnFibreIsMeasuredCloseToItsWidth) {
  const samples::FibreLayout fibre{.width = 400, .height = 300, .angleDegrees = 3.0, .fibreWidth = 80.0,
                                 .axisX = 200.0, .axisY = 150.0};
  writeBmp24File(dir.file("fibre.bmp"), fibre.width, fibre.height, samples::drawFibre(fibre).data());
  rig.runChain("fibre.bmp");

  const Measurement m = rig.pipeline.lastMeasurement();
  const double slope = std::tan(3.0 * std::numbers::pi / 180.0);
  EXPECT_NEAR(m.width, 80.0, 0.25);
  EXPECT_NEAR(m.upperSlope, slope, 0.005);
  EXPECT_NEAR(m.lowerSlope, slope, 0.005);
  EXPECT_EQ(rig.ui.lines.back(), "prumer vlakna: " + formatLogFloat(m.width, "."));
  EXPECT_EQ(rig.ui.lines.front(), "----------");
  EXPECT_EQ(rig.ui.lines.size(), 9u);

  // The result shows the picture file with the lines in red.
  EXPECT_EQ(rig.ui.itemIndex(), StageMNC);
  EXPECT_EQ(rig.ui.label, dir.file("fibre.bmp"));
  const Picture& shown = rig.pipeline.picture();
  const int yUpper = int(std::nearbyint(m.upperSlope * 10.0f + m.upperOffset));
  EXPECT_EQ(pixelColour(shown.buffer(), shown.width(), 10, yUpper), MarkColour);
  EXPECT_NE(pixelColour(shown.buffer(), shown.width(), 10, 5), MarkColour);
}

// Running the first step again on a larger picture leaves the later stages describing the
// earlier picture until they run again.
TEST_F(Chain, AnEarlierStepRunAgainLeavesTheLaterStagesOfThePreviousPicture) {
  const auto writeFibre = [&](const char* name, int W, int H) {
    const samples::FibreLayout fibre{.width = W, .height = H, .angleDegrees = 2.0, .fibreWidth = 40.0,
                                     .axisX = W / 2.0, .axisY = H / 2.0};
    writeBmp24File(dir.file(name), W, H, samples::drawFibre(fibre).data());
  };
  writeFibre("small.bmp", 100, 100);
  writeFibre("large.bmp", 1600, 1200);
  rig.selectOnly({"small.bmp"});
  rig.pipeline.lowPassFilter1();
  rig.pipeline.gradient();
  const test::PlaneCopy gradient(state.Data_Grad.data(), state.Data_Grad.data() + PlaneCells);

  rig.selectOnly({"large.bmp"});
  rig.pipeline.lowPassFilter1();
  EXPECT_EQ(state.StageSize[StageLPF1], (TStageSize{1600, 1200}));
  EXPECT_EQ(state.File_LPF1, dir.file("large.bmp"));
  EXPECT_EQ(state.StageSize[StageGrad], (TStageSize{100, 100}));
  EXPECT_EQ(state.File_Grad, dir.file("small.bmp"));
  EXPECT_TRUE(test::sameBits(gradient, state.Data_Grad));

  rig.pipeline.gradient();
  EXPECT_EQ(state.StageSize[StageGrad], (TStageSize{1600, 1200}));
  EXPECT_EQ(state.File_Grad, dir.file("large.bmp"));
}

// The steps zero only the cells outside the windows they write and inside the pictures before:
// after a larger picture, and a smaller one, every plane of a taller one holds exactly what a
// fresh run gives it. The same when no one sees the picture (the command line): the threshold
// step then fills its plane instead of its drawing, and the marks are cleared where they
// were set.
class PlanesOfAFreshRun : public Chain, public ::testing::WithParamInterface<bool> {};

TEST_P(PlanesOfAFreshRun, AfterPicturesOfOtherSizes) {
  const auto writeFibre = [&](const char* name, const samples::FibreLayout& fibre) {
    writeBmp24File(dir.file(name), fibre.width, fibre.height, samples::drawFibre(fibre).data());
  };
  writeFibre("large.bmp", {.width = 500, .height = 420, .angleDegrees = 2.0, .fibreWidth = 90.0,
                           .axisX = 250.0, .axisY = 210.0});
  writeFibre("small.bmp", {.width = 301, .height = 257, .angleDegrees = -4.0, .fibreWidth = 70.0,
                           .axisX = 150.0, .axisY = 128.0});
  writeFibre("tall.bmp", {.width = 240, .height = 380, .angleDegrees = 6.0, .fibreWidth = 120.0,
                          .axisX = 120.0, .axisY = 200.0, .noise = 12.0, .seed = 5});
  rig.ui.pictureShown = GetParam();
  rig.runChain("large.bmp");
  rig.runChain("small.bmp");
  state.Data_Marks(5, 7) = 1;  // a mark beside the result's is cleared all the same
  rig.runChain("tall.bmp");
  test::HeadlessRig fresh{dir.path().string()};
  fresh.runChain("tall.bmp");
  const PipelineState& want = fresh.pipeline.state();
  for (const auto& [have, expected] :
       {std::pair{&state.Data_LPF1, &want.Data_LPF1}, {&state.Data_Grad, &want.Data_Grad},
        {&state.Data_LPF2, &want.Data_LPF2}, {&state.Data_Prah, &want.Data_Prah}})
    EXPECT_EQ(std::memcmp(std::as_const(*have).data(), expected->data(), PlaneCells * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(std::as_const(state).Data_Marks.data(), want.Data_Marks.data(), PlaneCells), 0);
  EXPECT_EQ(rig.pipeline.lastMeasurement().width, fresh.pipeline.lastMeasurement().width);
  EXPECT_EQ(rig.ui.lines.back(), fresh.ui.lines.back());
  EXPECT_EQ(rig.ui.itemIndex(), StageMNC);
}

INSTANTIATE_TEST_SUITE_P(PictureShownOrNot, PlanesOfAFreshRun, ::testing::Bool());

// Where no one sees the picture the bands' pass reads only the rows the fills coded; a cell
// coded by anyone after the threshold step is read all the same.
TEST_F(Chain, BandsCountACodeWrittenAfterTheThresholdStep) {
  const samples::FibreLayout fibre{.width = 320, .height = 240, .angleDegrees = 4.0,
                                   .fibreWidth = 70.0, .axisX = 160.0, .axisY = 120.0};
  writeBmp24File(dir.file("fibre.bmp"), fibre.width, fibre.height, samples::drawFibre(fibre).data());
  rig.selectOnly({"fibre.bmp"});
  rig.ui.pictureShown = false;
  rig.pipeline.lowPassFilter1();
  rig.pipeline.gradient();
  rig.pipeline.lowPassFilter2();
  rig.pipeline.thresholdAndIdentify();
  rig.pipeline.edgeLinesAndWidth();
  const int coded = rig.pipeline.lastMeasurement().upperCount;
  ASSERT_GT(coded, 0);
  ASSERT_NE(std::as_const(state).Data_Prah(2, 237), CodeUpper);
  state.Data_Prah(2, 237) = CodeUpper;
  rig.pipeline.edgeLinesAndWidth();
  EXPECT_EQ(rig.pipeline.lastMeasurement().upperCount, coded + 1);
}

}  // namespace
}  // namespace merovac
