// Files as microscopes and their software write them: stacks and series whose description
// lies in the first page, pixels that are not square, 12-bit frames in 16 bits, floats.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cli/file_measurer.hpp"
#include "picture_files/picture_file.hpp"
#include "report/csv_table.hpp"
#include "tests/cli_support.hpp"
#include "tests/picture_file_writers.hpp"

namespace merovac::test {
namespace {

// A fibre of its own, at `angle` degrees and 80 px wide.
Bgr fibre(double angle = 7.0, std::uint64_t seed = 31) {
  const int width = 240, height = 190;
  samples::FibreLayout layout{.width = width, .height = height, .angleDegrees = angle, .fibreWidth = 80.0,
                              .axisX = width / 2.0, .axisY = height / 2.0, .edgeBlur = 3, .noise = 5,
                              .seed = seed};
  return {width, height, samples::drawFibre(layout)};
}

class MicroscopeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!readsMicroscopeFormats()) GTEST_SKIP() << "this build reads BMP only";
  }
  std::vector<std::vector<std::string>> rows(std::vector<std::string> args) {
    args.insert(args.begin(), {"--csv", "-"});
    return parseCsv(cli::runWith(args).out);
  }
  TempDir dir;
};

std::string ome(const std::string& images) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\" "
         "UUID=\"urn:uuid:0a\">" + images + "</OME>";
}
std::string omeImage(int index, const std::string& size, const std::string& sizes, const std::string& tiffData) {
  const std::string n = std::to_string(index);
  return "<Image ID=\"Image:" + n + "\" Name=\"s" + n + "\"><Pixels ID=\"Pixels:" + n +
         "\" DimensionOrder=\"XYCZT\" Type=\"uint16\" SizeX=\"240\" SizeY=\"190\" " + sizes +
         " PhysicalSizeX=\"" + size + "\" PhysicalSizeY=\"" + size + "\"><Channel ID=\"Channel:" + n +
         ":0\" SamplesPerPixel=\"1\"/>" + tiffData + "</Pixels></Image>";
}

