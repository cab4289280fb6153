// The independent edge measurement, the width's uncertainty and the verdict.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "advice/advice.hpp"
#include "measurement/measurement.hpp"
#include "parallel/parallel_ranges.hpp"
#include "picture_files/bmp_writer.hpp"
#include "quality/edge_location.hpp"
#include "quality/fixed_math.hpp"
#include "quality/verdict.hpp"
#include "report/quality_text.hpp"
#include "tests/test_support.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

// A drawn picture: W x H, BGR rows top first.
struct DrawnPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
};

DrawnPicture drawn(const samples::FibreLayout& layout) {
  return {layout.width, layout.height, samples::drawFibre(layout)};
}

// 0..1 across a band of `width` px centred `centre` px from the axis, its edges blurred by a
// Gaussian of `blur` px: the edges' 50 % points lie exactly `width` apart.
double band(double d, double centre, double width, double blur) {
  const auto cdf = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
  return cdf((d - centre + width / 2.0) / blur) - cdf((d - centre - width / 2.0) / blur);
}

// A fibre drawn from its level across it: `across(d)` at the signed distance d px from the
// axis, a line through the centre of a 480 x 360 picture at 4 degrees, sampled at each pixel's
// centre, with Gaussian noise of `noise` levels, grey.
DrawnPicture drawnAcross(double (*across)(double), double noise) {
  DrawnPicture picture{480, 360, {}};
  std::mt19937 random(11);
  std::normal_distribution<double> grain(0.0, 1.0);
  const double angle = 4.0 * std::acos(-1.0) / 180.0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double d = (double(y) - 180.0) * std::cos(angle) - (double(x) - 240.0) * std::sin(angle);
      const double level = std::clamp(std::round(across(d) + noise * grain(random)), 0.0, 255.0);
      for (int c = 0; c < 3; ++c) picture.bgr.push_back(std::uint8_t(level));
    }
  }
  return picture;
}

// Background 60, the fibre's level 170.
constexpr double Background = 60.0, Contrast = 110.0;

// A sheath 80 px wide around a core of 40 px, the sheath at 40 % of the contrast.
double sheathAndCore(double d) {
  return Background + Contrast * (0.4 * band(d, 0.0, 80.0, 1.2) + 0.6 * band(d, 0.0, 40.0, 1.2));
}
// A sheath as faint as the threshold 120 passes over: 25 % of the contrast.
double faintSheathAndCore(double d) {
  return Background + Contrast * (0.25 * band(d, 0.0, 80.0, 1.2) + 0.75 * band(d, 0.0, 40.0, 1.2));
}
// A fibre 70 px wide with a darker medulla of 21 px along its middle, 20 % of the contrast.
double withMedulla(double d) { return Background + Contrast * (band(d, 0.0, 70.0, 1.2) - 0.2 * band(d, 0.0, 21.0, 1.2)); }
// Two fibres, 34 and 28 px, half a pixel apart, blurred together: where they meet the
// brighter of the two shows.
double touching(double d) {
  return Background + Contrast * std::max(band(d, -17.25, 34.0, 1.2), band(d, 14.25, 28.0, 1.2));
}
// The same two fibres overlapping by 2 px: where they meet the level dips by a fifth only, a
// notch as narrow as the edges' rise.
double touchingBlurredShut(double d) {
  return Background + Contrast * std::max(band(d, -17.0, 34.0, 1.2), band(d, 12.0, 28.0, 1.2));
}
// Two parallel fibres, 46 and 22 px, 8 px apart, the gap between them filled to 30 % of the
// contrast: a broad dip that stays above the gap's level, off the pair's axis.
double unequalPairWithFilledGap(double d) {
  return Background + Contrast * std::max({band(d, -15.0, 46.0, 1.2), band(d, 27.0, 22.0, 1.2),
                                           0.3 * band(d, 0.0, 76.0, 1.2)});
}
// A fibre 70 px wide whose edges step up twice: to a dark rim 5 px wide at the true edge, then
// more steeply to the fibre's level.
double rimOfTwoSteps(double d) { return Background + 50.0 * band(d, 0.0, 70.0, 0.8) + 60.0 * band(d, 0.0, 60.0, 0.8); }
// A fibre 60 px wide with sharp edges, no noise.
double sharpAndClean(double d) { return Background + Contrast * band(d, 0.0, 60.0, 0.6); }

