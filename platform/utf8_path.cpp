/*
 * Joins a folder and a file name as display text, working on the strings so that the folder's
 * spelling stays untouched.
 */
#include "platform/utf8_path.hpp"

namespace merovac {

std::string pathInFolder(const std::string& folder, const std::string& name) {
  const std::filesystem::path asPath = pathFromUtf8(folder);
  if (folder.empty() || (asPath.relative_path().empty() && !asPath.has_root_name()))
    return folder + name;
  return folder + char(std::filesystem::path::preferred_separator) + name;
}

}  // namespace merovac
