/*
 * Decodes a PNG held in memory so that a test can compare its pixels with the buffer they came
 * from. readWrittenPng walks the chunks in file order, reading lengths, CRCs and dimensions
 * through bigEndian32, and gathers the IDAT bytes, which it inflates only after the last chunk. A
 * failed check throws std::runtime_error; a read past the end throws std::out_of_range from at().
 */
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace merovac::test {

// Reads back what the PNG writer writes (8-bit RGB, one IDAT, filter type 0 on every
// row), checking each chunk's CRC, into the picture buffer's blue, green, red layout.
struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
  std::vector<std::string> chunkTypes;
};

inline std::uint32_t bigEndian32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 |
         std::uint32_t(b.at(at + 2)) << 8 | std::uint32_t(b.at(at + 3));
}

inline PngPicture readWrittenPng(const std::vector<std::uint8_t>& bytes) {
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin()))
    throw std::runtime_error("no PNG signature");
  PngPicture png;
  std::vector<std::uint8_t> packed;
  for (std::size_t at = 8; at < bytes.size();) {
    const std::uint32_t length = bigEndian32(bytes, at);
    // Length, type and CRC take four bytes each, hence 12 beside the data.
    if (bytes.size() - at < 12 + std::size_t(length)) throw std::runtime_error("truncated chunk");
    const std::string type(bytes.begin() + std::ptrdiff_t(at + 4),
                           bytes.begin() + std::ptrdiff_t(at + 8));
    const std::uint8_t* data = bytes.data() + at + 8;
    // The CRC covers type and data but not the length field, so it starts at at + 4.
    if (crc32(0L, bytes.data() + at + 4, 4 + length) != bigEndian32(bytes, at + 8 + length))
      throw std::runtime_error("bad CRC in " + type);
    png.chunkTypes.push_back(type);
    if (type == "IHDR") {
      const std::vector<std::uint8_t> header(data, data + length);
      png.width = int(bigEndian32(header, 0));
      png.height = int(bigEndian32(header, 4));
      if (header.at(8) != 8 || header.at(9) != 2) throw std::runtime_error("not 8-bit RGB");
    } else if (type == "IDAT") {
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  // Each row starts with a filter byte: width 3 gives 10 bytes.
  const std::size_t rowBytes = std::size_t(png.width) * 3 + 1;
  std::vector<std::uint8_t> rows(rowBytes * std::size_t(png.height));
  // Goes in as the buffer's capacity and comes back as the bytes written, so a stream that
  // inflates to too few bytes is caught too.
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, packed.data(), uLong(packed.size())) != Z_OK ||
      size != rows.size())
    throw std::runtime_error("bad image data");
  for (int y = 0; y < png.height; ++y) {
    const std::uint8_t* row = rows.data() + std::size_t(y) * rowBytes;
    if (row[0] != 0) throw std::runtime_error("row filter other than none");
    for (int x = 0; x < png.width; ++x)
      png.bgr.insert(png.bgr.end(), {row[1 + 3 * x + 2], row[1 + 3 * x + 1], row[1 + 3 * x]});
  }
  return png;
}

}  // namespace merovac::test
