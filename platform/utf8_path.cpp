#include "platform/utf8_path.hpp"

namespace merovac {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
  const std::filesystem::path asPath = pathFromUtf8(folder);
  if (folder.empty() || (asPath.relative_path().empty() && !asPath.has_root_name()))
    return folder + name;
  return folder + char(std::filesystem::path::preferred_separator) + name;
}

}  // namespace merovac
