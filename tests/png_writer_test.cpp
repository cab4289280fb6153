/*
 * Sends generated pictures through the PNG encoder and back through the test reader, and expects
 * the same BGR pixels. One test stays in memory and also checks the chunk order and size; the
 * other goes through a file and then tries a path whose folder does not exist.
 */
#include "picture_files/png_writer.hpp"

#include <gtest/gtest.h>

#include "tests/png_test_reader.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

TEST(PngWriter, StoresThePixelsAsRgbRowsTopRowFirst) {
  test::TestPicture picture(3, 2);
  // Each channel has its own range, and x and y weigh differently, so swapped channels, rows or
  // columns would show: pixel (2, 1) holds 21, 121, 221.
  picture.fill([](int x, int y, std::uint8_t* bgr) {
    bgr[0] = std::uint8_t(10 * x + y);        // blue
    bgr[1] = std::uint8_t(100 + 10 * x + y);  // green
    bgr[2] = std::uint8_t(200 + 10 * x + y);  // red
  });
  const std::vector<std::uint8_t> bytes = encodePng24(3, 2, picture.bgr.data());
  const test::PngPicture png = test::readWrittenPng(bytes);
  EXPECT_EQ(png.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(png.width, 3);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.bgr, picture.bgr);
}

TEST(PngWriter, WritesTheFileOrNamesThePathItCannotCreate) {
  test::TempDir dir;
  test::TestPicture picture(1600, 1600);
  picture.fill([](int x, int y, std::uint8_t* bgr) { bgr[1] = std::uint8_t(x ^ y); });
  const std::string path = dir.file("big.png");
  writePng24File(path, 1600, 1600, picture.bgr.data());
  const std::string content = test::contentOf(path);
  const std::vector<std::uint8_t> bytes(content.begin(), content.end());
  EXPECT_EQ(test::readWrittenPng(bytes).bgr, picture.bgr);

  const std::string badPath = dir.file("no/such/folder/x.png");
  EXPECT_EQ(test::errorOf([&] { writePng24File(badPath, 1600, 1600, picture.bgr.data()); }),
            "Unable to create file \"" + badPath + "\"");
}

}  // namespace
}  // namespace merovac
