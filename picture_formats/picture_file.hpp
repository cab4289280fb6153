#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/bmp_loader.hpp"
#include "chain/picture.hpp"
#include "formats/pixel_scale.hpp"

namespace merovac {

// What the reader found in the file beside its pixels.
struct PictureFileFacts {
  BmpSize fileSize;  // in the file's pixels, before binning
  std::optional<PixelScale> scale;
};

// The formats a build reads besides BMP; a build without them (the Windows command line)
// names the format it found and says so.
bool readsMicroscopeFormats();

// Reads the pictures of the command line: BMP, TIFF (8 and 16 bits, grey, RGB or palette,
// strips or tiles, any compression the TIFF library has; `name.tif#2` is its second page),
// PNG (8 and 16 bits, grey, RGB, palette) and JPEG, told apart by their content.
//
// Every pixel becomes blue, green and red bytes, whose green the chain reads: grey gives
// the grey in all three, a palette its entry's colours, RGB its channels; alpha and other
// extra samples are ignored; a TIFF whose 0 is white is inverted as it is shown. A 16-bit
// sample v becomes the nearest integer to v * 255 / (2^n - 1), with n the bits the
// picture's largest sample needs (at least 8; never a tie): the full range of the bits the
// camera wrote, so that a 12-bit picture keeps 256 levels instead of 16, while an 8-bit value
// g stored as g * 257 gives g back. A palette's 16-bit colours take the full range.
//
// With a bin factor k of 2, 3 or 4 each k x k block becomes one pixel whose bytes are the
// means of its k * k bytes, rounded to the nearest integer, halves to even; rows and
// columns left over at the right and bottom are dropped. The size returned and checked is
// then the binned one.
class PictureFileReader : public PictureReader {
 public:
  explicit PictureFileReader(int bin = 1) : bin_(bin) {}

  BmpSize read(const std::string& path, std::int64_t maxDecodedSide, ByteBuffer& bytes,
               DecodedPicture& picture, const RowsDecoded& rowsDecoded = {},
               bool pixelsWanted = true) override;

  // What the last successful read found.
  const PictureFileFacts& lastFacts() const { return facts_; }
  int bin() const { return bin_; }

 private:
  int bin_;
  PictureFileFacts facts_;
};

// The pages of a picture file: a TIFF's directories, 1 for anything else or a TIFF that
// cannot be read (its reading tells why).
int picturePages(const std::string& path);

// The name of page `page` (from 1) of a file of `pages` pages: `path#page`, or the path
// itself for a file of one page.
std::string pageName(const std::string& path, int page, int pages);

// The file a picture name reads: the name itself when such a file exists, else for
// `file#N` the file, with its page N.
struct PagedFile {
  std::string file;
  int page = 1;
};
PagedFile pagedFile(const std::string& name);

// The same readers over a file's bytes in memory, for the fuzzers: `page` counts from 1.
BmpSize decodePictureBytes(std::span<const std::uint8_t> bytes, int page,
                           std::int64_t maxDecodedSide, DecodedPicture& picture,
                           PictureFileFacts& facts);

}  // namespace merovac
