// The command line's picture files: each format and depth gives the width of the same
// pixels as a BMP, damaged files a clear message, a multi-page TIFF one picture per page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/file_measurer.hpp"
#include "picture_formats/picture_file.hpp"
#include "report/csv_table.hpp"
#include "tests/cli_support.hpp"
#include "tests/picture_file_writers.hpp"

namespace merovac::test {
namespace {

using cli::FileMeasurer;
using cli::LogMode;

// A fibre unlike the samples: another angle, width and noise.
Bgr fibre(int width = 220, int height = 170) {
  // The axis passes through the middle of whatever size is asked, so the wide frame of the size
  // test holds a fibre as well.
  samples::FibreLayout layout{.width = width, .height = height, .angleDegrees = -4.0, .fibreWidth = 52.0,
                              .axisX = width / 2.0, .axisY = height / 2.0, .edgeBlur = 2, .noise = 6,
                              .seed = 24};
  return {width, height, samples::drawFibre(layout)};
}

enum class Kind { Tiff, Png, Jpeg };

// The rows of cases fill this by position, so the order of the fields matters; a new one belongs
// at the end, with a default. Compression, tiles and planes reach the TIFF writer only, and a JPEG
// ignores the bits.
struct Case {
  const char* name;
  Kind kind;
  Channels channels;
  int bits = 8;
  std::uint16_t compression = COMPRESSION_NONE;
  bool tiled = false;
  bool separate = false;
  bool interlaced = false;
};

// JPEG is lossy: its width lies near the BMP's; every other file gives it bit for bit.
bool lossy(const Case& c) { return c.kind == Kind::Jpeg || c.compression == COMPRESSION_JPEG; }

// The case's name becomes the file's stem and its kind the extension. Returns the full path, ready
// for the measurer.
std::string writeCase(const TempDir& dir, const Case& c, const Bgr& picture) {
  const std::string path = dir.file(std::string(c.name) + (c.kind == Kind::Png ? ".png" : c.kind == Kind::Jpeg ? ".jpg" : ".tif"));
  if (c.kind == Kind::Png)
    writePng(path, picture, c.channels, c.bits, c.interlaced);
  else if (c.kind == Kind::Jpeg)
    writeJpeg(path, picture, c.channels);
  else
    writeTiff(path, {picture}, {.channels = c.channels, .bits = c.bits, .compression = c.compression,
                                .tiled = c.tiled, .separate = c.separate});
  return path;
}

// Shared by the width test and the damage test, so a row added here is covered by both. The
// fibre's 220 by 170 pixels do not fill the writer's 64 by 48 tiles: the last column of tiles
// holds 28 pixels and the last row 26 lines, the rest being zeros that must not reach the picture.
// Strips of 16 rows end with a short one of 10.
const Case cases[] = {
    {"tiff_grey8", Kind::Tiff, Channels::Grey},
    {"tiff_grey16", Kind::Tiff, Channels::Grey, 16},
    {"tiff_rgb8", Kind::Tiff, Channels::Rgb},
    {"tiff_rgb16", Kind::Tiff, Channels::Rgb, 16},
    {"tiff_palette8", Kind::Tiff, Channels::Palette},
    {"tiff_grey16_lzw_tiles", Kind::Tiff, Channels::Grey, 16, COMPRESSION_LZW, true},
    {"tiff_rgb8_deflate_tiles_planes", Kind::Tiff, Channels::Rgb, 8, COMPRESSION_ADOBE_DEFLATE, true, true},
    {"tiff_rgb16_packbits_planes", Kind::Tiff, Channels::Rgb, 16, COMPRESSION_PACKBITS, false, true},
    {"tiff_rgb8_jpeg", Kind::Tiff, Channels::Rgb, 8, COMPRESSION_JPEG},
    {"png_grey8", Kind::Png, Channels::Grey},
    {"png_grey16", Kind::Png, Channels::Grey, 16},
    {"png_rgb8", Kind::Png, Channels::Rgb},
    {"png_rgb16_interlaced", Kind::Png, Channels::Rgb, 16, COMPRESSION_NONE, false, false, true},
    {"png_palette8", Kind::Png, Channels::Palette},
    {"jpeg_grey", Kind::Jpeg, Channels::Grey},
    {"jpeg_rgb", Kind::Jpeg, Channels::Rgb},
};

// A build without the extra decoders skips these tests instead of failing them: a skip raised in
// SetUp keeps the test's body from running.
class PictureFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!readsMicroscopeFormats()) GTEST_SKIP() << "this build reads BMP only";
  }
  // GoogleTest builds a new fixture for each test, so file names need to differ only within one
  // test.
  TempDir dir;
};

