/*
 * Holds the one table that ties each format's leading bytes and extensions to its reader, with
 * lookups by content and by name. Both lookups return pointers into constant static data, which
 * stay valid for the whole run. Adding a format means adding a row, and its place in the table
 * matters only for the first.
 */
#include "picture_files/picture_formats.hpp"

#include <algorithm>

#include "picture_files/bmp_loader.hpp"
#include "picture_files/decoders.hpp"

namespace merovac {
namespace {

PictureSize readBmpPicture(const PictureInput& input, DecodedPicture& picture, PictureFileFacts& facts) {
  facts.scale = {bmpScale(input.head), {}};
  // A named empty function lets the conditional below yield a reference, so the caller's function
  // is not copied.
  const RowsDecoded none;
  return readBmp(input.source, input.maxDecodedSide, input.kept, picture,
                 input.rowsDecoded ? *input.rowsDecoded : none, input.pixelsWanted);
}

#if MEROVAC_MICROSCOPE_FORMATS
constexpr ReadPicture pngReader = readPng, jpegReader = readJpeg, tiffReader = readTiff;
constexpr CountPages tiffPageCount = tiffPages;
#else
// The formats stay in the table with null readers, so their files are still recognised and decode
// can name the format it refuses.
constexpr ReadPicture pngReader = nullptr, jpegReader = nullptr, tiffReader = nullptr;
constexpr CountPages tiffPageCount = nullptr;
#endif

using namespace std::string_view_literals;
// The sv suffix takes the length from the literal, so the zero bytes in the TIFF marks below count
// as part of them.
constexpr std::string_view bmpMagic[] = {"BM"sv};
constexpr std::string_view pngMagic[] = {"\x89PNG\r\n\x1A\n"sv};
constexpr std::string_view jpegMagic[] = {"\xFF\xD8\xFF"sv};
// Classic TIFF and BigTIFF, in either byte order.
constexpr std::string_view tiffMagic[] = {"II\x2A\0"sv, "MM\0\x2A"sv, "II\x2B\0"sv, "MM\0\x2B"sv};
constexpr FileExtension bmpExtensions[] = {{".bmp"}};
constexpr FileExtension pngExtensions[] = {{".png"}};
constexpr FileExtension jpegExtensions[] = {{".jpg"}, {".jpeg"}};
constexpr FileExtension tiffExtensions[] = {{".tif"}, {".tiff"}};

// BMP must stay first, because formatOfHead returns the first row for an empty file.
constexpr PictureFormat formats[] = {
    {"BMP", bmpMagic, bmpExtensions, readBmpPicture, nullptr, true},
    {"PNG", pngMagic, pngExtensions, pngReader, nullptr, false},
    {"JPEG", jpegMagic, jpegExtensions, jpegReader, nullptr, false},
    {"TIFF", tiffMagic, tiffExtensions, tiffReader, tiffPageCount, false},
};

// Only A to Z change, whatever the locale, so the bytes of other UTF-8 characters pass through
// untouched.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

std::span<const PictureFormat> pictureFormats() { return formats; }

const PictureFormat* formatOfHead(std::span<const std::uint8_t> head) {
  if (head.empty()) return &formats[0];
  // Marks are compared as unsigned bytes, since a char such as \x89 may be negative. A head
  // shorter than a mark cannot match it.
  for (const PictureFormat& format : formats)
    for (const std::string_view magic : format.magics)
      if (head.size() >= magic.size() &&
          std::equal(magic.begin(), magic.end(), head.begin(),
                     [](char m, std::uint8_t b) { return std::uint8_t(m) == b; }))
        return &format;
  return nullptr;
}

const FileExtension* pictureExtensionOf(std::string_view name) {
  for (const PictureFormat& format : formats)
    for (const FileExtension& extension : format.extensions) {
      const std::string_view suffix = extension.suffix;
      // The length test comes first so that the iterator never points before the name's start;
      // "Scan.TIF" matches ".tif".
      if (name.size() >= suffix.size() &&
          std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                     [](char s, char n) { return s == asciiLower(n); }))
        return &extension;
    }
  return nullptr;
}

// The macro is used as a value here, so the build must define it, as 0 or 1, even where the
// formats are left out.
bool readsMicroscopeFormats() { return MEROVAC_MICROSCOPE_FORMATS; }

}  // namespace merovac