// Small drawn pictures through the whole chain with LPF1 4: the verdict each must get, and for
// an ok width an uncertainty that covers the drawn width.
struct DrawnCase {
  const char* name;
  DrawnPicture (*draw)();
  double trueWidth;
  Verdict verdict;
  SuspectReason reason;  // the first, for a suspect width
  double maxUncertaintyPx = 1e9;
};

samples::FibreLayout plainFibre() {
  return {.width = 480, .height = 360, .angleDegrees = 4.0, .fibreWidth = 70.0, .axisX = 240.0,
          .axisY = 180.0, .edgeBlur = 2.0, .backgroundGreen = 60, .fibreGreen = 170, .noise = 4.0,
          .seed = 7, .noiseShape = samples::NoiseShape::Gaussian};
}

samples::FibreLayout with(samples::Trouble trouble) {
  samples::FibreLayout layout = plainFibre();
  layout.trouble = trouble;
  return layout;
}

// The chain with LPF1 4 (and threshold `prah`) on a drawn picture.
struct MeasuredPicture {
  test::TempDir dir;
  test::HeadlessRig rig{dir.path().string()};
  MeasuredPicture(const DrawnPicture& picture, double lpf1 = 4.0, int prah = 42) {
    writeBmp24File(dir.file("fibre.bmp"), picture.width, picture.height, picture.bgr.data());
    rig.ui.lpf1 = lpf1;
    rig.ui.prah = prah;
    rig.runChain("fibre.bmp");
  }
  const Measurement& measurement() const { return rig.pipeline.lastMeasurement(); }
};

// The edge measurement of `picture` again, as the last step makes it.
EdgeMeasurement measureEdgesOf(MeasuredPicture& picture) {
  picture.rig.pipeline.edgeLinesAndWidth();
  return picture.measurement().edges;
}

class DrawnPictures : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnPictures, GetTheirVerdictAndAnUncertaintyThatCoversTheTruth) {
  const DrawnCase& c = GetParam();
  const MeasuredPicture picture(c.draw());
  ASSERT_FALSE(picture.rig.pipeline.state().StepFailed);
  const Measurement& m = picture.measurement();
  const std::vector<SuspectReason> reasons = suspectReasons(m);
  EXPECT_EQ(verdictOf(m), c.verdict) << qualityExplanation(m, ".");
  if (c.verdict == Verdict::Suspect) {
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.front(), c.reason) << qualityExplanation(m, ".");
    return;
  }
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  ASSERT_TRUE(u);
  EXPECT_LE(std::abs(double(m.width) - c.trueWidth), u->expandedPx) << m.width;
  EXPECT_LE(std::abs(m.edges.widthPx - c.trueWidth), u->expandedPx) << m.edges.widthPx;
  EXPECT_LT(u->expandedPx, c.maxUncertaintyPx);
  EXPECT_EQ(m.edges.foundShare, 1.0);
  ASSERT_TRUE(m.edges.outerWidthPx);
  EXPECT_LE(std::abs(*m.edges.outerWidthPx - c.trueWidth), u->expandedPx) << *m.edges.outerWidthPx;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DrawnPictures,
    ::testing::Values(
        DrawnCase{"plain", [] { return drawn(plainFibre()); }, 70.0, Verdict::Ok, SuspectReason::None},
        DrawnCase{"blurredPlain", [] { return drawn(with({.pictureBlur = 3.0})); }, 70.0, Verdict::Ok,
                  SuspectReason::None},
        // Bent by 25 px at the ends: the straight lines leave the edges there, the edge
        // measurement follows them.
        DrawnCase{"bentFibre", [] { return drawn(with({.bendPx = 25.0})); }, 70.0, Verdict::Ok, SuspectReason::None},
        // The chain's upper line lands on the neighbour: between the lines lies the gap.
        DrawnCase{"parallelNeighbour",
                  [] { return drawn(with({.neighbourWidth = 60.0, .neighbourGap = 12.0, .neighbourSide = -1})); },
                  70.0, Verdict::Suspect, SuspectReason::NotOnePlateau},
        // A bright rim 4 px wide inside both edges pulls the chain's lines inwards.
        DrawnCase{"innerRim", [] { return drawn(with({.rimWidth = 4.0, .rimLevel = 90.0})); }, 70.0,
                  Verdict::Suspect, SuspectReason::Disagree},
        // A dark rim inside, most of the way to the background's level: a thin outer step at
        // the true edge, then the rim, then a strong inner step. The edge measurement sees
        // both steps, and that leaves it too uncertain to confirm the width.
        DrawnCase{"innerDarkRim", [] { return drawn(with({.rimWidth = 3.0, .rimLevel = -90.0})); }, 70.0,
                  Verdict::Suspect, SuspectReason::EdgesUncertain},
        // A dark halo outside moves the chain's lines a little, the signed edges hardly.
        DrawnCase{"outerHalo", [] { return drawn(with({.haloWidth = 4.0, .haloLevel = -25.0})); }, 70.0,
                  Verdict::Ok, SuspectReason::None},
        // One fibre of two layers: its width is the sheath's.
        DrawnCase{"sheathAndCore", [] { return drawnAcross(sheathAndCore, 4.0); }, 80.0, Verdict::Ok,
                  SuspectReason::None},
        DrawnCase{"medulla", [] { return drawnAcross(withMedulla, 4.0); }, 70.0, Verdict::Ok, SuspectReason::None},
        DrawnCase{"twoTouching", [] { return drawnAcross(touching, 4.0); }, 34.0, Verdict::Suspect,
                  SuspectReason::NotOnePlateau},
        DrawnCase{"unequalPairWithFilledGap", [] { return drawnAcross(unequalPairWithFilledGap, 4.0); }, 46.0,
                  Verdict::Suspect, SuspectReason::NotOnePlateau},
        DrawnCase{"twoTouchingBlurredShut", [] { return drawnAcross(touchingBlurredShut, 4.0); }, 34.0,
                  Verdict::Suspect, SuspectReason::NeighbourTouching},
        DrawnCase{"sharpAndClean", [] { return drawnAcross(sharpAndClean, 0.0); }, 60.0, Verdict::Ok,
                  SuspectReason::None, 0.1}),
    [](const ::testing::TestParamInfo<DrawnCase>& info) { return std::string(info.param.name); });

