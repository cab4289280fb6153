#include "chain/picture.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace merovac {

void Picture::setWidth(int width) { resize(width, height_); }
void Picture::setHeight(int height) { resize(width_, height); }

void Picture::clear() {
  ++changes_;
  width_ = 0;
  height_ = 0;
  pixels_.clear();
}

void Picture::resize(int width, int height) {
  ++changes_;
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  std::vector<std::uint8_t> resized(std::size_t(width) * std::size_t(height) * 3);
  const std::size_t keptRowBytes = std::size_t(std::min(width, width_)) * 3;
  const int keptRows = std::min(height, height_);
  for (int y = 0; y < keptRows; ++y) {
    std::memcpy(resized.data() + std::size_t(y) * width * 3,
                pixels_.data() + std::size_t(y) * width_ * 3, keptRowBytes);
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

void Picture::assign(int width, int height, std::vector<std::uint8_t> pixels) {
  ++changes_;
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
}

PictureSize Picture::loadFromFile(const std::string& path, const RowsDecoded& rowsDecoded,
                              bool pixelsWanted) {
  // The file is opened first, so that one that cannot be opened leaves the picture as it was.
  std::optional<FileSource> source;
  if (reader_)
    reader_->open(path);
  else
    source.emplace(path);
  // The storage of the pixels and of the file's bytes is reused: fresh memory for every
  // picture would cost more than the decoding.
  DecodedPicture decoded{0, 0, std::exchange(pixels_, {})};
  clear();
  loadedPath_.clear();
  const PictureSize declared =
      reader_ ? reader_->read(path, maxDecodedSide_, fileBytes_, decoded, rowsDecoded, pixelsWanted)
              : readBmp(*source, maxDecodedSide_, fileBytes_, decoded, rowsDecoded, pixelsWanted);
  loadedPath_ = path;
  assign(decoded.width, decoded.height, std::move(decoded.pixels));
  return declared;
}

}  // namespace merovac
