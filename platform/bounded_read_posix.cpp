#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/bounded_read.hpp"
#include "platform/error.hpp"

namespace merovac {
namespace {

[[noreturn]] void cannotOpen(const std::string& path) {
  throw Error("Unable to open file \"" + path + "\"");
}

}  // namespace

struct InputFile::Handle {
  std::string path;
  int fd = -1;
  std::uint64_t size = 0;
  ~Handle() {
    if (fd >= 0) close(fd);
  }
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

std::optional<InputFile> InputFile::openIfPresent(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  handle->path = path;
  // Non-blocking, so that a pipe of that name cannot make the program wait for a writer.
  handle->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle->fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    cannotOpen(path);
  }
  struct stat status {};
  if (fstat(handle->fd, &status) != 0 || !S_ISREG(status.st_mode)) cannotOpen(path);
  handle->size = std::uint64_t(status.st_size);
  return InputFile(std::move(handle));
}

InputFile::InputFile(const std::string& path) {
  std::optional<InputFile> file = openIfPresent(path);
  if (!file) cannotOpen(path);
  handle_ = std::move(file->handle_);
}

InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

std::uint64_t InputFile::size() const { return handle_->size; }

std::size_t InputFile::read(std::vector<std::uint8_t>& bytes, std::size_t count) {
  // Storage grows by what was read, so a count far beyond a short file costs nothing.
  constexpr std::size_t pieceBytes = std::size_t(1) << 20;
  const std::size_t start = bytes.size();
  std::size_t got = 0;
  while (got < count) {
    const std::size_t piece = std::min(count - got, pieceBytes);
    bytes.resize(start + got + piece);
    const ssize_t read = ::read(handle_->fd, bytes.data() + start + got, piece);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      bytes.resize(start + got);
      cannotOpen(handle_->path);
    }
    if (read == 0) break;
    got += std::size_t(read);
  }
  bytes.resize(start + got);
  return got;
}

void InputFile::skip(std::uint64_t count) {
  const std::uint64_t step = std::min<std::uint64_t>(count, std::uint64_t(INT64_MAX));
  if (lseek(handle_->fd, off_t(step), SEEK_CUR) < 0) cannotOpen(handle_->path);
}

}  // namespace merovac