TEST_F(MicroscopeFiles, EveryPageOfAStackOrSeriesHasItsScale) {
  const struct {
    const char* name;
    std::string description;
    int pages;
    std::vector<std::string> scales;  // of each page
    const char* source;
  } cases[] = {
      {"imagej_stack", "ImageJ=1.54f\nimages=3\nslices=3\nunit=micron\nspacing=0.5\nloop=false\n", 3,
       {"0.25", "0.25", "0.25"}, "imagej"},
      {"imagej_hyperstack", "ImageJ=1.54f\nimages=4\nchannels=2\nslices=2\nhyperstack=true\nmode=composite\nunit=micron\n",
       4, {"0.25", "0.25", "0.25", "0.25"}, "imagej"},
      {"ome_channels_z", ome(omeImage(0, "0.5", "SizeC=\"2\" SizeZ=\"2\" SizeT=\"1\"",
                                      "<TiffData IFD=\"0\" PlaneCount=\"4\"/>")),
       4, {"0.5", "0.5", "0.5", "0.5"}, "ome"},
      // Each series its planes, by TiffData (one naming its file by UUID), then without any.
      {"ome_series",
       ome(omeImage(0, "0.5", "SizeC=\"1\" SizeZ=\"2\" SizeT=\"1\"",
                    "<TiffData IFD=\"0\" PlaneCount=\"2\"><UUID FileName=\"ome_series.tif\">urn:uuid:0a</UUID></TiffData>") +
           omeImage(1, "0.125", "SizeC=\"1\" SizeZ=\"1\" SizeT=\"1\"", "<TiffData IFD=\"2\"/>")),
       3, {"0.5", "0.5", "0.125"}, "ome"},
      {"ome_series_in_order",
       ome(omeImage(0, "0.5", "SizeC=\"1\" SizeZ=\"1\" SizeT=\"1\"", "") +
           omeImage(1, "0.125", "SizeC=\"1\" SizeZ=\"2\" SizeT=\"1\"", "")),
       3, {"0.5", "0.125", "0.125"}, "ome"},
      // A dataset of two files, whose series 0 lies in the other one.
      {"ome_of_two_files",
       ome(omeImage(0, "0.5", "SizeC=\"1\" SizeZ=\"1\" SizeT=\"1\"",
                    "<TiffData IFD=\"0\"><UUID FileName=\"other.ome.tif\">urn:uuid:0b</UUID></TiffData>") +
           omeImage(1, "0.125", "SizeC=\"1\" SizeZ=\"1\" SizeT=\"1\"",
                    "<TiffData IFD=\"0\"><UUID FileName=\"ome_of_two_files.tif\">urn:uuid:0a</UUID></TiffData>")),
       1, {"0.125"}, "ome"},
  };
  for (const auto& c : cases) {
    const std::string file = dir.file(std::string(c.name) + ".tif");
    std::vector<Bgr> pages;
    for (int p = 0; p < c.pages; ++p) pages.push_back(fibre(7.0 - p, std::uint64_t(40 + p)));
    writeTiff(file, pages, {.bits = 16, .description = c.description, .xResolution = 4, .yResolution = 4,
                            .resolutionUnit = RESUNIT_NONE});
    const auto table = rows({file});
    ASSERT_EQ(table.size(), std::size_t(c.pages) + 1) << c.name;
    for (int p = 0; p < c.pages; ++p) {
      const std::size_t row = std::size_t(p) + 1;
      EXPECT_EQ(fieldOf(table, row, "path"), pageName(file, p + 1, c.pages)) << c.name;
      EXPECT_EQ(fieldOf(table, row, "status"), "measured") << c.name << " page " << p + 1;
      EXPECT_EQ(fieldOf(table, row, "scale_um_per_px"), c.scales[std::size_t(p)]) << c.name << " page " << p + 1;
      EXPECT_EQ(fieldOf(table, row, "scale_source"), c.source) << c.name << " page " << p + 1;
    }
  }
  // One scale for the whole stack: the summary gives micrometres and no warning.
  const cli::CliResult summary = cli::runWith({"--summary", dir.file("imagej_stack.tif")});
  EXPECT_NE(summary.err.find("width in micrometres: "), std::string::npos) << summary.err;
  EXPECT_EQ(summary.err.find("warning"), std::string::npos) << summary.err;
}

// The width in micrometres of a fibre at `angle` degrees (in pixels) and `px` pixels wide,
// its pixels sx wide and sy high: the distance of two parallel lines in micrometres.
double physicalWidth(double px, double angle, double sx, double sy) {
  const double a = angle * std::acos(-1.0) / 180.0;
  return px * sx * sy / std::hypot(sx * std::cos(a), sy * std::sin(a));
}

