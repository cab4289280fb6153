#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/safe_write.hpp"
#include "platform/safe_write_shared.hpp"
#include "platform/temporary_files.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;
using replacement::cannotCreate;
using replacement::cannotWrite;
using replacement::Creation;
using replacement::folderOf;

// Without any write permission bit a file counts as read-only for the superuser too.
bool isReadOnly(const fs::path& path, const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// The kernel's protected-symlinks rule: in a sticky folder that everyone may write to, only
// links owned by the follower or by the folder's owner are followed.
bool mayFollow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// The file that writing to `path` replaces: a link's target, existing or not.
fs::path resolveLinks(const std::string& path) {
  fs::path target = path;
  for (int links = 0;; ++links) {
    struct stat link {};
    if (lstat(target.c_str(), &link) != 0) {
      if (errno == ENOENT) return target;
      cannotCreate(path);
    }
    if (!S_ISLNK(link.st_mode)) return target;
    if (links == 40) cannotCreate(path);  // a loop of links
    const fs::path folder = folderOf(target);
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0 || !mayFollow(link, folderStatus))
      cannotCreate(path);
    std::error_code error;
    const fs::path text = fs::read_symlink(target, error);
    if (error) cannotCreate(path);
    target = text.is_absolute() ? text : folder / text;
  }
}

// The process's umask, read without changing it: umask() can only be read by setting it,
// which would race with the other threads that create files.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Umask:")) return mode_t(std::stoul(line.substr(6), nullptr, 8));
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Makes the rename itself durable; the content is complete either way.
void syncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

struct FileReplacement::Temporary {
  std::string path;  // as given, for the messages
  fs::path target;
  fs::path folder;
  fs::path file;
  int fd = -1;
  int keptAt = -1;  // in the list of files a signal removes
  bool replacesFile = false;
  struct stat old {};
  bool committed = false;

  ~Temporary() {
    if (fd >= 0) close(fd);
    if (!committed && !file.empty()) unlink(file.c_str());
    releaseTemporaryFile(keptAt);
  }
};

FileReplacement::FileReplacement(const std::string& path)
    : temporary_(std::make_unique<Temporary>()) {
  Temporary& t = *temporary_;
  t.path = path;
  t.target = resolveLinks(path);
  if (t.target.empty() || !t.target.has_filename()) cannotCreate(path);
  t.folder = folderOf(t.target);

  t.replacesFile = stat(t.target.c_str(), &t.old) == 0;
  if (!t.replacesFile && errno != ENOENT) cannotCreate(path);
  // rename would replace a read-only file regardless of its permissions: refuse it here.
  if (t.replacesFile && (!S_ISREG(t.old.st_mode) || isReadOnly(t.target, t.old)))
    cannotCreate(path);
  struct stat folderStatus {};
  if (stat(t.folder.c_str(), &folderStatus) != 0 || isReadOnly(t.folder, folderStatus))
    cannotCreate(path);

  // Owner-only from the first moment: nobody else may read the new content before it is
  // complete and has the old file's permissions.
  t.file = replacement::createTemporaryFor(t.target, path, [&](const fs::path& file) {
    t.fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (t.fd >= 0) return Creation::Created;
    return errno == EEXIST ? Creation::NameTaken : Creation::Failed;
  });
  t.keptAt = keepTemporaryFile(t.file);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(std::span<const std::uint8_t> bytes) {
  Temporary& t = *temporary_;
  if (t.fd < 0) cannotWrite(t.path);
  while (!bytes.empty()) {
    const ssize_t written = ::write(t.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) cannotWrite(t.path);
    bytes = bytes.subspan(std::size_t(written));
  }
}

void FileReplacement::commit() {
  Temporary& t = *temporary_;
  if (t.fd < 0) cannotWrite(t.path);
  bool done = fsync(t.fd) == 0;
  if (t.replacesFile) {
    // The superuser replacing another user's file gives it back to that user.
    if (t.old.st_uid != geteuid() || t.old.st_gid != getegid())
      (void)fchown(t.fd, t.old.st_uid, t.old.st_gid);
    done = done && fchmod(t.fd, t.old.st_mode & 0777) == 0;
  } else {
    done = done && fchmod(t.fd, 0666 & ~currentUmask()) == 0;
  }
  done = close(t.fd) == 0 && done;
  t.fd = -1;
  if (!done || rename(t.file.c_str(), t.target.c_str()) != 0) cannotWrite(t.path);
  t.committed = true;
  syncFolder(t.folder);
}

}  // namespace merovac
