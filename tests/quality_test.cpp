// The independent edge measurement, the width's uncertainty and the verdict.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "advice/advice.hpp"
#include "formats/bmp_writer.hpp"
#include "measurement/measurement.hpp"
#include "quality/fixed_math.hpp"
#include "quality/verdict.hpp"
#include "report/quality_text.hpp"
#include "tests/test_support.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

// Small drawn pictures through the whole chain with LPF1 4: the verdict each must get, and for
// an ok width an uncertainty that covers the drawn width.
struct DrawnCase {
  const char* name;
  samples::FibreLayout layout;
  Verdict verdict;
  SuspectReason reason;  // the first, for a suspect width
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

class DrawnPictures : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnPictures, GetTheirVerdictAndAnUncertaintyThatCoversTheTruth) {
  const DrawnCase& c = GetParam();
  test::TempDir dir;
  writeBmp24File(dir.file("fibre.bmp"), c.layout.width, c.layout.height, samples::drawFibre(c.layout).data());
  test::HeadlessRig rig{dir.path().string()};
  rig.ui.lpf1 = 4.0;
  rig.runChain("fibre.bmp");
  ASSERT_FALSE(rig.pipeline.state().StepFailed);
  const Measurement& m = rig.pipeline.lastMeasurement();
  const std::vector<SuspectReason> reasons = suspectReasons(m);
  EXPECT_EQ(verdictOf(m), c.verdict) << qualityExplanation(m, ".");
  if (c.verdict == Verdict::Suspect) {
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.front(), c.reason) << qualityExplanation(m, ".");
    return;
  }
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  ASSERT_TRUE(u);
  EXPECT_LE(std::abs(double(m.width) - c.layout.fibreWidth), u->expandedPx) << m.width;
  EXPECT_LE(std::abs(m.edges.widthPx - c.layout.fibreWidth), u->expandedPx) << m.edges.widthPx;
  EXPECT_EQ(m.edges.foundShare, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DrawnPictures,
    ::testing::Values(
        DrawnCase{"plain", plainFibre(), Verdict::Ok, SuspectReason::None},
        DrawnCase{"blurredPlain", with({.pictureBlur = 3.0}), Verdict::Ok, SuspectReason::None},
        // Bent by 25 px at the ends: the straight lines leave the edges there, the edge
        // measurement follows them.
        DrawnCase{"bentFibre", with({.bendPx = 25.0}), Verdict::Ok, SuspectReason::None},
        // The chain's upper line lands on the neighbour: between the lines lies the gap.
        DrawnCase{"parallelNeighbour", with({.neighbourWidth = 60.0, .neighbourGap = 12.0, .neighbourSide = -1}),
                  Verdict::Suspect, SuspectReason::NotOnePlateau},
        // A bright rim 4 px wide inside both edges pulls the chain's lines inwards.
        DrawnCase{"innerRim", with({.rimWidth = 4.0, .rimLevel = 90.0}), Verdict::Suspect, SuspectReason::Disagree},
        // A dark rim inside, most of the way to the background's level: a thin outer step at
        // the true edge, then the rim, then a strong inner step. The edge measurement sees
        // both steps, and that leaves it too uncertain to confirm the width.
        DrawnCase{"innerDarkRim", with({.rimWidth = 3.0, .rimLevel = -90.0}), Verdict::Suspect,
                  SuspectReason::EdgesUncertain},
        // A dark halo outside moves the chain's lines a little, the signed edges hardly.
        DrawnCase{"outerHalo", with({.haloWidth = 4.0, .haloLevel = -25.0}), Verdict::Ok, SuspectReason::None}),
    [](const ::testing::TestParamInfo<DrawnCase>& info) { return std::string(info.param.name); });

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
  const double bias = SharedBiasPx + (SharedBiasPerRise + SharedBiasPerTwoStep * 0.1) * 2.0;
  EXPECT_DOUBLE_EQ(u->edgePx, std::sqrt(scatter * scatter + bias * bias));
  EXPECT_DOUBLE_EQ(u->differencePx, 0.5);
  EXPECT_DOUBLE_EQ(u->marginPx, AgreementFloorPx + AgreementPerUncertainty * u->edgePx);
  EXPECT_DOUBLE_EQ(u->hiddenPx, 0.0);
  EXPECT_DOUBLE_EQ(u->expandedPx, 2.0 * std::sqrt(u->edgePx * u->edgePx + 0.25));
  EXPECT_FALSE(uncertaintyOf(Measurement{}));

  // An edge rising over 5 px may hide a rim: that widens the uncertainty but not the margin
  // of agreement, which only the edge measurement's own uncertainty sets.
  Measurement wide = m;
  wide.edges.edgeRisePx = HiddenFreeRisePx + 2.0;
  const std::optional<WidthUncertainty> w = uncertaintyOf(wide);
  const double wideBias = SharedBiasPx + (SharedBiasPerRise + SharedBiasPerTwoStep * 0.1) * wide.edges.edgeRisePx;
  EXPECT_DOUBLE_EQ(w->edgePx, std::sqrt(scatter * scatter + wideBias * wideBias));
  EXPECT_DOUBLE_EQ(w->hiddenPx, 2.0 * HiddenBiasPerRise);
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
      {"plateau at the limit", [](Measurement& m, double v) { m.edges.plateauMin = v; }, MinPlateau, {}},
      {"plateau below", [](Measurement& m, double v) { m.edges.plateauMin = v; }, below(MinPlateau),
       {SuspectReason::NotOnePlateau}},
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
       "1,12 px): šířka je nespolehlivá; okraj má zřejmě dva stupně (lem, halo), zkuste větší LPF1 nebo "
       "jiný práh"},
      {[](Measurement& m) { m.edges.plateauMin = 0.12; },
       "Mezi přímkami není jedno vlákno (nejnižší úroveň 0,12, plateau_min): šířka je nespolehlivá; "
       "přímky zřejmě zabraly sousední vlákno nebo mezeru, změřte snímek s vláknem samotným"},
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
            "100,00 ± 0,10 px (ok): Nezávislé měření z okrajů dává 100,00 px, o 0,00 px jinak než přímky "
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
  const std::optional<Advice> noisy = finder.find(samples, "fibre_noisy_w40.bmp", 1.0, 1.0, 42);
  ASSERT_TRUE(noisy);
  EXPECT_EQ(noisy->lpf1, 4.0);
  EXPECT_FALSE(noisy->prah);
  EXPECT_NEAR(noisy->widthPx, 40.0, 0.1);
  // Its own setting is not advice: from LPF1 4 the next that works is 8.
  EXPECT_EQ(finder.find(samples, "fibre_noisy_w40.bmp", 4.0, 1.0, 42)->lpf1, 8.0);
  EXPECT_FALSE(finder.find(samples, "too_small_80x60.bmp", 1.0, 1.0, 42));
  EXPECT_FALSE(finder.find(samples, "missing.bmp", 1.0, 1.0, 42));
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
