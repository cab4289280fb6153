// The command line's picture files: each format and depth gives the width of the same
// pixels as a BMP, damaged files a clear message, a multi-page TIFF one picture per page.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "cli/file_measurer.hpp"
#include "picture_files/picture_file.hpp"
#include "report/csv_table.hpp"
#include "tests/cli_support.hpp"
#include "tests/picture_file_writers.hpp"
#include "tests/zip_test_reader.hpp"

namespace merovac::test {
namespace {

using cli::FileMeasurer;
using cli::LogMode;

// A fibre unlike the samples: another angle, width and noise.
Bgr fibre(int width = 220, int height = 170) {
  samples::FibreLayout layout{.width = width, .height = height, .angleDegrees = -4.0, .fibreWidth = 52.0,
                              .axisX = width / 2.0, .axisY = height / 2.0, .edgeBlur = 2, .noise = 6,
                              .seed = 24};
  return {width, height, samples::drawFibre(layout)};
}

enum class Kind { Tiff, Png, Jpeg };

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

std::string writeCase(const TempDir& dir, const Case& c, const Bgr& picture) {
  const std::string path = dir.file(std::string(c.name) + (c.kind == Kind::Png ? ".png" : c.kind == Kind::Jpeg ? ".jpg" : ".tif"));
  if (c.kind == Kind::Png)
    writePng(path, picture, c.channels, c.bits, {.interlaced = c.interlaced});
  else if (c.kind == Kind::Jpeg)
    writeJpeg(path, picture, c.channels);
  else
    writeTiff(path, {picture}, {.channels = c.channels, .bits = c.bits, .compression = c.compression,
                                .tiled = c.tiled, .separate = c.separate});
  return path;
}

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

class PictureFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!readsMicroscopeFormats()) GTEST_SKIP() << "this build reads BMP only";
  }
  TempDir dir;
};

TEST_F(PictureFormats, EveryFormatAndDepthGivesTheWidthOfItsBmp) {
  const Bgr picture = fibre();
  writeBmp24File(dir.file("reference.bmp"), picture.width, picture.height, picture.pixels.data());
  FileMeasurer measurer(Parameters{}, ".", LogMode::Batch);
  const FileReport reference = measurer.measure(dir.file("reference.bmp"));
  ASSERT_EQ(reference.status, FileStatus::Measured);
  for (const Case& c : cases) {
    const FileReport report = measurer.measure(writeCase(dir, c, picture));
    ASSERT_EQ(report.status, FileStatus::Measured) << c.name << ": " << reasonsText(report);
    if (lossy(c))
      EXPECT_NEAR(report.measurement.width, reference.measurement.width, 0.5) << c.name;
    else
      EXPECT_EQ(bitsOf(report.measurement.width), bitsOf(reference.measurement.width)) << c.name;
  }
}

// The chain takes its green bytes from the rows the reader tells of: every row once, the
// decoded picture's bytes, whether a BMP's rows come from the file itself (no pixels kept
// when they are not wanted) or from the decoded, binned or other format's picture.
TEST(PictureFileReader, TellsEveryRowOnceWithTheDecodedPicturesGreen) {
  const Bgr picture = fibre(203, 131);
  TempDir dir;
  const std::string bmp = dir.file("fibre.bmp");
  writeBmp24File(bmp, picture.width, picture.height, picture.pixels.data());
  struct ReadCase {
    std::string path;
    int bin;
    bool pixelsLeftOut;
  };
  std::vector<ReadCase> reads = {{bmp, 1, true}, {bmp, 2, false}};
  if (readsMicroscopeFormats()) {
    reads.push_back({dir.file("fibre.png"), 1, false});
    writePng(reads.back().path, picture, Channels::Rgb, 8);
  }
  for (const ReadCase& c : reads) {
    PictureFileReader reader(c.bin);
    ByteBuffer bytes;
    DecodedPicture decoded;
    reader.read(c.path, MaxPictureSide, bytes, decoded);
    const int W = decoded.width, H = decoded.height;
    std::vector<std::uint8_t> green(std::size_t(W) * H);
    std::vector<int> told(std::size_t(H), 0);  // rows come from several threads, each its own
    DecodedPicture rowsOnly;
    const PictureSize size = reader.read(
        c.path, MaxPictureSide, bytes, rowsOnly,
        [&](const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int width, int yBegin, int yEnd) {
          for (int y = yBegin; y < yEnd; ++y) {
            ++told[std::size_t(y)];
            for (int x = 0; x < width; ++x)
              green[std::size_t(y) * W + x] = firstRow[y * rowStep + x * 3 + 1];
          }
        },
        false);
    EXPECT_EQ(size.width, W) << c.path << " bin " << c.bin;
    EXPECT_EQ(std::count(told.begin(), told.end(), 1), H) << c.path << " bin " << c.bin;
    for (std::size_t i = 0; i < green.size(); ++i)
      ASSERT_EQ(green[i], decoded.pixels[i * 3 + 1]) << c.path << " bin " << c.bin << " at " << i;
    EXPECT_EQ(rowsOnly.pixels.empty(), c.pixelsLeftOut) << c.path << " bin " << c.bin;
  }
}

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
      std::vector<std::uint16_t> row = values;
      TIFFWriteScanline(tiff, row.data(), 0, 0);
      TIFFClose(tiff);
    }
    PictureFileReader reader;
    ByteBuffer bytes;
    DecodedPicture decoded;
    reader.read(path, MaxPictureSide, bytes, decoded);
    ASSERT_EQ(decoded.pixels.size(), values.size() * 3) << path;
    for (std::size_t i = 0; i < values.size(); ++i) {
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
    for (const auto kept : {size / 2, std::uintmax_t(20), std::uintmax_t(9)}) {
      std::filesystem::resize_file(path, kept);
      const FileReport report = measurer.measure(path);
      ASSERT_EQ(report.status, FileStatus::Failed) << c.name << " cut to " << kept;
      const std::string format = c.kind == Kind::Tiff ? "TIFF" : c.kind == Kind::Png ? "PNG" : "JPEG";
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
    EXPECT_EQ(result.out, "wide\nPříliš velká šířka!\n") << name;
  }
}

