#pragma once

// The picture file formats in one table: each one's name, the first bytes that mark its
// files, the extensions its files are named with, and its reader. The folder listing, the
// batch's names and the picture file reader all read it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture_files/picture_reader.hpp"
#include "picture_files/pixel_scale.hpp"

namespace merovac {

// The scale a file states; a field whose scale is not usable gives none, and is named (with
// its value) in `refused`, "OME PhysicalSizeX 1e308 m".
struct StatedScale {
  std::optional<PixelScale> scale;
  std::string refused;
};

// What the reader found in the file beside its pixels.
struct PictureFileFacts {
  PictureSize fileSize;  // in the file's pixels as shown, before binning
  StatedScale scale;
  int exifOrientation = 0;  // a JPEG's EXIF orientation, 1..8, that was applied; 0 without
};

// What a format's reader reads: the file's bytes from its start through `source`, whose
// first bytes are `head`; for a reader that opens the file itself its `path`, or its bytes
// in `memory` where `path` is empty. `kept` is storage for the bytes a reader keeps, from
// one file to the next. A reader that tells of rows as it decodes them (PictureFormat's
// rowsAsDecoded) tells `rowsDecoded`, and with `pixelsWanted` false may leave out the pixels
// that rowsDecoded reads from the file itself, as readBmp does.
struct PictureInput {
  ByteSource& source;
  std::span<const std::uint8_t> head;
  const std::string& path;
  std::span<const std::uint8_t> memory;
  int page = 1;  // from 1
  std::int64_t maxDecodedSide = MaxPictureSide;
  ByteBuffer& kept;
  const RowsDecoded* rowsDecoded = nullptr;
  bool pixelsWanted = true;
};

// Decodes the input's page into `picture` (the picture buffer's layout), or leaves it 0 x 0
// where a side is above input.maxDecodedSide, and notes in `facts` what the file states
// beside its pixels. Returns the size the file declares; fails with an Error.
using ReadPicture = PictureSize (*)(const PictureInput& input, DecodedPicture& picture,
                                    PictureFileFacts& facts);
// The pages of a file; an Error when the file cannot be read.
using CountPages = int (*)(const PictureInput& input);

struct FileExtension {
  std::string_view suffix;  // with its dot, in small letters
};

struct PictureFormat {
  std::string_view name;                      // as messages name it: "TIFF"
  std::span<const std::string_view> magics;   // a file starts with one of these
  std::span<const FileExtension> extensions;
  ReadPicture read;   // nullptr where this build does not read the format
  CountPages pages;   // nullptr for a format of one page a file
  bool rowsAsDecoded; // its reader tells input.rowsDecoded of the rows; the others' are told after
};

// BMP, PNG, JPEG, TIFF.
std::span<const PictureFormat> pictureFormats();

// The format whose files start as `head` does; BMP for an empty file (an empty picture);
// nullptr for content of no format.
const PictureFormat* formatOfHead(std::span<const std::uint8_t> head);

// The extension of the table that `name` ends with, in any letter case; nullptr for none.
const FileExtension* pictureExtensionOf(std::string_view name);

// The formats a build reads besides BMP; a build without them (the Windows command line)
// names the format it found and says so.
bool readsMicroscopeFormats();

}  // namespace merovac
