/*
 * Turns BMP bytes into packed, top-row-first pixels: the stream reader gathers all bytes for the
 * decoder, which checks header fields and sizes before it allocates or copies.
 */
#include "bmp_loader.hpp"

#include <iterator>

#include "error.hpp"

namespace merovac {
namespace {

// The caller ensures at + 4 <= b.size(); widening each byte before its shift keeps the top one out
// of a sign bit.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

// Provisional: 24-bit BITMAPINFOHEADER only.
DecodedPicture decodeBmp(std::span<const std::uint8_t> bytes) {
  DecodedPicture picture;
  if (bytes.empty()) return picture;
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') throw Error("Wrong image format");
  if (bytes.size() < 54) throw Error("Damaged BMP file: truncated header");
  const std::uint32_t offset = le32(bytes, 10);
  const auto width = std::int32_t(le32(bytes, 18));
  const auto rawHeight = std::int32_t(le32(bytes, 22));
  const bool topDown = rawHeight < 0;
  const int height = topDown ? -rawHeight : rawHeight;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    throw Error("BMP picture too large");
  // File rows are padded to a multiple of 4 bytes: width 5 needs 15, and 18 / 4 * 4 gives 16.
  const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
  // Testing offset first keeps the unsigned subtraction from wrapping.
  if (offset > bytes.size() || bytes.size() - offset < stride * std::size_t(height))
    throw Error("Damaged BMP file: pixel data truncated");
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // A positive stored height means bottom-up rows: with height 3, output row 0 comes from file
    // row 2.
    const int fileRow = topDown ? y : height - 1 - y;
    const std::uint8_t* src = bytes.data() + offset + std::size_t(fileRow) * stride;
    std::copy(src, src + std::size_t(width) * 3, picture.pixels.begin() + std::size_t(y) * width * 3);
  }
  return picture;
}

DecodedPicture readBmp(std::istream& in) {
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodeBmp(bytes);
}

}  // namespace merovac
