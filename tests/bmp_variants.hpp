#pragma once

// A test-only BMP writer for every variant the loader reads: header kinds, bit depths,
// bit fields, RLE8 and RLE4, both row orders. Pictures are drawn with palette indices so
// that every variant can hold the same colours.

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace merovac::test {

using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<Colour> palette;
  std::vector<std::uint8_t> indices;  // top row first

  unsigned index(int x, int y) const { return indices[std::size_t(y) * width + x]; }
  const Colour& colour(int x, int y) const { return palette[index(x, y)]; }
  // The picture buffer every variant must decode to.
  std::vector<std::uint8_t> bgr() const {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        out.insert(out.end(), colour(x, y).begin(), colour(x, y).end());
    return out;
  }
};

// Header sizes in bytes; Os2Short and Os2 are the OS/2 2.x headers.
enum class HeaderKind : std::uint32_t {
  Core = 12,
  Os2Short = 16,
  Info = 40,
  V2 = 52,
  V3 = 56,
  Os2 = 64,
  V4 = 108,
  V5 = 124
};

enum BmpCompression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitFields = 3 };

struct BmpVariant {
  std::string name;
  HeaderKind header = HeaderKind::Info;
  unsigned bitsPerPixel = 24;
  std::uint32_t compression = BiRgb;
  bool topDown = false;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue, for bit fields
  bool colourCountZero = false;          // declare 0 colours and write all 2^bits entries
  friend void PrintTo(const BmpVariant& v, std::ostream* os) { *os << v.name; }
};

namespace detail {

inline void put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

inline std::uint32_t placeInMask(std::uint8_t channel, std::uint32_t mask) {
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const std::uint64_t max = mask >> shift;
  return std::uint32_t((channel * max + 127) / 255) << shift;
}

}  // namespace detail

// The complete file around pixel data already in the variant's stored form.
inline std::vector<std::uint8_t> assembleBmp(const BmpVariant& v, int width, int height,
                                             std::vector<Colour> palette,
                                             const std::vector<std::uint8_t>& pixelData) {
  using detail::put;
  const auto headerBytes = std::uint32_t(v.header);
  const bool core = v.header == HeaderKind::Core;
  const bool masksAfterHeader = v.header == HeaderKind::Info && v.compression == BiBitFields;
  if (v.colourCountZero) palette.resize(std::size_t(1) << v.bitsPerPixel, Colour{});
  const std::uint32_t entryBytes = core ? 3 : 4;
  const std::uint32_t pixelsAt =
      14 + headerBytes + (masksAfterHeader ? 12 : 0) + std::uint32_t(palette.size()) * entryBytes;

  std::vector<std::uint8_t> out{'B', 'M'};
  put(out, pixelsAt + std::uint32_t(pixelData.size()), 4);
  put(out, 0, 4);
  put(out, pixelsAt, 4);
  put(out, headerBytes, 4);
  if (core) {
    put(out, std::uint32_t(width), 2);
    put(out, std::uint32_t(height), 2);
  } else {
    put(out, std::uint32_t(width), 4);
    put(out, std::uint32_t(v.topDown ? -height : height), 4);
  }
  put(out, 1, 2);
  put(out, v.bitsPerPixel, 2);
  if (headerBytes >= 40) {
    put(out, v.compression, 4);
    put(out, std::uint32_t(pixelData.size()), 4);
    put(out, 2835, 4);
    put(out, 2835, 4);
    put(out, v.colourCountZero ? 0 : std::uint32_t(palette.size()), 4);
    put(out, 0, 4);
  }
  if (headerBytes >= 52 && v.header != HeaderKind::Os2)
    for (std::uint32_t mask : v.masks) put(out, mask, 4);
  out.resize(14 + headerBytes, 0);  // alpha mask, colour space, OS/2 fields: all zero
  if (masksAfterHeader)
    for (std::uint32_t mask : v.masks) put(out, mask, 4);
  for (const Colour& c : palette) {
    out.insert(out.end(), c.begin(), c.end());
    if (!core) out.push_back(0);
  }
  out.insert(out.end(), pixelData.begin(), pixelData.end());
  return out;
}