// The chain at threshold 120 finds only the core of a faint sheath: its width is suspect, and no
// setting that finds the core again is offered as advice.
TEST(DrawnPictures, SheathAndCoreGetNoAdviceForTheCore) {
  const DrawnPicture picture = drawnAcross(faintSheathAndCore, 4.0);
  const MeasuredPicture atOwnSetting(picture, 1.0, 120);
  const Measurement& m = atOwnSetting.measurement();
  EXPECT_NEAR(m.width, 40.0, 1.0);
  ASSERT_FALSE(suspectReasons(m).empty());
  EXPECT_EQ(suspectReasons(m).front(), SuspectReason::OuterLayer) << qualityExplanation(m, ".");
  ASSERT_TRUE(m.edges.outerWidthPx);
  EXPECT_NEAR(*m.edges.outerWidthPx, 80.0, 1.0);
  AdviceFinder finder;
  const std::optional<Advice> advice =
      finder.find(atOwnSetting.dir.path().string(), "fibre.bmp", 1.0, 1.0, 120, ownOuterWidth(m));
  EXPECT_FALSE(advice) << advice->widthPx;
}

// A dark rim inside whose inner step is stronger than its outer one: the edge is the outer
// step, not the strongest.
TEST(EdgeMeasurement, TakesTheOutermostAdequateStepNotTheStrongest) {
  const MeasuredPicture picture(drawnAcross(rimOfTwoSteps, 2.0));
  const Measurement& m = picture.measurement();
  ASSERT_TRUE(m.edges.measured);
  EXPECT_NEAR(m.edges.widthPx, 70.0, 0.2);
}

// The groups and the plateau's steps are shared among the threads: the figures are the same
// on any number of them, bit for bit. A wide picture, so that there is enough to share.
TEST(EdgeMeasurement, IsTheSameOnEveryNumberOfThreads) {
  samples::FibreLayout layout = with({.rimWidth = 3.0, .rimLevel = 0.5});
  layout.width = 1600;
  layout.axisX = 800.0;
  layout.fibreWidth = 200.0;
  MeasuredPicture picture(drawn(layout));
  setFilterThreads(1);
  const EdgeMeasurement one = measureEdgesOf(picture);
  ASSERT_TRUE(one.measured);
  for (const int threads : {2, 3, 4}) {
    setFilterThreads(threads);
    // Every figure, the groups' widths along the fibre included.
    EXPECT_TRUE(measureEdgesOf(picture) == one) << threads;
  }
  setFilterThreads(0);
}

