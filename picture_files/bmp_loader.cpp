#include "picture_files/bmp_loader.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "parallel/parallel_ranges.hpp"
#include "platform/error.hpp"

namespace merovac {
namespace {

[[noreturn]] void damaged(const char* reason) {
  throw Error(std::string("Damaged BMP file: ") + reason);
}

// ---------------------------------------------------------------------------------------
// Header

constexpr std::uint64_t FileHeaderBytes = 14;
constexpr std::uint64_t MasksAt = FileHeaderBytes + 40;

enum Compression : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

// The file's bytes, read little-endian; every read is checked against the end of the bytes
// at hand, which may be only the file's first bytes. The checks of the headers against the
// file use the whole file's size. All offsets are 64-bit so that no sum of 32-bit header
// fields can wrap.
class FileBytes {
 public:
  FileBytes(std::span<const std::uint8_t> bytes, std::uint64_t fileSize)
      : bytes_(bytes), fileSize_(fileSize) {}

  std::uint64_t fileSize() const { return fileSize_; }
  bool holds(std::uint64_t at, std::uint64_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  std::uint16_t u16(std::uint64_t at) const {
    const std::uint8_t* p = checkedAt(at, 2);
    return std::uint16_t(p[0] | p[1] << 8);
  }
  std::uint32_t u32(std::uint64_t at) const {
    const std::uint8_t* p = checkedAt(at, 4);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
  }
  std::int32_t i32(std::uint64_t at) const { return std::int32_t(u32(at)); }
  // The caller has checked holds(at, count).
  std::span<const std::uint8_t> slice(std::uint64_t at, std::uint64_t count) const {
    return bytes_.subspan(std::size_t(at), std::size_t(count));
  }

 private:
  const std::uint8_t* checkedAt(std::uint64_t at, std::uint64_t count) const {
    if (!holds(at, count)) damaged("truncated header");
    return bytes_.data() + at;
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t fileSize_;
};

// What the headers declare, checked for consistency with itself and with the file.
struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive; `topDown` keeps the row order
  bool topDown = false;
  unsigned bitsPerPixel = 0;
  std::uint32_t compression = Rgb;
  std::uint64_t pixelsAt = 0;
  std::uint64_t pixelBytes = 0;  // bytes from pixelsAt that belong to the pixel data
  std::uint64_t paletteAt = 0;
  unsigned paletteEntryBytes = 4;
  std::uint64_t paletteEntries = 0;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue; 16 and 32 bits only
};

bool knownHeaderSize(std::uint32_t size) {
  for (std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (size == known) return true;
  return false;
}

// OS/2 2.x headers give 3 and 4 other meanings than the Windows headers do.
void checkCompressionSupported(std::uint32_t compression, bool os2) {
  if (compression == Rgb || compression == Rle8 || compression == Rle4) return;
  if (!os2 && (compression == BitFields || compression == AlphaBitFields)) return;
  std::string name;
  if (os2 && compression == 3)
    name = "Huffman 1D";
  else if (os2 && compression == 4)
    name = "RLE24";
  else if (compression == 4)
    name = "JPEG";
  else if (compression == 5)
    name = "PNG";
  else if (compression == 11)
    name = "CMYK";
  else if (compression == 12)
    name = "CMYK RLE8";
  else if (compression == 13)
    name = "CMYK RLE4";
  else
    name = std::to_string(compression);
  throw Error("Unsupported BMP compression: " + name);
}

void checkBitDepth(const Header& h) {
  const unsigned bits = h.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw Error("Unsupported BMP bit depth: " + std::to_string(bits));
  bool matches = bits == 16 || bits == 32;  // bit fields
  if (h.compression == Rgb) matches = true;
  if (h.compression == Rle8) matches = bits == 8;
  if (h.compression == Rle4) matches = bits == 4;
  if (!matches) damaged("compression does not match the bit depth");
  if (h.topDown && (h.compression == Rle8 || h.compression == Rle4))
    damaged("top-down RLE picture");
}

bool withinLimits(const Header& h) {
  return h.width <= MaxPictureSide && h.height <= MaxPictureSide && h.width * h.height <= MaxPicturePixels;
}

enum class Limits { Check, Skip };

void checkSize(const Header& h, Limits limits) {
  if (h.width <= 0) damaged("width is not positive");
  if (h.height == 0) damaged("height is zero");
  if (limits == Limits::Check && !withinLimits(h)) throw Error("BMP picture too large");
}

// A colour mask is one run of set bits inside the pixel, and no two masks share a bit.
void checkMasks(const std::array<std::uint32_t, 3>& masks, unsigned bitsPerPixel) {
  std::uint32_t seen = 0;
  for (std::uint32_t mask : masks) {
    if (mask == 0) damaged("colour mask empty");
    if (bitsPerPixel == 16 && mask > 0xFFFF) damaged("colour mask wider than the pixel");
    const std::uint32_t run = mask >> std::countr_zero(mask);
    if ((run & (run + 1)) != 0) damaged("colour mask not contiguous");
    if ((seen & mask) != 0) damaged("colour masks overlap");
    seen |= mask;
  }
}

std::uint64_t rowStride(const Header& h) {
  return (std::uint64_t(h.width) * h.bitsPerPixel + 31) / 32 * 4;
}

// a * b, or the largest value where that does not fit: more than any file holds.
std::uint64_t productOrMax(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Where the masks, the palette and the pixels lie, checked against the file's end.
void locateData(const FileBytes& file, Header& h, std::uint32_t headerBytes,
                std::uint64_t declaredColours, std::uint32_t declaredDataBytes) {
  h.paletteAt = FileHeaderBytes + headerBytes;
  if (headerBytes == 40 && h.compression == BitFields) h.paletteAt += 12;
  if (headerBytes == 40 && h.compression == AlphaBitFields) h.paletteAt += 16;
  if (h.paletteAt > file.fileSize()) damaged("truncated header");
  if (h.bitsPerPixel == 16 || h.bitsPerPixel == 32) {
    if (h.compression == Rgb) {
      h.masks = h.bitsPerPixel == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                     : std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
    } else {
      h.masks = {file.u32(MasksAt), file.u32(MasksAt + 4), file.u32(MasksAt + 8)};
    }
    checkMasks(h.masks, h.bitsPerPixel);
  }

  if (h.pixelsAt < h.paletteAt) damaged("pixel data offset inside the header");
  if (h.pixelsAt > file.fileSize()) damaged("pixel data offset past the end of the file");
  const std::uint64_t paletteRoom = (h.pixelsAt - h.paletteAt) / h.paletteEntryBytes;
  if (declaredColours > paletteRoom) damaged("palette does not fit before the pixel data");
  if (h.bitsPerPixel <= 8) {
    const std::uint64_t indexable = std::uint64_t(1) << h.bitsPerPixel;
    h.paletteEntries = std::min(declaredColours != 0 ? declaredColours : paletteRoom, indexable);
    if (h.paletteEntries == 0) damaged("palette missing");
  }

  const std::uint64_t rest = file.fileSize() - h.pixelsAt;
  if (h.compression == Rle8 || h.compression == Rle4) {
    if (declaredDataBytes > rest) damaged("RLE data truncated");
    h.pixelBytes = declaredDataBytes != 0 ? declaredDataBytes : rest;
  } else {
    // The last row's padding may be missing; its pixels may not.
    const std::uint64_t lastRow = (std::uint64_t(h.width) * h.bitsPerPixel + 7) / 8;
    h.pixelBytes = std::min(productOrMax(rowStride(h), std::uint64_t(h.height - 1)),
                            UINT64_MAX - lastRow) + lastRow;
    if (h.pixelBytes > rest) damaged("pixel data truncated");
    if (declaredDataBytes > rest) damaged("image size field larger than the file");
  }
}

Header readHeader(const FileBytes& file, Limits limits) {
  Header h;
  const std::uint32_t fileBytes = file.u32(2);
  h.pixelsAt = file.u32(10);
  const std::uint32_t headerBytes = file.u32(14);
  if (!knownHeaderSize(headerBytes))
    throw Error("Unsupported BMP header size: " + std::to_string(headerBytes));
  if (!file.holds(FileHeaderBytes, headerBytes)) damaged("truncated header");
  const bool core = headerBytes == 12;
  const bool os2 = headerBytes == 16 || headerBytes == 64;

  unsigned planes = 0;
  std::uint64_t declaredColours = 0;
  std::uint32_t declaredDataBytes = 0;
  if (core) {
    h.width = file.u16(18);
    h.height = file.u16(20);
    planes = file.u16(22);
    h.bitsPerPixel = file.u16(24);
    h.paletteEntryBytes = 3;
  } else {
    h.width = file.i32(18);
    h.height = file.i32(22);
    planes = file.u16(26);
    h.bitsPerPixel = file.u16(28);
    if (headerBytes >= 40) {
      h.compression = file.u32(30);
      declaredDataBytes = file.u32(34);
      // 38 and 42, the pixel density, are metadata the chain never reads: any value passes.
      declaredColours = file.u32(46);
    }
  }
  h.topDown = h.height < 0;
  h.height = h.topDown ? -h.height : h.height;

  if (planes != 1) damaged("plane count is not 1");
  checkSize(h, limits);
  checkCompressionSupported(h.compression, os2);
  checkBitDepth(h);
  locateData(file, h, headerBytes, declaredColours, declaredDataBytes);
  if (fileBytes > file.fileSize()) damaged("file size field larger than the file");
  return h;
}

// ---------------------------------------------------------------------------------------
// Palette

using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

std::vector<Colour> readPalette(const FileBytes& file, const Header& h) {
  std::vector<Colour> palette(h.paletteEntries);
  const auto bytes = file.slice(h.paletteAt, h.paletteEntries * h.paletteEntryBytes);
  for (std::size_t i = 0; i < palette.size(); ++i)
    std::memcpy(palette[i].data(), bytes.data() + i * h.paletteEntryBytes, 3);
  return palette;
}

void putColour(std::uint8_t* out, const std::vector<Colour>& palette, unsigned index) {
  if (index >= palette.size()) damaged("palette index out of range");
  std::memcpy(out, palette[index].data(), 3);
}

// ---------------------------------------------------------------------------------------
// Uncompressed pixels

// One colour channel of a 16- or 32-bit pixel, scaled from its width to 0..255.
class Channel {
 public:
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(unsigned(std::countr_zero(mask))), max_(mask >> shift_) {}
  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint64_t value = (pixel & mask_) >> shift_;
    return std::uint8_t((value * 255 + max_ / 2) / max_);
  }

 private:
  std::uint32_t mask_;
  unsigned shift_;
  std::uint64_t max_;
};

// Calls putRow(row, out) for every display row y (of yBegin..yEnd-1 when given): `row` the
// file row holding it, `out` its first pixel in the picture.
template <typename PutRow>
void forEachRow(std::span<const std::uint8_t> data, const Header& h, DecodedPicture& picture,
                PutRow putRow, std::int64_t yBegin = 0, std::int64_t yEnd = -1) {
  const std::uint64_t stride = rowStride(h);
  for (std::int64_t y = yBegin; y < (yEnd < 0 ? h.height : yEnd); ++y) {
    const std::int64_t fileRow = h.topDown ? y : h.height - 1 - y;
    putRow(data.data() + std::uint64_t(fileRow) * stride,
           picture.pixels.data() + std::uint64_t(y) * std::uint64_t(h.width) * 3);
  }
}

// Calls put(row, x, out) for every pixel: `row` the file row holding display row y, `out`
// the pixel's three bytes in the picture.
template <typename PutPixel>
void unpackRows(std::span<const std::uint8_t> data, const Header& h, DecodedPicture& picture,
                PutPixel put) {
  forEachRow(data, h, picture, [&](const std::uint8_t* row, std::uint8_t* out) {
    for (std::int64_t x = 0; x < h.width; ++x) put(row, std::uint64_t(x), out + x * 3);
  });
}

// Pixel data that the decoding threads read band by band (readBmp), from byte `from` of it
// on, at its offset in the file; what went wrong is kept for after the threads.
struct BandReads {
  ByteSource& source;
  std::uint64_t fileAt;  // where the pixel data begins in the file
  std::uint8_t* data;
  std::uint64_t from;
  std::atomic<bool> failed = false;
  std::atomic<bool> truncated = false;

  // Bytes [begin, end) of the pixel data.
  void read(std::uint64_t begin, std::uint64_t end) {
    begin = std::max(begin, from);
    if (begin >= end) return;
    const std::optional<std::size_t> got =
        source.readAt(fileAt + begin, data + begin, std::size_t(end - begin));
    if (!got) failed = true;
    else if (*got < end - begin) truncated = true;
  }
};

// True when rowsDecoded has been told of the rows already. With `bandReads` the 24-bit
// rows are read by the thread that decodes them, just before.
bool unpackUncompressed(std::span<const std::uint8_t> data, const Header& h,
                        const std::vector<Colour>& palette, DecodedPicture& picture,
                        const RowsDecoded& rowsDecoded, bool pixelsWanted, BandReads* bandReads) {
  const unsigned bits = h.bitsPerPixel;
  if (bits <= 8) {
    const unsigned indexMask = (1u << bits) - 1;
    unpackRows(data, h, picture, [&](const std::uint8_t* row, std::uint64_t x, std::uint8_t* out) {
      const std::uint64_t bit = x * bits;
      const unsigned shift = 8 - bits - unsigned(bit % 8);
      putColour(out, palette, (row[bit / 8] >> shift) & indexMask);
    });
  } else if (bits == 24) {
    // A file row holds the picture row's bytes as they are; the filter threads share the
    // bands of rows.
    const int height = int(h.height);
    const bool copied = pixelsWanted || !rowsDecoded;
    const auto fileStride = std::ptrdiff_t(rowStride(h));
    const std::uint8_t* firstRow =
        copied ? picture.pixels.data()
               : data.data() + (h.topDown ? 0 : std::ptrdiff_t(height - 1) * fileStride);
    const std::ptrdiff_t rowStep =
        copied ? std::ptrdiff_t(h.width) * 3 : (h.topDown ? fileStride : -fileStride);
    const int bands = (height + DecodedRowBand - 1) / DecodedRowBand;
    const int bandCells = DecodedRowBand * int(h.width);
    parallelRanges(0, bands - 1, bandCells, [&](int, int firstBand, int endBand) {
      for (int band = firstBand; band < endBand; ++band) {
        const int yBegin = band * DecodedRowBand;
        const int yEnd = std::min(yBegin + DecodedRowBand, height);
        if (bandReads) {
          const std::uint64_t firstFileRow = std::uint64_t(h.topDown ? yBegin : height - yEnd);
          const std::uint64_t stride = rowStride(h);
          bandReads->read(firstFileRow * stride,
                          std::min((firstFileRow + std::uint64_t(yEnd - yBegin)) * stride,
                                   std::uint64_t(data.size())));
          if (bandReads->failed || bandReads->truncated) continue;
        }
        if (copied)
          forEachRow(
              data, h, picture,
              [&](const std::uint8_t* row, std::uint8_t* out) {
                std::memcpy(out, row, std::size_t(h.width) * 3);
              },
              yBegin, yEnd);
        if (rowsDecoded) rowsDecoded(firstRow, rowStep, picture.width, yBegin, yEnd);
      }
    });
    return true;
  } else {
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    const unsigned bytesPerPixel = bits / 8;
    unpackRows(data, h, picture, [&](const std::uint8_t* row, std::uint64_t x, std::uint8_t* out) {
      const std::uint8_t* p = row + x * bytesPerPixel;
      std::uint32_t pixel = 0;
      for (unsigned i = 0; i < bytesPerPixel; ++i) pixel |= std::uint32_t(p[i]) << (8 * i);
      out[0] = blue(pixel);
      out[1] = green(pixel);
      out[2] = red(pixel);
    });
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// RLE8 and RLE4

// Codes come in byte pairs (count, value). count > 0: a run of count pixels of value (RLE4:
// its two nibbles alternating). count 0: value 0 ends the row, 1 ends the picture, 2 moves
// the position right and up by the next two bytes, 3 and more starts an absolute run of
// that many pixels padded to an even byte count. Rows run bottom-up. Every code consumes
// input, so the time is bounded by the data's length and the picture's size.
void decodeRle(std::span<const std::uint8_t> data, const Header& h,
               const std::vector<Colour>& palette, DecodedPicture& picture) {
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
    std::memcpy(&picture.pixels[i], palette[0].data(), 3);

  const bool rle4 = h.compression == Rle4;
  std::int64_t x = 0;
  std::int64_t row = 0;  // counted from the bottom
  auto put = [&](unsigned index) {
    if (x >= h.width || row >= h.height) damaged("RLE data past the picture");
    const std::uint64_t y = std::uint64_t(h.height - 1 - row);
    putColour(&picture.pixels[(y * std::uint64_t(h.width) + std::uint64_t(x)) * 3], palette, index);
    ++x;
  };
  auto nibbleOrByte = [&](std::uint8_t value, unsigned i) -> unsigned {
    if (!rle4) return value;
    return i % 2 == 0 ? value >> 4 : value & 0x0F;
  };

  std::size_t at = 0;
  while (true) {
    if (data.size() - at < 2) {
      // A stream may stop without its end code once every row has been ended.
      if (row >= h.height) return;
      damaged("RLE data truncated");
    }
    const unsigned count = data[at];
    const unsigned value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) put(nibbleOrByte(std::uint8_t(value), i));
    } else if (value == 0) {
      x = 0;
      if (++row > h.height) damaged("RLE data past the picture");
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (data.size() - at < 2) damaged("RLE data truncated");
      x += data[at];
      row += data[at + 1];
      at += 2;
      if (x > h.width || row > h.height) damaged("RLE data past the picture");
    } else {
      const std::size_t runBytes = rle4 ? (value + 1) / 2 : value;
      const std::size_t paddedBytes = (runBytes + 1) / 2 * 2;
      if (data.size() - at < paddedBytes) damaged("RLE data truncated");
      for (unsigned i = 0; i < value; ++i) put(nibbleOrByte(data[at + (rle4 ? i / 2 : i)], i));
      at += paddedBytes;
    }
  }
}

bool isRle(const Header& h) { return h.compression == Rle8 || h.compression == Rle4; }

// The picture from the headers, the palette in `file` and the pixel data (read band by band
// with `bandReads`).
void decodePixels(const FileBytes& file, const Header& h, std::span<const std::uint8_t> data,
                  DecodedPicture& picture, const RowsDecoded& rowsDecoded,
                  bool pixelsWanted = true, BandReads* bandReads = nullptr) {
  const std::vector<Colour> palette = readPalette(file, h);
  picture.width = int(h.width);
  picture.height = int(h.height);
  // Every pixel is written below, so the storage keeps its old bytes where it has them.
  if (pixelsWanted || !rowsDecoded || h.bitsPerPixel != 24 || isRle(h))
    picture.pixels.resize(std::size_t(h.width * h.height * 3));
  else
    picture.pixels.clear();  // the rows are read from the file itself
  if (isRle(h)) {
    decodeRle(data, h, palette, picture);
  } else if (unpackUncompressed(data, h, palette, picture, rowsDecoded, pixelsWanted,
                                bandReads)) {
    return;
  }
  tellAllRows(picture, rowsDecoded);
}

// The most pixel data a picture can need: uncompressed its rows; an RLE stream at most a
// skip of 4 bytes per pixel and an end code per row, so a larger size field is not trusted.
std::uint64_t largestPixelData(const Header& h) {
  if (!isRle(h)) return h.pixelBytes;
  const std::uint64_t pixels = std::uint64_t(h.width) * std::uint64_t(h.height);
  return std::min(h.pixelBytes, 4 * pixels + 4 * std::uint64_t(h.height) + 4096);
}

void refuseWrongFormat(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') throw Error("Wrong image format");
}

}  // namespace

void tellAllRows(const DecodedPicture& picture, const RowsDecoded& rowsDecoded) {
  if (rowsDecoded && !picture.pixels.empty())
    rowsDecoded(picture.pixels.data(), std::ptrdiff_t(picture.width) * 3, picture.width, 0,
                picture.height);
}

void decodeBmp(std::span<const std::uint8_t> bytes, DecodedPicture& picture,
               const RowsDecoded& rowsDecoded) {
  picture.width = 0;
  picture.height = 0;
  if (bytes.empty()) {
    picture.pixels.clear();
    return;
  }
  refuseWrongFormat(bytes);
  const FileBytes file(bytes, bytes.size());
  const Header h = readHeader(file, Limits::Check);
  decodePixels(file, h, file.slice(h.pixelsAt, h.pixelBytes), picture, rowsDecoded);
}

DecodedPicture decodeBmp(std::span<const std::uint8_t> bytes) {
  DecodedPicture picture;
  decodeBmp(bytes, picture);
  return picture;
}

PictureSize readBmp(ByteSource& source, std::int64_t maxDecodedSide, ByteBuffer& bytes,
                DecodedPicture& picture, const RowsDecoded& rowsDecoded, bool pixelsWanted) {
  picture.width = 0;
  picture.height = 0;
  bytes.clear();
  source.read(bytes, BmpHeaderBytes);
  if (bytes.empty()) {
    picture.pixels.clear();
    return {};
  }
  refuseWrongFormat(bytes);
  const Header h = readHeader(FileBytes(bytes, source.size()), Limits::Skip);
  const PictureSize declared{h.width, h.height};
  if (h.width > maxDecodedSide || h.height > maxDecodedSide || !withinLimits(h)) {
    picture.pixels.clear();
    return declared;
  }

  // The palette ends before the pixel data; whatever lies between them is passed over.
  const std::uint64_t paletteEnd = h.paletteAt + h.paletteEntries * h.paletteEntryBytes;
  if (bytes.size() < paletteEnd) source.read(bytes, std::size_t(paletteEnd - bytes.size()));
  if (bytes.size() < paletteEnd) damaged("truncated header");  // the file has shrunk
  std::uint64_t dataAt = h.pixelsAt;
  if (bytes.size() < h.pixelsAt) {
    source.skip(h.pixelsAt - bytes.size());
    dataAt = bytes.size();
  }
  const std::uint64_t wanted = largestPixelData(h);
  const std::uint64_t had = bytes.size() - dataAt;
  // Where rowsDecoded takes a 24-bit picture's rows from the file itself, each thread reads
  // the bands it hands on, at their offsets: the read is shared too, and a band is still in
  // the cache when its rows are read. The tail is read first.
  if (h.bitsPerPixel == 24 && !isRle(h) && rowsDecoded && !pixelsWanted &&
      source.readsAtOffsets() && had < wanted) {
    bytes.resize(std::size_t(dataAt + wanted + BmpTailBytes));
    const std::optional<std::size_t> tail =
        source.readAt(h.pixelsAt + wanted, bytes.data() + dataAt + wanted, BmpTailBytes);
    if (!tail) source.readFailed();
    bytes.resize(std::size_t(dataAt + wanted + *tail));
    BandReads reads{source, h.pixelsAt, bytes.data() + dataAt, had};
    decodePixels(FileBytes(bytes, source.size()), h,
                 std::span<const std::uint8_t>(bytes).subspan(std::size_t(dataAt), std::size_t(wanted)),
                 picture, rowsDecoded, pixelsWanted, &reads);
    if (reads.failed) source.readFailed();
    if (reads.truncated) damaged("pixel data truncated");
    return declared;
  }
  if (had < wanted + BmpTailBytes) source.read(bytes, std::size_t(wanted + BmpTailBytes - had));
  const FileBytes file(bytes, source.size());
  const auto data = std::span<const std::uint8_t>(bytes).subspan(
      std::size_t(dataAt), std::size_t(std::min<std::uint64_t>(wanted, bytes.size() - dataAt)));
  if (!isRle(h) && data.size() < h.pixelBytes) damaged("pixel data truncated");
  decodePixels(file, h, data, picture, rowsDecoded, pixelsWanted);
  return declared;
}

}  // namespace merovac
