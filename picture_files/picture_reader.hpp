#pragma once

// What every picture file's reader shares: the decoded picture, the limits, where the bytes
// come from, and the interface through which the chain reads a picture file.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bounded_read.hpp"

namespace merovac {

// A decoded picture in the picture buffer's layout (stated at Picture, chain/picture.hpp):
// no padding between rows or pixels.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Largest picture a reader decodes, checked before anything is allocated.
inline constexpr std::int64_t MaxPictureSide = 16384;
inline constexpr std::int64_t MaxPicturePixels = 64 * 1024 * 1024;

// The size a picture file's headers declare, in pixels.
struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Where a reader takes a file's bytes from, in order from its start.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The whole file's size.
  virtual std::uint64_t size() const = 0;
  // Appends up to `count` next bytes to `bytes`; fewer only at the end. Returns the count.
  virtual std::size_t read(std::vector<std::uint8_t>& bytes, std::size_t count) = 0;
  // Passes over the next `count` bytes.
  virtual void skip(std::uint64_t count) = 0;
};

// A ByteSource over a file's bytes held in memory; counts the bytes it hands out.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(std::vector<std::uint8_t>& bytes, std::size_t count) override {
    const std::size_t got = std::size_t(std::min<std::uint64_t>(count, bytes_.size() - at_));
    bytes.insert(bytes.end(), bytes_.begin() + std::ptrdiff_t(at_),
                 bytes_.begin() + std::ptrdiff_t(at_ + got));
    at_ += got;
    handedOut_ += got;
    return got;
  }
  void skip(std::uint64_t count) override { at_ += std::min<std::uint64_t>(count, bytes_.size() - at_); }
  std::uint64_t handedOut() const { return handedOut_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t at_ = 0;
  std::uint64_t handedOut_ = 0;
};

// Reads a picture file for Picture::loadFromFile in place of the BMP reader, with its
// contract: decodes into `picture` (the picture buffer's layout) unless a side is above
// `maxDecodedSide`, returns the size the file declares, fails with an Error; `bytes` is
// storage the reader may keep from one file to the next.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // Fails as read does when the file that `path` names cannot be opened, and does nothing
  // else: the picture is left as it was where its file cannot be opened.
  virtual void open(const std::string& path) = 0;
  virtual PictureSize read(const std::string& path, std::int64_t maxDecodedSide,
                           std::vector<std::uint8_t>& bytes, DecodedPicture& picture) = 0;
};

// A file's bytes from its start, as the readers take them.
class FileSource : public ByteSource {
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

}  // namespace merovac
