#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/safe_write.hpp"
#include "platform/path_walk.hpp"
#include "platform/safe_write_shared.hpp"
#include "platform/temporary_files.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;
using replacement::Creation;
using replacement::folderOf;

#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

std::string systemCause(int error) { return std::generic_category().message(error); }

[[noreturn]] void cannotCreate(const std::string& path, int error) {
  replacement::cannotCreate(path, systemCause(error));
}

[[noreturn]] void cannotWrite(const std::string& path, int error) {
  replacement::cannotWrite(path, writeErrorCause(error));
}

// The writer's own refusals, worded as causes.
constexpr char foreignLink[] = "a link in a folder that other users can change, not followed";
constexpr char foreignFile[] = "a file of another user in a folder that other users can change";
constexpr char notRegular[] = "not a regular file";
constexpr char folderChanged[] = "the folder was changed while it was checked";

// Without any write permission bit a file counts as read-only for the superuser too. Returns
// why it cannot be written, or 0.
int readOnlyCause(const fs::path& path, const struct stat& status) {
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

// A folder on the way to the file, as the walk found it.
struct Step {
  struct stat status;
  bool atOrBelowSticky;  // it or a folder above it has the sticky bit
};

// A folder where others may have put what is in it: one that everyone may write to, or one
// of another user in a shared place (at or below a sticky folder such as /tmp). In such a
// folder nothing of another user is trusted: neither a link nor a file to be replaced. A
// group folder elsewhere is trusted as its group is.
bool othersCanChange(const Step& folder) {
  return (folder.status.st_mode & S_IWOTH) != 0 ||
         (folder.status.st_uid != geteuid() && folder.atOrBelowSticky);
}

// A link is its maker's: one this user or the superuser made is followed anywhere.
bool mayFollow(const struct stat& link, const Step& folder) {
  return !othersCanChange(folder) || link.st_uid == geteuid() || link.st_uid == 0;
}

// Where writing to a path leads: the existing file or folder it reaches with every link on
// the way followed, and the parts below it that do not exist yet ("." and ".." among them
// resolved as the folders to be created will resolve them).
struct Destination {
  fs::path found;  // absolute and free of links
  std::vector<Step> steps;  // one a part of `found`, the root first
  std::vector<fs::path> missing;

  // The folder that holds the file, or the first missing folder.
  const Step& folder() const {
    return missing.empty() && steps.size() > 1 ? steps[steps.size() - 2] : steps.back();
  }
};

Destination destinationOf(const std::string& path) {
  fs::path given = path;
  // A name that stands for a folder is no file to write.
  if (path.empty() || !given.has_filename() || given.filename() == "." || given.filename() == "..")
    cannotCreate(path, EISDIR);
  // From the root, so that the folders above the current one count too.
  if (!given.is_absolute()) {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error) replacement::cannotCreate(path, error.message());
    given = current / given;
  }
  Destination d;
  const auto startAtRoot = [&] {
    d.found = given.root_path();
    struct stat root {};
    if (lstat(d.found.c_str(), &root) != 0) cannotCreate(path, errno);
    d.steps = {{root, (root.st_mode & S_ISVTX) != 0}};
  };
  startAtRoot();
  PartsToWalk parts(given);
  for (int links = 0; !parts.empty();) {
    const fs::path part = parts.next();
    if (part == "..") {
      if (!d.missing.empty()) {
        d.missing.pop_back();
      } else if (!S_ISDIR(d.steps.back().status.st_mode)) {
        cannotCreate(path, ENOTDIR);
      } else if (d.steps.size() > 1) {
        d.steps.pop_back();
        d.found = d.found.parent_path();
      }
      continue;
    }
    if (!d.missing.empty()) {
      d.missing.push_back(part);
      continue;
    }
    const fs::path candidate = d.found / part;
    struct stat status {};
    if (lstat(candidate.c_str(), &status) != 0) {
      if (errno != ENOENT) cannotCreate(path, errno);
      d.missing.push_back(part);
      continue;
    }
    if (!S_ISLNK(status.st_mode)) {
      d.found = candidate;
      d.steps.push_back({status, d.steps.back().atOrBelowSticky || (status.st_mode & S_ISVTX) != 0});
      continue;
    }
    if (++links > 40) cannotCreate(path, ELOOP);
    if (!mayFollow(status, d.steps.back())) replacement::cannotCreate(path, foreignLink);
    std::error_code error;
    const fs::path text = fs::read_symlink(candidate, error);
    if (error) cannotCreate(path, error.value());
    if (text.is_absolute()) startAtRoot();
    parts.putInFront(text);
  }
  return d;
}

// Refuses a target that is there and no regular writable file, or another user's file in a
// folder that others can change.
void checkTarget(const std::string& path, const fs::path& target, const Step& folder) {
  struct stat status {};
  if (lstat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) cannotCreate(path, EISDIR);
    if (!S_ISREG(status.st_mode)) replacement::cannotCreate(path, notRegular);
    if (othersCanChange(folder) && status.st_uid != geteuid()) replacement::cannotCreate(path, foreignFile);
    // rename would replace a read-only file regardless of its permissions: refuse it here.
    if (const int cause = readOnlyCause(target, status)) cannotCreate(path, cause);
  } else if (errno != ENOENT) {
    cannotCreate(path, errno);
  }
}

