#include "platform/file_identity.hpp"

#include "platform/file_identity_system.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;

FileIdentity identityOf(const fs::path& path, int links) {
  if (const auto existing = system::existingFileIdentity(path)) return *existing;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A link to a missing file stands for its target, which writing to it would create.
  std::error_code error;
  if (links < 40 && fs::is_symlink(path, error)) {
    const fs::path text = fs::read_symlink(path, error);
    if (!error) return identityOf(text.is_absolute() ? text : folder / text, links + 1);
  }
  const auto wholePath = [&] {
    return FileIdentity{0, 0, system::comparableName(fs::absolute(path, error).lexically_normal())};
  };
  if (!path.has_filename()) {
    if (path.has_parent_path() && path.parent_path() != path) return identityOf(path.parent_path(), links);
    return wholePath();
  }
  if (path == folder || folder.empty()) return wholePath();
  FileIdentity identity = identityOf(folder, links);
  // Below a missing folder "." and ".." are only words: the folders the run creates make
  // them mean what they say.
  const fs::path name = path.filename();
  if (name == ".") return identity;
  if (const std::size_t last = identity.missingPart.rfind('/');
      name == ".." && last != std::string::npos) {
    identity.missingPart.resize(last);
    return identity;
  }
  identity.missingPart += "/" + system::comparableName(name);
  return identity;
}

}  // namespace

FileIdentity fileIdentity(const std::string& path) { return identityOf(pathFromUtf8(path), 0); }

bool sameFile(const std::string& a, const std::string& b) {
  return fileIdentity(a) == fileIdentity(b);
}

}  // namespace merovac