TEST_F(PictureFormats, EachPageOfATiffIsAPictureNamedWithItsNumber) {
  const Bgr small = {80, 60, std::vector<std::uint8_t>(80 * 60 * 3, 128)};
  writeTiff(dir.file("stack.tif"), {small, fibre()}, {.bits = 16});
  writeTiff(dir.file("single.tif"), {fibre()}, {});
  const cli::CliResult result =
      cli::runWith({"--overlay", dir.file("views"), "--roi", dir.file("rois"), dir.file("stack.tif"),
                    dir.file("single.tif"), dir.file("stack.tif#3")});
  EXPECT_EQ(result.status, 1);
  const std::string width = "prumer vlakna: ";
  const auto at = [&](const std::string& text) { return result.out.find(text); };
  EXPECT_EQ(at("stack#1\nPříliš malá šířka!\nPříliš malá výška!\nstack#2\n" + width), 0u) << result.out;
  EXPECT_NE(at("\nsingle\n" + width), std::string::npos) << result.out;
  EXPECT_NE(at("\nstack#3\nno page 3 in " + dir.file("stack.tif") + " (it has 2)\n"), std::string::npos) << result.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("views/stack#2.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("views/single.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("views/stack#1.png")));
  // A page's ROIs lie on its own slice of the stack and carry its page; a file of one page has
  // ROIs for every slice.
  for (const auto& [zip, suffix, slice] : {std::tuple{"rois/stack#2.zip", "#2.roi", 2},
                                           std::tuple{"rois/single.zip", ".roi", 0}}) {
    const std::string bytes = contentOf(dir.file(zip));
    const auto entries = unzipped({bytes.begin(), bytes.end()});
    for (const char* name : {"upper", "lower", "width"}) {
      const std::string roi = entries.at(name + std::string(suffix));
      const int position = std::uint8_t(roi.at(56)) << 24 | std::uint8_t(roi.at(57)) << 16 |
                           std::uint8_t(roi.at(58)) << 8 | std::uint8_t(roi.at(59));
      EXPECT_EQ(position, slice) << zip << " " << name;
    }
  }
}

// A page is a picture of its own for --skip-done and --join too, named as the run names it.
TEST_F(PictureFormats, APagesRowIsKeptAndJoinedUnderItsPagesName) {
  writeTiff(dir.file("stack.tif"), {fibre(), fibre(200, 150)}, {});
  const std::string stack = dir.file("stack.tif");
  const std::string whole = dir.file("whole.csv");
  ASSERT_EQ(cli::runWith({"--quiet", "--csv", whole, stack}).status, 0);
  // Resumed from a table of the second page alone: only the first page is measured.
  const std::string table = dir.file("table.csv");
  ASSERT_EQ(cli::runWith({"--quiet", "--csv", table, stack + "#2"}).status, 0);
  const cli::CliResult resumed = cli::runWith({"--skip-done", table, "--csv", table, stack});
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("stack#1\n"), std::string::npos) << resumed.out;
  EXPECT_EQ(resumed.out.find("stack#2"), std::string::npos) << resumed.out;
  EXPECT_EQ(contentOf(table), contentOf(whole));
  // Parts of one page each, joined in the order of a list that names the file.
  for (const char* page : {"1", "2"})
    ASSERT_EQ(cli::runWith({"--quiet", "--csv", dir.file(std::string("p") + page + ".csv"), stack + "#" + page}).status, 0);
  putFile(dir.file("list.txt"), stack + "\n");
  const cli::CliResult joined = cli::runWith({"--join", dir.file("joined.csv"), "--files-from", dir.file("list.txt"),
                                              dir.file("p2.csv"), dir.file("p1.csv")});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.err, "");
  EXPECT_EQ(contentOf(dir.file("joined.csv")), contentOf(whole));
}