// A median looked for within a window is the plain median whenever the window holds the
// middle, ties and both middles of an even count included, and none when it does not.
TEST(EdgeMeasurement, MedianWithinAWindowIsThePlainMedianOrNone) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> level(0, 40);
  for (const std::size_t count : {1u, 2u, 5u, 98u, 99u}) {
    std::vector<double> values(count);
    for (double& v : values) v = level(random) / 4.0;  // many ties
    const double middle = median(values);
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const double lowerMiddle = sorted[(count - 1) / 2], upperMiddle = sorted[count / 2];
    std::vector<double> inside(count);
    for (const auto& [low, high] : {std::pair{-std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::infinity()},
                                    std::pair{lowerMiddle, upperMiddle},
                                    std::pair{lowerMiddle - 0.5, upperMiddle + 0.25},
                                    std::pair{upperMiddle, upperMiddle + 1.0},
                                    std::pair{lowerMiddle - 1.0, lowerMiddle},
                                    std::pair{sorted.back() + 1.0, sorted.back() + 2.0}}) {
      const MedianWithin found = medianWithin(values, low, high, inside);
      const bool holdsTheMiddle = low <= lowerMiddle && upperMiddle <= high;
      ASSERT_EQ(found.median.has_value(), holdsTheMiddle) << count << " " << low << ".." << high;
      if (holdsTheMiddle) {
        EXPECT_EQ(*found.median, middle) << count << " " << low << ".." << high;
      }
      EXPECT_EQ(found.kept, std::size_t(std::count_if(values.begin(), values.end(), [&](double v) {
                  return v >= low && v <= high;
                })));
    }
  }
}

// The chain lets the last step run on an earlier picture's bands after the first step has read
// another picture: the edge measurement then has no picture of its own and says so.
TEST(EdgeMeasurement, NeverReadsAnotherPicturesGreen) {
  test::TempDir dir;
  for (const char* name : {"a.bmp", "b.bmp"}) {
    const samples::FibreLayout layout = plainFibre();
    writeBmp24File(dir.file(name), layout.width, layout.height, samples::drawFibre(layout).data());
  }
  test::HeadlessRig rig{dir.path().string()};
  rig.runChain("a.bmp");
  ASSERT_TRUE(rig.pipeline.lastMeasurement().edges.measured);
  rig.selectOnly({"b.bmp"});
  rig.pipeline.lowPassFilter1();
  rig.pipeline.edgeLinesAndWidth();  // on a.bmp's bands
  ASSERT_FALSE(rig.pipeline.state().StepFailed);
  EXPECT_FALSE(rig.pipeline.lastMeasurement().edges.measured);
  EXPECT_EQ(suspectReasons(rig.pipeline.lastMeasurement()), std::vector{SuspectReason::EdgesNotFound});
}

// A measurement whose figures sit where the test puts them: an edge measurement of 100 px from
// 100 groups with a spread of 1 px and edges rising over 2 px, the chain's width `width`.
Measurement measurementOf(float width) {
  Measurement m;
  m.width = width;
  m.quality = {.angleDeg = 0.1, .upperRmsPx = 1.0, .lowerRmsPx = 1.0, .countRatio = 1.0, .upperSpan = 1.0,
               .lowerSpan = 1.0};
  m.edges = {.measured = true, .widthPx = 100.0, .widthSdPx = 1.0, .foundShare = 1.0, .foundGroups = 100,
             .plateauMin = 0.95, .edgeRisePx = 2.0, .twoStepShare = 0.1};
  return m;
}

