#include "file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "error.hpp"

namespace merovac {
namespace {

[[noreturn]] void cannotCreate(const std::string& path) {
  throw Error("Unable to create file \"" + path + "\"");
}

[[noreturn]] void cannotWrite(const std::string& path) {
  throw Error("Unable to write file \"" + path + "\"");
}

// Without any write permission bit a file counts as read-only for the superuser too.
bool isReadOnly(const std::filesystem::path& path, const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}

// A file created next to the target, removed again unless it has been renamed over it.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
      path_ = target.parent_path() / ("." + target.filename().string() + ".tmp" +
                                      std::to_string(getpid()) + "-" + std::to_string(attempt));
      fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool writeAll(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes = bytes.subspan(std::size_t(written));
    }
    return true;
  }
  bool syncAndClose() {
    const bool synced = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
  }
  bool renameOver(const std::filesystem::path& target) {
    renamed_ = rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

// Makes the rename itself durable; the content is complete either way.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
}  // namespace

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // A link to the file stays a link: its target, existing or not, is what gets replaced.
  fs::path target = path;
  for (int links = 0; fs::is_symlink(target, ignored); ++links) {
    if (links == 40) cannotCreate(path);  // a loop of links
    target = target.parent_path() / fs::read_symlink(target, ignored);
  }
  if (target.empty() || !target.has_filename()) cannotCreate(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  struct stat status {};
  const bool exists = stat(target.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) cannotCreate(path);
  // rename would replace a read-only file regardless of its permissions: refuse it here.
  if (exists && (!S_ISREG(status.st_mode) || isReadOnly(target, status))) cannotCreate(path);
  struct stat folderStatus {};
  if (stat(folder.c_str(), &folderStatus) != 0 || isReadOnly(folder, folderStatus))
    cannotCreate(path);

  TemporaryFile temporary(folder / target.filename());
  if (!temporary.isOpen()) cannotCreate(path);
  // The new file keeps the old one's permissions.
  if (exists && fchmod(temporary.fd(), status.st_mode & 07777) != 0) cannotCreate(path);
  if (!temporary.writeAll(bytes) || !temporary.syncAndClose() || !temporary.renameOver(target))
    cannotWrite(path);
  syncFolder(folder);
}

}  // namespace merovac
