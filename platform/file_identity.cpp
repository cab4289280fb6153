#include "platform/file_identity.hpp"

#include <vector>

#include "platform/file_identity_system.hpp"
#include "platform/path_walk.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {

namespace fs = std::filesystem;

// A walk from the start of the path: `found` is the farthest file or folder that is there,
// as a path the system resolves; `missing` the names below it that are not there yet, "."
// and ".." among them only words, as the folders the run creates will make them. Once a ".."
// has led back out of the missing part, the names after it are looked up again.
FileIdentity fileIdentity(const std::string& utf8) {
  const fs::path path = pathFromUtf8(utf8);
  fs::path found = path.root_path();
  std::vector<std::string> missing;
  PartsToWalk parts(path);
  for (int links = 0; !parts.empty();) {
    const fs::path part = parts.next();
    if (!missing.empty()) {
      if (part == "..") missing.pop_back();
      else missing.push_back(system::comparableName(part));
      continue;
    }
    const fs::path candidate = found / part;
    if (system::existingFileIdentity(candidate)) {
      found = candidate;
      continue;
    }
    // A link to a missing file stands for its target, which writing to it would create.
    std::error_code error;
    if (links < 40 && fs::is_symlink(candidate, error)) {
      const fs::path text = fs::read_symlink(candidate, error);
      if (!error) {
        ++links;
        if (text.is_absolute()) found = text.root_path();
        parts.putInFront(text);
        continue;
      }
    }
    missing.push_back(system::comparableName(part));
  }
  std::optional<FileIdentity> identity = system::existingFileIdentity(found.empty() ? fs::path(".") : found);
  if (!identity) {
    std::error_code error;
    return FileIdentity{0, 0, system::comparableName(fs::absolute(path, error).lexically_normal())};
  }
  for (const std::string& name : missing) identity->missingPart += "/" + name;
  return *identity;
}

bool sameFile(const std::string& a, const std::string& b) {
  return fileIdentity(a) == fileIdentity(b);
}

}  // namespace merovac