TEST(Verdict, UncertaintyIsFormedFromTheScatterTheBiasesAndTheDisagreement) {
  const Measurement m = measurementOf(100.5f);
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  ASSERT_TRUE(u);
  const double scatter = 1.2533 * 1.0 / 10.0;
  const double bias = SharedBiasPx + SharedBiasPerTwoStep * 0.1 * 2.0;
  EXPECT_DOUBLE_EQ(u->edgePx, std::sqrt(scatter * scatter + bias * bias));
  EXPECT_DOUBLE_EQ(u->differencePx, 0.5);
  EXPECT_DOUBLE_EQ(u->marginPx, AgreementFloorPx + AgreementPerUncertainty * u->edgePx);
  EXPECT_DOUBLE_EQ(u->hiddenPx, 0.0);
  EXPECT_DOUBLE_EQ(u->expandedPx, 2.0 * std::sqrt(u->edgePx * u->edgePx + 0.25));
  EXPECT_FALSE(uncertaintyOf(Measurement{}));

  // An edge whose shape departs from one blurred step may hide a rim: that widens the
  // uncertainty but not the margin of agreement, which only the edge measurement's own
  // uncertainty sets.
  Measurement wide = m;
  wide.edges.misfitPx = 0.4;
  wide.edges.fitOffsetPx = 0.1;
  const std::optional<WidthUncertainty> w = uncertaintyOf(wide);
  EXPECT_DOUBLE_EQ(w->edgePx, u->edgePx);
  EXPECT_DOUBLE_EQ(w->hiddenPx, std::hypot(0.4 * HiddenPerMisfit, 0.1 * HiddenPerFitOffset));
  EXPECT_DOUBLE_EQ(w->marginPx, AgreementFloorPx + AgreementPerUncertainty * w->edgePx);
  EXPECT_DOUBLE_EQ(w->expandedPx, 2.0 * std::sqrt(w->edgePx * w->edgePx + w->hiddenPx * w->hiddenPx + 0.25));

  // A width that drifts along the fibre counts in full, whatever the number of groups.
  Measurement drifting = wide;
  drifting.edges.widthDriftPx = 1.5;
  const std::optional<WidthUncertainty> d = uncertaintyOf(drifting);
  EXPECT_DOUBLE_EQ(d->hiddenPx, std::sqrt(w->hiddenPx * w->hiddenPx + 1.5 * 1.5));
  EXPECT_DOUBLE_EQ(d->marginPx, w->marginPx);
}

