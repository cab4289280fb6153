/*
 * Checks the accuracy study from its choice of test fibres to the files it writes. The two
 * choosing functions are run twice with one seed and compared, and their fields are held against
 * the limits of the study. A second group of checks draws fibres without noise and gets the edges
 * back from the area under the green profile, so the measuring chain has no part in them. The last
 * test sends a good and a blank picture through measureFibres, hands the trials to writeReport and
 * writeTrialTable, and looks for literal text in the files. A change to the wording or the column
 * order of those writers therefore has to be made here too.
 */
#include "tools/accuracy_study.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "tests/edge_area.hpp"
#include "tests/test_support.hpp"

namespace merovac::study {
namespace {

using samples::FibreLayout;

// The widths of seeds 5 and 6 are compared index by index, so a single equal pair would fail the
// test; the seeds are fixed, which keeps the outcome repeatable.
TEST(AccuracyStudy, FibresDependOnTheSeedAloneAndStayInTheirRanges) {
  const std::vector<FibreLayout> fibres = chooseFibres(5, 300);
  const std::vector<FibreLayout> again = chooseFibres(5, 300);
  const std::vector<FibreLayout> other = chooseFibres(6, 300);
  ASSERT_EQ(fibres.size(), 300u);
  // Collects the distinct picture sizes: among the 300 fibres each of the four sizes must turn up
  // at least once, and no other.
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
    // Even indices are bright fibres on a darker ground and odd ones are not, so both polarities
    // get an equal share of the 300.
    EXPECT_EQ(f.fibreGreen > f.backgroundGreen, i % 2 == 0);
    EXPECT_EQ(f.noiseShape, samples::NoiseShape::Gaussian);
    sizes.insert({f.width, f.height});
  }
  EXPECT_EQ(sizes,
            (std::set<std::pair<int, int>>{{800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}}));
}

TEST(AccuracyStudy, FieldFibresHoldEveryCategoryAndDependOnTheSeedAlone) {
  // A comma in a name would split its cell and shift the columns after it.
  for (int c = 0; c < CategoryCount; ++c)  // the names stand unquoted in the trial table
    EXPECT_EQ(std::string(categoryName(Category(c))).find(','), std::string::npos) << categoryName(Category(c));
  const FieldFibres field = chooseFieldFibres(5, 3);
  const FieldFibres again = chooseFieldFibres(5, 3);
  ASSERT_EQ(field.fibres.size(), std::size_t(3 * CategoryCount));
  ASSERT_EQ(field.categories.size(), field.fibres.size());
  for (std::size_t i = 0; i < field.fibres.size(); ++i) {
    // The fibres come in blocks, one category after the other in the order of the enum: with three
    // to a block, index 7 gives 7 / 3 = 2, the category of value 2.
    EXPECT_EQ(field.categories[i], Category(int(i) / 3));
    EXPECT_EQ(field.fibres[i].seed, again.fibres[i].seed);
    EXPECT_EQ(field.fibres[i].trouble.neighbourGap, again.fibres[i].trouble.neighbourGap);
  }
  // Both ways of drawing have to keep the same limits, so a category means the same kind of
  // trouble in either.
  for (const Drawing drawing : {Drawing::Tuned, Drawing::Other}) {
    SCOPED_TRACE(drawingName(drawing));
    const FieldFibres drawn = chooseFieldFibres(5, 3, drawing);
    // Relies on the block order checked above: the category of value 2 starts at index 2 * 3 = 6.
    const auto first = [&](Category c) { return drawn.fibres[std::size_t(int(c) * 3)]; };
    EXPECT_GT(first(Category::Neighbour).trouble.neighbourWidth, 0.0);
    EXPECT_GT(first(Category::Rim).trouble.rimWidth, 0.0);
    EXPECT_LE(first(Category::Thin).fibreWidth, 14.0);
    EXPECT_GE(first(Category::Wide).fibreWidth, 250.0);
    const samples::Trouble layers = first(Category::TwoLayers).trouble;
    // The share is the part of the contrast that the sheath reaches. Away from 0 and 1 the sheath
    // differs from the background and from the core, so there really are two steps to see.
    EXPECT_TRUE(layers.sheathShare >= 0.2 && layers.sheathShare <= 0.8);
    // fibreWidth is the outer width, sheath included, so the ratio has to stay above 1.
    const double ratio = first(Category::TwoLayers).fibreWidth / layers.coreWidth;
    EXPECT_TRUE(ratio >= 1.2 && ratio <= 3.0) << ratio;
    const double medulla = first(Category::Medulla).trouble.medullaWidth / first(Category::Medulla).fibreWidth;
    EXPECT_TRUE(medulla >= 0.2 && medulla <= 0.6) << medulla;
    EXPECT_LE(first(Category::Touching).trouble.neighbourGap, 1.0);
    EXPECT_GT(first(Category::Charging).trouble.chargingLevel, 0.0);
    EXPECT_GT(first(Category::Charging).trouble.scanLineNoise, 0.0);
    EXPECT_GT(first(Category::Lens).trouble.lensBorder, 0.0);
    // The sum is tested because either field alone can carry the blur; the same holds for the two
    // defocus fields below.
    EXPECT_GT(first(Category::Motion).trouble.motionPx + first(Category::Motion).trouble.kernelLinePx, 0.0);
    EXPECT_GT(first(Category::ShotNoise).trouble.shotGain, 0.0);
    EXPECT_GT(first(Category::Defocus).trouble.defocusPx + first(Category::Defocus).trouble.kernelDiscPx, 0.0);
  }
}

// The kinds whose trouble leaves the edges' halfway points where they were, drawn without
// noise at the widest contrast: on the columns around the middle each edge lies where the axis
// and the true width put it, on average (a sharp edge is drawn as sampled at the pixels'
// centres, which a tilted fibre's columns average out). A fibre of two layers encloses the
// sheath's and the core's areas, and a touching neighbour leaves the fibre's other edge alone.
TEST(AccuracyStudy, NewKindsKeepTheTrueWidth) {
  for (const Drawing drawing : {Drawing::Tuned, Drawing::Other}) {
    const FieldFibres field = chooseFieldFibres(9, 4, drawing);
    for (std::size_t i = 0; i < field.fibres.size(); ++i) {
      const Category category = field.categories[i];
      if (category != Category::Motion && category != Category::Defocus && category != Category::TwoLayers &&
          category != Category::Touching)
        continue;
      FibreLayout f = field.fibres[i];
      // At 3 degrees the axis moves by 0.052 px per column, about 10 rows over the 201 columns, so
      // an edge passes through many positions between two pixel centres. A level edge would stay
      // at one of them and keep its sampling error.
      if (std::abs(f.angleDegrees) < 3) continue;  // too few phases to average
      f.noise = 0.0;
      const bool dark = f.fibreGreen < f.backgroundGreen;
      // The polarity is kept while the contrast grows to 215 levels, with 20 levels left free at
      // either end of the byte range.
      f.backgroundGreen = dark ? 235 : 20;
      f.fibreGreen = dark ? 20 : 235;
      const samples::Trouble& t = f.trouble;
      const double cosine = std::cos(f.angleDegrees * std::numbers::pi / 180);
      const double slope = std::tan(f.angleDegrees * std::numbers::pi / 180);
      // The sheath's level as the bytes hold it.
      const double contrast = f.fibreGreen - f.backgroundGreen;
      // With a share of 0.5 on a background of 20 the level is 127.5, stored as 128, so the sheath
      // adds 108 and not 107.5. The area below has to be reckoned with the stored level.
      const double sheath = std::round(f.backgroundGreen + t.sheathShare * contrast) - f.backgroundGreen;
      // The half width of a plain fibre that would enclose the same area. With a width of 60, a
      // core of 30 and a sheath of 108 out of 215 it is (108 * 30 + 107 * 15) / 215 = 22.5 px. For
      // a dark fibre the signs cancel.
      const double half = category == Category::TwoLayers
                              ? (sheath * f.fibreWidth / 2 + (contrast - sheath) * t.coreWidth / 2) / contrast
                              : f.fibreWidth / 2;
      // How far from the axis a column is summed. The half width is divided by the cosine because
      // columns cut the tilted fibre at a slant, and the blurs are added with a margin so that the
      // soft foot of the edge is inside; an area cut short would move the edge.
      const int reach = int(f.fibreWidth / 2 / cosine + 4 * (f.edgeBlur + t.pictureBlur) + t.motionPx +
                            t.kernelLinePx + 2 * (t.defocusPx + t.kernelDiscPx) + 6);
      const std::vector<std::uint8_t> bytes = samples::drawFibre(f);
      for (const int side : {-1, 1}) {
        // On this side the neighbour lies where the sum expects plain background.
        if (category == Category::Touching && side == t.neighbourSide) continue;
        // The outermost row needed on this side, taken at the columns 100 px from the middle,
        // where the tilt has carried the axis furthest.
        const int far = int(std::lround(f.axisY)) + side * (reach + int(100 * std::abs(slope)) + 1);
        if (far < 0 || far >= f.height) continue;  // the fibre's rise leaves the picture
        SCOPED_TRACE(std::string(drawingName(drawing)) + ", " + categoryName(category) + " " +
                     std::to_string(i) + ", side " + std::to_string(side));
        double offset = 0.0;
        constexpr int columns = 201;
        // Integer division makes this -100 to 100, which is the 201 columns divided by below.
        for (int k = -columns / 2; k <= columns / 2; ++k) {
          const double axis = f.axisY + k * slope;
          // The expected edge lies half / cosine from the axis, since the distance is taken down
          // the column and not square to the fibre.
          offset += test::edgeFromArea(bytes, f.width, int(f.axisX) + k, axis, side, reach, f.backgroundGreen,
                                       f.fibreGreen) - (axis + side * half / cosine);
        }
        // Errors of single columns may have either sign and cancel in the mean; what is left is a
        // shift of the whole edge.
        EXPECT_NEAR(offset / columns, 0.0, 0.05);
      }
    }
  }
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
  // Equal greens and no noise leave a picture of a single level.
  FibreLayout blank = clean;
  blank.fibreGreen = blank.backgroundGreen;
  // The values are LPF1, LPF2 and the threshold, as the row for the second set shows on the page
  // further down.
  const std::vector<Parameters> sets{{1, 1, 42}, {4, 1, 42}};

  StudyRun run;
  run.seed = 11;
  run.fibres = {clean, blank};
  run.categories = {Category::Plain, Category::Plain};
  // The result is indexed by fibre first and by parameter set second, so trials[0] holds the clean
  // fibre under both sets.
  run.trials = measureFibres(run.fibres, sets, 2, dir.path(), {}, true);
  ASSERT_EQ(run.trials.size(), 2u);
  for (const Trial& t : run.trials[0]) {
    ASSERT_TRUE(t.measured);
    EXPECT_LT(t.error, 0.5);
    EXPECT_EQ(verdictOf(t.measurement), Verdict::Ok);
  }
  for (const Trial& t : run.trials[1]) {
    EXPECT_FALSE(t.measured);
    EXPECT_FALSE(t.advice);  // no setting finds a fibre that is not there
  }
  // The pictures are removed once measured.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  writeReport(dir.path(), sets, {run}, {run}, "accuracy-study --count 2 docs");
  writeTrialTable(dir.path() / "trials.csv", sets, run);
  const std::string page = test::contentOf(dir.file("accuracy.md"));
  // The command comes back indented by four spaces, which Markdown shows as a code block.
  EXPECT_NE(page.find("    build/tools/accuracy-study --count 2 docs\n"), std::string::npos);
  // One of two: the clean fibre is measured under this set and the blank one is refused.
  EXPECT_NE(page.find("| LPF1 4, LPF2 1, threshold 42 | 1 of 2 (50.0 %) |"), std::string::npos);
  EXPECT_NE(page.find("![Median"), std::string::npos);
  EXPECT_NE(page.find("Overall 0 of 0 wrong widths are called ok, 0 of 0 advised widths are wrong, "
                      "0 of 1 right widths (0.0 %) suspect, and 100.0 % of the ok widths lie within "
                      "their uncertainty (median U95 "),
            std::string::npos);
  // The plain row: the counts, the coverage, the sharpness (the clean fibre's U95 and error,
  // and their ratio), nothing advised.
  const std::size_t row = page.find("| plain | 1 of 2 | 1 | 1 | 0 | 0 | 0 (0.0 %) | 100.0 % | ");
  // Without a match the substr below would start past the end of the page and throw, so the test
  // stops here.
  ASSERT_NE(row, std::string::npos);
  const std::string rowText = page.substr(row, page.find('\n', row) - row);
  // Fourteen bars enclose 13 cells: the eight found above, the three of the sharpness, whose
  // values are left open, and the two closing zeros.
  EXPECT_EQ(std::count(rowText.begin(), rowText.end(), '|'), 14) << rowText;
  EXPECT_TRUE(rowText.ends_with(" | 0 | 0 |")) << rowText;
  const std::string plot = test::contentOf(dir.file("accuracy.svg"));
  EXPECT_EQ(plot.rfind("<svg ", 0), 0u);
  EXPECT_NE(plot.find("</svg>"), std::string::npos);
  const std::string table = test::contentOf(dir.file("trials.csv"));
  // A header line and one line for each of the 2 fibres under each of the 2 sets, so refused
  // trials are listed as well.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
  // The leading and trailing commas make sure that whole column names are matched, in this order.
  EXPECT_NE(table.find(",angle_deg,upper_rms_px,lower_rms_px,count_ratio,upper_span,lower_span,"
                       "upper_scatter_px,"),
            std::string::npos);
  EXPECT_NE(table.find(",width_uncertainty_px,quality,suspect_reason,outer_width_px,layers,"), std::string::npos);
  EXPECT_NE(table.find(",core_width,sheath_share,"), std::string::npos);
  EXPECT_NE(table.find(",advice,advice_width_px,advice_error_px,edge_drift_px,advice_uncertainty_px\n"), std::string::npos);
}

}  // namespace
}  // namespace merovac::study
