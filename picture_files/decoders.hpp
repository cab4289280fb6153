#pragma once

// The format readers of the table of formats; each decodes into the picture buffer's layout
// by the rules stated at PictureFileReader.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture_files/picture_formats.hpp"
#include "platform/error.hpp"

namespace merovac {

// A 16-bit palette entry as a byte: the nearest of v * 255 / 65535 (never a tie).
inline std::uint8_t eightBits(std::uint16_t v) { return std::uint8_t((unsigned(v) + 128u) / 257u); }

// The bits a 16-bit picture's samples use, 8..16, as the reader takes them: `optionBits`
// (--bits) where given (not 0); else the bits the file states (`statedBits`: TIFF's
// SMaxSampleValue or MaxSampleValue, OME's SignificantBits, PNG's sBIT), unless it states
// all 16, which writers store whatever the camera; else the bits that the 99.99th
// percentile of the picture's values needs, so that a few hot pixels or a burnt-in scale bar
// do not decide it. At least 8.
class SampleHistogram {
 public:
  SampleHistogram() : counts_(65536, 0) {}
  void add(std::uint16_t v) {
    ++counts_[v];
    ++total_;
  }
  // The smallest value that at least 99.99 % of the values do not exceed.
  std::uint16_t percentile9999() const;

 private:
  std::vector<std::uint64_t> counts_;
  std::uint64_t total_ = 0;
};
int sixteenBitDepth(int optionBits, std::optional<int> statedBits, const SampleHistogram& values);

// The bits that `largest` needs.
int bitsOf(std::uint64_t largest);

// A picture's 16-bit samples as bytes: with n its bits (sixteenBitDepth), v becomes the
// nearest integer to v * 255 / (2^n - 1), never a tie; a value above 2^n - 1 gives 255.
class SixteenBitScale {
 public:
  explicit SixteenBitScale(int bits) : top_((std::uint64_t(1) << bits) - 1) {}
  // (2 * 255 * v + top) / (2 * top): an odd top makes halves impossible.
  std::uint8_t operator()(std::uint16_t v) const {
    const std::uint64_t inRange = std::min<std::uint64_t>(v, top_);
    return std::uint8_t((2 * 255 * inRange + top_) / (2 * top_));
  }

 private:
  std::uint64_t top_;  // 2^n - 1
};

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

// A TIFF page's tags that state its scale.
struct TiffScaleTags {
  std::string description;
  double xResolution = 0.0;  // pixels per unit; 0 when absent
  double yResolution = 0.0;
  int unit = 2;  // the resolution unit tag
};

// The scale of page `ifd` (from 0) of a TIFF whose first page has the tags `first`: OME and
// ImageJ write their description into the first page only, for the file's pages (OME for
// the pages of each series, ImageJ for every plane of a stack, with the first page's
// resolution); a file without either gives each page's own resolution tags. A field whose
// scale is not usable (isUsableScale) gives none, and is named in `refused`.
StatedScale tiffScale(const TiffScaleTags& first, const TiffScaleTags& page, std::uint64_t ifd);

// The SignificantBits of the OME series of page `ifd`, given the first page's description;
// none where it states none.
std::optional<int> omeSignificantBits(std::string_view firstDescription, std::uint64_t ifd);

}  // namespace merovac
