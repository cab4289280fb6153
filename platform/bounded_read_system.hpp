#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What InputFile in bounded_read.cpp asks of the system; for the platform layer only.
namespace merovac::system {

// A file open for reading, by the system's own handle.
struct ReadableFile;
struct CloseReadableFile {
  void operator()(ReadableFile* file) const;
};
using ReadableFilePointer = std::unique_ptr<ReadableFile, CloseReadableFile>;

struct OpenedFile {
  ReadableFilePointer file;
  std::uint64_t size = 0;
};

// The regular file at `path` open for reading, without ever waiting on it; nothing when
// there is no such file (nor a folder on its way). Error "Unable to open file "<path>"" when
// it cannot be opened or is not a regular file.
std::optional<OpenedFile> openForReading(const std::string& path);
// Reads up to `count` bytes to `to`: how many, 0 at the end of the file; nothing on an error.
std::optional<std::size_t> readSome(ReadableFile& file, std::uint8_t* to, std::size_t count);
// Reads up to `count` bytes at `offset` from the file's start to `to`, from any thread: how
// many, 0 at the end of the file; nothing on an error. The order position may move.
std::optional<std::size_t> readSomeAt(ReadableFile& file, std::uint64_t offset, std::uint8_t* to,
                                      std::size_t count);
// Moves past the next `count` bytes (at most INT64_MAX); false on an error.
bool skipBytes(ReadableFile& file, std::uint64_t count);

[[noreturn]] void cannotOpen(const std::string& path);

}  // namespace merovac::system
