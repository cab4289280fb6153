#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "picture_files/picture_reader.hpp"

namespace merovac {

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
// above MaxPictureSide or more than MaxPicturePixels pixels with "BMP picture too large"; anything
// inconsistent (sizes, offsets, counts, masks, RLE codes) with "Damaged BMP file: <reason>".
// Never reads outside `bytes`; time is linear in the input and the picture's size.
DecodedPicture decodeBmp(std::span<const std::uint8_t> bytes);
// The same into `picture`, whose pixel storage is reused.
void decodeBmp(std::span<const std::uint8_t> bytes, DecodedPicture& picture,
               const RowsDecoded& rowsDecoded = {});

// Every header field lies in the first bytes: the file header (14), the largest info
// header (124), which also holds the colour masks that follow a 40-byte header.
inline constexpr std::size_t BmpHeaderBytes = 14 + 124;

// Read beyond the pixel data: the last row's padding and the short tail that some writers
// leave, so that a picture file is mostly read whole.
inline constexpr std::size_t BmpTailBytes = 4096;

// Reads a BMP file as far as it needs to, so that memory follows the picture's size and
// never the file's: its first bytes decide "BM" and hold the headers, which are checked
// against the file's size; then the palette, and the pixel data up to the end the headers
// give (an RLE stream no further than any picture of that size can need) and BmpTailBytes
// more. Bytes between the palette and the pixel data and the rest after the pixel
// data are never read.
//
// A picture wider or taller than `maxDecodedSide`, or beyond the loader's limits, is not
// decoded: `picture` is left 0 x 0 and only its size is returned. So the size checks of a
// picture can refuse it from its header alone. Otherwise the result and the errors are those
// of decodeBmp on the whole file; a file of 0 bytes gives 0 x 0. `bytes` holds what was read,
// and both it and `picture` keep their storage from one picture to the next. With
// `pixelsWanted` false, where rowsDecoded can read the file's rows as they are (24-bit
// pictures) they are not copied: `picture` has the file's size but no pixels.
PictureSize readBmp(ByteSource& source, std::int64_t maxDecodedSide, ByteBuffer& bytes,
                DecodedPicture& picture, const RowsDecoded& rowsDecoded = {},
                bool pixelsWanted = true);

}  // namespace merovac
