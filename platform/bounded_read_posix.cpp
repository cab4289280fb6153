/*
 * Implements the file reading that InputFile asks for with POSIX descriptors. Opening yields an
 * owned descriptor and the size at that moment; the reads and the skip then work on it and report
 * errors by their return value, while opening throws.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/bounded_read_system.hpp"

namespace merovac::system {

struct ReadableFile {
  int fd = -1;
};

void CloseReadableFile::operator()(ReadableFile* file) const {
  close(file->fd);
  delete file;
}

std::optional<OpenedFile> openForReading(const std::string& path) {
  // Non-blocking, so that a pipe of that name cannot make the program wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    cannotOpen(path);
  }
  // Ownership comes before the checks, so that a throw from cannotOpen closes the descriptor.
  OpenedFile opened{ReadableFilePointer(new ReadableFile{fd})};
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) cannotOpen(path);
  opened.size = std::uint64_t(status.st_size);
  return opened;
}

std::optional<std::size_t> readSome(ReadableFile& file, std::uint8_t* to, std::size_t count) {
  for (;;) {
    const ssize_t read = ::read(file.fd, to, count);
    if (read >= 0) return std::size_t(read);
    // A signal may interrupt a read before any byte arrives; it is simply repeated.
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<std::size_t> readSomeAt(ReadableFile& file, std::uint64_t offset, std::uint8_t* to,
                                      std::size_t count) {
  // off_t is signed; an offset beyond its range counts as past the end.
  if (offset > std::uint64_t(INT64_MAX)) return 0;
  for (;;) {
    const ssize_t read = ::pread(file.fd, to, count, off_t(offset));
    if (read >= 0) return std::size_t(read);
    if (errno != EINTR) return std::nullopt;
  }
}

bool skipBytes(ReadableFile& file, std::uint64_t count) {
  // Seeking beyond the end succeeds; the next read then returns 0.
  return lseek(file.fd, off_t(count), SEEK_CUR) >= 0;
}

}  // namespace merovac::system
