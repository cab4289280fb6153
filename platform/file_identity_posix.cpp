#include <sys/stat.h>

#include <filesystem>

#include "platform/file_identity.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;

FileIdentity identityOf(const fs::path& path, int links) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), {}};
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A link to a missing file stands for its target, which writing to it would create.
  std::error_code error;
  if (links < 40 && fs::is_symlink(path, error)) {
    const fs::path text = fs::read_symlink(path, error);
    if (!error) return identityOf(text.is_absolute() ? text : folder / text, links + 1);
  }
  if (!path.has_filename()) {
    if (path.has_parent_path() && path.parent_path() != path) return identityOf(path.parent_path(), links);
    return {0, 0, fs::absolute(path, error).lexically_normal().string()};
  }
  if (path == folder || folder.empty()) return {0, 0, fs::absolute(path, error).lexically_normal().string()};
  FileIdentity identity = identityOf(folder, links);
  identity.missingPart += "/" + path.filename().string();
  return identity;
}

}  // namespace

FileIdentity fileIdentity(const std::string& path) { return identityOf(path, 0); }

bool sameFile(const std::string& a, const std::string& b) {
  return fileIdentity(a) == fileIdentity(b);
}

}  // namespace merovac