void checkFolder(const std::string& path, const fs::path& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) cannotCreate(path, errno);
  if (!S_ISDIR(status.st_mode)) cannotCreate(path, ENOTDIR);
  if (const int cause = readOnlyCause(folder, status)) cannotCreate(path, cause);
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

std::string writeErrorCause(int error) {
  // A file past the process's size limit (ulimit -f), not past what the file system holds.
  rlimit limit{};
  if (error == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return "file size limit reached";
  return systemCause(error);
}

void checkReplaceable(const std::string& path) {
  const Destination d = destinationOf(path);
  if (d.missing.empty()) {
    checkTarget(path, d.found, d.folder());
    checkFolder(path, folderOf(d.found));
  } else {
    checkFolder(path, d.found);
  }
}

struct FileReplacement::Temporary {
  std::string path;  // as given, for the messages
  fs::path target;
  fs::path folder;
  int folderFd = -1;
  fs::path name;  // of the temporary file in the folder
  int fd = -1;
  int keptAt = -1;  // in the list of files a signal removes
  bool replacesFile = false;
  struct stat old {};
  bool committed = false;

  ~Temporary() {
    if (fd >= 0) close(fd);
    if (!committed && !name.empty()) unlinkat(folderFd, name.c_str(), 0);
    releaseTemporaryFile(keptAt);
    if (folderFd >= 0) close(folderFd);
  }
};

FileReplacement::FileReplacement(const std::string& path)
    : temporary_(std::make_unique<Temporary>()) {
  Temporary& t = *temporary_;
  t.path = path;
  const Destination d = destinationOf(path);
  // The folder must be there; only the file itself may be missing.
  if (d.missing.size() > 1) cannotCreate(path, ENOENT);
  t.target = d.missing.empty() ? d.found : d.found / d.missing.front();
  t.folder = folderOf(t.target);
  checkTarget(path, t.target, d.folder());
  checkFolder(path, t.folder);
  t.replacesFile = stat(t.target.c_str(), &t.old) == 0;

  // Everything below happens by name in the open folder: a target path as long as the
  // system allows works, although the temporary file's whole path would be longer.
  t.folderFd = open(t.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (t.folderFd < 0) cannotCreate(path, errno);
  // The folder opened is the one checked: a folder on the way swapped for a link meanwhile
  // leads elsewhere.
  struct stat opened {};
  if (fstat(t.folderFd, &opened) != 0) cannotCreate(path, errno);
  if (opened.st_dev != d.folder().status.st_dev || opened.st_ino != d.folder().status.st_ino)
    replacement::cannotCreate(path, folderChanged);
  // Owner-only from the first moment: nobody else may read the new content before it is
  // complete and has the old file's permissions.
  t.name = replacement::createTemporaryFor(t.target, path, [&](const fs::path& name) {
    int error = 0;
    t.keptAt = keepTemporaryFile({t.folderFd, name.c_str()}, [&] {
      t.fd = openat(t.folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      error = errno;
      return t.fd >= 0;
    });
    if (t.fd >= 0) return replacement::CreationResult{Creation::Created, {}};
    if (error == EEXIST) return replacement::CreationResult{Creation::NameTaken, {}};
    return replacement::CreationResult{Creation::Failed, systemCause(error)};
  });
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(std::span<const std::uint8_t> bytes) {
  Temporary& t = *temporary_;
  if (t.fd < 0) cannotWrite(t.path, EBADF);
  while (!bytes.empty()) {
    const ssize_t written = ::write(t.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) cannotWrite(t.path, written < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(std::size_t(written));
  }
}

void FileReplacement::commit() {
  Temporary& t = *temporary_;
  if (t.fd < 0) cannotWrite(t.path, EBADF);
  int error = 0;
  const auto check = [&](bool done) {
    if (!done && error == 0) error = errno;
  };
  check(fsync(t.fd) == 0);
  if (t.replacesFile) {
    // The superuser replacing another user's file gives it back to that user.
    if (t.old.st_uid != geteuid() || t.old.st_gid != getegid())
      (void)fchown(t.fd, t.old.st_uid, t.old.st_gid);
    check(fchmod(t.fd, t.old.st_mode & 0777) == 0);
  } else {
    check(fchmod(t.fd, 0666 & ~currentUmask()) == 0);
  }
  check(close(t.fd) == 0);
  t.fd = -1;
  if (error == 0)
    check(renameat(t.folderFd, t.name.c_str(), t.folderFd, t.target.filename().c_str()) == 0);
  if (error != 0) cannotWrite(t.path, error);
  t.committed = true;
  syncFolder(t.folder);
}

}  // namespace merovac
