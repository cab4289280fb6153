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
  std::uint64_t at = 0;  // bytes read or passed over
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

namespace {

// Appends up to `count` bytes and returns how many; nothing after a read error, `bytes` then
// holding what came before it. `readSome(to, n)` is the system's read. The bytes the file
// had left when it was opened are stored at once, without a second write of them where
// Bytes leaves new bytes as they are; what lies beyond (a file that has grown, or whose size
// the system does not tell) comes through a small piece, so that a count far beyond a short
// file costs nothing.
template <typename Bytes, typename ReadSome>
std::optional<std::size_t> appendRead(Bytes& bytes, std::size_t count, std::uint64_t left,
                                      ReadSome readSome) {
  const std::size_t start = bytes.size();
  const std::size_t known = std::size_t(std::min<std::uint64_t>(count, left));
  bytes.resize(start + known);
  std::size_t got = 0;
  while (got < known) {
    const std::optional<std::size_t> read = readSome(bytes.data() + start + got, known - got);
    if (!read || *read == 0) {
      bytes.resize(start + got);
      if (!read) return std::nullopt;
      return got;
    }
    got += *read;
  }
  std::uint8_t piece[1 << 14];
  while (got < count) {
    const std::optional<std::size_t> read = readSome(piece, std::min(count - got, sizeof piece));
    if (!read) return std::nullopt;
    if (*read == 0) break;
    bytes.insert(bytes.end(), piece, piece + *read);
    got += *read;
  }
  return got;
}

}  // namespace

template <typename Bytes>
std::size_t InputFile::readInto(Bytes& bytes, std::size_t count) {
  Handle& h = *handle_;
  const std::uint64_t left = h.opened.size - std::min(h.opened.size, h.at);
  const std::optional<std::size_t> got =
      appendRead(bytes, count, left, [&](std::uint8_t* to, std::size_t n) {
        return system::readSome(*h.opened.file, to, n);
      });
  if (!got) system::cannotOpen(h.path);
  h.at += *got;
  return *got;
}

std::size_t InputFile::read(std::vector<std::uint8_t>& bytes, std::size_t count) {
  return readInto(bytes, count);
}

std::size_t InputFile::read(ByteBuffer& bytes, std::size_t count) { return readInto(bytes, count); }

std::optional<std::size_t> InputFile::readAt(std::uint64_t offset, std::uint8_t* to,
                                             std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::optional<std::size_t> read =
        system::readSomeAt(*handle_->opened.file, offset + got, to + got, count - got);
    if (!read) return std::nullopt;
    if (*read == 0) break;
    got += *read;
  }
  return got;
}

void InputFile::readFailed() const { system::cannotOpen(handle_->path); }

void InputFile::skip(std::uint64_t count) {
  count = std::min<std::uint64_t>(count, INT64_MAX);
  if (!system::skipBytes(*handle_->opened.file, count)) system::cannotOpen(handle_->path);
  handle_->at += std::min(count, UINT64_MAX - handle_->at);
}

}  // namespace merovac