// Writes the same pixels once as a BMP and once per case, then compares the widths. Grey and
// palette files hold the green channel alone and RGB files all three, yet both have to reach the
// BMP's result. The 16-bit writers store g * 257, which scales back to exactly g, so depth gives
// no excuse for a difference.
TEST_F(PictureFormats, EveryFormatAndDepthGivesTheWidthOfItsBmp) {
  const Bgr picture = fibre();
  writeBmp24File(dir.file("reference.bmp"), picture.width, picture.height, picture.pixels.data());
  // One measurer takes the reference and all the cases in turn, so anything left over from the
  // previous file would show as a changed width.
  FileMeasurer measurer(Parameters{}, ".", LogMode::Batch);
  const FileReport reference = measurer.measure(dir.file("reference.bmp"));
  // Without a measured reference the comparisons below would mean nothing, so the test stops here.
  ASSERT_EQ(reference.status, FileStatus::Measured);
  for (const Case& c : cases) {
    const FileReport report = measurer.measure(writeCase(dir, c, picture));
    ASSERT_EQ(report.status, FileStatus::Measured) << c.name << ": " << reasonsText(report);
    // A lossy file may differ by half a pixel. For the others the bits are compared, which catches
    // a difference too small to see in printed digits.
    if (lossy(c))
      EXPECT_NEAR(report.measurement.width, reference.measurement.width, 0.5) << c.name;
    else
      EXPECT_EQ(bitsOf(report.measurement.width), bitsOf(reference.measurement.width)) << c.name;
  }
}

// Each ramp is one row of grey samples whose largest value decides the scale: 4095 maps to 255 in
// the second ramp, while in the first 65535 does. In the 12-bit ramp 4080 must give 254, where
// dividing by 16 would give 255.
TEST_F(PictureFormats, SixteenBitSamplesGoToTheNearestByteOfTheBitsThePictureUses) {
  const struct {
    std::vector<std::uint16_t> values;
    std::vector<std::uint8_t> expected;
  } ramps[] = {
      // All 16 bits: v * 255 / 65535 rounded; 128 is below a half, 129 above it, where a
      // shift would give 0 for both.
      {{0, 128, 129, 32767, 32896, 65406, 65535}, {0, 0, 1, 127, 128, 254, 255}},
      // A 12-bit camera's samples: v * 255 / 4095, not a sixteenth of the bytes' range.
      {{0, 8, 9, 2047, 4080, 4095}, {0, 0, 1, 127, 254, 255}},
      // Below 256 the picture keeps its values.
      {{0, 1, 200, 255}, {0, 1, 200, 255}},
  };
  for (const auto& [values, expected] : ramps)
  for (const bool png : {true, false}) {
    const std::string path = dir.file(png ? "ramp.png" : "ramp.tif");
    // The writers store g * 257: a picture of g = v / 257 cannot hold these values, so the
    // 16-bit samples are written here directly.
    if (png) {
      std::FILE* file = std::fopen(path.c_str(), "wb");
      png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(write);
      png_init_io(write, file);
      png_set_IHDR(write, info, std::uint32_t(values.size()), 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(write, info);
      std::vector<std::uint8_t> row;
      // PNG stores 16-bit samples with the high byte first, and no byte swap is requested from
      // libpng, so the row is laid out that way by hand.
      for (std::uint16_t v : values) row.insert(row.end(), {std::uint8_t(v >> 8), std::uint8_t(v & 0xFF)});
      png_write_row(write, row.data());
      png_write_end(write, nullptr);
      png_destroy_write_struct(&write, &info);
      std::fclose(file);
    } else {
      TIFF* tiff = TIFFOpen(path.c_str(), "w");
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(values.size()));
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      // libtiff takes samples in the machine's own byte order, so they go in as they are. The copy
      // is needed because TIFFWriteScanline wants a pointer to non-const data.
      std::vector<std::uint16_t> row = values;
      TIFFWriteScanline(tiff, row.data(), 0, 0);
      // Closing also writes the directory with the tags set above, so this single page needs no
      // TIFFWriteDirectory.
      TIFFClose(tiff);
    }
    PictureFileReader reader;
    std::vector<std::uint8_t> bytes;
    DecodedPicture decoded;
    reader.read(path, MaxBmpSide, bytes, decoded);
    // The decoded picture has three bytes per pixel whatever the file held. The size is asserted
    // first because the loop below indexes by it.
    ASSERT_EQ(decoded.pixels.size(), values.size() * 3) << path;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The casts make a failure print numbers; a std::uint8_t would be printed as a character.
      EXPECT_EQ(int(decoded.pixels[i * 3 + 1]), int(expected[i])) << path << " " << values[i] << " of " << values.back();
      EXPECT_EQ(decoded.pixels[i * 3], decoded.pixels[i * 3 + 1]) << "grey in all three bytes";
    }
  }
}