// Each part of the rule just inside and just outside its threshold.
TEST(Verdict, EachPartOfTheRuleAtItsBoundary) {
  const double margin = uncertaintyOf(measurementOf(100.0f))->marginPx;
  const auto beyond = [](double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); };
  const auto below = [](double v) { return std::nextafter(v, -std::numeric_limits<double>::infinity()); };
  // The widths just inside and beyond the margin, in float.
  const float agreeing = float(100.0 + margin) - 0.001f;
  const float disagreeing = float(100.0 + margin) + 0.001f;
  const struct {
    const char* what;
    void (*change)(Measurement&, double);
    double value;
    std::vector<SuspectReason> reasons;
  } cases[] = {
      {"found share at the limit", [](Measurement& m, double v) { m.edges.foundShare = v; }, MinEdgeFoundShare, {}},
      {"found share below", [](Measurement& m, double v) { m.edges.foundShare = v; }, below(MinEdgeFoundShare),
       {SuspectReason::EdgesNotFound}},
      {"plateau dip at the limit", [](Measurement& m, double v) { m.edges.plateauDip = v; }, MinPlateau, {}},
      // A broad dip that stays above the gap's level is a layer (a lens, a medulla); a narrow
      // or a deep one is not one fibre.
      {"broad dip below", [](Measurement& m, double v) { m.edges.plateauDip = v; }, below(MinPlateau), {}},
      {"narrow dip below", [](Measurement& m, double v) {
         m.edges.plateauDip = v;
         m.edges.plateauNotch = std::nextafter(NarrowNotch, 0.0);
         m.edges.secondNotch = 0.0;
       }, below(MinPlateau), {SuspectReason::NotOnePlateau}},
      {"broad dip at the gap's level", [](Measurement& m, double v) { m.edges.plateauDip = v; }, GapPlateau, {}},
      {"broad dip below the gap's level", [](Measurement& m, double v) { m.edges.plateauDip = v; },
       below(GapPlateau), {SuspectReason::NotOnePlateau}},
      // A layer runs along the fibre's axis; a broad dip off it is a gap between two fibres.
      {"broad dip as far off the axis as a layer's limit", [](Measurement& m, double v) {
         m.edges.plateauDip = 0.5;
         m.edges.dipOffset = v;
       }, MaxLayerDipOffset, {}},
      {"broad dip further off: a gap", [](Measurement& m, double v) {
         m.edges.plateauDip = 0.5;
         m.edges.dipOffset = v;
       }, beyond(MaxLayerDipOffset), {SuspectReason::NotOnePlateau}},
      {"one notch at the limit", [](Measurement& m, double v) { m.edges.plateauNotch = v; }, TouchingNotch, {}},
      {"one notch below", [](Measurement& m, double v) { m.edges.plateauNotch = v; }, below(TouchingNotch),
       {SuspectReason::NeighbourTouching}},
      {"one notch as wide as the limit", [](Measurement& m, double v) {
         m.edges.plateauNotch = 0.5;
         m.edges.notchWidthPx = v;
       }, NarrowNotchPerRise * 2.0, {SuspectReason::NeighbourTouching}},
      {"one notch wider: a lens's line", [](Measurement& m, double v) {
         m.edges.plateauNotch = 0.5;
         m.edges.notchWidthPx = v;
       }, beyond(NarrowNotchPerRise * 2.0), {}},
      {"a dip below with a notch as wide as a gap's limit", [](Measurement& m, double v) {
         m.edges.plateauDip = 0.5;
         m.edges.plateauNotch = 0.5;
         m.edges.secondNotch = 0.0;
         m.edges.notchWidthPx = v;
       }, NarrowGapPerRise * 2.0, {SuspectReason::NotOnePlateau}},
      {"a dip below with a wider notch", [](Measurement& m, double v) {
         m.edges.plateauDip = 0.5;
         m.edges.plateauNotch = 0.5;
         m.edges.secondNotch = 0.0;
         m.edges.notchWidthPx = v;
       }, beyond(NarrowGapPerRise * 2.0), {}},
      {"a second notch at the limit", [](Measurement& m, double v) {
         m.edges.plateauNotch = 0.5;
         m.edges.secondNotch = v;
       }, TouchingSecondNotch, {}},
      {"lowest level alone leaves the rule", [](Measurement& m, double v) { m.edges.plateauMin = v; }, 0.2, {}},
      {"outer width inside the margin", [](Measurement& m, double v) { m.edges.outerWidthPx = 100.0 + v; },
       margin - 1e-9, {}},
      {"outer width beyond", [](Measurement& m, double v) { m.edges.outerWidthPx = 100.0 + v; }, margin + 1e-9,
       {SuspectReason::OuterLayer}},
      {"a layer outside out of reach", [](Measurement& m, double) { m.edges.layers = 2; }, 0.0,
       {SuspectReason::OuterLayer}},
      {"a layer inside the outer edges", [](Measurement& m, double) {
         m.edges.layers = 2;
         m.edges.outerWidthPx = 100.0;
       }, 0.0, {}},
      {"angle at the limit", [](Measurement& m, double v) { m.quality.angleDeg = v; }, MaxParallelAngleDeg, {}},
      {"angle beyond", [](Measurement& m, double v) { m.quality.angleDeg = v; }, beyond(MaxParallelAngleDeg),
       {SuspectReason::NotParallel}},
      {"upper span below", [](Measurement& m, double v) { m.quality.upperSpan = v; }, below(MinBandSpan),
       {SuspectReason::UpperShort}},
      {"lower span at the limit", [](Measurement& m, double v) { m.quality.lowerSpan = v; }, MinBandSpan, {}},
      {"widths agreeing", [](Measurement& m, double v) { m.width = float(v); }, agreeing, {}},
      {"widths disagreeing", [](Measurement& m, double v) { m.width = float(v); }, disagreeing,
       {SuspectReason::Disagree}},
      {"groups scattered", [](Measurement& m, double v) { m.edges.widthSdPx = v; }, 30.0,
       {SuspectReason::EdgesUncertain}},
      {"no edge measurement", [](Measurement& m, double) { m.edges = {}; }, 0.0, {SuspectReason::EdgesNotFound}},
  };
  for (const auto& c : cases) {
    Measurement m = measurementOf(100.0f);
    c.change(m, c.value);
    EXPECT_EQ(suspectReasons(m), c.reasons) << c.what;
    EXPECT_EQ(verdictOf(m), c.reasons.empty() ? Verdict::Ok : Verdict::Suspect) << c.what;
  }
}

