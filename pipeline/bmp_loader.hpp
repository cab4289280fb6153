#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <vector>

namespace merovac {

// A decoded picture in the picture buffer's layout: blue, green, red bytes, rows of
// 3 * width bytes without padding, top row first.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes the bytes of a BMP file. An empty input gives an empty picture; content that
// does not start with "BM" fails with "Wrong image format"; anything else that cannot be
// decoded fails with an Error naming the reason. Never reads outside `bytes`.
DecodedPicture decodeBmp(std::span<const std::uint8_t> bytes);

// Reads a whole BMP file from an opened stream and decodes it.
DecodedPicture readBmp(std::istream& in);

}  // namespace merovac