TEST_F(PictureFormats, DamagedFilesOfEveryFormatGiveAClearMessage) {
  const Bgr picture = fibre();
  FileMeasurer measurer(Parameters{}, ".", LogMode::Batch);
  for (const Case& c : cases) {
    const std::string path = writeCase(dir, c, picture);
    const auto size = std::filesystem::file_size(path);
    // The same file is cut again and again, so the lengths have to descend: growing it would
    // append zeros instead. Twenty bytes end a PNG in the middle of its IHDR chunk, after the
    // width. Nine still hold the whole eight-byte PNG signature or TIFF header, so the message can
    // name the format.
    for (const auto kept : {size / 2, std::uintmax_t(20), std::uintmax_t(9)}) {
      std::filesystem::resize_file(path, kept);
      const FileReport report = measurer.measure(path);
      // Asserted before the reasons are read, since front() on an empty list is undefined.
      ASSERT_EQ(report.status, FileStatus::Failed) << c.name << " cut to " << kept;
      const std::string format = c.kind == Kind::Tiff ? "TIFF" : c.kind == Kind::Png ? "PNG" : "JPEG";
      // Only the beginning is fixed: rfind from position 0 finds the prefix at the start or not at
      // all. What follows the colon is left open.
      EXPECT_EQ(report.reasons.front().rfind("Damaged " + format + " file: ", 0), 0u)
          << c.name << " cut to " << kept << ": " << report.reasons.front();
    }
  }
}

TEST_F(PictureFormats, AFrameTooLargeIsRefusedFromItsHeader) {
  // Larger than the chain takes: refused by its size as a BMP is, without being decoded.
  const Bgr wide = fibre(1700, 120);
  writePng(dir.file("wide.png"), wide, Channels::Grey, 16);
  writeTiff(dir.file("wide.tif"), {wide}, {});
  for (const char* name : {"wide.png", "wide.tif"}) {
    const cli::CliResult result = cli::runWith({dir.file(name)});
    // The output names the picture without its extension, so both files share one expected text.
    // Only the width is complained of; 120 rows are enough.
    EXPECT_EQ(result.out, "wide\nPříliš velká šířka!\n") << name;
  }
}

