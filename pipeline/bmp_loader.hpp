#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string_view>
#include <vector>

namespace merovac {

// A decoded picture in the picture buffer's layout: blue, green, red bytes, rows of
// 3 * width bytes without padding, top row first.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Largest picture the loader decodes, checked before anything is allocated.
inline constexpr std::int64_t MaxBmpSide = 16384;
inline constexpr std::int64_t MaxBmpPixels = 64 * 1024 * 1024;

// Decodes the bytes of a Windows or OS/2 bitmap file.
//
// Accepted: the core header (12 bytes, 3-byte palette entries), the info header (40 bytes)
// and its extensions of 52, 56, 108 and 124 bytes, the OS/2 2.x header (16 or 64 bytes;
// its extra fields are ignored); 1, 4 and 8 bits per pixel with a palette, 16 bits (5-5-5
// unless bit fields say otherwise), 24 bits, 32 bits (8-8-8 unless bit fields say
// otherwise; alpha is ignored); RLE8 and RLE4; rows bottom-up or, uncompressed, top-down.
// Channels narrower than 8 bits are scaled to 0..255 with rounding (31 of 5 bits gives 255).
// A palette that declares no colour count holds 2^bits entries, or as many as lie before
// the pixel data; an index beyond the palette is an error. Pixels an RLE stream never
// writes take palette entry 0.
//
// An empty input gives an empty picture (0 x 0). Content that does not start with "BM"
// fails with "Wrong image format". Other header sizes, compressions and bit depths fail with
// "Unsupported BMP header size: <bytes>", "Unsupported BMP compression: <name>" or
// "Unsupported BMP bit depth: <bits>"; a side
// above MaxBmpSide or more than MaxBmpPixels pixels with "BMP picture too large"; anything
// inconsistent (sizes, offsets, counts, masks, RLE codes) with "Damaged BMP file: <reason>".
// Never reads outside `bytes`; time is linear in the input and the picture's size.
DecodedPicture decodeBmp(std::span<const std::uint8_t> bytes);
// The same into `picture`, whose pixel storage is reused.
void decodeBmp(std::span<const std::uint8_t> bytes, DecodedPicture& picture);

// No picture the decoder accepts needs a larger file (64 Mi pixels of 4 bytes is 256 MiB).
inline constexpr std::size_t MaxBmpFileBytes = std::size_t(1) << 30;

// Reads a whole BMP file from an opened stream and decodes it. A stream that fails while
// reading (a folder opened as a file, an I/O error) gives "Unable to open file "<path>""
// when `path` names the file, else "Unable to read file". A stream longer than
// MaxBmpFileBytes gives "BMP picture too large" once that much has been read.
DecodedPicture readBmp(std::istream& in, std::string_view path = {});
// The same into `picture`, with `bytes` holding the file's content: both keep their storage
// from one picture to the next, so that a loop over pictures takes no new memory per file.
void readBmp(std::istream& in, std::string_view path, std::vector<std::uint8_t>& bytes,
             DecodedPicture& picture);

}  // namespace merovac
