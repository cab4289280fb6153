/*
 * Identifies files on POSIX systems by the device and inode numbers that stat reports.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_identity_system.hpp"
#include "platform/utf8_path.hpp"

namespace merovac::system {

std::optional<FileIdentity> existingFileIdentity(const std::filesystem::path& path) {
  struct stat status {};
  // stat rather than lstat, so a link yields its target's identity and a dangling link yields
  // nothing.
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), {}};
}

std::string comparableName(const std::filesystem::path& name) { return utf8FromPath(name); }

}  // namespace merovac::system

namespace merovac {

std::optional<FileIdentity> standardInputIdentity() {
  struct stat status {};
  // The inode of a pipe or terminal names no file, so only a regular file passes.
  if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), {}};
}

}  // namespace merovac
