/*
 * Draws generated fibre pictures and checks them against the layout and scene each one carries.
 * Every test gets its pictures from chooseIndependentPictures, given a study seed and a count per
 * kind, which returns them grouped by kind in enum order. Tests that need pixels pass a picture to
 * drawIndependentPicture, after altering their own copy where they want a cleaner or plainer
 * drawing. Edge positions, repeatability, order and size limits, and the visible effect of a
 * kind's trouble are checked in turn.
 */
#include "tools/independent_fibre.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/edge_area.hpp"

namespace merovac::study {
namespace {

constexpr double degree = 3.14159265358979323846 / 180.0;

TEST(IndependentFibre, EdgesAreWhereTheTrueWidthPutsThem) {
  // The kinds that leave the body alone, drawn without noise and at the widest contrast (so
  // that rounding to bytes hides nothing): on the middle column, each edge lies where the
  // axis and the true width put it.
  const std::vector<Category> kinds = {
      Category::Plain, Category::SteepTilt, Category::LowContrast, Category::Thin,
      Category::Wide,  Category::OffCentre, Category::PictureBlur, Category::ShotNoise,
      Category::Defocus};
  for (IndependentPicture picture : chooseIndependentPictures(7, 4)) {
    if (std::find(kinds.begin(), kinds.end(), picture.category) == kinds.end()) continue;
    picture.scene.sensor.readNoise = 0.0;
    picture.scene.sensor.shotGain = 0.0;
    picture.scene.sensor.photonGain = 0.0;
    // A reference into the loop's own copy, so the greens set below reach the drawing.
    samples::FibreLayout& s = picture.summary;
    // Must be read before the greens are overwritten, since it decides which of them becomes 20
    // and which 235.
    const bool darkFibre = s.fibreGreen < s.backgroundGreen;
    s.backgroundGreen = darkFibre ? 235 : 20;
    s.fibreGreen = darkFibre ? 20 : 235;
    const std::vector<std::uint8_t> bytes = drawIndependentPicture(picture);
    // A vertical column cuts a tilted fibre over width / cos(angle): width 100 at 60 degrees spans
    // 200 rows, 100 on each side of the axis.
    const double halfOnColumn = 0.5 * s.fibreWidth / std::cos(s.angleDegrees * degree);
    // Goes past the edge by four blurs plus four rows to take in the soft transition: half 100
    // with blur 2 gives 112.
    const int reach = int(halfOnColumn + 4.0 * s.edgeBlur + 4.0);
    for (int side : {-1, 1}) {
      SCOPED_TRACE(std::string(categoryName(picture.category)) + ", width " +
                   std::to_string(s.fibreWidth) + ", blur " + std::to_string(s.edgeBlur) +
                   ", side " + std::to_string(side));
      EXPECT_NEAR(test::edgeFromArea(bytes, s.width, int(s.axisX), s.axisY, side, reach,
                               s.backgroundGreen, s.fibreGreen),
                  s.axisY + side * halfOnColumn, 0.05);
    }
  }
}

TEST(IndependentFibre, PicturesDependOnTheSeedAlone) {
  const std::vector<IndependentPicture> once = chooseIndependentPictures(11, 1);
  const std::vector<IndependentPicture> again = chooseIndependentPictures(11, 1);
  // With three of each kind, kind c starts at index 3 * c, so kind 2 is at 6 here but at 2 in the
  // shorter list.
  const std::vector<IndependentPicture> more = chooseIndependentPictures(11, 3);
  const std::vector<IndependentPicture> other = chooseIndependentPictures(12, 1);
  for (int c = 0; c < CategoryCount; ++c) {
    SCOPED_TRACE(categoryName(Category(c)));
    EXPECT_EQ(drawIndependentPicture(once[std::size_t(c)]),
              drawIndependentPicture(again[std::size_t(c)]));
    // A picture stays the same when the study asks for more of each kind.
    EXPECT_EQ(once[std::size_t(c)].summary.seed, more[std::size_t(3 * c)].summary.seed);
    EXPECT_NE(once[std::size_t(c)].summary.seed, other[std::size_t(c)].summary.seed);
  }
  EXPECT_NE(drawIndependentPicture(once[0]), drawIndependentPicture(other[0]));
}

TEST(IndependentFibre, EveryKindIsDrawnInItsPlace) {
  constexpr int perCategory = 6;
  const std::vector<IndependentPicture> pictures = chooseIndependentPictures(5, perCategory);
  // Stops the test on a wrong count, because the index arithmetic below would then mean nothing.
  ASSERT_EQ(pictures.size(), std::size_t(CategoryCount * perCategory));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const IndependentPicture& picture = pictures[i];
    const samples::FibreLayout& s = picture.summary;
    SCOPED_TRACE(std::string(categoryName(picture.category)) + " " + std::to_string(i));
    EXPECT_EQ(int(picture.category), int(i) / perCategory);
    // Parity of the overall index matches the place within a kind only while perCategory is even:
    // index 6 opens kind 1 and is dark again.
    EXPECT_EQ(s.fibreGreen < s.backgroundGreen, i % 2 == 0);  // dark and bright fibres alternately
    const double cosine = std::cos(s.angleDegrees * degree),
                 halfOnColumn = 0.5 * s.fibreWidth / cosine;
    const double middleRow = 0.5 * s.height;
    // The whole fibre crosses the middle column inside the picture.
    EXPECT_GT(s.axisY - halfOnColumn, 0.0);
    EXPECT_LT(s.axisY + halfOnColumn, s.height - 1.0);
    if (picture.category == Category::OffCentre) {
      // The cosine turns the vertical offset into distance across the fibre, counted in
      // half-widths. For a level fibre of width 100, 40 rows off gives 0.8, where the middle row
      // is still inside, and 150 gives 3.0.
      const double off = std::abs(s.axisY - middleRow) * cosine / (0.5 * s.fibreWidth);
      EXPECT_GE(off, 0.8);
      EXPECT_LE(off, 3.0);
    } else {
      EXPECT_LT(s.axisY - halfOnColumn, middleRow);
      EXPECT_GT(s.axisY + halfOnColumn, middleRow);
    }
    if (picture.category == Category::Thin) {
      EXPECT_LE(s.fibreWidth, 14.0);
    }
    if (picture.category == Category::Wide) {
      EXPECT_GE(s.fibreWidth, 250.0);
    }
  }
}

TEST(IndependentFibre, EachTroubleShowsInGreen) {
  // The same picture without its kind's trouble (same optics, sensor and noise) differs
  // in green where the trouble is.
  for (const IndependentPicture& picture : chooseIndependentPictures(3, 2)) {
    const Category c = picture.category;
    if (c == Category::Plain || c == Category::SteepTilt || c == Category::LowContrast ||
        c == Category::Thin || c == Category::Wide || c == Category::OffCentre ||
        c == Category::PictureBlur || c == Category::Defocus)
      continue;
    SCOPED_TRACE(categoryName(c));
    IndependentPicture plain = picture;
    // Everything not copied back below, photonGain included, falls to its default and counts as
    // the trouble. A new scene field common to several kinds must be copied too, or its effect
    // would pass for the trouble.
    plain.scene = FieldScene{};
    plain.scene.optics = picture.scene.optics;
    plain.scene.sensor.readNoise = picture.scene.sensor.readNoise;
    plain.scene.sensor.shotGain = picture.scene.sensor.shotGain;
    plain.scene.channels = picture.scene.channels;
    const std::vector<std::uint8_t> troubled = drawIndependentPicture(picture),
                                    clean = drawIndependentPicture(plain);
    int changed = 0;
    // Green is the second of three bytes per pixel. A difference of 2 is ignored and 3 counts.
    for (std::size_t i = 1; i < troubled.size(); i += 3)
      changed += std::abs(troubled[i] - clean[i]) > 2;
    EXPECT_GT(changed, 50);
  }
}

}  // namespace
}  // namespace merovac::study
