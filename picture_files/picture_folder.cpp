/*
 * Lists the pictures of a folder by filtering its entries through the extensions of the format
 * table and sorting what remains. picturesInFolder builds on pictureNames and keeps its order.
 * Contents are not looked at, so a listed file may still fail to decode.
 */
#include "picture_files/picture_folder.hpp"

#include <algorithm>
#include <optional>

#include "picture_files/file_name_order.hpp"
#include "picture_files/picture_formats.hpp"
#include "platform/error.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {

std::vector<std::string> pictureNames(const std::string& folder) {
  const std::optional<std::vector<FolderEntry>> entries = folderEntries(folder);
  // An unreadable folder is an error, while a readable one without pictures gives an empty list.
  if (!entries) throw Error("Unable to read folder \"" + folder + "\"");
  std::vector<std::string> names;
  for (const FolderEntry& entry : *entries)
    if (entry.isFile && !entry.isHidden && pictureExtensionOf(entry.name))
      names.push_back(entry.name);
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
