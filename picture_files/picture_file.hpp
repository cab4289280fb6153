#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "picture_files/picture_formats.hpp"
#include "picture_files/picture_reader.hpp"

namespace merovac {

// A file and one of its pages. `pageText` is the page as a name gives it after "#" (empty
// for the whole file, read as its page 1); `page` is 0 where that text is no page number
// (0, -1, 02, or too many digits), so that reading it tells which page the file lacks.
struct PagedFile {
  std::string file;
  int page = 1;
  std::string pageText{};
};

// Reads the pictures of the command line through the table of formats: BMP, TIFF (8 and 16
// bits, grey, RGB or palette, strips or tiles, any compression the TIFF library has;
// `name.tif#2` is its second page), PNG (8 and 16 bits, grey, RGB, palette) and JPEG, told
// apart by their content.
//
// Every pixel becomes blue, green and red bytes, whose green the chain reads: grey gives
// the grey in all three, a palette its entry's colours, RGB its channels; alpha and other
// extra samples are ignored; a TIFF whose 0 is white is inverted as it is shown, a JPEG
// turned as its EXIF orientation says. A 16-bit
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

  void open(const std::string& path) override;
  PictureSize read(const std::string& path, std::int64_t maxDecodedSide, ByteBuffer& bytes,
                   DecodedPicture& picture, const RowsDecoded& rowsDecoded = {},
                   bool pixelsWanted = true) override;

  // What the last successful read found.
  const PictureFileFacts& lastFacts() const { return facts_; }
  int bin() const { return bin_; }

  // The reads of `name` that follow read `paged` (a folder's page entries, which always
  // mean pages); other names are taken by pagedFile.
  void nameFile(const std::string& name, PagedFile paged);

  // The reads of `name` that follow give `picture`, decoded already (binned as a file's
  // pixels are), in place of a file's; one with a side above the decoding limit gives its
  // size alone, and so does one without pixels.
  void holdPicture(const std::string& name, DecodedPicture picture);
  void dropHeldPicture() { held_.reset(); }

  // The largest width and height decoded under the chain's limit `maxDecodedSide`: a bin's
  // frames are larger by its factor and its leftover rows and columns.
  std::int64_t decodedSide(std::int64_t maxDecodedSide) const;

 private:
  // The file and page that a read of `path` reads.
  PagedFile pagedOf(const std::string& path) const;
  // Whether `path` names the picture held in memory.
  bool holds(const std::string& path) const;

  int bin_;
  PictureFileFacts facts_;
  std::optional<std::pair<std::string, PagedFile>> named_;
  std::optional<std::pair<std::string, DecodedPicture>> held_;
};

// The pages of a picture file: a TIFF's directories, 1 for anything else or a TIFF that
// cannot be read (its reading tells why).
int picturePages(const std::string& path);

// The name of page `page` (from 1) of a file of `pages` pages: `path#page`, or the path
// itself for a file of one page.
std::string pageName(const std::string& path, int page, int pages);

// The page entry of page `page` of a file of `pages` pages, named by pageName.
PagedFile pageOf(const std::string& file, int page, int pages);

// What a picture name given by the user reads: the file of that name; or, for `file#N`
// where no file has the whole name but `file` is one, page N of `file` (N as written, a
// minus sign and digits). A name that means both (a file `s.tif#2` beside a file `s.tif`)
// is an Error that says so.
PagedFile pagedFile(const std::string& name);

// The same readers over a file's bytes in memory, for the fuzzers: `page` counts from 1.
PictureSize decodePictureBytes(std::span<const std::uint8_t> bytes, int page,
                               std::int64_t maxDecodedSide, DecodedPicture& picture,
                               PictureFileFacts& facts);

}  // namespace merovac