TEST_F(MicroscopeFiles, PixelsThatAreNotSquareGiveTheWidthBetweenTheLinesInMicrometres) {
  const std::string omeSizes =
      ome("<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"uint8\" SizeX=\"240\" "
          "SizeY=\"190\" PhysicalSizeX=\"0.2\" PhysicalSizeY=\"300\" PhysicalSizeYUnit=\"nm\"/></Image>");
  for (const double angle : {0.0, 25.0, -40.0}) {
    const Bgr picture = fibre(angle, std::uint64_t(7 + angle));
    const auto tiff = [&](const std::string& name, TiffLayout layout) {
      writeTiff(dir.file(name), {picture}, layout);
      return dir.file(name);
    };
    writeBmp24File(dir.file("plain.bmp"), picture.width, picture.height, picture.pixels.data());
    std::string bmp = contentOf(dir.file("plain.bmp"));
    for (int b = 0; b < 4; ++b) {
      bmp[std::size_t(38 + b)] = char((5000000u >> (8 * b)) & 0xFF);
      bmp[std::size_t(42 + b)] = char((3333333u >> (8 * b)) & 0xFF);
    }
    std::ofstream(dir.file("dense.bmp"), std::ios::binary) << bmp;
    // The same pixel, 0.2 µm wide and 0.3 µm high, by every route a file or the user states it.
    const struct {
      std::string file;
      std::vector<std::string> options;
      const char* source;
    } routes[] = {
        {tiff("ome.tif", {.description = omeSizes}), {}, "ome"},
        {tiff("tags.tif", {.xResolution = 50000, .yResolution = float(1e4 / 0.3), .resolutionUnit = RESUNIT_CENTIMETER}),
         {}, "tiff"},
        {tiff("imagej.tif", {.description = "ImageJ=1.54f\nunit=micron\n", .xResolution = 5,
                             .yResolution = float(1 / 0.3), .resolutionUnit = RESUNIT_NONE}),
         {}, "imagej"},
        {dir.file("dense.bmp"), {}, "bmp"},
        {dir.file("plain.bmp"), {"--scale", "0.2,0.3"}, "option"},
    };
    for (const auto& route : routes) {
      std::vector<std::string> args = route.options;
      args.push_back(route.file);
      const auto table = rows(args);
      ASSERT_EQ(table.size(), 2u) << route.file;
      ASSERT_EQ(fieldOf(table, 1, "status"), "measured") << route.file << " " << fieldOf(table, 1, "message");
      EXPECT_EQ(fieldOf(table, 1, "scale_source"), route.source) << route.file;
      EXPECT_NEAR(std::stod(fieldOf(table, 1, "scale_um_per_px")), 0.2, 1e-6) << route.file;
      EXPECT_NEAR(std::stod(fieldOf(table, 1, "scale_y_um_per_px")), 0.3, 1e-6) << route.file;
      const double px = std::stod(fieldOf(table, 1, "width_px"));
      EXPECT_NEAR(px, 80.0, 1.0) << route.file;
      // The fitted lines' direction lies within a tenth of a degree of the drawn one.
      EXPECT_NEAR(std::stod(fieldOf(table, 1, "width_um")), physicalWidth(px, angle, 0.2, 0.3),
                  physicalWidth(px, angle, 0.2, 0.3) * 2e-3)
          << route.file << " at " << angle << "°";
    }
  }
  // A horizontal fibre of 80 px in pixels 0.3 µm high is 24 µm, and a run of them says so.
  const Bgr flat = fibre(0.0);
  writeBmp24File(dir.file("flat.bmp"), flat.width, flat.height, flat.pixels.data());
  const cli::CliResult summary = cli::runWith({"--summary", "--scale", "0.2,0.3", dir.file("flat.bmp")});
  EXPECT_NE(summary.err.find("width in micrometres: mean 24.0"), std::string::npos) << summary.err;
  EXPECT_EQ(summary.err.find("warning"), std::string::npos) << summary.err;
  // A pixel's width and height are named where scales differ (a BMP's 3333333 pixels per
  // metre), and in the report.
  writeTiff(dir.file("half.tif"), {flat}, {.xResolution = 20000, .yResolution = 20000, .resolutionUnit = RESUNIT_CENTIMETER});
  const cli::CliResult mixed = cli::runWith({"--summary", dir.file("dense.bmp"), dir.file("half.tif")});
  EXPECT_NE(mixed.err.find("warning: the measured pictures' scales differ: 0.2 × 0.300000030000003 µm/px (bmp), 0.5 µm/px (tiff); "
                           "no widths in micrometres"),
            std::string::npos)
      << mixed.err;
  cli::runWith({"--report", dir.file("r.html"), "--scale", "0.2,0.3", dir.file("flat.bmp")});
  EXPECT_NE(contentOf(dir.file("r.html")).find(">0.2 × 0.3 µm/px<"), std::string::npos);
}