// An advised width is offered only when it is ok, its uncertainty below the limit and the outer
// width within it; the user's own outer width counts even where the user's edges were too
// uncertain to confirm the user's width, but not where its lines lie on more than one fibre.
TEST(Advice, AcceptsOnlyAnOkWidthThatAgreesWithTheOuterWidthWithinASmallUncertainty) {
  const Measurement advised = measurementOf(100.0f);
  const double u = uncertaintyOf(advised)->expandedPx;
  EXPECT_TRUE(adviceAcceptable(advised, 100.0 + 0.99 * u));
  EXPECT_FALSE(adviceAcceptable(advised, 100.0 + 1.01 * u));
  EXPECT_TRUE(adviceAcceptable(advised, std::nullopt));
  Measurement unsure = advised;
  unsure.edges.misfitPx = MaxAdviceUncertaintyPx / (2.0 * HiddenPerMisfit);
  ASSERT_GE(uncertaintyOf(unsure)->expandedPx, MaxAdviceUncertaintyPx);
  ASSERT_EQ(verdictOf(unsure), Verdict::Ok);
  EXPECT_FALSE(adviceAcceptable(unsure, 100.0));
  Measurement suspect = advised;
  suspect.quality.angleDeg = 2.0;
  EXPECT_FALSE(adviceAcceptable(suspect, 100.0));

  Measurement own = measurementOf(100.0f);
  own.edges.outerWidthPx = 130.0;
  own.edges.widthSdPx = 30.0;  // edges_uncertain
  ASSERT_EQ(suspectReasons(own).front(), SuspectReason::EdgesUncertain);
  EXPECT_EQ(ownOuterWidth(own), 130.0);
  own.edges.foundShare = 0.2;  // edges_not_found
  EXPECT_EQ(ownOuterWidth(own), std::nullopt);
  Measurement touching = measurementOf(100.0f);
  touching.edges.outerWidthPx = 100.0;
  touching.edges.plateauNotch = 0.5;
  EXPECT_EQ(ownOuterWidth(touching), std::nullopt);
}

// Every reason's sentence names its figure and what to do; an ok one says it is reliable.
TEST(Verdict, ExplanationsNameTheFigureAndTheRemedy) {
  const struct {
    void (*change)(Measurement&);
    const char* expected;
  } cases[] = {
      {[](Measurement& m) { m.edges.foundShare = 0.3; },
       "Okraje vlákna se v zeleném kanálu našly jen v 30,0 % úseků (edge_found_share): šířka je "
       "nespolehlivá; snímek je příliš zašuměný nebo přímky neleží na okrajích vlákna, zkuste větší "
       "LPF1 nebo jiný práh"},
      {[](Measurement& m) { m.width = 103.0f; },
       "Nezávislé měření z okrajů dává 100,00 px, o 3,00 px jinak než přímky (edge_width_px, povoleno "
       "0,99 px): šířka je nespolehlivá; okraj má zřejmě dva stupně (lem, halo), zkuste větší LPF1 nebo "
       "jiný práh"},
      {[](Measurement& m) { m.edges.plateauDip = 0.12; },
       "Mezi přímkami není jedno vlákno (nejhlubší pokles 0,12, plateau_dip): šířka je nespolehlivá; "
       "přímky zřejmě zabraly sousední vlákno nebo mezeru, změřte snímek s vláknem samotným"},
      {[](Measurement& m) { m.edges.plateauNotch = 0.62; },
       "Mezi přímkami je jediný úzký zářez (0,62, plateau_notch): šířka je nespolehlivá; k vláknu "
       "zřejmě přiléhá sousední vlákno a přímky zabraly obě, změřte snímek s vláknem samotným"},
      {[](Measurement& m) { m.edges.outerWidthPx = 130.0; },
       "Vně okrajů leží další vrstva vlákna, vnější šířka je 130,00 px (outer_width_px): šířka je "
       "nespolehlivá; přímky zřejmě zabraly jen vnitřní vrstvu, zkuste nižší práh"},
      {[](Measurement& m) { m.quality.angleDeg = 24.44; },
       "Přímky nejsou rovnoběžné (24,4°, angle_deg): šířka je nespolehlivá; zkuste větší LPF1"},
      {[](Measurement& m) { m.quality.lowerSpan = 0.06; },
       "Dolní okraj sahá jen přes 6,0 % šířky snímku (lower_span): šířka je nespolehlivá; zkuste větší "
       "LPF1 nebo vyšší práh"},
      {[](Measurement& m) { m.width = 100.25f; },
       "Nezávislé měření z okrajů dává 100,00 px, o 0,25 px jinak než přímky (edge_width_px): šířka je "
       "spolehlivá"},
  };
  for (const auto& c : cases) {
    Measurement m = measurementOf(100.0f);
    c.change(m);
    EXPECT_EQ(qualityExplanation(m, ","), c.expected);
  }
}

