// The command line's picture files: each format and depth gives the width of the same
// pixels as a BMP, damaged files a clear message, a multi-page TIFF one picture per page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_support.hpp"
#include "csv_table.hpp"
#include "file_measurer.hpp"
#include "picture_file.hpp"
#include "picture_file_writers.hpp"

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
    writePng(path, picture, c.channels, c.bits, c.interlaced);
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

TEST_F(PictureFormats, SixteenBitSamplesGoToTheNearestByteOfTheFullRange) {
  // v * 255 / 65535 rounded: 128 is below a half, 129 above it; a shift would give 0 for both.
  const std::vector<std::uint16_t> values = {0, 128, 129, 32767, 32896, 65406, 65535};
  const std::vector<std::uint8_t> expected = {0, 0, 1, 127, 128, 254, 255};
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
    std::vector<std::uint8_t> bytes;
    DecodedPicture decoded;
    reader.read(path, MaxBmpSide, bytes, decoded);
    ASSERT_EQ(decoded.pixels.size(), values.size() * 3) << path;
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(int(decoded.pixels[i * 3 + 1]), int(expected[i])) << path << " " << values[i];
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
      cli::runWith({"--overlay", dir.file("views"), dir.file("stack.tif"), dir.file("single.tif"),
                    dir.file("stack.tif#3")});
  EXPECT_EQ(result.status, 1);
  const std::string width = "prumer vlakna: ";
  const auto at = [&](const std::string& text) { return result.out.find(text); };
  EXPECT_EQ(at("stack#1\nPříliš malá šířka!\nPříliš malá výška!\nstack#2\n" + width), 0u) << result.out;
  EXPECT_NE(at("\nsingle\n" + width), std::string::npos) << result.out;
  EXPECT_NE(at("\nstack#3\nThe TIFF file has no page 3\n"), std::string::npos) << result.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("views/stack#2.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("views/single.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("views/stack#1.png")));
}

}  // namespace
}  // namespace merovac::test