TEST_F(MicroscopeFiles, TheScaleOptionTakesOneSizeOrAWidthAndAHeight) {
  const Bgr picture = fibre();
  writeBmp24File(dir.file("f.bmp"), picture.width, picture.height, picture.pixels.data());
  const struct {
    const char* scale;
    const char* x;
    const char* y;
  } cases[] = {{"0.5", "0.5", "0.5"}, {"0,5", "0.5", "0.5"}, {"0.2,0.3", "0.2", "0.3"}, {"2.0,3", "2", "3"}};
  for (const auto& c : cases) {
    const auto table = rows({"--scale", c.scale, dir.file("f.bmp")});
    ASSERT_EQ(table.size(), 2u) << c.scale;
    EXPECT_EQ(fieldOf(table, 1, "scale_um_per_px"), c.x) << c.scale;
    EXPECT_EQ(fieldOf(table, 1, "scale_y_um_per_px"), c.y) << c.scale;
  }
  for (const char* wrong : {"0.2,0", "0.2,x", "0.2,2000000"}) {
    const cli::CliResult result = cli::runWith({"--scale", wrong, dir.file("f.bmp")});
    EXPECT_EQ(result.status, 2) << wrong;
    EXPECT_NE(result.err.find("--scale"), std::string::npos) << result.err;
  }
}

// The green bytes of page 1 of `file` as the reader takes them with --bits `bits`.
std::vector<std::uint8_t> greenOf(const std::string& file, int bits = 0) {
  PictureFileReader reader(1, bits);
  ByteBuffer bytes;
  DecodedPicture decoded;
  reader.read(file, MaxPictureSide, bytes, decoded);
  std::vector<std::uint8_t> green;
  for (std::size_t i = 1; i < decoded.pixels.size(); i += 3) green.push_back(decoded.pixels[i]);
  return green;
}

TEST_F(MicroscopeFiles, TheDepthOfA16BitPictureIsWhatTheFileStatesElseItsPercentile) {
  const Bgr picture = fibre();
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 1; i < picture.pixels.size(); i += 3) expected.push_back(picture.pixels[i]);
  const std::pair<int, int> hotPixel{100, 60};
  std::vector<std::pair<int, int>> hotRow;  // a burnt-in scale bar: 1 % of the pixels
  for (int x = 0; x < picture.width; ++x) hotRow.emplace_back(x, 180);
  const std::string significant12 =
      ome("<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"uint16\" "
          "SignificantBits=\"12\" SizeX=\"240\" SizeY=\"190\"/></Image>");
  const struct {
    const char* name;
    TiffLayout layout;
    int bits;          // --bits, 0 without
    bool png = false;  // the PNG written above, of the layout's outliers
  } cases[] = {
      {"twelve_bits", {.bits = 16, .sixteenBitTop = 4095}, 0},
      {"hot_pixel", {.bits = 16, .sixteenBitTop = 4095, .outliers = {hotPixel}}, 0},
      {"scale_bar_smax", {.bits = 16, .sixteenBitTop = 4095, .smaxSampleValue = 4095, .outliers = hotRow}, 0},
      {"scale_bar_ome", {.bits = 16, .description = significant12, .sixteenBitTop = 4095, .outliers = hotRow}, 0},
      {"scale_bar_option", {.bits = 16, .sixteenBitTop = 4095, .outliers = hotRow}, 12},
      // Stating all 16 bits is what writers do whatever the camera: the values decide.
      {"stated_sixteen", {.bits = 16, .sixteenBitTop = 4095, .smaxSampleValue = 65535, .outliers = {hotPixel}}, 0},
      {"eight_in_sixteen", {.bits = 16, .outliers = {hotPixel}}, 0},
      {"scale_bar_sbit", {.outliers = hotRow}, 0, true},
  };
  writePng(dir.file("scale_bar_sbit.png"), picture, Channels::Grey, 16,
           {.sixteenBitTop = 4095, .significantBits = 12, .outliers = hotRow});
  for (const auto& c : cases) {
    const std::string file = dir.file(std::string(c.name) + (c.png ? ".png" : ".tif"));
    if (!c.png) writeTiff(file, {picture}, c.layout);
    const std::vector<std::uint8_t> green = greenOf(file, c.bits);
    ASSERT_EQ(green.size(), expected.size()) << c.name;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < green.size(); ++i) {
      const int x = int(i % std::size_t(picture.width)), y = int(i / std::size_t(picture.width));
      const bool outlier = std::find(c.layout.outliers.begin(), c.layout.outliers.end(), std::pair{x, y}) !=
                           c.layout.outliers.end();
      if (outlier)
        EXPECT_EQ(green[i], 255) << c.name;
      else
        differing += green[i] != expected[i];
    }
    EXPECT_EQ(differing, 0u) << c.name;
  }
  // Without a statement the scale bar's 1 % takes the percentile to 16 bits: the frame is
  // then dark, and --bits or the file's statement is what measures it.
  writeTiff(dir.file("scale_bar.tif"), {picture}, {.bits = 16, .sixteenBitTop = 4095, .outliers = hotRow});
  EXPECT_LT(int(greenOf(dir.file("scale_bar.tif"))[60 * std::size_t(picture.width) + 100]), 20);
  // The hot pixel's frame measures as the frame without it.
  const auto hot = rows({dir.file("hot_pixel.tif"), dir.file("twelve_bits.tif")});
  ASSERT_EQ(hot.size(), 3u);
  EXPECT_EQ(fieldOf(hot, 1, "status"), "measured");
  EXPECT_NEAR(std::stod(fieldOf(hot, 1, "width_px")), std::stod(fieldOf(hot, 2, "width_px")), 0.01);
  const cli::CliResult option = cli::runWith({"--bits", "17", dir.file("hot_pixel.tif")});
  EXPECT_EQ(option.status, 2);
  EXPECT_NE(option.err.find("--bits: '17' is not 8..16"), std::string::npos) << option.err;
}

