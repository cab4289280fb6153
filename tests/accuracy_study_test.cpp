#include "tools/accuracy_study.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/test_support.hpp"

namespace merovac::study {
namespace {

using samples::FibreLayout;

TEST(AccuracyStudy, FibresDependOnTheSeedAloneAndStayInTheirRanges) {
  const std::vector<FibreLayout> fibres = chooseFibres(5, 300);
  const std::vector<FibreLayout> again = chooseFibres(5, 300);
  const std::vector<FibreLayout> other = chooseFibres(6, 300);
  ASSERT_EQ(fibres.size(), 300u);
  std::set<std::pair<int, int>> sizes;
  for (std::size_t i = 0; i < fibres.size(); ++i) {
    const FibreLayout& f = fibres[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f.fibreWidth, again[i].fibreWidth);
    EXPECT_EQ(f.seed, again[i].seed);
    EXPECT_NE(f.fibreWidth, other[i].fibreWidth);
    EXPECT_TRUE(f.fibreWidth >= MinFibreWidth && f.fibreWidth <= MaxFibreWidth);
    EXPECT_LE(std::abs(f.angleDegrees), MaxAngleDeg);
    EXPECT_TRUE(f.edgeBlur >= 0 && f.edgeBlur <= MaxEdgeBlur);
    EXPECT_TRUE(f.noise >= 0 && f.noise <= MaxNoise);
    EXPECT_EQ(f.fibreGreen > f.backgroundGreen, i % 2 == 0);
    EXPECT_EQ(f.noiseShape, samples::NoiseShape::Gaussian);
    sizes.insert({f.width, f.height});
  }
  EXPECT_EQ(sizes,
            (std::set<std::pair<int, int>>{{800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}}));
}

TEST(AccuracyStudy, FieldFibresHoldEveryCategoryAndDependOnTheSeedAlone) {
  const FieldFibres field = chooseFieldFibres(5, 3);
  const FieldFibres again = chooseFieldFibres(5, 3);
  ASSERT_EQ(field.fibres.size(), std::size_t(3 * CategoryCount));
  ASSERT_EQ(field.categories.size(), field.fibres.size());
  for (std::size_t i = 0; i < field.fibres.size(); ++i) {
    EXPECT_EQ(field.categories[i], Category(int(i) / 3));
    EXPECT_EQ(field.fibres[i].seed, again.fibres[i].seed);
    EXPECT_EQ(field.fibres[i].trouble.neighbourGap, again.fibres[i].trouble.neighbourGap);
  }
  const auto first = [&](Category c) { return field.fibres[std::size_t(int(c) * 3)]; };
  EXPECT_GT(first(Category::Neighbour).trouble.neighbourWidth, 0.0);
  EXPECT_GT(first(Category::Rim).trouble.rimWidth, 0.0);
  EXPECT_LE(first(Category::Thin).fibreWidth, 14.0);
  EXPECT_GE(first(Category::Wide).fibreWidth, 250.0);
}

// A clean fibre, measured right, and a picture without any fibre, which the chain refuses
// (its gradient is flat): the whole road from drawing to the page.
TEST(AccuracyStudy, MeasuresDrawnFibresAndWritesThePage) {
  test::TempDir dir;
  FibreLayout clean{.width = 800,
                    .height = 600,
                    .angleDegrees = 7,
                    .fibreWidth = 60,
                    .axisX = 400,
                    .axisY = 300,
                    .edgeBlur = 2,
                    .backgroundGreen = 40,
                    .fibreGreen = 200,
                    .noise = 0,
                    .seed = 3};
  FibreLayout blank = clean;
  blank.fibreGreen = blank.backgroundGreen;
  const std::vector<Parameters> sets{{1, 1, 42}, {4, 1, 42}};

  StudyRun run;
  run.seed = 11;
  run.fibres = {clean, blank};
  run.categories = {Category::Plain, Category::Plain};
  run.trials = measureFibres(run.fibres, sets, 2, dir.path());
  ASSERT_EQ(run.trials.size(), 2u);
  for (const Trial& t : run.trials[0]) {
    ASSERT_TRUE(t.measured);
    EXPECT_LT(t.error, 0.5);
    EXPECT_EQ(verdictOf(t.measurement), Verdict::Ok);
  }
  for (const Trial& t : run.trials[1]) EXPECT_FALSE(t.measured);
  // The pictures are removed once measured.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  writeReport(dir.path(), sets, {run}, {run}, "accuracy-study --count 2 docs");
  writeTrialTable(dir.path() / "trials.csv", sets, run);
  const std::string page = test::contentOf(dir.file("accuracy.md"));
  EXPECT_NE(page.find("    build/tools/accuracy-study --count 2 docs\n"), std::string::npos);
  EXPECT_NE(page.find("| LPF1 4, LPF2 1, threshold 42 | 1 of 2 (50.0 %) |"), std::string::npos);
  EXPECT_NE(page.find("![Median"), std::string::npos);
  EXPECT_NE(page.find("Overall 0 of 0 wrong widths are called ok, 0 of 1 right widths (0.0 %) "
                      "suspect, and 100.0 % of the ok widths lie within their uncertainty."),
            std::string::npos);
  EXPECT_NE(page.find("| plain | 1 of 2 | 1 | 1 | 0 | 0 | 0 (0.0 %) | 100.0 % |"), std::string::npos);
  const std::string plot = test::contentOf(dir.file("accuracy.svg"));
  EXPECT_EQ(plot.rfind("<svg ", 0), 0u);
  EXPECT_NE(plot.find("</svg>"), std::string::npos);
  const std::string table = test::contentOf(dir.file("trials.csv"));
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
  EXPECT_NE(table.find(",angle_deg,upper_rms_px,lower_rms_px,count_ratio,upper_span,lower_span,"
                       "upper_scatter_px,"),
            std::string::npos);
  EXPECT_NE(table.find(",width_uncertainty_px,quality,suspect_reason,outer_width_px,layers,"), std::string::npos);
}

}  // namespace
}  // namespace merovac::study
