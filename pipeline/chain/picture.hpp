#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture_files/bmp_loader.hpp"
#include "picture_files/picture_reader.hpp"

namespace merovac {

// The picture of the image view, held as the steps see it (the picture buffer):
// 3 bytes per pixel in the order blue, green, red; rows of exactly 3 * width bytes with
// no padding between rows; the top row first. Pixel (x, y) occupies bytes
// (y * width + x) * 3 + 0, 1, 2.
class Picture {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // Resizing keeps the pixels of the area both sizes share; new pixels are black.
  void setWidth(int width);
  void setHeight(int height);
  // Empty, 0 x 0 pixels.
  void clear();
  // Counts the calls that set the picture's size or replace its pixels (the setters, clear,
  // assign, loadFromFile once the file is open), so that a front end can tell whether the
  // picture is still the one it last drew or loaded; writes through buffer() are not counted.
  std::uint64_t changes() const { return changes_; }

  // Loads a BMP file. The file is opened first ("Unable to open file" when it cannot be),
  // then the picture is emptied, then the content decoded: a file of 0 bytes leaves the
  // picture empty without an error; content that is not BMP fails with "Wrong image format".
  // Only as much of the file is read as the picture needs. Returns the size the file
  // declares; a picture larger each way than the decoding limit is not decoded and leaves
  // the picture empty. `rowsDecoded` is told of the rows as they are decoded; with
  // `pixelsWanted` false, a picture whose file holds its rows as they are gets the file's size
  // but no pixels (readBmp), for a caller that needs only what rowsDecoded reads.
  PictureSize loadFromFile(const std::string& path, const RowsDecoded& rowsDecoded = {},
                       bool pixelsWanted = true);
  // The decoding limit: the largest width and height loadFromFile decodes. At first the
  // loader's own limit, which the window keeps so as to show what it can.
  void limitDecodedSide(std::int64_t side) { maxDecodedSide_ = side; }
  // From now on loadFromFile reads through `reader` (which must outlive the picture's
  // loads) instead of reading BMP only; nullptr: BMP only again.
  void useReader(PictureReader* reader) { reader_ = reader; }
  PictureReader* reader() const { return reader_; }

  // Takes pixels already in the picture buffer's layout (width * height * 3 bytes).
  void assign(int width, int height, std::vector<std::uint8_t> pixels);

  // Valid until the size or the picture changes.
  std::uint8_t* buffer() { return pixels_.data(); }
  const std::uint8_t* buffer() const { return pixels_.data(); }
  std::size_t bufferSize() const { return pixels_.size(); }

  // The file last read by loadFromFile and the bytes read of it (the headers, the palette and
  // the pixel data), whether or not the pixels still show it.
  const std::string& loadedPath() const { return loadedPath_; }
  const ByteBuffer& loadedFileBytes() const { return fileBytes_; }

 private:
  void resize(int width, int height);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  // The last loaded file's content; its storage is reused by the next load.
  ByteBuffer fileBytes_;
  std::string loadedPath_;
  std::int64_t maxDecodedSide_ = MaxPictureSide;
  PictureReader* reader_ = nullptr;
  std::uint64_t changes_ = 0;
};

}  // namespace merovac