TEST_F(MicroscopeFiles, AFloatTiffIsMappedFromItsRangeAndNotFiniteValuesAreRefused) {
  Bgr picture = fibre(-12.0, 77);
  // The darkest and the brightest level in the corner, so that the range maps back to bytes.
  for (const auto& [x, level] : {std::pair{0, 0}, std::pair{1, 255}})
    for (int b = 0; b < 3; ++b) picture.pixels[std::size_t(x) * 3 + std::size_t(b)] = std::uint8_t(level);
  writeBmp24File(dir.file("reference.bmp"), picture.width, picture.height, picture.pixels.data());
  const struct {
    const char* name;
    TiffLayout layout;
    const char* message;  // empty: measured as the BMP
  } cases[] = {
      {"grey", {.bits = 32, .floats = true}, ""},
      {"rgb_tiles", {.channels = Channels::Rgb, .bits = 32, .tiled = true, .floats = true}, ""},
      {"nan", {.bits = 32, .floats = true, .outliers = {{5, 5}, {6, 5}, {7, 9}}},
       "TIFF page of floating-point values of which 3 are not finite numbers (NaN or infinite): not measured"},
  };
  for (const auto& c : cases) {
    const std::string file = dir.file(std::string(c.name) + ".tif");
    writeTiff(file, {picture}, c.layout);
    const auto table = rows({dir.file("reference.bmp"), file});
    ASSERT_EQ(table.size(), 3u) << c.name;
    if (*c.message) {
      EXPECT_EQ(fieldOf(table, 2, "status"), "failed") << c.name;
      EXPECT_EQ(fieldOf(table, 2, "message"), c.message) << c.name;
    } else {
      EXPECT_EQ(fieldOf(table, 2, "status"), "measured") << c.name << fieldOf(table, 2, "message");
      EXPECT_EQ(fieldOf(table, 2, "width_px"), fieldOf(table, 1, "width_px")) << c.name;
    }
  }
}

}  // namespace
}  // namespace merovac::test
