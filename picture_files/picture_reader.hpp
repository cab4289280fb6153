#pragma once

// What every picture file's reader shares: the decoded picture, the limits, where the bytes
// come from, and the interface through which the chain reads a picture file.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bounded_read.hpp"
#include "platform/byte_buffer.hpp"
#include "platform/error.hpp"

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

// Told of the rows yBegin..yEnd-1 of a picture `width` pixels wide once they are decoded,
// while they are still in the cache: so that a reader of every pixel needs no pass of its
// own. Row y's pixels, blue, green, red, begin at firstRow + y * rowStep: in the decoded
// picture, or in the file's bytes themselves where they hold the rows as they are. Rows of
// 24-bit BMP pictures come in bands of DecodedRowBand rows from the threads that decode them
// (bands that start at multiples of it), other pictures' rows all at once at the end.
inline constexpr int DecodedRowBand = 16;
using RowsDecoded = std::function<void(const std::uint8_t* firstRow, std::ptrdiff_t rowStep,
                                       int width, int yBegin, int yEnd)>;

// Tells rowsDecoded (when given) of all of a decoded picture's rows at once.
void tellAllRows(const DecodedPicture& picture, const RowsDecoded& rowsDecoded);

// Where a reader takes a file's bytes from, in order from its start.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The whole file's size.
  virtual std::uint64_t size() const = 0;
  // Appends up to `count` next bytes to `bytes`; fewer only at the end. Returns the count.
  virtual std::size_t read(ByteBuffer& bytes, std::size_t count) = 0;
  // Passes over the next `count` bytes.
  virtual void skip(std::uint64_t count) = 0;
  // Where readsAtOffsets(): reads up to `count` bytes at `offset` from the file's start to
  // `to`, fewer only at the end, on several threads at once; nothing on a read error, whose
  // Error readFailed() throws. read() and skip() are not used after it.
  virtual bool readsAtOffsets() const { return false; }
  virtual std::optional<std::size_t> readAt(std::uint64_t, std::uint8_t*, std::size_t) {
    return std::nullopt;
  }
  [[noreturn]] virtual void readFailed() const { throw Error("Unable to read the file"); }
};

// A ByteSource over a file's bytes held in memory; counts the bytes it hands out.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(ByteBuffer& bytes, std::size_t count) override {
    const std::size_t got = std::size_t(std::min<std::uint64_t>(count, bytes_.size() - at_));
    bytes.insert(bytes.end(), bytes_.begin() + std::ptrdiff_t(at_),
                 bytes_.begin() + std::ptrdiff_t(at_ + got));
    at_ += got;
    handedOut_ += got;
    return got;
  }
  void skip(std::uint64_t count) override { at_ += std::min<std::uint64_t>(count, bytes_.size() - at_); }
  bool readsAtOffsets() const override { return true; }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* to,
                                    std::size_t count) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t got = std::size_t(std::min<std::uint64_t>(count, bytes_.size() - offset));
    std::memcpy(to, bytes_.data() + offset, got);
    handedOut_ += got;  // from several threads: read handedOut() after they are done
    return got;
  }
  std::uint64_t handedOut() const { return handedOut_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t at_ = 0;
  std::atomic<std::uint64_t> handedOut_ = 0;
};

// Reads a picture file for Picture::loadFromFile in place of the BMP reader, with its
// contract (readBmp's): decodes into `picture` (the picture buffer's layout) unless a side
// is above `maxDecodedSide`, tells rowsDecoded of every decoded row, with `pixelsWanted`
// false may leave out the pixels that rowsDecoded has read from the file itself, returns the
// size the file declares, fails with an Error; `bytes` is storage the reader may keep from
// one file to the next.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // Fails as read does when the file that `path` names cannot be opened, and does nothing
  // else: the picture is left as it was where its file cannot be opened.
  virtual void open(const std::string& path) = 0;
  virtual PictureSize read(const std::string& path, std::int64_t maxDecodedSide,
                           ByteBuffer& bytes, DecodedPicture& picture,
                           const RowsDecoded& rowsDecoded = {}, bool pixelsWanted = true) = 0;
};

// A file's bytes from its start, as the readers take them.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path) : file_(path) {}
  std::uint64_t size() const override { return file_.size(); }
  std::size_t read(ByteBuffer& bytes, std::size_t count) override {
    return file_.read(bytes, count);
  }
  void skip(std::uint64_t count) override { file_.skip(count); }
  bool readsAtOffsets() const override { return true; }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* to,
                                    std::size_t count) override {
    return file_.readAt(offset, to, count);
  }
  [[noreturn]] void readFailed() const override { file_.readFailed(); }

 private:
  InputFile file_;
};

}  // namespace merovac
