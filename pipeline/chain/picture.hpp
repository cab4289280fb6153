#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bmp_loader.hpp"
#include "platform/bounded_read.hpp"

namespace merovac {

// Reads a picture file for Picture::loadFromFile in place of the BMP reader, with its
// contract: decodes into `picture` (the picture buffer's layout) unless a side is above
// `maxDecodedSide`, returns the size the file declares, fails with an Error; `bytes` is
// storage the reader may keep from one file to the next.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  virtual BmpSize read(const std::string& path, std::int64_t maxDecodedSide,
                       std::vector<std::uint8_t>& bytes, DecodedPicture& picture) = 0;
};

// A file's bytes from its start, as the readers take them.
class FileSource : public BmpSource {
 public:
  explicit FileSource(const std::string& path) : file_(path) {}
  std::uint64_t size() const override { return file_.size(); }
  std::size_t read(std::vector<std::uint8_t>& bytes, std::size_t count) override {
    return file_.read(bytes, count);
  }
  void skip(std::uint64_t count) override { file_.skip(count); }

 private:
  InputFile file_;
};

// Why a picture of W x H pixels cannot be measured, in the order the intake tests it: "Příliš
// velká šířka!" (W > 1600), "Příliš velká výška!", "Příliš malá šířka!" (W < 100), "Příliš malá
// výška!"; empty when it can.
std::vector<const char*> pictureSizeRefusals(std::int64_t W, std::int64_t H);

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

  // Loads a BMP file. The file is opened first ("Unable to open file" when it cannot be),
  // then the picture is emptied, then the content decoded: a file of 0 bytes leaves the
  // picture empty without an error; content that is not BMP fails with "Wrong image format".
  // Only as much of the file is read as the picture needs. Returns the size the file
  // declares; a picture larger each way than the decoding limit is not decoded and leaves
  // the picture empty. `rowsDecoded` is told of the rows as they are decoded; with
  // `pixelsWanted` false, a picture whose file holds its rows as they are gets the file's size
  // but not its pixels (readBmp), for a caller that needs only what rowsDecoded reads.
  BmpSize loadFromFile(const std::string& path, const RowsDecoded& rowsDecoded = {},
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
  const std::vector<std::uint8_t>& loadedFileBytes() const { return fileBytes_; }

 private:
  void resize(int width, int height);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  // The last loaded file's content; its storage is reused by the next load.
  std::vector<std::uint8_t> fileBytes_;
  std::string loadedPath_;
  std::int64_t maxDecodedSide_ = MaxBmpSide;
  PictureReader* reader_ = nullptr;
};

}  // namespace merovac