TEST_F(PictureFormats, EveryFibreOfAPageHasItsSegmentsRoisOnThatPagesSlice) {
  const Bgr small = {80, 60, std::vector<std::uint8_t>(80 * 60 * 3, 128)};
  writeTiff(dir.file("stack.tif"), {small, fibre(400, 170)}, {});
  const cli::CliResult result =
      cli::runWith({"--fibres", "all", "--roi", dir.file("rois"), dir.file("stack.tif")});
  EXPECT_EQ(result.out.find("stack#1\nPříliš malá šířka!\nPříliš malá výška!\nstack#2\nvlaken: "), 0u)
      << result.out;
  const std::string bytes = contentOf(dir.file("rois/stack#2.zip"));
  const auto entries = unzipped({bytes.begin(), bytes.end()});
  ASSERT_FALSE(entries.empty()) << result.out;
  for (const auto& [name, roi] : entries) {
    EXPECT_NE(name.find("#2.roi"), std::string::npos) << name;
    const int position = std::uint8_t(roi.at(56)) << 24 | std::uint8_t(roi.at(57)) << 16 |
                         std::uint8_t(roi.at(58)) << 8 | std::uint8_t(roi.at(59));
    EXPECT_EQ(position, 2) << name;
  }
}

TEST_F(PictureFormats, PageNamesMeanPagesAndANameThatCouldMeanBothIsRefused) {
  const Bgr small = {80, 60, std::vector<std::uint8_t>(80 * 60 * 3, 128)};
  writeTiff(dir.file("s.tif"), {fibre(), small, fibre(230, 180)}, {});
  writePng(dir.file("a.png"), fibre(), Channels::Grey, 8);
  // The failure of each name: its file lacks the page.
  const struct {
    const char* file;
    const char* page;
    int pages;
  } missing[] = {{"s.tif", "0", 3}, {"s.tif", "-1", 3}, {"s.tif", "02", 3}, {"s.tif", "4", 3},
                 {"s.tif", "9999999", 3}, {"s.tif", "12345678901", 3}, {"a.png", "2", 1}};
  for (const auto& c : missing) {
    const std::string name = dir.file(c.file) + "#" + c.page;
    const cli::CliResult result = cli::runWith({"--csv", "-", name});
    EXPECT_EQ(result.status, 1) << name;
    const auto rows = parseCsv(result.out);
    ASSERT_EQ(rows.size(), 2u) << name;
    EXPECT_EQ(fieldOf(rows, 1, "status"), "failed") << name;
    EXPECT_EQ(fieldOf(rows, 1, "message"), std::string("no page ") + c.page + " in " + dir.file(c.file) +
                                                    " (it has " + std::to_string(c.pages) + ")");
  }

  // A file named as a page beside that file: a folder's entries are the pages, a name that
  // could mean both is refused before the run.
  writeBmp24File(dir.file("s.tif#2"), small.width, small.height, small.pixels.data());
  const auto widths = [](const cli::CliResult& result) {
    std::vector<std::string> found;
    const auto rows = parseCsv(result.out);
    for (std::size_t r = 1; r < rows.size(); ++r)
      found.push_back(fieldOf(rows, r, "path") + " " + fieldOf(rows, r, "status"));
    return found;
  };
  const cli::CliResult folder = cli::runWith({"--csv", "-", dir.path().string()});
  EXPECT_EQ(widths(folder), (std::vector<std::string>{dir.file("a.png") + " measured", dir.file("s.tif#1") + " measured",
                                                      dir.file("s.tif#2") + " refused", dir.file("s.tif#3") + " measured"}));
  std::ofstream(dir.file("list.txt")) << dir.file("s.tif#2") << "\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir.file("s.tif#2")}, {"--files-from", dir.file("list.txt")}}) {
    const cli::CliResult both = cli::runWith(args);
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err.substr(0, both.err.find('\n')),
              "merovac-cli: " + dir.file("s.tif#2") + " names both a file and page 2 of " + dir.file("s.tif") +
                  ": rename the file to measure either");
  }
  // Page 2 of the page entries, and the same page by its name once the file is gone.
  std::filesystem::remove(dir.file("s.tif#2"));
  EXPECT_EQ(widths(cli::runWith({"--csv", "-", dir.file("s.tif#2")})),
            std::vector<std::string>{dir.file("s.tif#2") + " refused"});
}

