/*
 * Reads a file piece by piece on top of the few calls that each system implements for itself.
 * Opening yields a handle kept with its path, so that a later failure in read or skip can still
 * name the file. Absence is reported as an empty result by openIfPresent and turned into an error
 * by the constructor.
 */
#include "platform/bounded_read.hpp"

#include <algorithm>

#include "platform/bounded_read_system.hpp"
#include "platform/error.hpp"

namespace merovac {

namespace system {

void cannotOpen(const std::string& path) { throw Error("Unable to open file \"" + path + "\""); }

}  // namespace system

struct InputFile::Handle {
  std::string path;
  system::OpenedFile opened;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

std::optional<InputFile> InputFile::openIfPresent(const std::string& path) {
  std::optional<system::OpenedFile> opened = system::openForReading(path);
  if (!opened) return std::nullopt;
  return InputFile(std::make_unique<Handle>(Handle{path, std::move(*opened)}));
}

InputFile::InputFile(const std::string& path) {
  std::optional<InputFile> file = openIfPresent(path);
  if (!file) system::cannotOpen(path);
  handle_ = std::move(file->handle_);
}

// Defined here because destroying or replacing the handle needs the complete Handle type, which
// the header only declares.
InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

std::uint64_t InputFile::size() const { return handle_->opened.size; }

std::size_t InputFile::read(std::vector<std::uint8_t>& bytes, std::size_t count) {
  // Storage grows by what was read, so a count far beyond a short file costs nothing.
  constexpr std::size_t pieceBytes = std::size_t(1) << 20;
  const std::size_t start = bytes.size();
  std::size_t got = 0;
  while (got < count) {
    const std::size_t piece = std::min(count - got, pieceBytes);
    // Resizing may move the storage, so the target address is taken anew from data() for each
    // piece.
    bytes.resize(start + got + piece);
    const std::optional<std::size_t> read =
        system::readSome(*handle_->opened.file, bytes.data() + start + got, piece);
    if (!read) {
      // Bytes read before the error stay in the vector; only the unfilled tail goes.
      bytes.resize(start + got);
      system::cannotOpen(handle_->path);
    }
    if (*read == 0) break;
    got += *read;
  }
  bytes.resize(start + got);
  return got;
}

void InputFile::skip(std::uint64_t count) {
  // The cap keeps the count within a signed 64-bit file offset.
  if (!system::skipBytes(*handle_->opened.file, std::min<std::uint64_t>(count, INT64_MAX)))
    system::cannotOpen(handle_->path);
}

}  // namespace merovac
