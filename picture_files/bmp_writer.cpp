/*
 * Builds a whole 24-bit bitmap in memory, then hands the bytes to the file writer. Header fields
 * are stored low byte first whatever the machine's byte order, into a zeroed buffer, so a field
 * that is not set stays 0.
 */
#include "picture_files/bmp_writer.hpp"

#include <cstring>

#include "platform/safe_write.hpp"

namespace merovac {
namespace {

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = std::uint8_t(v);
  out[at + 1] = std::uint8_t(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  put16(out, at, v);
  put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBmp24(int width, int height, const std::uint8_t* bgr) {
  // Rounds a row up to a multiple of four bytes: width 3 needs 9 bytes and gets a stride of 12.
  const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
  const std::size_t dataSize = stride * std::size_t(height);
  std::vector<std::uint8_t> out(54 + dataSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, std::uint32_t(out.size()));
  put32(out, 10, 54);
  put32(out, 14, 40);
  put32(out, 18, std::uint32_t(width));
  put32(out, 22, std::uint32_t(height));
  put16(out, 26, 1);
  put16(out, 28, 24);
  put32(out, 34, std::uint32_t(dataSize));
  put32(out, 38, 2835);
  put32(out, 42, 2835);
  // The last row is stored first, as a positive height means bottom-up; padding keeps its zeros.
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.data() + 54 + std::size_t(height - 1 - y) * stride,
                bgr + std::size_t(y) * width * 3, std::size_t(width) * 3);
  }
  return out;
}

void writeBmp24File(const std::string& path, int width, int height, const std::uint8_t* bgr) {
  writeFileBytes(path, encodeBmp24(width, height, bgr));
}

}  // namespace merovac
