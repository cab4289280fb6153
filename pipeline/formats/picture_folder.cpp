/*
 * Lists a folder's PNG, BMP and JPG files by name in the order of fileNameLess, and builds the
 * full paths from that same list, so both results match in content and order.
 */
#include "formats/picture_folder.hpp"

#include <algorithm>
#include <optional>

#include "formats/file_name_order.hpp"
#include "platform/error.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only the name's characters are lowered, so `suffix` must be lower case already: "A.PNG" matches
// ".png", but nothing matches ".PNG".
bool endsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  // Without this the start iterator below would lie before the name's beginning.
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                    [](char a, char b) { return a == asciiLower(b); });
}

bool isPictureName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  return endsWithIgnoringCase(name, ".png") || endsWithIgnoringCase(name, ".bmp") ||
         endsWithIgnoringCase(name, ".jpg");
}

}  // namespace

std::vector<std::string> pictureNames(const std::string& folder) {
  const std::optional<std::vector<FolderEntry>> entries = folderEntries(folder);
  // An unreadable folder throws, while one without pictures gives an empty list.
  if (!entries) throw Error("Unable to read folder \"" + folder + "\"");
  std::vector<std::string> names;
  for (const FolderEntry& entry : *entries)
    if (entry.isFile && isPictureName(entry.name)) names.push_back(entry.name);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return fileNameLess(a, b); });
  return names;
}

std::vector<std::string> picturesInFolder(const std::string& folder) {
  std::vector<std::string> paths;
  for (const std::string& name : pictureNames(folder))
    paths.push_back(utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name)));
  return paths;
}

}  // namespace merovac