// Uncompressed rows, padded to four bytes, in the variant's row order. value(x, y) is the
// stored value: a palette index, 0xRRGGBB for 24 bits, the raw word for 16 and 32 bits.
inline std::vector<std::uint8_t> packRows(const BmpVariant& v, int width, int height,
                                          const std::function<std::uint32_t(int, int)>& value) {
  const std::size_t stride = (std::size_t(width) * v.bitsPerPixel + 31) / 32 * 4;
  std::vector<std::uint8_t> out(stride * height, 0);
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    const int y = v.topDown ? fileRow : height - 1 - fileRow;
    std::uint8_t* row = out.data() + std::size_t(fileRow) * stride;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t stored = value(x, y);
      if (v.bitsPerPixel < 8) {
        const std::size_t bit = std::size_t(x) * v.bitsPerPixel;
        row[bit / 8] |= std::uint8_t(stored << (8 - v.bitsPerPixel - bit % 8));
      } else {
        for (unsigned i = 0; i < v.bitsPerPixel / 8; ++i)
          row[std::size_t(x) * (v.bitsPerPixel / 8) + i] = std::uint8_t(stored >> (8 * i));
      }
    }
  }
  return out;
}

// RLE8 or RLE4 codes for the picture's indices, bottom-up. Index 0 is never stored inside a
// row: a run of it becomes a delta, at the end of a row an end-of-line, and rows of nothing
// else at the top an early end of the picture; the decoder fills such pixels with entry 0.
inline std::vector<std::uint8_t> encodeRle(const IndexedPicture& p, bool rle4) {
  std::vector<std::uint8_t> out;
  auto zeroFrom = [&](int x, int y) {
    for (int i = x; i < p.width; ++i)
      if (p.index(i, y) != 0) return false;
    return true;
  };
  auto runLength = [&](int x, int y) {
    int n = 1;
    while (x + n < p.width && n < 255 && p.index(x + n, y) == p.index(x, y)) ++n;
    return n;
  };
  auto stored = [&](unsigned index) { return std::uint8_t(rle4 ? index << 4 | index : index); };
  for (int fileRow = 0; fileRow < p.height; ++fileRow) {
    bool restIsZero = true;
    for (int y = p.height - 1 - fileRow; y >= 0; --y) restIsZero = restIsZero && zeroFrom(0, y);
    if (restIsZero) break;
    const int y = p.height - 1 - fileRow;
    int x = 0;
    while (x < p.width && !zeroFrom(x, y)) {
      const int run = runLength(x, y);
      if (p.index(x, y) == 0 && run >= 2) {
        out.insert(out.end(), {0, 2, std::uint8_t(run), 0});
      } else if (run >= 2) {
        out.insert(out.end(), {std::uint8_t(run), stored(p.index(x, y))});
      } else {
        int n = 1;  // pixels up to the next run of two
        while (x + n < p.width && n < 255 && runLength(x + n, y) == 1) ++n;
        if (n < 3) {
          for (int i = 0; i < n; ++i) out.insert(out.end(), {1, stored(p.index(x + i, y))});
        } else {
          out.insert(out.end(), {0, std::uint8_t(n)});
          std::vector<std::uint8_t> run;
          for (int i = 0; i < n; ++i) {
            if (!rle4)
              run.push_back(std::uint8_t(p.index(x + i, y)));
            else if (i % 2 == 0)
              run.push_back(std::uint8_t(p.index(x + i, y) << 4));
            else
              run.back() |= std::uint8_t(p.index(x + i, y));
          }
          if (run.size() % 2 != 0) run.push_back(0);
          out.insert(out.end(), run.begin(), run.end());
        }
        x += n;
        continue;
      }
      x += run;
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
  return out;
}

// The picture stored in the variant's form; decoding it must give p.bgr().
inline std::vector<std::uint8_t> writeVariant(const BmpVariant& v, const IndexedPicture& p) {
  if (v.compression == BiRle8 || v.compression == BiRle4)
    return assembleBmp(v, p.width, p.height, p.palette, encodeRle(p, v.compression == BiRle4));
  const bool indexed = v.bitsPerPixel <= 8;
  const std::array<std::uint32_t, 3> masks =
      v.compression == BiBitFields ? v.masks : std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
  const auto pixels = packRows(v, p.width, p.height, [&](int x, int y) -> std::uint32_t {
    if (indexed) return p.index(x, y);
    const Colour& c = p.colour(x, y);
    const std::uint32_t junkAlpha = v.bitsPerPixel == 32 && v.compression == BiRgb ? 0xA5000000 : 0;
    return detail::placeInMask(c[2], masks[0]) | detail::placeInMask(c[1], masks[1]) |
           detail::placeInMask(c[0], masks[2]) | junkAlpha;
  });
  return assembleBmp(v, p.width, p.height, indexed ? p.palette : std::vector<Colour>{}, pixels);
}

}  // namespace merovac::test
