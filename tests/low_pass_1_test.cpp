/*
 * Runs the first low-pass step of the pipeline on generated pictures and checks the plane it
 * fills, the state it records and the lines it logs. A test writes a picture to a temporary
 * directory, selects it in the headless UI, calls lowPassFilter1 and reads the result through the
 * shared PipelineState. Results are compared with known kernel values or with a convolution
 * computed in the test. The failure tests first run a good picture where they need to show that
 * its results outlive a later refusal or error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "kernels/gauss_kernel.hpp"
#include "tests/bmp_variants.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

using test::TestPicture;

// The order of the members matters: rig is built from dir's path and state refers into rig, so dir
// must come first and state last.
class LowPassFilter1 : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::HeadlessRig rig{dir.path().string()};
  PipelineState& state = rig.pipeline.state();

  void runOn(const std::string& name, const TestPicture& picture) {
    dir.writeBmp(name, picture);
    rig.selectOnly({name});
    rig.pipeline.lowPassFilter1();
  }
};

TEST_F(LowPassFilter1, SingleBrightPixelSpreadsAsTheKernel) {
  TestPicture p(100, 100);
  p.setGreen(50, 50, 255);
  runOn("dot.bmp", p);
  const TStagePlane& F = state.Data_LPF1;
  const TKernel9 K = GaussKernel(1.0);
  // With a parameter of 1.0 the weights fall as exp(-r²) from the centre: 81.15228 × e^-1 =
  // 29.85425 one pixel away, × e^-2 = 10.98277 on the diagonal, × e^-4 = 1.48636 two pixels away.
  EXPECT_EQ(F(50, 50), 255.0f * K(0, 0));
  EXPECT_NEAR(F(50, 50), 81.15228, 1e-4);
  EXPECT_NEAR(F(51, 50), 29.85425, 1e-4);
  EXPECT_NEAR(F(50, 49), 29.85425, 1e-4);
  EXPECT_NEAR(F(51, 51), 10.98277, 1e-4);
  EXPECT_NEAR(F(52, 50), 1.48636, 1e-4);
  for (int x = 0; x < PlaneSize; ++x)
    for (int y = 0; y < PlaneSize; ++y)
      if (std::abs(x - 50) > 4 || std::abs(y - 50) > 4) {
        ASSERT_EQ(F(x, y), 0.0f) << x << "," << y;
      }
  EXPECT_EQ(state.File_LPF1, dir.file("dot.bmp"));
  EXPECT_EQ(state.CurrentFile, dir.file("dot.bmp"));
  EXPECT_EQ(state.StageSize[0], (TStageSize{100, 100}));
  EXPECT_FALSE(state.StepFailed);
  EXPECT_EQ(rig.ui.itemIndex(), 0);
}

TEST_F(LowPassFilter1, ConstantGreenGivesTheKernelSumTimesTheValueInsideAndZeroAtTheBorder) {
  for (auto [g, expected] : {std::pair{200, 200.00003}, {255, 255.00008}}) {
    TestPicture p(100, 100);
    p.fill([g = g](int, int, std::uint8_t* px) { px[1] = std::uint8_t(g); });
    runOn("flat.bmp", p);
    const TStagePlane& F = state.Data_LPF1;
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 100; ++y) {
        // The 9×9 window reaches 4 pixels each way, so in a side of 100 it fits only around 4 to
        // 95; cells whose window would leave the picture stay zero.
        const bool inside = x >= 4 && x <= 95 && y >= 4 && y <= 95;
        if (inside) {
          ASSERT_NEAR(F(x, y), expected, 2e-5) << x << "," << y;
        } else {
          ASSERT_EQ(F(x, y), 0.0f) << x << "," << y;
        }
      }
    EXPECT_EQ(F(96, 50), 0.0f);
    EXPECT_EQ(F(1600, 1600), 0.0f);
  }
}

// The in-test oracle: the convolution written out plainly over the picture itself.
TEST_F(LowPassFilter1, EqualsThePlainConvolutionBitForBitAndIgnoresBlueAndRed) {
  std::mt19937 random(7);
  TestPicture p(173, 121);
  p.fill([&](int, int, std::uint8_t* px) {
    for (int c = 0; c < 3; ++c) px[c] = std::uint8_t(random());
  });
  rig.ui.lpf1 = 2.75;
  runOn("noise.bmp", p);
  const TKernel9 K = GaussKernel(2.75);
  for (int y = 4; y <= p.height - 5; ++y)
    for (int x = 4; x <= p.width - 5; ++x) {
      // Float addition depends on its order, so the comparison of bits holds only while this sum
      // runs row by row from the top left, as the filter's result does.
      float acc = 0.0f;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
          const float prod = float(p.pixel(x + dx, y + dy)[1]) * K(dx, dy);
          acc = prod + acc;
        }
      ASSERT_EQ(test::bitsOf(state.Data_LPF1(x, y)), test::bitsOf(acc)) << x << "," << y;
    }

  // A copy is needed because the next run writes into the same plane. That run changes blue and
  // red only, so the two planes must agree in each cell.
  std::vector<float> first(state.Data_LPF1.data(), state.Data_LPF1.data() + PlaneCells);
  p.fill([&](int, int, std::uint8_t* px) {
    px[0] = std::uint8_t(random());
    px[2] = std::uint8_t(random());
  });
  runOn("noise2.bmp", p);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), state.Data_LPF1.data()));
}

// The green bytes are taken while the file is decoded: by bands of rows from the threads
// that decode a 24-bit picture in either row order (from the file's own rows when no one sees
// the picture), at the end for the other kinds. Each gives the convolution of the decoded
// picture's green bytes, on every instruction set and thread count, on a picture whose sides
// are no multiple of a band or a vector.
TEST_F(LowPassFilter1, GreenTakenWhileDecodingEqualsTheDecodedPicturesGreen) {
  std::mt19937 random(11);
  test::IndexedPicture p{1237, 601, {}, {}};
  for (int i = 0; i < 256; ++i)
    p.palette.push_back({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
  // Indices stay below 16 because the same picture is also written as RLE4, whose 4-bit pixels can
  // name only 16 colours.
  for (int i = 0; i < p.width * p.height; ++i) p.indices.push_back(std::uint8_t(random() % 16));
  const test::BmpVariant variants[] = {
      {"Info24", test::HeaderKind::Info, 24, test::BiRgb, false},
      {"Info24 top-down", test::HeaderKind::Info, 24, test::BiRgb, true},
      {"Info8", test::HeaderKind::Info, 8, test::BiRgb, false},
      {"RLE4", test::HeaderKind::Info, 4, test::BiRle4, false},
      {"V4 32 bit fields", test::HeaderKind::V4, 32, test::BiBitFields, false,
       {0xFF0000, 0xFF00, 0xFF}}};
  const std::vector<std::uint8_t> bgr = p.bgr();
  const TKernel9 K = GaussKernel(1.5);
  rig.ui.lpf1 = 1.5;
  // The loops fill only the cells with a whole window, yet the entire plane is compared below, so
  // the rest of this plane must start as zero.
  TStagePlane expected;
  for (int y = 4; y <= p.height - 5; ++y)
    for (int x = 4; x <= p.width - 5; ++x) {
      float acc = 0.0f;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
          acc = float(bgr[(std::size_t(y + dy) * p.width + x + dx) * 3 + 1]) * K(dx, dy) + acc;
      expected(x, y) = acc;
    }
  const test::PlaneCopy want(expected.data(), expected.data() + PlaneCells);
  for (const test::BmpVariant& v : variants) {
    SCOPED_TRACE(v.name);
    const std::vector<std::uint8_t> file = test::writeVariant(v, p);
    test::putFile(dir.file("variant.bmp"), std::string(file.begin(), file.end()));
    rig.selectOnly({"variant.bmp"});
    for (const bool shown : {true, false}) {
      SCOPED_TRACE(shown ? "picture seen" : "no one sees the picture: the file's rows read");
      rig.ui.pictureShown = shown;
      test::onEveryPath([&] {
        rig.pipeline.lowPassFilter1();
        // A failed ASSERT leaves only this lambda, so the remaining paths and variants still run.
        ASSERT_TRUE(test::sameBits(want, state.Data_LPF1));
        EXPECT_EQ(rig.pipeline.picture().width(), p.width);
        EXPECT_EQ(rig.pipeline.picture().height(), p.height);
      });
    }
  }
}

TEST_F(LowPassFilter1, LargestPictureIsAccepted) {
  TestPicture p(1600, 1600);
  p.fill([](int x, int y, std::uint8_t* px) { px[1] = std::uint8_t((x ^ y) & 0xFF); });
  runOn("big.bmp", p);
  EXPECT_EQ(state.StageSize[0], (TStageSize{1600, 1600}));
  // The pixel at (1595, 1595) is itself 0, since x ^ y is 0 there; the result comes from its
  // neighbours, such as (1594, 1595) with 1.
  EXPECT_NE(state.Data_LPF1(1595, 1595), 0.0f);
  EXPECT_EQ(state.Data_LPF1(1596, 800), 0.0f);
  EXPECT_EQ(state.Data_LPF1(800, 1596), 0.0f);
}

struct Refusal {
  int width, height;
  bool batch;
  std::vector<std::string> messages;
  // The picture's decoding limit; a picture beyond it is refused from its header alone.
  std::int64_t decodeLimit = MaxPictureSide;
  // Whether the picture is still decoded and held after the refusal; if not, its width is expected
  // to be 0.
  bool shown = true;
  friend void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.width << "x" << r.height << (r.batch ? " batch" : "") << " limit " << r.decodeLimit;
  }
};

class SizeRefusal : public LowPassFilter1, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SizeRefusal, LogsEachFailedCheckAndKeepsStageZero) {
  const Refusal r = GetParam();
  TestPicture good(120, 110);
  good.setGreen(60, 55, 90);
  runOn("good.bmp", good);
  // About 90 × 0.318 = 28.6 and not zero, so a cleared plane would be noticed.
  const float kept = state.Data_LPF1(60, 55);
  rig.ui.lines.clear();
  const int scrolls = rig.ui.scrolls;

  const std::string path = dir.writeBmp("odd.bmp", TestPicture(r.width, r.height));
  // In batch mode the step takes its file from CurrentFile instead of the selection, and logs
  // neither the separator nor the path.
  state.BatchMode = r.batch;
  if (r.batch)
    state.CurrentFile = path;
  else
    rig.selectOnly({"odd.bmp"});
  rig.pipeline.picture().limitDecodedSide(r.decodeLimit);
  rig.pipeline.lowPassFilter1();

  std::vector<std::string> expected;
  if (!r.batch) expected = {"----------", path};
  expected.insert(expected.end(), r.messages.begin(), r.messages.end());
  EXPECT_EQ(rig.ui.lines, expected);
  EXPECT_TRUE(state.StepFailed);
  // The refusals, as the reports take them, are the log's lines.
  std::vector<std::string> refused;
  for (const auto refusal : rig.pipeline.refusals()) refused.push_back(refusalLine(refusal));
  EXPECT_EQ(refused, r.messages);
  EXPECT_EQ(rig.ui.itemIndex(), -1);
  EXPECT_EQ(rig.ui.scrolls, scrolls + 1);
  // CurrentFile already names the refused picture while File_LPF1, the size and the plane still
  // belong together and describe the good one.
  EXPECT_EQ(state.File_LPF1, dir.file("good.bmp"));
  EXPECT_EQ(state.StageSize[0], (TStageSize{120, 110}));
  EXPECT_EQ(state.Data_LPF1(60, 55), kept);
  EXPECT_EQ(state.CurrentFile, path);
  EXPECT_EQ(rig.pipeline.picture().width(), r.shown ? r.width : 0);
}

// Sides from 100 to 1600 pass. The checks do not stop at the first failure, and "too large" is
// reported before "too small": 99×1601 gives the height's message, then the width's. The last two
// rows exceed the decoding limit, yet log the same messages from the header's size.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeRefusal,
    ::testing::Values(Refusal{1601, 1200, false, {"Příliš velká šířka!"}},
                      Refusal{1700, 50, false, {"Příliš velká šířka!", "Příliš malá výška!"}},
                      Refusal{1700, 50, true, {"Příliš velká šířka!", "Příliš malá výška!"}},
                      Refusal{99, 1601, false, {"Příliš velká výška!", "Příliš malá šířka!"}},
                      Refusal{100, 99, true, {"Příliš malá výška!"}},
                      Refusal{1700, 50, true, {"Příliš velká šířka!", "Příliš malá výška!"}, 1600, false},
                      Refusal{16385, 100, false, {"Příliš velká šířka!"}, MaxPictureSide, false}));

TEST_F(LowPassFilter1, NeedsExactlyOneSelectedEntry) {
  // Neither file exists, so the message also shows that the selection is checked before a file is
  // opened.
  for (int selected : {0, 2}) {
    rig.ui.entries = {{"a.bmp", selected >= 1}, {"b.bmp", selected >= 2}};
    state.CurrentFile = "before";
    rig.ui.lines.clear();
    rig.pipeline.lowPassFilter1();
    EXPECT_EQ(rig.ui.lines, std::vector<std::string>{"Není vybrán přesně 1 soubor."});
    EXPECT_EQ(state.CurrentFile, "before");
    EXPECT_EQ(rig.ui.scrolls, 0);
    EXPECT_TRUE(state.File_LPF1.empty());
  }
}

TEST_F(LowPassFilter1, LoaderErrorsEndTheStepWithTheirMessage) {
  TestPicture good(100, 100);
  runOn("good.bmp", good);
  // Set beforehand to show that a step ended by an exception does not clear the flag.
  state.StepFailed = true;
  {
    std::ofstream(dir.file("fake.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n....";
  }
  rig.selectOnly({"fake.png"});
  EXPECT_EQ(test::errorOf([&] { rig.pipeline.lowPassFilter1(); }), "Wrong image format");
  EXPECT_TRUE(rig.pipeline.picture().empty());
  EXPECT_EQ(state.CurrentFile, dir.file("fake.png"));
  EXPECT_TRUE(state.StepFailed);
  EXPECT_EQ(state.File_LPF1, dir.file("good.bmp"));

  rig.selectOnly({"missing.bmp"});
  EXPECT_EQ(test::errorOf([&] { rig.pipeline.lowPassFilter1(); }),
            "Unable to open file \"" + dir.file("missing.bmp") + "\"");
  // The width is 0 since the wrong format above emptied the picture; a file that cannot be opened
  // leaves the picture alone, as the next test shows.
  EXPECT_EQ(rig.pipeline.picture().width(), 0);
}

TEST_F(LowPassFilter1, AFolderNamedLikeAPictureCannotBeOpenedAndLeavesTheViewAsItWas) {
  runOn("good.bmp", TestPicture(100, 100));
  std::filesystem::create_directory(dir.file("folder.bmp"));
  rig.selectOnly({"folder.bmp"});
  EXPECT_EQ(test::errorOf([&] { rig.pipeline.lowPassFilter1(); }),
            "Unable to open file \"" + dir.file("folder.bmp") + "\"");
  EXPECT_EQ(rig.pipeline.picture().width(), 100);
}

}  // namespace
}  // namespace merovac
