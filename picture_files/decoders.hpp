#pragma once

// The format readers of the table of formats; each decodes into the picture buffer's layout
// by the rules stated at PictureFileReader.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "picture_files/picture_formats.hpp"
#include "platform/error.hpp"

namespace merovac {

// A 16-bit palette entry as a byte: the nearest of v * 255 / 65535 (never a tie).
inline std::uint8_t eightBits(std::uint16_t v) { return std::uint8_t((unsigned(v) + 128u) / 257u); }

// A picture's 16-bit samples as bytes: with n the bits that its largest sample needs (at
// least 8), v becomes the nearest integer to v * 255 / (2^n - 1), never a tie.
class SixteenBitScale {
 public:
  explicit SixteenBitScale(std::uint16_t largest);
  // (2 * 255 * v + top) / (2 * top): an odd top makes halves impossible.
  std::uint8_t operator()(std::uint16_t v) const {
    return std::uint8_t((2 * 255 * std::uint64_t(v) + top_) / (2 * top_));
  }

 private:
  std::uint64_t top_;  // 2^n - 1
};

// The samples, in the picture buffer's layout, as the picture's bytes.
void bytesFromSixteenBits(const std::vector<std::uint16_t>& samples, DecodedPicture& picture);

// Sizes the picture for width x height pixels after checking them against the loader's
// limits ("<format> picture too large") and refusing an empty one ("Damaged <format>
// file: no pixels").
void sizePicture(const char* format, std::int64_t width, std::int64_t height,
                 DecodedPicture& picture);

// Copies each pixel's green byte into its blue and red bytes.
void greyFromGreen(DecodedPicture& picture);

// `stored` turned and mirrored into `shown` as EXIF's (and TIFF's) orientation 1..8 says
// a viewer shows it: 2 mirrored left to right, 3 turned by 180°, 4 mirrored top to bottom,
// 5 mirrored about the diagonal from the top left, 6 turned clockwise by 90°, 7 mirrored
// about the other diagonal, 8 turned anticlockwise by 90°.
void orientPixels(const DecodedPicture& stored, int orientation, DecodedPicture& shown);

// The readers of the table's PNG, JPEG and TIFF (ReadPicture, CountPages). A JPEG is read
// as its EXIF orientation shows it: the size returned and checked is the shown one.
PictureSize readPng(const PictureInput& input, DecodedPicture& picture, PictureFileFacts& facts);
PictureSize readJpeg(const PictureInput& input, DecodedPicture& picture, PictureFileFacts& facts);
PictureSize readTiff(const PictureInput& input, DecodedPicture& picture, PictureFileFacts& facts);
// An Error when the file is no TIFF that the library can open.
int tiffPages(const PictureInput& input);

// The error of a page `page` (as the name gives it) that `file` of `pages` pages lacks; an
// empty `file` is a file's bytes in memory.
Error noPage(const std::string& page, const std::string& file, int pages);

// The micrometres of a length unit's name as ImageJ and OME write them (micron, um, µm,
// nm, mm, cm, m); none for any other.
std::optional<double> micrometresPerUnit(std::string_view unit);

// The scale a TIFF's description and resolution tags give; `xResolution`, `yResolution`
// in pixels per resolution unit (0 when absent), `unit` the resolution unit tag. A field
// whose scale is not usable (isUsableScale) gives none, and is named in `refused`.
StatedScale tiffScale(std::string_view description, double xResolution, double yResolution, int unit);

}  // namespace merovac