TEST_F(PictureFormats, AJpegTurnedByItsExifOrientationIsMeasuredAsItIsShown) {
  const Bgr shown = fibre();
  // Stored turned anticlockwise, as a camera held upright writes it: orientation 6 turns it
  // back clockwise.
  Bgr stored{shown.height, shown.width, std::vector<std::uint8_t>(shown.pixels.size())};
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      std::copy_n(&shown.pixels[(std::size_t(y) * shown.width + x) * 3], 3,
                  &stored.pixels[(std::size_t(shown.width - 1 - x) * stored.width + y) * 3]);
  writeJpeg(dir.file("upright.jpg"), shown, Channels::Rgb);
  writeJpeg(dir.file("turned.jpg"), stored, Channels::Rgb);
  const std::string jpeg = withExif(contentOf(dir.file("turned.jpg")), 6);
  std::ofstream(dir.file("turned.jpg"), std::ios::binary) << jpeg;

  const auto rows = parseCsv(cli::runWith({"--csv", "-", dir.file("upright.jpg"), dir.file("turned.jpg")}).out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(fieldOf(rows, 2, "status"), "measured") << fieldOf(rows, 2, "message");
  EXPECT_EQ(fieldOf(rows, 2, "exif_orientation"), "6");
  EXPECT_EQ(fieldOf(rows, 1, "exif_orientation"), "");
  EXPECT_NEAR(std::stod(fieldOf(rows, 2, "width_px")), std::stod(fieldOf(rows, 1, "width_px")), 0.5);
}

// A BMP of the fibre with its pixels per metre set.
std::string bmpWithDensity(const TempDir& dir, const std::string& name, std::int32_t x, std::int32_t y) {
  const Bgr picture = fibre();
  writeBmp24File(dir.file(name), picture.width, picture.height, picture.pixels.data());
  std::fstream file(dir.file(name), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(38);
  for (const std::int32_t v : {x, y})
    for (int b = 0; b < 4; ++b) file.put(char((std::uint32_t(v) >> (8 * b)) & 0xFF));
  return dir.file(name);
}

std::string tiffWith(const TempDir& dir, const std::string& name, TiffLayout layout) {
  writeTiff(dir.file(name), {fibre()}, layout);
  return dir.file(name);
}

// The table of one picture measured with `options`, and what stderr got.
struct ScaleRow {
  std::vector<std::vector<std::string>> rows;
  std::string err;
};
ScaleRow scaleRow(const std::string& file, std::vector<std::string> options) {
  options.insert(options.end(), {"--csv", "-", file});
  const cli::CliResult result = cli::runWith(options);
  return {parseCsv(result.out), result.err};
}

TEST_F(PictureFormats, TheScaleComesFromTheFilesOwnTagsOrTheOption) {
  const std::string ome =
      "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
      "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" PhysicalSizeX=\"650\" "
      "PhysicalSizeXUnit=\"nm\" PhysicalSizeY=\"650\" PhysicalSizeYUnit=\"nm\" SizeX=\"220\"/></Image></OME>";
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
      {dir.file("cm.tif"), {"--scale", "0.125"}, "0.125", "option"},
  };
  for (const auto& c : cases) {
    const ScaleRow row = scaleRow(c.file, c.options);
    const auto& rows = row.rows;
    ASSERT_EQ(rows.size(), 2u) << c.file << row.err;
    EXPECT_EQ(fieldOf(rows, 1, "status"), "measured") << c.file;
    EXPECT_EQ(fieldOf(rows, 1, "scale_um_per_px"), c.scale) << c.file;
    EXPECT_EQ(fieldOf(rows, 1, "scale_source"), c.source) << c.file;
    EXPECT_EQ(fieldOf(rows, 1, "scale_y_um_per_px"), c.scale) << "square pixels: " << c.file;
    const std::string expectedMicrometres =
        *c.scale ? roundTripText(double(std::stof(fieldOf(rows, 1, "width_px"))) * std::stod(c.scale)) : "";
    EXPECT_EQ(fieldOf(rows, 1, "width_um"), expectedMicrometres) << c.file;
  }
}

std::string omeDescription(const std::string& size, const std::string& unit) {
  return "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
         "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" PhysicalSizeX=\"" + size +
         "\" PhysicalSizeXUnit=\"" + unit + "\" SizeX=\"220\"/></Image></OME>";
}

TEST_F(PictureFormats, AFilesScaleBeyondTheLimitsIsNoScaleAndTheUsersScaleComesFirst) {
  std::ofstream(dir.file("half.ini")) << "[HODNOTY]\nmeritko_um_px=0.5\n";
  const std::vector<std::string> settings = {"--settings", dir.file("half.ini")};
  const std::string huge = tiffWith(dir, "huge.tif", {.description = omeDescription("1e308", "m")});
  const struct {
    std::string file;
    std::vector<std::string> options;
    const char* scale;
    const char* source;
    const char* warning;  // after "<name>: warning: "; nullptr for none
  } cases[] = {
      {huge, {}, "", "none", "OME PhysicalSizeX 1e308 m gives no usable scale (above 0, at most 1000000 µm/px): not taken"},
      {tiffWith(dir, "tiny.tif", {.description = omeDescription("5e-324", "nm")}), {}, "", "none",
       "OME PhysicalSizeX 5e-324 nm gives no usable scale"},
      {tiffWith(dir, "a_metre.tif", {.description = omeDescription("1", "m")}), {}, "1e+06", "ome", nullptr},
      {tiffWith(dir, "rational.tif", {.xResolution = 1e-7f, .yResolution = 1e-7f, .resolutionUnit = RESUNIT_CENTIMETER}),
       {}, "", "none", "XResolution 1e-07 per cm gives no usable scale"},
      {tiffWith(dir, "imagej.tif", {.description = "ImageJ=1.54f\nunit=micron\n", .xResolution = 1.0f / 1048576,
                                    .yResolution = 1.0f / 1048576}),
       {}, "", "none", "XResolution 9.536743e-07 per micron gives no usable scale"},
      // The user's scale over the file's, the file's over the settings file's.
      {huge, {"--scale", "0.25"}, "0.25", "option", nullptr},
      {huge, settings, "0.5", "settings", "OME PhysicalSizeX 1e308 m gives no usable scale"},
      {tiffWith(dir, "plain.tif", {}), settings, "0.5", "settings", nullptr},
      {tiffWith(dir, "cm.tif", {.xResolution = 40000, .yResolution = 40000, .resolutionUnit = RESUNIT_CENTIMETER}),
       settings, "0.25", "tiff", nullptr},
      {dir.file("cm.tif"), {"--scale", "2", "--settings", dir.file("half.ini")}, "2", "option", nullptr},
  };
  for (const auto& c : cases) {
    const ScaleRow row = scaleRow(c.file, c.options);
    ASSERT_EQ(row.rows.size(), 2u) << c.file << row.err;
    EXPECT_EQ(fieldOf(row.rows, 1, "status"), "measured") << c.file;
    EXPECT_EQ(fieldOf(row.rows, 1, "scale_um_per_px"), c.scale) << c.file;
    EXPECT_EQ(fieldOf(row.rows, 1, "scale_source"), c.source) << c.file;
    EXPECT_EQ(fieldOf(row.rows, 1, "width_um").empty(), !*c.scale) << c.file;
    if (c.warning)
      EXPECT_NE(row.err.find(c.file + ": warning: " + c.warning), std::string::npos) << c.file << row.err;
    else
      EXPECT_EQ(row.err.find("warning"), std::string::npos) << row.err;
  }
}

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
  EXPECT_EQ(mixed.err.find("width in micrometres"), std::string::npos);
  const std::string page = contentOf(dir.file("mixed.html"));
  EXPECT_NE(page.find("měřítka snímků se liší: 0.5 µm/px (tiff), 0.25 µm/px (imagej), bez měřítka"),
            std::string::npos);
  EXPECT_EQ(page.find("[µm]"), std::string::npos);

  // One value from two sources: the micrometres stand, the sources are named.
  const cli::CliResult sources = cli::runWith({"--summary", half, alsoHalf});
  EXPECT_NE(sources.err.find("width in micrometres: "), std::string::npos) << sources.err;
  EXPECT_NE(sources.err.find("warning: the measured pictures' scales differ: 0.5 µm/px (tiff), 0.5 µm/px (bmp)\n"),
            std::string::npos)
      << sources.err;

  // The option makes them one.
  const cli::CliResult option = cli::runWith({"--summary", "--scale", "0.5", half, quarter, none});
  EXPECT_EQ(option.err.find("warning"), std::string::npos) << option.err;
  EXPECT_NE(option.err.find("width in micrometres: "), std::string::npos);
}

}  // namespace
}  // namespace merovac::test