TEST(Verdict, StatusLineShowsTheWidthItsUncertaintyVerdictAndAdvice) {
  Measurement m = measurementOf(100.0f);
  m.edges.widthSdPx = 0.0;
  m.edges.edgeRisePx = 0.0;
  EXPECT_EQ(widthStatusLine(m, std::nullopt, ","),
            "100,00 ± 0,02 px (ok): Nezávislé měření z okrajů dává 100,00 px, o 0,00 px jinak než přímky "
            "(edge_width_px): šířka je spolehlivá.");
  m.width = 140.0f;
  const std::string line = widthStatusLine(m, Advice{4.0, std::nullopt, 100.02f}, ".");
  EXPECT_TRUE(line.starts_with("140.00 ± 80.00 px (podezřelá): Nezávislé měření")) << line;
  EXPECT_TRUE(line.ends_with("jiný práh. S LPF1 = 4 vychází 100.02 px (ok).")) << line;
  EXPECT_EQ(adviceText({4.0, std::nullopt, 0.0f}), "lpf1=4");
  EXPECT_EQ(adviceText({8.0, 30, 0.0f}), "lpf1=8;prah=30");
}

// The noisy sample is suspect at LPF1 1 and measured well at 4; a picture the chain refuses
// for its size and a file that is not there get none.
TEST(Advice, FindsTheFirstSettingThatMeasuresThePictureWell) {
  const std::string samples = MEROVAC_SOURCE_DIR "/samples";
  AdviceFinder finder;
  const std::optional<Advice> noisy = finder.find(samples, "fibre_noisy_w40.bmp", 1.0, 1.0, 42, std::nullopt);
  ASSERT_TRUE(noisy);
  EXPECT_EQ(noisy->lpf1, 4.0);
  EXPECT_FALSE(noisy->prah);
  EXPECT_NEAR(noisy->widthPx, 40.0, 0.1);
  // Its own setting is not advice: from LPF1 4 the next that works is 8.
  EXPECT_EQ(finder.find(samples, "fibre_noisy_w40.bmp", 4.0, 1.0, 42, std::nullopt)->lpf1, 8.0);
  EXPECT_FALSE(finder.find(samples, "too_small_80x60.bmp", 1.0, 1.0, 42, std::nullopt));
  EXPECT_FALSE(finder.find(samples, "missing.bmp", 1.0, 1.0, 42, std::nullopt));
}

// A dark halo outside: at the user's threshold every smoothing still measures the halo's edge,
// a suspect width, the first of them (LPF1 2) even measured; the threshold 120 leaves the halo
// out.
TEST(Advice, PassesOverASettingWhoseWidthIsSuspect) {
  const DrawnPicture picture = drawn(with({.haloWidth = 8.0, .haloLevel = -30.0}));
  const MeasuredPicture own(picture, 1.0, 42);
  ASSERT_EQ(verdictOf(own.measurement()), Verdict::Suspect);
  const MeasuredPicture firstTried(picture, 2.0, 42);
  ASSERT_FALSE(firstTried.rig.pipeline.state().StepFailed);
  ASSERT_EQ(verdictOf(firstTried.measurement()), Verdict::Suspect);
  AdviceFinder finder;
  const std::optional<Advice> advice =
      finder.find(own.dir.path().string(), "fibre.bmp", 1.0, 1.0, 42, ownOuterWidth(own.measurement()));
  ASSERT_TRUE(advice);
  EXPECT_EQ(adviceText(*advice), "lpf1=2;prah=120");
  EXPECT_EQ(advice->verdict, Verdict::Ok);
  EXPECT_LE(std::abs(advice->widthPx - 70.0), advice->uncertaintyPx) << advice->widthPx;
}

TEST(FixedMath, ArctangentIsWithinTwoUlpOfTheLibrarysEverywhere) {
  for (double x : {0.0, 1e-300, 1e-8, 0.1, 0.19, 0.2, 0.41, 0.5, 0.99, 1.0, 1.01, 2.0, 10.0, 1e3, 1e8, 1e300}) {
    for (double v : {x, -x}) {
      const double expected = std::atan(v);
      EXPECT_LE(std::abs(fixedAtan(v) - expected), 2.0 * std::abs(std::nextafter(expected, 4.0) - expected) + 1e-300)
          << v;
    }
  }
  EXPECT_EQ(fixedAtan(0.0), 0.0);
}

}  // namespace
}  // namespace merovac