TEST_F(PictureFormats, EachPageOfATiffIsAPictureNamedWithItsNumber) {
  // Uniform grey and too small both ways, so this page gives two messages and no measurement.
  const Bgr small = {80, 60, std::vector<std::uint8_t>(80 * 60 * 3, 128)};
  writeTiff(dir.file("stack.tif"), {small, fibre()}, {.bits = 16});
  writeTiff(dir.file("single.tif"), {fibre()}, {});
  // A plain TIFF path stands for all its pages, while "#3" after the path asks for one page, here
  // one past the end of a two-page file.
  const cli::CliResult result =
      cli::runWith({"--overlay", dir.file("views"), dir.file("stack.tif"), dir.file("single.tif"),
                    dir.file("stack.tif#3")});
  // The run reports 1 even though two of the pictures were measured: the others do not stop it,
  // but they show in the status.
  EXPECT_EQ(result.status, 1);
  const std::string width = "prumer vlakna: ";
  const auto at = [&](const std::string& text) { return result.out.find(text); };
  // Position 0 means that the output starts with this text, so the pages come in file order,
  // before the next argument. A file with a single page keeps its bare name, as "single" below
  // shows.
  EXPECT_EQ(at("stack#1\nPříliš malá šířka!\nPříliš malá výška!\nstack#2\n" + width), 0u) << result.out;
  EXPECT_NE(at("\nsingle\n" + width), std::string::npos) << result.out;
  EXPECT_NE(at("\nstack#3\nThe TIFF file has no page 3\n"), std::string::npos) << result.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("views/stack#2.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("views/single.png")));
  // An overlay is written for measured pictures only; the page that was too small leaves none.
  EXPECT_FALSE(std::filesystem::exists(dir.file("views/stack#1.png")));
}

// A BMP of the fibre with its pixels per metre set.
std::string bmpWithDensity(const TempDir& dir, const std::string& name, std::int32_t x, std::int32_t y) {
  const Bgr picture = fibre();
  writeBmp24File(dir.file(name), picture.width, picture.height, picture.pixels.data());
  // Opened for reading as well as writing, because output mode alone would truncate the BMP just
  // written.
  std::fstream file(dir.file(name), std::ios::in | std::ios::out | std::ios::binary);
  // The horizontal density lies 24 bytes into the info header, which follows the 14-byte file
  // header; the vertical one comes right after it. Both are little-endian, so the loop puts the
  // low byte first.
  file.seekp(38);
  for (const std::int32_t v : {x, y})
    for (int b = 0; b < 4; ++b) file.put(char((std::uint32_t(v) >> (8 * b)) & 0xFF));
  return dir.file(name);
}

std::string tiffWith(const TempDir& dir, const std::string& name, TiffLayout layout) {
  writeTiff(dir.file(name), {fibre()}, layout);
  return dir.file(name);
}

// Each row is a file, the options and the expected scale with its source. A scale is micrometres
// per pixel: 20000 pixels per centimetre give 10000 / 20000 = 0.5, 12700 per inch give 25400 /
// 12700 = 2, and 2000000 per metre give 0.5. Screen densities (72 per inch, 2835 per metre) and
// densities that differ between the axes count as no scale.
TEST_F(PictureFormats, TheScaleComesFromTheFilesOwnTagsOrTheOption) {
  // 650 nm is 0.65 µm. The file that carries this text also states 72 pixels per inch, which must
  // not hide the OME size.
  const std::string ome =
      "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
      "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" PhysicalSizeX=\"650\" "
      "PhysicalSizeXUnit=\"nm\" PhysicalSizeY=\"650\" SizeX=\"220\"/></Image></OME>";
  // The files are written while the table is being built, from the first row to the last. The last
  // row relies on that: it reuses cm.tif from the first, whose own scale of 0.5 has to give way to
  // the option's 0.125.
  const struct {
    std::string file;
    std::vector<std::string> options;
    const char* scale;
    const char* source;
  } cases[] = {
      {tiffWith(dir, "cm.tif", {.xResolution = 20000, .yResolution = 20000, .resolutionUnit = RESUNIT_CENTIMETER}),
       {}, "0.5", "tiff"},
      {tiffWith(dir, "inch.tif", {.xResolution = 12700, .yResolution = 12700, .resolutionUnit = RESUNIT_INCH}),
       {}, "2", "tiff"},
      {tiffWith(dir, "screen.tif", {.xResolution = 72, .yResolution = 72, .resolutionUnit = RESUNIT_INCH}),
       {}, "", "none"},
      {tiffWith(dir, "unequal.tif", {.xResolution = 20000, .yResolution = 10000, .resolutionUnit = RESUNIT_CENTIMETER}),
       {}, "", "none"},
      {tiffWith(dir, "imagej.tif", {.description = "ImageJ=1.54f\nunit=micron\nspacing=2.0\n",
                                    .xResolution = 4, .yResolution = 4}),
       {}, "0.25", "imagej"},
      // The tag is a float: its scale is given to the float's digits.
      {tiffWith(dir, "imagej_inexact.tif", {.description = "ImageJ=1.54f\nunit=\\u00B5m\n",
                                            .xResolution = float(1 / 0.35), .yResolution = float(1 / 0.35)}),
       {}, "0.35", "imagej"},
      {tiffWith(dir, "ome.tif", {.description = ome, .xResolution = 72, .yResolution = 72,
                                 .resolutionUnit = RESUNIT_INCH}),
       {}, "0.65", "ome"},
      {tiffWith(dir, "plain.tif", {}), {}, "", "none"},
      {bmpWithDensity(dir, "dense.bmp", 2000000, 2000000), {}, "0.5", "bmp"},
      {bmpWithDensity(dir, "screen.bmp", 2835, 2835), {}, "", "none"},
      {bmpWithDensity(dir, "unequal.bmp", 2000000, 1000000), {}, "", "none"},
      {dir.file("cm.tif"), {"--scale", "0.125"}, "0.125", "option"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--csv", "-", c.file});
    const cli::CliResult result = cli::runWith(args);
    const auto rows = cli::parseCsv(result.out);
    // The header and one picture.
    ASSERT_EQ(rows.size(), 2u) << c.file << result.err;
    const std::vector<std::string>& row = rows[1];
    EXPECT_EQ(row[1], "measured") << c.file;
    EXPECT_EQ(cli::fieldOf(rows, row, "scale_um_per_px"), c.scale) << c.file;
    EXPECT_EQ(cli::fieldOf(rows, row, "scale_source"), c.source) << c.file;
    // Worked out from the row's own width, read as a float and multiplied in double, so the column
    // must hold that very product. A picture without a scale leaves it empty.
    const std::string expectedMicrometres =
        *c.scale ? roundTripText(double(std::stof(row[3])) * std::stod(c.scale)) : "";
    EXPECT_EQ(row[4], expectedMicrometres) << c.file;
  }
}

// Three runs over the same fibre: scales that differ, one scale from two kinds of tag, and one
// scale forced by the option. Statistics in micrometres need a single value for all the measured
// pictures, and a picture without a scale breaks that as well.
TEST_F(PictureFormats, ARunOfMixedScalesWarnsAndGivesNoMicrometreStatistics) {
  const std::string half =
      tiffWith(dir, "half.tif", {.xResolution = 20000, .yResolution = 20000, .resolutionUnit = RESUNIT_CENTIMETER});
  const std::string quarter =
      tiffWith(dir, "quarter.tif", {.description = "ImageJ=1.54f\nunit=micron\n", .xResolution = 4, .yResolution = 4});
  const std::string none = tiffWith(dir, "none.tif", {});
  const std::string alsoHalf = bmpWithDensity(dir, "half.bmp", 2000000, 2000000);

  const cli::CliResult mixed = cli::runWith({"--summary", "--report", dir.file("mixed.html"), half, quarter, none});
  EXPECT_NE(mixed.err.find("warning: the measured pictures' scales differ: 0.5 µm/px (tiff), 0.25 µm/px "
                           "(imagej), none; no widths in micrometres\n"),
            std::string::npos)
      << mixed.err;
  // The summary and the HTML report both have to drop the micrometres; checking one would not show
  // a leak in the other.
  EXPECT_EQ(mixed.err.find("width in micrometres"), std::string::npos);
  const std::string page = contentOf(dir.file("mixed.html"));
  EXPECT_NE(page.find("měřítka snímků se liší: 0.5 µm/px (tiff), 0.25 µm/px (imagej), bez měřítka"),
            std::string::npos);
  EXPECT_EQ(page.find("[µm]"), std::string::npos);

  // One value from two sources: the micrometres stand, the sources are named.
  const cli::CliResult sources = cli::runWith({"--summary", half, alsoHalf});
  EXPECT_NE(sources.err.find("width in micrometres: "), std::string::npos) << sources.err;
  // The line ends right after the list here: the note about missing micrometre widths belongs only
  // to values that differ.
  EXPECT_NE(sources.err.find("warning: the measured pictures' scales differ: 0.5 µm/px (tiff), 0.5 µm/px (bmp)\n"),
            std::string::npos)
      << sources.err;

  // The option makes them one.
  const cli::CliResult option = cli::runWith({"--summary", "--scale", "0.5", half, quarter, none});
  // The option also covers the file without tags, so there is nothing left to warn about.
  EXPECT_EQ(option.err.find("warning"), std::string::npos) << option.err;
  EXPECT_NE(option.err.find("width in micrometres: "), std::string::npos);
}

}  // namespace
}  // namespace merovac::test
