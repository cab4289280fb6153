/*
 * Builds a whole PNG in memory and then hands it to the file writer in one piece. The pixels are
 * reordered from blue, green, red to red, green, blue, packed by zlib as one stream and wrapped in
 * chunks after the signature. The caller's buffer must hold width * height * 3 bytes, with no
 * padding between rows.
 */
#include "picture_files/png_writer.hpp"

#include <zlib.h>

#include <array>

#include "platform/error.hpp"
#include "platform/safe_write.hpp"

namespace merovac {
namespace {

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Highest byte first: 640 is 0x280 and gives 0, 0, 2, 128.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// A chunk: length, type, data, and the CRC-32 over type and data.
void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
  putBigEndian32(out, std::uint32_t(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // Starts at typeAt because the length field is not part of the checksum.
  const uLong crc = crc32(0L, out.data() + typeAt, uInt(out.size() - typeAt));
  putBigEndian32(out, std::uint32_t(crc));
}

}  // namespace

std::vector<std::uint8_t> encodePng24(int width, int height, const std::uint8_t* bgr) {
  std::vector<std::uint8_t> header;
  putBigEndian32(header, std::uint32_t(width));
  putBigEndian32(header, std::uint32_t(height));
  // 8 bits per sample, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});

  // Each row: filter type 0 (none), then red, green, blue per pixel.
  const std::size_t rowBytes = std::size_t(width) * 3;
  std::vector<std::uint8_t> rows;
  rows.reserve((rowBytes + 1) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    const std::uint8_t* pixel = bgr + std::size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x, pixel += 3)
      rows.insert(rows.end(), {pixel[2], pixel[1], pixel[0]});
  }
  // The bound covers the worst case, so the buffer cannot be too small; compress2 then replaces
  // packedSize with the length really used.
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    throw Error("Unable to compress the picture");
  packed.resize(packedSize);

  static constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P',  'N',  'G',
                                                            '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> out(signature.begin(), signature.end());
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", packed);
  putChunk(out, "IEND", {});
  return out;
}

// Encoding ends before the write begins, so a failed compression leaves the file untouched.
void writePng24File(const std::string& path, int width, int height, const std::uint8_t* bgr) {
  writeFileBytes(path, encodePng24(width, height, bgr));
}

}  // namespace merovac
